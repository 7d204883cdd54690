#include "windows/progress/progress_window.h"

#include "windows/progress/reconstruction_details_window.h"

ProgressWindow::ProgressWindow(const char* screenName, int index, MainWindow* owner, bool /*logicalDrive*/,
                               bool infoMode)
    : UIW_WINDOW(screenName), index(index), infoMode(infoMode ? 1 : 0), owner(owner) {}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::SetValue(int32_t percentage) { value = percentage; }

EVENT_TYPE ProgressWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }

EVENT_TYPE ProgressWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  return UIW_WINDOW::DrawItem(event, ccode);
}
