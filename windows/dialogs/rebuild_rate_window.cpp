#include "windows/dialogs/rebuild_rate_window.h"

RebuildRateWindow::RebuildRateWindow(int32_t* target, const char* screenName)
    : UIW_WINDOW(screenName), rateTarget(target) {}

EVENT_TYPE RebuildRateWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }

int ShowRebuildRateWindow(MainWindow*, int32_t*) { return 0; }
