#include "windows/preview/configuration_preview_window.h"

ConfigurationPreviewWindow::ConfigurationPreviewWindow(const char* screenName, std::unique_ptr<ConfigImage> image,
                                                       std::unique_ptr<ArrayTable> arrays, AdapterWindow* panel)
    : UIW_WINDOW(screenName), proposedImage_(std::move(image)), proposedArrays_(std::move(arrays)), panel_(panel) {}
ConfigurationPreviewWindow::~ConfigurationPreviewWindow() = default;
EVENT_TYPE ConfigurationPreviewWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }
EVENT_TYPE ConfigurationPreviewWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) {
  return UIW_WINDOW::DrawItem(event, ccode);
}
