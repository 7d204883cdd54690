// The main window over a scripted adapter for the graphics tests: the command switch's
// handlers replaced by a recorder, and the loop turned until nothing is left, with every
// program event (and KE_CLOSE) noted as it is taken. The pop-up menus that the menu requests
// open are the command switch's (they track a native menu of their own): here those requests
// are only noted.
#pragma once

#include <vector>

#include "shell/event_codes.h"
#include "shell/graphics/graphics_state.h"
#include "shell/main_window/pending_drives.h"
#include "tests/shell/main_window/main_window_fixture.h"

namespace shelltest {

inline std::vector<UI_EVENT>& RoutedEvents() {
  static std::vector<UI_EVENT> routed;
  return routed;
}

inline EVENT_TYPE RecordRoutedEvent(MainWindow&, const UI_EVENT& event) {
  RoutedEvents().push_back(event);
  return event.type;
}

inline bool OpensAMenu(EVENT_TYPE code) {
  return code == EV_DEVICE_MENU || code == EV_LD_MENU || (code >= EV_CHANNEL_BUTTON && code < EV_CHANNEL_BUTTON + 3);
}

class GraphicsTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ResetGraphicsState();
    ResetPendingDrives();
    RoutedEvents().clear();
  }
  void TearDown() override {
    ResetPendingDrives();
    ResetGraphicsState();
    Shell().ObjectIdentificationOn = false;
    MainWindowTest::TearDown();
  }
  void OpenRecorded() {
    Open();
    main->routes.configuration = RecordRoutedEvent;
    main->routes.driveOperation = RecordRoutedEvent;
  }
  void Pump() {
    UI_EVENT event;
    while (events->Get(event, Q_NO_BLOCK) == 0) {
      if (event.type >= E_PROGRAM_FIRST || event.type == KE_CLOSE) queued.push_back(event);
      if (!OpensAMenu(event.type)) windows->Event(event);
    }
  }
  static POINT Centre(UI_WINDOW_OBJECT* object) {
    RECT r = ScreenRect(object);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The program events of `code` noted so far.
  std::vector<UI_EVENT> Queued(EVENT_TYPE code) const {
    std::vector<UI_EVENT> found;
    for (const UI_EVENT& e : queued)
      if (e.type == code) found.push_back(e);
    return found;
  }

  std::vector<UI_EVENT> queued;
};

}  // namespace shelltest
