// The enclosure view over the embedded machine, opened as the command switch opens it and
// used by clicks: what an indicator lists after the enclosure is read again, for the SAF-TE
// (channel 1, target 6), the paged (0, 6) and the simple (2, 5) enclosure of the default
// machine; the slot pictures and lamps after a member fails and is pulled; one view at a time;
// the enclosure processor's identification window.
#include "protocol/opcodes.h"
#include "shell/event_codes.h"
#include "shell/graphics/device_drag_list.h"
#include "shell/graphics/hint_buttons.h"
#include "tests/windows/properties/property_machine_fixture.h"
#include "windows/enclosure/enclosure_properties.h"
#include "windows/properties/physical_drive_properties.h"
#include "windows/enclosure/enclosure_status.h"
#include "windows/enclosure/enclosure_window.h"

namespace propertytest {
namespace {

class EnclosureViewTest : public PropertyMachineTest {
protected:
  // The program's loop, until the scripted user has done every step.
  void RunUntilDone() {
    // The last step wakes the loop, which would otherwise wait for an event that never comes.
    user.Then("the end", [] { return true; }, [] { EventManager::Current()->Put(UI_EVENT(KE_WAKE)); });
    while (!user.Done()) {
      UI_EVENT event;
      if (events->Get(event, Q_WAIT) != 0) break;
      windows->Event(event);
    }
  }
  EnclosureWindow* View() { return EnclosureValues().OpenView; }
  // Clicks the indicator, then reads the list it opens and closes it.
  void ReadIndicator(int channel, int kind, std::vector<std::string>* rows, std::string* name) {
    user.Then("the view", [this] { return View() != nullptr && Front() == View(); },
              [this, channel, kind] { ClickAt(View()->Indicator(channel, kind)); });
    user.Then("the list", [] { return FrontIs("SAFTE_PROPERTY"); }, [rows, name] {
      *rows = Rows("PROPERTY_LIST");
      *name = Shown("PROMPT_TYPE");
      Press("OK_BUTTON");
    });
  }
  std::string RowPicture(int channel, int target) {
    DeviceDragList* list = View() ? View()->ChannelList(channel) : nullptr;
    auto* row = list ? dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(target))) : nullptr;
    return row ? row->bitmapName : "(no row)";
  }
  void CloseView() {
    // The pointer first leaves a channel list, which holds the mouse while it is over it.
    user.Then("the view to close", [this] { return View() != nullptr && Front() == View(); }, [this] {
      RECT r{};
      GetWindowRect(View()->Find("CLOSE_BUTTON")->hwnd, &r);
      ws->InjectMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    });
    user.Then("the pointer on Close", [this] { return View() != nullptr && Front() == View(); },
              [this] { ClickAt(View()->Find("CLOSE_BUTTON")); });
    user.Then("the view closed", [this] { return View() == nullptr; }, [] {});
  }
};

TEST_F(EnclosureViewTest, AnIndicatorListsWhatTheEnclosureReportsAfterItsReRead) {
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Case {
    std::vector<std::string> control;
    int channel, kind;
    const char* name;
    std::string row;  // the first row
  };
  const Case cases[] = {
      {{"fan", "1", "6", "0", "1"}, 1, ENCLOSURE_FAN, "Fan", "Fan 1: Malfunctioning"},
      {{"fan", "1", "6", "0", "0x80"}, 1, ENCLOSURE_FAN, "Fan", "Fan 1: Not Reportable"},
      {{"power-supply", "1", "6", "0", "0x11"}, 1, ENCLOSURE_POWER_SUPPLY, "Power Supply",
       "Power Supply 1: Malfunctioning and Off"},
      {{"power-supply", "1", "6", "0", "0x20"}, 1, ENCLOSURE_POWER_SUPPLY, "Power Supply", "Power Supply 1: Not present"},
      {{"temperature", "1", "6", "0", "95"}, 1, ENCLOSURE_TEMPERATURE, "Sensor", "Sensor 1:Temp. 95 F"},
      {{"temperature", "0", "6", "0", "95"}, 0, ENCLOSURE_TEMPERATURE, "Sensor", "Sensor 1:Temp. 95 F"},
      {{"fan", "0", "6", "1", "1"}, 0, ENCLOSURE_FAN, "Fan", "Fan 1: Operational"},
      {{}, 2, ENCLOSURE_TEMPERATURE, "Sensor", "Nothing to display"},
  };
  main->Event(UI_EVENT(EV_ENCLOSURE_MANAGE));
  ASSERT_NE(View(), nullptr);
  std::vector<std::vector<std::string>> seen(std::size(cases));
  std::vector<std::string> names(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The machine changes while the view is open: the press reads the pages again.
    user.Then("the change", [] { return true; }, [this, c] {
      if (!c.control.empty()) Control(c.control);
    });
    ReadIndicator(c.channel, c.kind, &seen[i], &names[i]);
  }
  std::vector<std::string> paged;
  std::string pagedName;
  ReadIndicator(0, ENCLOSURE_FAN, &paged, &pagedName);
  CloseView();
  RunUntilDone();
  ASSERT_TRUE(user.Done());
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_FALSE(seen[i].empty()) << i;
    EXPECT_EQ(seen[i][0], cases[i].row) << i;
    EXPECT_EQ(names[i], cases[i].name) << i;
  }
  EXPECT_EQ(paged.size(), 2u);  // the paged enclosure's two fans
  EXPECT_EQ(paged.at(1), "Fan 2: Malfunctioning");
  for (EnclosureStatus* status : EnclosureStatusTable()) EXPECT_EQ(status, nullptr) << "freed with the view";
}

TEST_F(EnclosureViewTest, SlotPicturesAndLampsFollowTheDisks) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(SaveLogicalDrives(false));
  std::string before, beforeLamp, failed, failedLamp, pulled, processor, adapterRow, tape, otherLamp;
  main->Event(UI_EVENT(EV_ENCLOSURE_MANAGE));
  user.Then("the view", [this] { return View() != nullptr && Front() == View(); }, [&] {
    before = RowPicture(0, 2);
    beforeLamp = View()->LampName(0);
    processor = RowPicture(0, 6);
    adapterRow = RowPicture(0, 7);
    tape = RowPicture(2, 2);
    ClickAt(View()->Find("CLOSE_BUTTON"));
  });
  user.Then("the view closed", [this] { return View() == nullptr; }, [&] {
    Control({"fail", "0", "2"});
    Panel()->Reread(REREAD_NOTIFIED);
    main->Event(UI_EVENT(EV_ENCLOSURE_MANAGE));
  });
  user.Then("the view again", [this] { return View() != nullptr && Front() == View(); }, [&] {
    failed = RowPicture(0, 2);
    failedLamp = View()->LampName(0);
    otherLamp = View()->LampName(1);
    ClickAt(View()->Find("CANCEL_BUTTON"));
  });
  user.Then("the view closed again", [this] { return View() == nullptr; }, [&] {
    Control({"pull", "0", "3"});  // a disk of no logical drive: its slot is empty then
    Panel()->Reread(REREAD_NOTIFIED);
    main->Event(UI_EVENT(EV_ENCLOSURE_MANAGE));
  });
  user.Then("the view a third time", [this] { return View() != nullptr && Front() == View(); }, [&] {
    pulled = RowPicture(0, 3);
    ClickAt(View()->Find("CLOSE_BUTTON"));
  });
  user.Then("closed", [this] { return View() == nullptr; }, [] {});
  RunUntilDone();
  ASSERT_TRUE(user.Done());
  EXPECT_EQ(before, "hdhandle_2");
  EXPECT_EQ(beforeLamp, "glight");
  EXPECT_EQ(processor, "PROCESSOR");
  EXPECT_EQ(adapterRow, "ADAPTER");
  EXPECT_EQ(tape, "tphandle");
  EXPECT_EQ(failed, "hdhandle_3");
  EXPECT_EQ(failedLamp, "rlight");
  EXPECT_EQ(otherLamp, "glight");
  EXPECT_EQ(pulled, "hdhandle_1");
}

TEST_F(EnclosureViewTest, OneViewAtATimeAndTheAdaptersOwnTargetOpensNothing) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The alert button opens the view only while it shows an alert.
  ASSERT_NE(main->alertButton, nullptr);
  main->Event(UI_EVENT(EV_ALERT_CLICKED));
  EXPECT_EQ(View(), nullptr);
  // An enclosure's notice raises it; a second notice keeps it raised.
  for (int notice = 0; notice < 2; ++notice) {
    main->Event(UI_EVENT(EV_NOTIFY_ENCLOSURE, 1, 0));
    EXPECT_EQ(main->alertButton->alertState, 1) << "after notice " << notice + 1;
  }
  main->Event(UI_EVENT(EV_ALERT_CLICKED));
  EXPECT_NE(View(), nullptr);
  EXPECT_EQ(main->alertButton->alertState, 0) << "the view opened from the alert has shown it";
  main->Event(UI_EVENT(EV_ENCLOSURE_MANAGE));
  EnclosureWindow* first = View();
  ASSERT_NE(first, nullptr);
  windows->Attach(main);  // the main window in front again, as a click on it would do
  main->Event(UI_EVENT(EV_ENCLOSURE_MANAGE));
  EXPECT_EQ(View(), first) << "no second view";
  EXPECT_EQ(Front(), first) << "brought forward";
  const std::array<EnclosureStatus*, 3> records = EnclosureStatusTable();
  EXPECT_EQ(records[0]->target, 6);
  EXPECT_EQ(records[1]->target, 6);
  EXPECT_EQ(records[2]->target, 5);

  // The list's answer to a right click: target 7 opens nothing; target 0 its physical-drive
  // window.
  bool physicalSeen = false;
  user.Then("the view", [this] { return Front() == View(); }, [this] {
    View()->Event(UI_EVENT(EV_DEVICE_PROPERTY, 0, 7, View()->ChannelList(0)->Item(7)));
    EventManager::Current()->Put(UI_EVENT(EV_DEVICE_PROPERTY, 0, 0, View()->ChannelList(0)->Item(0)));
  });
  user.Then("the drive's window", [] { return FrontIs("PHYSICAL_PROPERTY"); }, [&] {
    physicalSeen = Shown("ADDRESS") == "Ch 1 : Id 0";
    Press("OK_BUTTON");
  });
  CloseView();
  RunUntilDone();
  EXPECT_TRUE(user.Done());
  EXPECT_TRUE(physicalSeen);
  EXPECT_EQ(Front(), main);
}

TEST_F(EnclosureViewTest, AFailedReReadKeepsTheListsOfTheLastGoodOne) {
  ASSERT_NO_FATAL_FAILURE(Open());
  main->Event(UI_EVENT(EV_ENCLOSURE_MANAGE));
  EnclosureStatus* safte = EnclosureStatusTable()[1];
  ASSERT_NE(safte, nullptr);
  ASSERT_EQ(safte->fanCount, 3);
  ASSERT_EQ(safte->fanStates, (std::vector<uint8_t>{0, 0, 0}));
  Control({"fan", "1", "6", "0", "1"});
  failing = PCMD_READ_ENCL_CONFIG;
  EXPECT_EQ(safte->Refresh(), 1);
  EXPECT_EQ(safte->fanCount, 3);
  EXPECT_EQ(safte->fanStates, (std::vector<uint8_t>{0, 0, 0}));
  failing = 0;
  EXPECT_EQ(safte->Refresh(), 0);
  EXPECT_EQ(safte->fanStates, (std::vector<uint8_t>{1, 0, 0}));
  // The simple enclosure reports no sensors; a channel without a processor reads nothing.
  EXPECT_EQ(EnclosureStatusTable()[2]->sensorCount, 0);
  EnclosureStatus none(0, nullptr);
  EXPECT_EQ(none.target, -1);
  EXPECT_EQ(none.Refresh(), 1);
  windows->Remove(View());
  delete View();
  for (EnclosureStatus* status : EnclosureStatusTable()) EXPECT_EQ(status, nullptr);
}

TEST_F(EnclosureViewTest, TheProcessorsIdentification) {
  ASSERT_NO_FATAL_FAILURE(Open());
  std::string product, vendor, revision, insertions, minutes, slotInsertions;
  user.Then("the window", [] { return FrontIs("CONNER_PROPERTY"); }, [&] {
    product = Shown("PRODUCTID");
    vendor = Shown("VENDORID");
    revision = Shown("FIRMWAREREVISION");
    insertions = Shown("INSERT_NO");
    minutes = Shown("POWERONMINUTE");
    // The slot list is not for the user (not selectable); chosen here as its value would be.
    auto* combo = dynamic_cast<UIW_COMBO_BOX*>(Front()->Find("INSERT_DRIVE"));
    combo->list.SetCurrentItem(combo->list.Item(1));
    EventManager::Current()->Put(UI_EVENT(EV_PROPERTY_SELECT));
  });
  user.Then("the slot's insertions", [] { return Shown("INSERT_NO") != "Not Available"; }, [&] {
    slotInsertions = Shown("INSERT_NO");
    Press("OK_BUTTON");
  });
  ShowEnclosureProperties(Panel(), 0, 6);
  ASSERT_TRUE(user.Done());
  EXPECT_EQ(product, "SIMENCLOSURE-P  ");  // the 16 characters as the enclosure pads them
  EXPECT_EQ(vendor, "CONNER  ");
  EXPECT_EQ(revision, "1.00");
  EXPECT_EQ(insertions, "Not Available");
  EXPECT_EQ(minutes, "Not Available");
  EXPECT_EQ(slotInsertions, "0");

  // An enclosure that does not answer is not shown with empty names.
  failing = PCMD_ENCLOSURE_STATUS;
  user.Then("the window again", [] { return FrontIs("CONNER_PROPERTY"); }, [&] {
    product = Shown("PRODUCTID");
    Press("OK_BUTTON");
  });
  ShowEnclosureProperties(Panel(), 1, 6);
  ASSERT_TRUE(user.Done());
  EXPECT_EQ(product, "Not Available");
}

}  // namespace
}  // namespace propertytest
