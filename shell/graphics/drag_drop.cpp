/*
 * Draws and loads the two drag cursors and answers whether a dragged drive may be dropped at a
 * point. The cursors are kept as character art, turned into pixels and registered the first time
 * loading them fails. The drop tests collect facts from the adapter panel, such as busy flags,
 * icon rectangles and pending work, and leave the verdict to TrashAccepts and
 * LogicalDriveDropSlot. DriveButton calls them both while the drag moves and again at the drop.
 * The drag's cursor flag lives in the one GraphicsState kept here.
 */
#include "shell/graphics/drag_drop.h"

#include <array>
#include <vector>

#include "platform/kit/event_manager.h"
#include "platform/win32/window_system.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/graphics/drop_rules.h"
#include "shell/graphics/graphics_state.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/pending_drives.h"
#include "shell/main_window/pending_work.h"
#include "shell/main_window/main_window.h"
#include "shell/shell_state.h"

namespace {

GraphicsState gGraphics;

// 32 x 32, hot spot in the centre: '#' black, 'o' white, '.' clear.
constexpr int kCursorSize = 32;
// An even width of 32 has no middle pixel; 15 is the one just left of and above the centre line.
constexpr int kCursorHotSpot = 15;

// Each string must have 32 characters and the array 32 rows, since CursorPixels indexes that
// square without looking at string lengths.
constexpr const char* kBullseyeArt[kCursorSize] = {
    "................................",
    "...........oooooooooo...........",
    ".........oo##########oo.........",
    ".......oo#####oooo#####oo.......",
    "......o####oo......oo####o......",
    ".....o###oo..........oo###o.....",
    "....o###o.....oooo.....o###o....",
    "...o###o...oo######oo...o###o...",
    "...o##o...o##########o...o##o...",
    "..o##o...o###oooooo###o...o##o..",
    "..o##o..o###o......o###o..o##o..",
    ".o##o..o###o........o###o..o##o.",
    ".o##o..o##o..........o##o..o##o.",
    ".o##...##o....o##o....o##...##o.",
    ".o#o..o##o...o####o...o##o..o#o.",
    ".o#o..o##o...######...o##o..o#o.",
    ".o#o..o##o...######...o##o..o#o.",
    ".o#o..o##o...o####o...o##o..o#o.",
    ".o##...##o....o##o....o##...##o.",
    ".o##o..o##o..........o##o..o##o.",
    ".o##o..o###o........o###o..o##o.",
    "..o##o..o###o......o###o..o##o..",
    "..o##o...o###oooooo###o...o##o..",
    "...o##o...o##########o...o##o...",
    "...o###o...oo######oo...o###o...",
    "....o###o.....oooo.....o###o....",
    ".....o###oo..........oo###o.....",
    "......o####oo......oo####o......",
    ".......oo#####oooo#####oo.......",
    ".........oo##########oo.........",
    "...........oooooooooo...........",
    "................................",
};

constexpr const char* kNoDropArt[kCursorSize] = {
    "................................",
    "............oooooooo............",
    ".........ooo########ooo.........",
    "........oo############oo........",
    "......oo################oo......",
    ".....oo######oooooo######oo.....",
    "....oo####ooo......ooo####oo....",
    "....o#####o..........oo####o....",
    "...o#######o...........o####o...",
    "..oo########o...........o###oo..",
    "..o###oo#####o..........oo###o..",
    "..o###o.o#####o..........o###o..",
    ".o####o..o#####o.........o####o.",
    ".o###o....o#####o.........o###o.",
    ".o###o.....o#####o........o###o.",
    ".o###o......o#####o.......o###o.",
    ".o###o.......o#####o......o###o.",
    ".o###o........o#####o.....o###o.",
    ".o###o.........o#####o....o###o.",
    ".o####o.........o#####o..o####o.",
    "..o###o..........o#####o.o###o..",
    "..o###oo..........o#####oo###o..",
    "..oo###o...........o########oo..",
    "...o####o...........o#######o...",
    "....o####oo..........o#####o....",
    "....oo####ooo......ooo####oo....",
    ".....oo######oooooo######oo.....",
    "......oo################oo......",
    "........oo############oo........",
    ".........ooo########ooo.........",
    "............oooooooo............",
    "................................",
};

// Gives 32 * 32 = 1024 bytes, one for each pixel, row after row from the top. A character other
// than '#' or 'o' becomes clear.
std::vector<BYTE> CursorPixels(const char* const (&art)[kCursorSize]) {
  std::vector<BYTE> pixels;
  pixels.reserve(kCursorSize * kCursorSize);
  for (const char* row : art)
    for (int x = 0; x < kCursorSize; ++x) pixels.push_back(row[x] == '#' ? 1 : row[x] == 'o' ? 2 : 0);
  return pixels;
}

HINSTANCE ProgramModule() {
  // Any instance but null names the program's own resources.
  static char module;
  // A null instance would make LoadCursorA look among the system's predefined cursors, so the
  // address of a static byte stands in as a handle that is not null.
  return Shell().ProgramInstance != nullptr ? Shell().ProgramInstance : reinterpret_cast<HINSTANCE>(&module);
}

}  // namespace

// Hands out a reference, so callers such as DriveButton change the shared flags in place.
// ResetGraphicsState assigns over the same object, which keeps such references valid.
GraphicsState& GraphicsValues() { return gGraphics; }
void ResetGraphicsState() { gGraphics = GraphicsState{}; }

std::vector<BYTE> DragCursorPixels(DragCursor cursor) {
  return CursorPixels(cursor == DragCursor::kBullseye ? kBullseyeArt : kNoDropArt);
}

void RegisterDragCursors() {
  // A cursor registered already stays as it is.
  win32::RegisterCursorResource(BULLSEYE_CURSOR, kCursorSize, kCursorSize, kCursorHotSpot, kCursorHotSpot,
                                CursorPixels(kBullseyeArt));
  win32::RegisterCursorResource(NODROP_CURSOR, kCursorSize, kCursorSize, kCursorHotSpot, kCursorHotSpot,
                                CursorPixels(kNoDropArt));
}

// Tries the load first and registers both cursors only on a miss, then tries once more. The result
// can still be null, which ShowDragCursor answers by leaving the current cursor alone.
HCURSOR LoadDragCursor(DragCursor cursor) {
  const char* name = cursor == DragCursor::kBullseye ? BULLSEYE_CURSOR : NODROP_CURSOR;
  HCURSOR loaded = LoadCursorA(ProgramModule(), name);
  if (loaded == nullptr) {
    RegisterDragCursors();
    loaded = LoadCursorA(ProgramModule(), name);
  }
  return loaded;
}

void ShowDragCursor(DragCursor cursor) {
  if (HCURSOR loaded = LoadDragCursor(cursor)) SetCursor(loaded);
}

// Here the null instance is intended: IDC_ARROW is a system cursor, shared and not to be
// destroyed.
void EndDragCursor() { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }

// The flag must match the screen before the first call. A drag therefore has to start by showing
// NODROP with the flag false; otherwise a first refusal returns early and leaves the old cursor in
// place.
void ShowDropAcceptance(bool accepted, bool* bullseyeShown) {
  if (accepted == *bullseyeShown) return;
  ShowDragCursor(accepted ? DragCursor::kBullseye : DragCursor::kNoDrop);
  *bullseyeShown = accepted;
}

// Takes null as well as an object without a window; both give the zero rectangle, so callers need
// no check of their own.
RECT TargetRect(const UI_WINDOW_OBJECT* object) {
  RECT rect{0, 0, 0, 0};
  if (object != nullptr && object->hwnd != nullptr) GetWindowRect(object->hwnd, &rect);
  return rect;
}

bool OverTarget(MainWindow* main, const char* name, POINT point) {
  UI_WINDOW_OBJECT* target = main != nullptr ? main->Find(name) : nullptr;
  return target != nullptr && InsideTarget(TargetRect(target), point);
}

// `entry` is only checked for null; the verdict rests on the display image at `channel` and
// `target`. When the panel has no item there, `busy` keeps its default values.
int CanDropOnTrash(MainWindow* main, const DeviceEntry* entry, int channel, int target) {
  AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
  if (panel == nullptr || entry == nullptr) return 0;
  DriveBusyFacts busy;
  if (const DeviceItem* item = panel->Item(channel, target)) {
    busy.logicalDriveBusy = IsLogicalDriveBusy(panel, item) != 0;
    busy.formatRunning = item->formatRunning != 0;
    busy.diagnosticsRunning = item->diagnosticsRunning != 0;
  }
  return TrashAccepts(panel->DisplayImage(), channel, target, busy) ? 1 : 0;
}

// Collects a rectangle and a busy flag for each possible icon, indexed by logical drive number,
// and lets LogicalDriveDropSlot find the one under the point. `channel` and `target` serve only to
// look up a pending drive; the drive's own data comes from `entry`.
int FindDropLogicalDrive(MainWindow* main, const DeviceEntry* entry, int x, int y, int channel, int target, int* slot) {
  AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
  if (panel == nullptr || entry == nullptr) return 0;
  std::array<LogicalDriveTarget, kMaxLogicalDrives> icons{};
  for (int i = 0; i < kMaxLogicalDrives; ++i) {
    LogicalDriveButton* icon = panel->Icon(i);
    icons[static_cast<size_t>(i)] = {TargetRect(icon), LogicalDriveIconBusy(icon)};
  }
  const bool pending = FindPendingDrive(channel, target) != 0;
  const int found = LogicalDriveDropSlot(panel->DisplayImage(), panel->LogicalDriveCount(), *entry, POINT{x, y}, icons,
                                         pending, HasPendingWork(main) != 0);
  // Slot 0 is a valid answer, so a miss is a negative number and success is reported through the
  // return value, apart from the slot.
  if (found < 0) return 0;
  if (slot != nullptr) *slot = found;
  return 1;
}
