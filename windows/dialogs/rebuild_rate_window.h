// The rebuild-rate window "raidscrn.dat~REBUILDRATE": the adapter's rebuild rate (0-100) on a
// horizontal scroll bar, its value in RATE_STATE. Modeless: OK stores the rate shown in the
// main window's rate and announces EV_RATE_APPLY, Cancel announces EV_RATE_CANCEL; both close
// the window (the window manager deletes it).
#pragma once

#include <cstdint>

#include "platform/kit/controls.h"
#include "platform/kit/window.h"

class MainWindow;

constexpr const char* REBUILD_RATE_SCREEN = "raidscrn.dat~REBUILDRATE";
constexpr int REBUILD_RATE_HELP_CONTEXT = 39;

class RebuildRateWindow : public UIW_WINDOW {
public:
  // The rate shown is *rateTarget, kept to 0-100.
  RebuildRateWindow(int32_t* rateTarget, const char* screenName);
  // KE_CLOSE not confirmed becomes a Cancel; 1009 help; 14001 stores the rate and closes with
  // EV_RATE_APPLY, 14002 closes with EV_RATE_CANCEL.
  EVENT_TYPE Event(const UI_EVENT& event) override;
  // The bar's step `step` brought it to `position`: line and page steps, a released thumb and
  // the jumps to either end set the rate and RATE_STATE; a moving thumb does nothing yet.
  void Scrolled(EVENT_TYPE step, int position);
  void ShowRate();

  int32_t* rateTarget;
  int32_t rate = 0;
  UIW_SCROLL_BAR* scrollBar = nullptr;
};

// Reads the adapter's rate into `*rateTarget` (REQ_GET_REBUILD_RATE, waiting) and opens the
// window, FIELD_14 unavailable in a view-only session. A failed read shows rows 14 and 15 and
// opens nothing. Returns 1 when the window is open, 0 when not.
int ShowRebuildRateWindow(MainWindow* main, int32_t* rateTarget);

// HScrollBack's part: the rate window of `object` follows the bar.
EVENT_TYPE RebuildRateScrolled(UI_WINDOW_OBJECT* object, UI_EVENT& event, EVENT_TYPE ccode);
