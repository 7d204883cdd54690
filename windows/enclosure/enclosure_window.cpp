#include "windows/enclosure/enclosure_window.h"

EnclosureIndicator::EnclosureIndicator(int left, int top, int channelNumber, int indicatorKind)
    : UIW_BUTTON(left, top, 40, ""), channel(channelNumber), kind(indicatorKind) {}
EnclosureIndicator::~EnclosureIndicator() = default;
EVENT_TYPE EnclosureIndicator::Event(const UI_EVENT& event) { return UIW_BUTTON::Event(event); }

EnclosureWindow::EnclosureWindow(const char* screenName, AdapterWindow* panel) : UIW_WINDOW(screenName), panel_(panel) {}
EnclosureWindow::~EnclosureWindow() = default;
EVENT_TYPE EnclosureWindow::Event(const UI_EVENT& event) { return UIW_WINDOW::Event(event); }
EVENT_TYPE EnclosureWindow::DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) { return UIW_WINDOW::DrawItem(event, ccode); }
void EnclosureWindow::FillChannelList(UIW_VT_LIST* /*list*/, int /*channel*/) {}

EnclosureWindow* OpenEnclosureView(AdapterWindow* /*panel*/) { return nullptr; }
