// The pop-up menus of the main window over the embedded machine, opened by clicks on the
// channel rows and by the logical-drive icons' event: the rows and their greying for each kind
// and state of device, none for empty targets and the adapter's own, the logical-drive menu by
// slot, the choice queued after the menu closes with repeated device-menu requests dropped,
// and the menus of a view-only session.
#include "tests/shell/main_window/switch_machine_fixture.h"

#include "engine/requests/adapter_queries.h"
#include "shell/main_window/pending_drives.h"

namespace shelltest {
namespace {

TEST_F(SwitchMachineTest, EachDeviceGetsItsMenuWithTheRowsItsStateAllows) {
  OpenOnMachine();
  ASSERT_NO_FATAL_FAILURE(WriteRaid5(true));
  ASSERT_EQ(RowText(0, 3), "(3)HOTSP");
  struct Case {
    const char* what;
    std::string menu;
    std::string expected;
  } cases[] = {
      {"ready disk in no logical drive", MenuOfRow(1, 0),
       "    Chnl 2 Trgt 0|-|~&Rebuild|~&Abort Rebuild|&Format|&Tools[~Make &Online|Make &Hotspare|~&Fail Drive|"
       "~&Spin Down|~Spin &Up|-|~&Rewind|~&Eject|~E&rase]|&Diagnostics|~&Firmware Download|-|~Re&move|-|&Property"},
      {"optimal member of a RAID 5", MenuOfRow(0, 0),
       "    Chnl 1 Trgt 0|-|~&Rebuild|~&Abort Rebuild|~&Format|&Tools[~Make &Online|~Make &Hotspare|&Fail Drive|"
       "~&Spin Down|~Spin &Up|-|~&Rewind|~&Eject|~E&rase]|~&Diagnostics|~&Firmware Download|-|Re&move|-|&Property"},
      {"hot spare", MenuOfRow(0, 3),
       "    Chnl 1 Trgt 3|-|~&Rebuild|~&Abort Rebuild|~&Format|&Tools[~Make &Online|~Make &Hotspare|&Fail Drive|"
       "&Spin Down|Spin &Up|-|~&Rewind|~&Eject|~E&rase]|~&Diagnostics|~&Firmware Download|-|~Re&move|-|&Property"},
      {"tape", MenuOfRow(2, 2),
       "    Chnl 3 Trgt 2|-|~&Rebuild|~&Abort Rebuild|~&Format|&Tools[~Make &Online|~Make &Hotspare|~&Fail Drive|"
       "~&Spin Down|~Spin &Up|-|&Rewind|&Eject|E&rase]|~&Diagnostics|~&Firmware Download|-|~Re&move|-|&Property"},
      {"CD-ROM", MenuOfRow(2, 4),
       "    Chnl 3 Trgt 4|-|~&Rebuild|~&Abort Rebuild|~&Format|~&Tools[~Make &Online|~Make &Hotspare|~&Fail Drive|"
       "~&Spin Down|~Spin &Up|-|&Rewind|&Eject|E&rase]|~&Diagnostics|~&Firmware Download|-|~Re&move|-|&Property"},
      {"empty target", MenuOfRow(1, 5), "(none)"},
      {"the adapter's own target", MenuOfRow(0, 7), "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.menu, c.expected) << c.what;

  // A member fails: the firmware takes the spare in its place and rebuilds it; the row is
  // followed as the start-up's mark makes it (EV_MARK_REBUILDING's flag).
  ASSERT_NO_FATAL_FAILURE(FailDisk(0, 1));
  ASSERT_EQ(RowText(0, 3), "(3)-Rebuild");
  Panel()->Item(0, 3)->rebuildRunning = 1;
  EXPECT_EQ(MenuOfRow(0, 3),
            "    Chnl 1 Trgt 3|-|&Rebuild Progress|&Abort Rebuild|~&Format|~&Tools[Make &Online|~Make &Hotspare|"
            "&Fail Drive|~&Spin Down|~Spin &Up|-|~&Rewind|~&Eject|~E&rase]|~&Diagnostics|~&Firmware Download|-|"
            "~Re&move|-|&Property");
  // An initialization on the logical drive closes what would touch its drives.
  Panel()->Icon(0)->initializeWord = 1;
  EXPECT_EQ(MenuOfRow(0, 3),
            "    Chnl 1 Trgt 3|-|~&Rebuild Progress|~&Abort Rebuild|~&Format|~&Tools[Make &Online|~Make &Hotspare|"
            "&Fail Drive|~&Spin Down|~Spin &Up|-|~&Rewind|~&Eject|~E&rase]|~&Diagnostics|~&Firmware Download|-|"
            "~Re&move|-|&Property");
  Panel()->Icon(0)->initializeWord = 0;
  Panel()->Item(0, 3)->rebuildRunning = 0;
}

TEST_F(SwitchMachineTest, AFailedMemberOfADegradedRaid5) {
  OpenOnMachine();
  ASSERT_NO_FATAL_FAILURE(WriteRaid5(false));
  ASSERT_NO_FATAL_FAILURE(FailDisk(0, 1));
  ASSERT_EQ(RowText(0, 1), "(1)A1-2-Fail");
  ASSERT_EQ(Panel()->DisplayImage().logicalDrives[0].state, LD_DEGRADED);
  EXPECT_EQ(MenuOfRow(0, 1),
            "    Chnl 1 Trgt 1|-|&Rebuild|~&Abort Rebuild|&Format|&Tools[Make &Online|~Make &Hotspare|~&Fail Drive|"
            "&Spin Down|Spin &Up|-|~&Rewind|~&Eject|~E&rase]|&Diagnostics|~&Firmware Download|-|~Re&move|-|&Property");
  // Its logical drive is degraded: no member can be given up.
  EXPECT_EQ(MenuOfRow(0, 0),
            "    Chnl 1 Trgt 0|-|~&Rebuild|~&Abort Rebuild|~&Format|&Tools[~Make &Online|~Make &Hotspare|&Fail Drive|"
            "~&Spin Down|~Spin &Up|-|~&Rewind|~&Eject|~E&rase]|~&Diagnostics|~&Firmware Download|-|~Re&move|-|&Property");
}

TEST_F(SwitchMachineTest, TheProcessorMenuAndTheDrivesOfARunningReconstruction) {
  OpenOnMachine();
  for (int channel : {0, 1, 2}) {
    const int target = channel == 2 ? 5 : 6;
    const std::string menu = MenuOfRow(channel, target);
    const int type = GetEnclosureType(channel, target);
    SCOPED_TRACE(testing::Message() << channel << " type " << type);
    EXPECT_EQ(menu, "    Chnl " + std::to_string(channel + 1) + " Trgt " + std::to_string(target) +
                        "|-|~&Speaker[&Test|&Silence]|" + (type == 1 ? "~" : "") +
                        "&Diagnostics|~&Firmware Download|-|&Property");
  }
  // A drive taken into a running reconstruction opens no menu but says so.
  AddPendingDrive(0, DeviceIndex(1, 0));
  std::string message;
  user.Then("the message", [] { return MessageShown("This drive is under construction."); }, [&] {
    message = "shown";
    ClickAt(ButtonWithText(Front(), "~OK"));
  });
  EXPECT_EQ(MenuOfRow(1, 0), "(none)");
  EXPECT_EQ(message, "shown");
  RemovePendingDrives(0);
  EXPECT_EQ(FindPendingDrive(1, 0), 0);
}

TEST_F(SwitchMachineTest, TheLogicalDriveMenuBySlot) {
  OpenOnMachine();
  ASSERT_NO_FATAL_FAILURE(WriteRaid5(true));
  AdapterWindow* panel = Panel();
  ASSERT_EQ(panel->LogicalDriveCount(), 1);
  auto menuOf = [&](int slot) { return MenuOfEvent(UI_EVENT(EV_LD_MENU, slot, 0, panel->Icon(slot))); };
  const std::string saved =
      " Logical Drive 1|-|~&Create|~&Delete|&Initialize|C&heck Consistency|-|Chan&ge Policy|-|"
      "&Advanced Menu[&Change Config|&Add Drive]|-|&Property";
  EXPECT_EQ(menuOf(0), saved);  // n - 1, configuration as written
  EXPECT_EQ(main->menuSelection, 0);
  EXPECT_EQ(menuOf(1), "(none)");  // n
  EXPECT_EQ(menuOf(2), "(none)");  // n + 1

  panel->Icon(0)->initializeWord = 1;
  EXPECT_EQ(menuOf(0),
            " Logical Drive 1|-|~&Create|~&Delete|&Abort Initialize|~C&heck Consistency|-|~Chan&ge Policy|-|"
            "~&Advanced Menu[&Change Config|~&Add Drive]|-|&Property");
  panel->Icon(0)->initializeWord = 0;

  // A second logical drive defined and not written: the last one keeps "&Delete".
  panel->DisplayImage().logicalDrives[1] = panel->DisplayImage().logicalDrives[0];
  panel->DisplayImage().logicalDriveCount = 2;
  panel->SetLogicalDriveCount(2);
  EXPECT_EQ(menuOf(1),
            " Logical Drive 2|-|~&Create|&Delete|&Initialize|C&heck Consistency|-|Chan&ge Policy|-|"
            "&Advanced Menu[&Change Config|&Add Drive]|-|&Property");
  EXPECT_EQ(menuOf(0), saved);
  EXPECT_EQ(menuOf(2), "(none)");
}

TEST_F(SwitchMachineTest, AChoiceIsQueuedAfterTheMenuAndRepeatedMenuRequestsAreDropped) {
  OpenOnMachine();
  std::vector<EVENT_TYPE> meanwhile = {EV_DEVICE_MENU, 30101, EV_DEVICE_MENU, EV_DEVICE_MENU, 30102};
  ws->SetModalHook([&](HWND) {
    ws->SetModalHook(nullptr);
    for (EVENT_TYPE e : meanwhile) events->Put(UI_EVENT(e, 0, 2));
    ws->InjectKey(VK_UP);  // the last row: "&Property"
    ws->InjectKey(VK_RETURN);
  });
  main->Event(UI_EVENT(EV_DEVICE_MENU, 1, 1, Object("CHANNELVT_1")));
  std::vector<EVENT_TYPE> after;
  for (const UI_EVENT& e : Queued()) after.push_back(e.type);
  EXPECT_EQ(after, (std::vector<EVENT_TYPE>{30101, 30102}));
  EXPECT_EQ(main->menuSelection, DeviceIndex(1, 1));
  Pump();  // the menu's WM_COMMAND, then the event it queued
  ASSERT_EQ(RoutedCalls().size(), 1u);
  EXPECT_EQ(RoutedCalls()[0].code, EV_DEVICE_PROPERTY);
  EXPECT_EQ(RoutedCalls()[0].raw, 1);
  EXPECT_EQ(RoutedCalls()[0].modifiers, 1);
  EXPECT_EQ(main->menuSelection, -1);

  // With the queue full the mark cannot go in: no drain, the queue stays as it was.
  ws->SetModalHook([&](HWND) {
    ws->SetModalHook(nullptr);
    while (events->QueueCount() < events->QueueCapacity()) events->Put(UI_EVENT(EV_DEVICE_MENU, 0, 2));
    ws->InjectKey(VK_ESCAPE);
  });
  main->Event(UI_EVENT(EV_DEVICE_MENU, 1, 1, Object("CHANNELVT_1")));
  EXPECT_EQ(events->QueueCount(), events->QueueCapacity());
  events->ClearQueue();
}

TEST_F(SwitchMachineTest, AViewOnlySessionGetsOnlyThePropertiesAndNoConfigurationObject) {
  OpenOnMachine();
  ASSERT_NO_FATAL_FAILURE(WriteRaid5(true));
  Dispatcher().ViewOnlyMode = 1;
  main->SetAccessMode(0);
  auto unavailable = [&] {
    std::vector<std::string> open;
    for (const char* name : {"AUTO_CONFIG", "CUSTOM_CONFIG", "SAVE_CONFIG", "EASY_CONFIG", "RESET_CONFIG",
                             "FLUSH_CACHE", "RBLD_RATE", "FORMAT_OPT", "LOG_CREATE", "LOG_DELETE", "LOG_INIT",
                             "LOG_CHECK", "BTN_AUTOCONFIG", "BTN_CUSTOMCONFIG", "BTN_RESETCONFIG", "REBUILD_BUTTON",
                             "INIT_BUTTON", "PARITY_BUTTON", "TRASH_BUTTON"})
      if (UI_WINDOW_OBJECT* o = Object(name); o == nullptr || o->IsSelectable()) open.push_back(name);
    return open;
  };
  EXPECT_EQ(unavailable(), std::vector<std::string>{});
  ClickAt(Object("BTN_AUTOCONFIG"));
  Pump();
  EXPECT_TRUE(RoutedCalls().empty());

  EXPECT_EQ(MenuOfEvent(UI_EVENT(EV_CHANNEL_BUTTON_2)), "   Channel 2 |-|&Property");
  EXPECT_EQ(MenuOfEvent(UI_EVENT(EV_LD_MENU, 0, 0, Panel()->Icon(0))), " Logical Drive 1|-|&Property");
  EXPECT_EQ(MenuOfRow(0, 0), "    Chnl 1 Trgt 0|-|&Property");
  Panel()->Item(0, 0)->rebuildRunning = 1;
  EXPECT_EQ(MenuOfRow(0, 0), "    Chnl 1 Trgt 0|-|&Rebuild Progress|&Property");
  Panel()->Item(0, 0)->rebuildRunning = 0;

  // A lock and an unlock give the view-only session nothing more.
  main->SetScreenLock(0);
  main->SetScreenLock(1);
  EXPECT_EQ(unavailable(), std::vector<std::string>{});
  Dispatcher().ViewOnlyMode = 0;
  main->SetAccessMode(1);
  EXPECT_TRUE(Object("BTN_AUTOCONFIG")->IsSelectable());
  EXPECT_EQ(MenuOfEvent(UI_EVENT(EV_CHANNEL_BUTTON_1)),
            "   Channel 1 |-|&Deactivate|&Activate|~Terminate &Narrow|~Terminate &Wide|~Disable &Terminate|-|&Property");
}

}  // namespace
}  // namespace shelltest
