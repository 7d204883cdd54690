// The disk menu on the X11 display under a private Xvfb: an xdotool click on a disk row opens
// the row's menu there, and a click on its "&Property" row queues EV_DEVICE_PROPERTY with the
// row's channel and target.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine_state.h"
#include "platform/kit/display.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/object_factory.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/window_system.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/dialogs/program_bitmaps.h"
#include "shell/dialogs/user_functions.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "shell/shell_state.h"
#include "tests/shell/adapter_panel/panel_fixture.h"
#include "tests/shell/program_screens.h"
#include "tests/support/xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr UINT_PTR kTickTimer = 77;

// A code of 0 means that no property event has come yet; the -1 values cannot be mistaken for
// channel 0 or target 0.
struct Property {
  EVENT_TYPE code = 0;
  RAW_CODE channel = -1;
  int32_t target = -1;
};
Property gProperty;
EVENT_TYPE RecordDrive(MainWindow&, const UI_EVENT& event) {
  // Keeps the event instead of acting on it, so no property dialog opens. The raw code carries the
  // channel and the modifiers the target. Other drive events pass through unrecorded.
  if (event.type == EV_DEVICE_PROPERTY) gProperty = {event.type, event.rawCode, event.modifiers};
  return event.type;
}

TEST(PopupMenuOnX11, AClickOnADiskRowOpensItsMenuAndPropertyIsQueuedForTheRow) {
  std::string xvfb = xtest::FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::string xdotool = xtest::FindProgram("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";

  shelltest::ProgramScreens screens;
  std::string error;
  ASSERT_TRUE(screens.Open(&error)) << error;
  ResetEngineStateForTest();
  ResetAdapterPanelState();
  Dispatcher().LoggedIn = true;
  paneltest::ScriptedAdapter adapter;
  adapter.channels = 2;
  for (int t : {0, 1, 2}) adapter.AddDisk(0, t);
  adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});

  xtest::Xvfb server(xvfb, kWidth, kHeight);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  auto x11 = win32::OpenX11Display(server.name().c_str(), kWidth, kHeight, "arraymgr");
  ASSERT_NE(x11, nullptr);
  // Taken before the display is moved into the window system below; both the probe and xdotool
  // address the window by this number.
  const unsigned long xwindow = x11->NativeWindow();
  {
    // The window system, managers and main window live in this block, so they are gone before the
    // panel state is reset and the screens are closed.
    win32::WindowSystem ws(std::move(x11), {kWidth, kHeight, {}});
    WindowsDisplay display;
    EventManager events(&display, 200);
    WindowManager windows(&display, &events);
    ServerList servers{MakeServerRecord("Local_Serv", 0, "LOCAL")};
    auto* main = new MainWindow("RAIDSCRN.DAT~MAIN_RAID_WINDOW", servers, "Local_Serv", nullptr, true, nullptr,
                                adapter.Sender());
    windows.Attach(main);
    main->ConnectServer("Local_Serv");
    events.Subtract(main->Poll());
    // Replaced before any event is handed on, so the menu's choice ends in the recorder.
    main->routes.driveOperation = RecordDrive;
    xtest::Probe probe(server.name());
    ASSERT_TRUE(probe.ok());
    SetTimer(main->hwnd, kTickTimer, 20, nullptr);

    // Moves and presses in a single xdotool run, at coordinates relative to the program's window.
    // Returns the status of that run, 0 on success; the click itself takes effect only when events
    // are next handled.
    auto click = [&](int x, int y) {
      return xtest::RunWithDisplay({xdotool, "mousemove", "--window", std::to_string(xwindow), std::to_string(x),
                                    std::to_string(y), "click", "1"},
                                   server.name());
    };
    // The drive row's own part (its kit value) becomes its menu request here, as the drive
    // rows ask for it.
    auto run = [&](Clock::time_point deadline, const std::function<bool()>& stop) {
      UI_EVENT event;
      while (!stop() && Clock::now() < deadline) {
        if (events.Get(event, Q_WAIT) != 0) return;
        if (event.type == EV_ITEM_CLICKED) {
          auto* list = dynamic_cast<UIW_VT_LIST*>(main->Find("CHANNELVT_0"));
          // A click on an item of another list gives -1 and is handed on unchanged. For row 1 of
          // this list a menu request with channel 0 and index 1 is queued instead, and the click
          // itself goes no further.
          const int index = list ? list->ItemIndex(static_cast<UI_WINDOW_OBJECT*>(event.data)) : -1;
          if (index >= 0) {
            events.Put(UI_EVENT(EV_DEVICE_MENU, 0, index, list));
            continue;
          }
        }
        windows.Event(event);
      }
    };
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    run(deadline, [&] { return probe.IsMapped(xwindow); });
    ASSERT_TRUE(probe.IsMapped(xwindow));

    std::string seen;
    // Stays -1 if the menu never opens, which the check against 0 then reports.
    int propertyClick = -1;
    // The second click has to be made from this hook, because the menu holds up the event loop
    // while it is open. The hook removes itself first so that it serves one menu only.
    ws.SetModalHook([&](HWND popup) {
      ws.SetModalHook(nullptr);
      char title[64] = {};
      GetMenuStringA(main->popupMenu, 0, title, sizeof title, MF_BYPOSITION);
      seen = title;
      RECT r;
      // The click goes to bottom - 12: 2 pixels of edge plus half of the 20-pixel row, which is
      // the middle of "&Property".
      GetWindowRect(popup, &r);
      // "&Property" is the last row: 20 pixels high above a 2-pixel edge.
      propertyClick = click((r.left + r.right) / 2, r.bottom - 12);
    });
    auto* list = dynamic_cast<UIW_VT_LIST*>(main->Find("CHANNELVT_0"));
    ASSERT_NE(list, nullptr);
    UI_WINDOW_OBJECT* row = list->Item(1);
    ASSERT_NE(row, nullptr);
    RECT r;
    GetWindowRect(row->hwnd, &r);
    ASSERT_EQ(click((r.left + r.right) / 2, (r.top + r.bottom) / 2), 0);
    // Covers the whole chain: the row click, the menu request, the open menu with its hook, and
    // the queued choice reaching the recorder.
    run(deadline, [&] { return gProperty.code != 0; });
    // The heading counts channels from 1 and targets from 0, so channel 0, target 1 reads "Chnl 1
    // Trgt 1", while the event carries the plain 0 and 1.
    EXPECT_EQ(seen, "    Chnl 1 Trgt 1");
    EXPECT_EQ(propertyClick, 0);
    EXPECT_EQ(gProperty.code, EV_DEVICE_PROPERTY);
    EXPECT_EQ(gProperty.channel, 0);
    EXPECT_EQ(gProperty.target, 1);
    ws.SetModalHook(nullptr);
    // The timer goes while its window exists, and the window leaves the manager before it is
    // deleted.
    KillTimer(main->hwnd, kTickTimer);
    windows.Remove(main);
    delete main;
  }
  ResetAdapterPanelState();
  screens.Close();
}

}  // namespace
