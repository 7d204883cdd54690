#include "windows/preview/batch_operation_window.h"

BatchOperationWindow::BatchOperationWindow(const char* screenName, AdapterWindow* panel, int batchMode)
    : UIW_WINDOW(screenName), mode(batchMode), panel_(panel) {
  woAdvancedFlags |= WOAF_NO_DESTROY;
}
BatchOperationWindow::~BatchOperationWindow() = default;
EVENT_TYPE BatchOperationWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }

int ShowFormatDriveWindow(AdapterWindow*, int) { return 0; }
