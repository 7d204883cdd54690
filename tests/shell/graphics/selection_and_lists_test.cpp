// The logical-drive selection window, the device drag list, the hints of the tool box and the
// alert button, on the headless display over a scripted adapter.
#include <gtest/gtest.h>

#include "shell/event_codes.h"
#include "shell/graphics/device_drag_list.h"
#include "shell/graphics/hint_buttons.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/graphics/logical_drive_select_window.h"
#include "tests/shell/graphics/graphics_fixture.h"

namespace shelltest {
namespace {

// Three logical drives, all saved: an optimal RAID 5 on channel 0, an optimal RAID 0 and a
// degraded RAID 1 on channel 1.
class GraphicsWindowsTest : public GraphicsTest {
protected:
  // The base fixture runs first because the adapter is filled afterwards. Disk 6 on channel 0
  // belongs to no logical drive. The failed disk and the degraded drive are two separate settings,
  // so both must be changed together to keep the RAID 1 consistent.
  void SetUp() override {
    GraphicsTest::SetUp();
    adapter.channels = 2;
    for (int t : {0, 1, 2, 6}) adapter.AddDisk(0, t);
    for (int t : {0, 1, 2, 3}) adapter.AddDisk(1, t);
    adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
    adapter.AddLogicalDrive(0, {{1, 0}, {1, 1}});
    adapter.AddLogicalDrive(1, {{1, 2}, {1, 3}});
    adapter.SetState(1, 3, DEV_FAILED);
    adapter.config.logicalDrives[2].state = LD_DEGRADED;
  }
  // The selection window survives its own closing, so the fixture frees it. A test may already
  // have closed it, hence the check before Remove. This has to precede the base teardown, while
  // the window manager can still be used.
  void TearDown() override {
    if (selection) {
      if (windows->IsAttached(selection)) windows->Remove(selection);
      delete selection;
      selection = nullptr;
    }
    GraphicsTest::TearDown();
  }
  // Call it after the main window is open, since the panel is passed in. The operation code is
  // kept by the window and comes back in the modifiers of EV_LD_SELECTION_DONE when OK is chosen.
  void OpenSelection(const char* title, int operation) {
    selection = new LogicalDriveSelectWindow("RAIDSCRN.DAT~LOGICAL_DRV_OPERATION", title, operation, Panel());
    windows->Attach(selection);
    ws->PaintAll();
  }
  // Slots count from 0 in the screen file while their labels count from 1, so LBUTTON_0 carries
  // D1. A missing object and one of another class both give null.
  UIW_BUTTON* Slot(int i) {
    return dynamic_cast<UIW_BUTTON*>(selection->Find(("LBUTTON_" + std::to_string(i)).c_str()));
  }
  // Injecting the click only queues input. Pumping here means that the checks after a Click see
  // its result, including a question that was asked and answered on the way.
  void Click(UI_WINDOW_OBJECT* object) {
    ClickAt(object);
    Pump();
  }
  // Scripts one answer ahead of time: once the text is on screen it is noted in `asked` and the
  // button is clicked. Call it before the click that raises the message, once for each message
  // expected.
  void AnswerOn(const std::string& text, const char* button) {
    user.Then(text, [text] { return MessageShown(text); }, [this, text, button] {
      asked.push_back(text);
      ClickAt(ButtonWithText(Front(), button));
    });
  }

  // Owned by the fixture from OpenSelection until TearDown, even after the window has left the
  // screen.
  LogicalDriveSelectWindow* selection = nullptr;
  // One entry for each message answered, so an unchanged size after a click shows that no scripted
  // question came up.
  std::vector<std::string> asked;
};

TEST_F(GraphicsWindowsTest, TheSelectionWindowShowsEverySlotAndOnlyTheLogicalDrivesTakeClicks) {
  OpenRecorded();
  OpenSelection("Initialize", EV_LD_INITIALIZE);
  EXPECT_STREQ(selection->Text(), "Initialize");
  // With this flag the window outlives its removal from the screen, which lets the choice be read
  // afterwards.
  EXPECT_TRUE(selection->woAdvancedFlags & WOAF_NO_DESTROY);
  const std::vector<std::string> prompts = PromptTexts(selection);
  for (int i = 0; i < 8; ++i) {
    UIW_BUTTON* slot = Slot(i);
    ASSERT_NE(slot, nullptr) << i;
    // The bitmap follows the drive's state: slots 0 and 1 are optimal and show hdbig0, slot 2 is
    // degraded and shows hdbig1, and slots 3 to 7 have no drive and show ldbig.
    EXPECT_EQ(slot->bitmapName, i == 2 ? "hdbig1" : i < 3 ? "hdbig0" : "ldbig") << i;
    // A value of 0 is what keeps an empty slot from reporting a click; slot 4 is tried below.
    EXPECT_EQ(slot->value, i < 3 ? EV_ITEM_CLICKED : 0) << i;
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), "D" + std::to_string(i + 1)), prompts.end()) << i;
  }
  // Saves a picture for viewing by eye when the variable is set. No check depends on it.
  if (const char* png = std::getenv("ARRAYMGR_SELECTION_PNG")) ws->SaveDesktopPng(png);
  Click(Slot(4));
  EXPECT_TRUE(queued.empty());
  EXPECT_EQ(selection->chosen[4], 0);
}

TEST_F(GraphicsWindowsTest, ASavedSlotAsksOnceAndASecondClickLeavesItOutSilently) {
  OpenRecorded();
  OpenSelection("Initialize", EV_LD_INITIALIZE);
  // Just one answer is scripted for the two clicks that follow, because taking a drive out of the
  // choice needs no confirmation.
  AnswerOn("Drive already Saved. Initialize ?", "~OK");
  Click(Slot(1));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(selection->chosen[1], 1);
  EXPECT_EQ(Slot(1)->bitmapName, "hdbigTick");
  Click(Slot(1));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(selection->chosen[1], 0);
  EXPECT_EQ(Slot(1)->bitmapName, "hdbig0");

  // Cancel has to leave both the choice and the bitmap as they were before the click.
  AnswerOn("Drive already Saved. Initialize ?", "~Cancel");
  Click(Slot(0));
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(selection->chosen[0], 0);
  EXPECT_EQ(Slot(0)->bitmapName, "hdbig0");

  // Slot 2 is saved as well, yet only the construction message is expected. The reconstruction
  // test therefore comes before the saved question and ends the click, which is why the count
  // rises by one and not by two.
  Panel()->Icon(2)->reconstructionWord = 1;
  AnswerOn("This drive is already under construction", "~OK");
  Click(Slot(2));
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(selection->chosen[2], 0);
  EXPECT_TRUE(user.Done());
}

TEST_F(GraphicsWindowsTest, OkClosesTheWindowAndHandsTheChoiceOnOnce) {
  OpenRecorded();
  OpenSelection("Initialize", EV_LD_INITIALIZE);
  AnswerOn("Drive already Saved. Initialize ?", "~OK");
  AnswerOn("Drive already Saved. Initialize ?", "~OK");
  Click(Slot(0));
  Click(Slot(2));
  // Drops what the two slot clicks queued, so the sizes below count the closing events alone.
  queued.clear();
  selection->Event(UI_EVENT(EV_OK));
  // The second OK stands for a repeated key or click before the queue is emptied. It must add
  // nothing, or the operation would be started twice.
  selection->Event(UI_EVENT(EV_OK));
  Pump();
  ASSERT_EQ(queued.size(), 2u);
  // The close is queued ahead of the result, so the window is off the screen before the operation
  // begins.
  EXPECT_EQ(queued[0].type, KE_CLOSE);
  // This raw code tells the window's own close from one made with the close box, which arrives
  // with raw code 0 and is turned into a Cancel.
  EXPECT_EQ(queued[0].rawCode, LD_SELECTION_CLOSE_CONFIRMED);
  EXPECT_EQ(queued[1].type, EV_LD_SELECTION_DONE);
  EXPECT_EQ(queued[1].rawCode, EV_OK);
  EXPECT_EQ(queued[1].modifiers, EV_LD_INITIALIZE);
  // The event carries the window itself, and its receiver reads `chosen` from it. The window must
  // therefore stay alive until the event has been handled.
  EXPECT_EQ(queued[1].data, selection);
  // Off the screen, still there for the main window to read.
  EXPECT_FALSE(windows->IsAttached(selection));
  EXPECT_EQ(selection->chosen[0], 1);
  EXPECT_EQ(selection->chosen[1], 0);
  EXPECT_EQ(selection->chosen[2], 1);
  ASSERT_EQ(RoutedEvents().size(), 1u);
  EXPECT_EQ(RoutedEvents()[0].type, EV_LD_SELECTION_DONE);
}

TEST_F(GraphicsWindowsTest, TheCloseBoxCancels) {
  OpenRecorded();
  OpenSelection("Check Consistency", EV_LD_CHECK_CONSISTENCY);
  // Posts the message that Windows sends for the close box, so the whole path from the native
  // message to the kit's event is exercised.
  PostMessageA(selection->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  Pump();
  // The close box's KE_CLOSE becomes a Cancel, which closes the window as OK does.
  ASSERT_EQ(queued.size(), 4u);
  EXPECT_EQ(queued[0].type, KE_CLOSE);
  EXPECT_EQ(queued[0].rawCode, 0);
  EXPECT_EQ(queued[1].type, EV_CANCEL);
  EXPECT_EQ(queued[2].type, KE_CLOSE);
  EXPECT_EQ(queued[2].rawCode, LD_SELECTION_CLOSE_CONFIRMED);
  EXPECT_EQ(queued[3].type, EV_LD_SELECTION_DONE);
  EXPECT_EQ(queued[3].rawCode, EV_CANCEL);
  // A cancelled selection reports 0 where OK reports the operation code, so nothing is named that
  // could be started.
  EXPECT_EQ(queued[3].modifiers, 0);
  EXPECT_FALSE(windows->IsAttached(selection));
}

TEST_F(GraphicsWindowsTest, ACheckRefusesTheSlotsThatAreNotOptimalAndRedundant) {
  OpenRecorded();
  OpenSelection("Check Consistency", EV_LD_CHECK_CONSISTENCY);
  // Each refused slot fails one half of the condition: slot 1 is optimal but RAID 0 has no
  // redundancy, while slot 2 is a redundant RAID 1 that is degraded. Slot 0, an optimal RAID 5,
  // meets both.
  AnswerOn("Is not OPTIMAL and  REDUNDANT  !!!", "~OK");
  AnswerOn("Is not OPTIMAL and  REDUNDANT  !!!", "~OK");
  Click(Slot(1));
  Click(Slot(2));
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(selection->chosen[1], 0);
  EXPECT_EQ(selection->chosen[2], 0);
  // No question for a check.
  Click(Slot(0));
  EXPECT_EQ(selection->chosen[0], 1);
  EXPECT_TRUE(user.Done());
}

// A parent that notes what its list tells it.
class ListParent : public UIW_WINDOW {
public:
  ListParent() : UIW_WINDOW(10, 2, 40, 14) {}
  // The three device events are answered with their own type and go no further. Everything else
  // must reach the base class, or the window would no longer work as one.
  EVENT_TYPE Event(const UI_EVENT& event) override {
    if (event.type == EV_DEVICE_HOVER || event.type == EV_DEVICE_LEAVE || event.type == EV_DEVICE_PROPERTY) {
      told.push_back(event);
      return event.type;
    }
    return UIW_WINDOW::Event(event);
  }
  // In order of arrival, so back() is the latest report.
  std::vector<UI_EVENT> told;
};

TEST_F(GraphicsWindowsTest, TheDeviceDragListReportsHoverLeaveAndRightClicksAndItsRowsStillTakeClicks) {
  auto* parent = new ListParent;
  // The height of 79 leaves free space under three rows, which the click below the last row needs.
  auto* list = new DeviceDragList(10, 10, 200, 79, "CHANNELVT_1", 1, true);
  for (int i = 0; i < 3; ++i) list->Add(new UIW_BUTTON(0, 0, 10, ("row " + std::to_string(i)).c_str(), 0x30, 0));
  parent->Add(list);
  windows->Attach(parent);
  ws->PaintAll();
  auto centre = [](UI_WINDOW_OBJECT* o) {
    RECT r;
    GetWindowRect(o->hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  const POINT row1 = centre(list->Item(1));
  ws->InjectMouseMove(row1.x, row1.y);
  Pump();
  ASSERT_FALSE(parent->told.empty());
  EXPECT_EQ(parent->told.back().type, EV_DEVICE_HOVER);
  EXPECT_EQ(parent->told.back().data, list->Item(1));
  // While it holds the capture, the list also receives moves outside its own area, and that is how
  // it can notice the pointer leaving.
  EXPECT_EQ(GetCapture(), list->hwnd);

  RECT whole;
  GetWindowRect(parent->hwnd, &whole);
  // A point two pixels inside the parent's lower left corner, outside the list.
  ws->InjectMouseMove(whole.left + 2, whole.bottom - 2);
  Pump();
  EXPECT_EQ(parent->told.back().type, EV_DEVICE_LEAVE);
  // The capture must be given back on leaving, or other windows would get no mouse input.
  EXPECT_NE(GetCapture(), list->hwnd);

  parent->told.clear();
  const POINT row2 = centre(list->Item(2));
  ws->InjectMouseMove(row2.x, row2.y);
  ws->InjectButton(row2.x, row2.y, 3, true);
  ws->InjectButton(row2.x, row2.y, 3, false);
  Pump();
  ASSERT_FALSE(parent->told.empty());
  EXPECT_EQ(parent->told.back().type, EV_DEVICE_PROPERTY);
  EXPECT_EQ(parent->told.back().data, list->Item(2));
  EXPECT_EQ(parent->told.back().rawCode, 1);
  // The modifiers hold the row's index counted from 0, so the third row gives 2.
  EXPECT_EQ(parent->told.back().modifiers, 2);

  // Below the last row: nothing.
  RECT listRect;
  GetWindowRect(list->hwnd, &listRect);
  parent->told.clear();
  ws->InjectMouseMove(listRect.left + 20, listRect.bottom - 4);
  ws->InjectButton(listRect.left + 20, listRect.bottom - 4, 3, true);
  ws->InjectButton(listRect.left + 20, listRect.bottom - 4, 3, false);
  Pump();
  // Hover and leave reports are allowed here; only a property request would be wrong, as there is
  // no row to ask about.
  for (const UI_EVENT& e : parent->told) EXPECT_NE(e.type, EV_DEVICE_PROPERTY);

  // A left click while the list holds the pointer still chooses the row.
  ws->InjectMouseMove(row1.x, row1.y);
  Pump();
  // The Pump before this lets the list take the capture first, so the press reaches the list and
  // not the row's button.
  ws->InjectClick(row1.x, row1.y);
  Pump();
  EXPECT_EQ(list->CurrentItem(), list->Item(1));
  windows->Remove(parent);
  delete parent;
}

TEST_F(GraphicsWindowsTest, WithObjectIdentificationOnTheHintsSitWhereTheTableSays) {
  Open();
  Shell().ObjectIdentificationOn = true;
  HWND help = main->PromptHelpWindow();
  ASSERT_NE(help, nullptr);
  auto text = [help] {
    char shown[64] = {};
    GetWindowTextA(help, shown, sizeof shown);
    return std::string(shown);
  };
  auto placed = [help] {
    RECT r;
    GetWindowRect(help, &r);
    return r;
  };
  // Empties the queue itself and drops the events that open a menu, so no pop-up gets in the way
  // of the hints under test.
  auto hover = [this](UI_WINDOW_OBJECT* object) {
    RECT r = ScreenRect(object);
    ws->InjectMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    UI_EVENT event;
    while (events->Get(event, Q_NO_BLOCK) == 0)
      if (!OpensAMenu(event.type)) windows->Event(event);
  };

  UI_WINDOW_OBJECT* display = Object("BTN_DSPLCONFIG");
  hover(display);
  EXPECT_EQ(text(), "Display");
  EXPECT_TRUE(IsWindowVisible(help));
  EXPECT_EQ(main->hintShown, 1);
  const RECT group = ScreenRect(display->parent);
  const int w = HintTextWidth(main, "Display");
  RECT at = placed();
  // The hint is centred under the group and is 30 pixels wider than its text. With a group from
  // 100 to 300 and a text of 50, the hint is 80 wide and starts at 200 - 40 = 160.
  EXPECT_EQ(at.left, (group.left + group.right) / 2 - (w + 30) / 2);
  EXPECT_EQ(at.top, group.bottom + 1);
  EXPECT_EQ(at.right - at.left, w + 30);
  EXPECT_EQ(at.bottom - at.top, HINT_HEIGHT);

  hover(main->alertButton);
  EXPECT_EQ(text(), "Alert Ok");

  LogicalDriveButton* icon = Panel()->Icon(0);
  hover(icon);
  EXPECT_EQ(text(), "Logical Drive 1, RAID 5");
  const RECT own = ScreenRect(icon);
  const int wi = HintTextWidth(main, "Logical Drive 1, RAID 5");
  at = placed();
  // An icon's hint hangs from the icon itself, not from its group, and starts six characters to
  // its left. With an icon at 200 and characters 8 wide, that is 152.
  EXPECT_EQ(at.left, own.left - 6 * HintCharWidth(main));
  EXPECT_EQ(at.top, own.bottom + 6);
  EXPECT_EQ(at.right - at.left, wi + 50);

  // A header without a hint shows nothing new.
  hover(Object("CHANNEL_0"));
  EXPECT_EQ(text(), "Logical Drive 1, RAID 5");

  // Off: nothing is shown.
  Shell().ObjectIdentificationOn = false;
  // Hovering here gave "Display" before, so the old text staying in place shows that the switch is
  // obeyed.
  hover(display);
  EXPECT_EQ(text(), "Logical Drive 1, RAID 5");
}

TEST_F(GraphicsWindowsTest, TheChannelHeaderInModeOnePlacesItsHintAboveRight) {
  Open();
  Shell().ObjectIdentificationOn = true;
  auto* header = new ChannelButton(main, 1, 300, 150, 100, "", 0x220, WOF_MINICELL, nullptr, EV_CHANNEL_BUTTON + 1,
                                   "chnl2", "Channel 2");
  main->Add(header);
  ws->PaintAll();
  RECT r = ScreenRect(header);
  ws->InjectMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  UI_EVENT event;
  while (events->Get(event, Q_NO_BLOCK) == 0)
    if (!OpensAMenu(event.type)) windows->Event(event);
  RECT at;
  GetWindowRect(main->PromptHelpWindow(), &at);
  const int w = HintTextWidth(main, "Channel 2");
  // Together with the width below, this puts the hint's right edge 10 pixels inside the header's.
  // With r.right at 400 and w at 70, the hint runs from 260 to 390.
  EXPECT_EQ(at.left, r.right - w - 70);
  EXPECT_EQ(at.top, r.top - HintCharHeight(main) - 2);
  EXPECT_EQ(at.right - at.left, w + 60);
  // A right press asks for the channel menu.
  ws->InjectButton((r.left + r.right) / 2, (r.top + r.bottom) / 2, 3, true);
  ws->InjectButton((r.left + r.right) / 2, (r.top + r.bottom) / 2, 3, false);
  Pump();
  bool menu = false;
  // The press and the moves may queue other events too, so the whole queue is searched.
  for (const UI_EVENT& e : queued) menu |= e.type == EV_CHANNEL_BUTTON + 1;
  EXPECT_TRUE(menu);
  // The header was added by this test, so it is taken out of the window before it is freed;
  // otherwise the window would keep a dangling pointer.
  main->Subtract(header);
  delete header;
}

TEST_F(GraphicsWindowsTest, TogglingTheAlertTwiceShowsAlertOkAgain) {
  Open();
  EnclosureAlertButton* alert = main->alertButton;
  ASSERT_NE(alert, nullptr);
  alert->Event(UI_EVENT(EV_ALERT_TOGGLE));
  EXPECT_EQ(alert->bitmapName, "alertbad");
  // The alert adds 0x200 to the flags and the second toggle takes it away again, leaving 0x20.
  EXPECT_EQ(alert->btFlags, 0x220);
  EXPECT_EQ(alert->alertState, 1);
  alert->Event(UI_EVENT(EV_ALERT_TOGGLE));
  EXPECT_EQ(alert->bitmapName, "alertok");
  EXPECT_EQ(alert->btFlags, 0x20);
  EXPECT_EQ(alert->alertState, 0);
  // Without an alert a click keeps its value to the button.
  ClickAt(alert);
  Pump();
  for (const UI_EVENT& e : queued) EXPECT_NE(e.type, EV_ALERT_CLICKED);
}

// A row is chosen by a press and a release that arrive together (a quick click), whether the
// list held the pointer before or the click came with the pointer's first move onto it.
TEST_F(GraphicsWindowsTest, AQuickClickOnADeviceDragListRowChoosesIt) {
  // Static because the row callback captures nothing and so can reach only static data. It is
  // cleared for repeated runs in one process.
  static std::vector<UI_WINDOW_OBJECT*> chosen;
  chosen.clear();
  auto choose = [](UI_WINDOW_OBJECT* row, UI_EVENT&, EVENT_TYPE ccode) -> EVENT_TYPE {
    if (ccode == KE_SELECT) chosen.push_back(row);
    return ccode;
  };
  auto* parent = new ListParent;
  auto* list = new DeviceDragList(10, 10, 200, 79, "CHANNELVT_0", 0, false);
  for (int i = 0; i < 3; ++i)
    list->Add(new UIW_BUTTON(0, 0, 10, ("row " + std::to_string(i)).c_str(), 0x30, 0, choose));
  parent->Add(list);
  windows->Attach(parent);
  ws->PaintAll();
  auto centre = [](UI_WINDOW_OBJECT* o) {
    RECT r;
    GetWindowRect(o->hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const POINT at = centre(list->Item(static_cast<size_t>(i)));
    if (i == 1) {
      // The list holds the capture from a rest over the row first.
      ws->InjectMouseMove(at.x, at.y);
      Pump();
      ASSERT_EQ(GetCapture(), list->hwnd);
    }
    // The move, press and release are all queued before the Pump, so the list meets the release
    // directly after the press.
    ws->InjectMouseMove(at.x, at.y);
    ws->InjectButton(at.x, at.y, 1, true);
    ws->InjectButton(at.x, at.y, 1, false);
    Pump();
    // The count grows by exactly one for each row, so a click that chose its row twice would fail
    // here as well.
    ASSERT_EQ(chosen.size(), static_cast<size_t>(i + 1));
    EXPECT_EQ(chosen.back(), list->Item(static_cast<size_t>(i)));
    EXPECT_EQ(list->CurrentItem(), list->Item(static_cast<size_t>(i)));
    EXPECT_NE(GetCapture(), list->Item(static_cast<size_t>(i))->hwnd) << "the row kept the pointer after its click";
  }
  windows->Remove(parent);
  delete parent;
}

}  // namespace
}  // namespace shelltest
