// What the dragged objects of the main window share: the two cursors of a drag, the drop
// targets found by name with their screen rectangles, and the two drop tests that look at the
// adapter panel (the trash and the logical-drive icons).
#pragma once

#include <vector>

#include "engine/config/config_image.h"
#include "platform/kit/window_object.h"

class MainWindow;
class AdapterWindow;

// The program's cursor resources: BULLSEYE, a drop here is taken (rings round a dot, the hot
// spot in the centre); NODROP, no drop here (a barred circle). Registered once, on first use.
enum class DragCursor { kBullseye, kNoDrop };
constexpr const char* BULLSEYE_CURSOR = "BULLSEYE";
constexpr const char* NODROP_CURSOR = "NODROP";
void RegisterDragCursors();
// A cursor's picture as registered: 32 x 32, 0 clear, 1 black, 2 white, rows top-down.
std::vector<BYTE> DragCursorPixels(DragCursor cursor);
HCURSOR LoadDragCursor(DragCursor cursor);
void ShowDragCursor(DragCursor cursor);
// Back to the arrow once a drag has ended.
void EndDragCursor();
// While dragging: the bullseye over a place that takes the drop, NODROP elsewhere, changed only
// when `accepted` differs from what `*bullseyeShown` says is shown.
void ShowDropAcceptance(bool accepted, bool* bullseyeShown);

// The screen rectangle of an object's native window; empty (nothing is inside it) when it has
// none.
RECT TargetRect(const UI_WINDOW_OBJECT* object);
// The object named `name` of the main window and the point is inside its rectangle.
bool OverTarget(MainWindow* main, const char* name, POINT point);

// 1 when the drive (its display-image entry, its channel and target) may be dropped on the
// trash: TrashAccepts with what the panel knows of it; else 0.
int CanDropOnTrash(MainWindow* main, const DeviceEntry* entry, int channel, int target);
// 1 and the slot when the ready drive, dropped at (x, y), can be added to the logical drive of
// the icon there (LogicalDriveDropSlot); else 0 and `slot` untouched.
int FindDropLogicalDrive(MainWindow* main, const DeviceEntry* entry, int x, int y, int channel, int target, int* slot);
