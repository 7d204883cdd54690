#include "windows/progress/mdi_monitor_window.h"

MdiMonitorWindow::MdiMonitorWindow(const char* screenName, const char* title, int graphMode)
    : UIW_WINDOW(screenName), graphMode(graphMode) {
  curveShown.fill(1);
  if (title != nullptr) SetText(title);
}

MdiMonitorWindow::~MdiMonitorWindow() = default;

EVENT_TYPE MdiMonitorWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }

int MdiMonitorWindow::ChildCount() const { return 0; }
