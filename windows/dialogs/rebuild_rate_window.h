// The rebuild-rate window "raidscrn.dat~REBUILDRATE": the adapter's rebuild rate (0-100) on a
// horizontal scroll bar, its value in RATE_STATE. Modeless: OK stores the rate shown in the
// main window's rate and announces EV_RATE_APPLY, Cancel announces EV_RATE_CANCEL; both close
// the window (the window manager deletes it).
#pragma once

#include <cstdint>

#include "platform/kit/controls.h"
#include "platform/kit/window.h"

class MainWindow;

class RebuildRateWindow : public UIW_WINDOW {
public:
  RebuildRateWindow(int32_t* rateTarget, const char* screenName);
  EVENT_TYPE Event(const UI_EVENT& event) override;

  int32_t* rateTarget;
  int32_t rate = 0;
  UI_WINDOW_OBJECT* scrollBar = nullptr;
};

// Reads the adapter's rate into `*rateTarget` (REQ_GET_REBUILD_RATE, waiting) and opens the
// window; a failed read shows rows 14 and 15 and opens nothing. Returns 1 when the window is
// open, 0 when not (the caller's "window open" mark is then cleared).
int ShowRebuildRateWindow(MainWindow* main, int32_t* rateTarget);
