// The window that follows one long operation: a bar, its percentage and one button
// (ABORT_BUTTON), an MDI child of its operation's monitor frame. It is passive: the flows set
// its value and read its abort-requested flag; the button only records the administrator's
// wish. A reconstruction's window (info mode) reads "&Info" there and opens the details
// window instead.
#pragma once

#include <cstdint>

#include "platform/kit/window.h"

class MainWindow;
class ReconstructionDetailsWindow;

// The screens of the progress windows and of the details window.
constexpr const char* REBUILD_PROGRESS_SCREEN = "raidscrn.dat~REBUILD_PROGRESS";
constexpr const char* DIAG_PROGRESS_SCREEN = "raidscrn.dat~DIAG_PROGRESS";
constexpr const char* RECONST_DETAILS_SCREEN = "raidscrn.dat~RECONST_DETAILS_WIN";

struct ProgressBarRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

class ProgressWindow : public UIW_WINDOW {
public:
  // Loads `screenName`, marks the window owner-drawn and an MDI child, centres it. With
  // `logicalDrive` it follows logical drive `index` (0-7): title "Logical Drive <index+1>",
  // name "LD_PROG_<index>"; otherwise the drive channel*16+target: title
  // "CHNL - <channel+1>, TRGT - <target>", name "PD_PROG_<index>". In `infoMode` ABORT_BUTTON
  // reads "&Info"; otherwise it is not selectable in view-only access mode.
  ProgressWindow(const char* screenName, int index, MainWindow* owner, bool logicalDrive, bool infoMode);
  // Deletes the details window that is still open.
  ~ProgressWindow() override;

  // Stores `percentage` and invalidates the whole bar, so the next paint redraws it.
  void SetValue(int32_t percentage);

  EVENT_TYPE Event(const UI_EVENT& event) override;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override;

  int32_t index = 0;
  int32_t value = 0;  // clamped to 0-100 (and written back) when drawn
  ProgressBarRect barRect;
  int32_t infoMode = 0;
  ReconstructionDetailsWindow* detailsWindow = nullptr;  // owned while open
  MainWindow* owner = nullptr;
  int32_t abortRequested = 0;  // set by a confirmed abort; the flows read and clear it

private:
  // Keeps ABORT_BUTTON centred below the bar when the frame tiles the window to another size.
  void PlaceButton();
};
