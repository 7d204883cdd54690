// The channel lists filled from the device items: the main window's rows kept and updated,
// the configuration windows' rows, the 7 and 16 rows of narrow and wide channels, the rows'
// user function and position, the ends of hot-spare and tape requests, the panel's hint.
#include "tests/shell/adapter_panel/panel_fixture.h"

#include "shell/adapter_panel/device_operations.h"
#include "shell/graphics/logical_drive_button.h"

namespace paneltest {
namespace {

class ChannelListsTest : public PanelTest {
protected:
  void SetUp() override {
    PanelTest::SetUp();
    adapter.channels = 1;
    for (int t : {0, 1, 2, 5}) adapter.AddDisk(0, t);
    adapter.AddDevice(0, 3, 1, "TAPE DRIVE");
    adapter.AddLogicalDrive(1, {{0, 0}, {0, 1}});
  }
  // A window of a configuration window's kind with one list.
  UIW_WINDOW* ConfigurationWindow() {
    auto* window = new UIW_WINDOW(0, 0, 60, 20);
    auto* list = new UIW_VT_LIST(1, 1, 30, 10);
    list->stringID = "CHANNELVT_0";
    window->Add(list);
    windows->Attach(window);
    return window;
  }
  static EVENT_TYPE Chosen(UI_WINDOW_OBJECT*, UI_EVENT&, EVENT_TYPE ccode) { return ccode; }
};

TEST_F(ChannelListsTest, AWideChannelSwitchesTheMainListTo16Rows) {
  Open();
  ASSERT_EQ(List(0)->ItemCount(), 7u);
  UI_WINDOW_OBJECT* kept = Row(0, 2);

  adapter.AddDisk(0, 8);
  panel->Reread(REREAD_FULL);
  EXPECT_EQ(List(0)->ItemCount(), 16u);
  EXPECT_EQ(RowText(0, 8), "(8)READY");

  // Rows are kept while their count fits; a changed caption is written into its row.
  kept = Row(0, 2);
  adapter.SetState(0, 2, DEV_HOTSPARE);
  panel->Reread(REREAD_FULL);
  EXPECT_EQ(Row(0, 2), kept);
  EXPECT_EQ(RowText(0, 2), "(2)HOTSP");

  adapter.devices.erase(DeviceIndex(0, 8));
  panel->Reread(REREAD_FULL);
  EXPECT_EQ(List(0)->ItemCount(), 7u);
}

TEST_F(ChannelListsTest, ConfigurationWindowsChooseOnlyReadyDrives) {
  Open();
  panel->DisplayImage().devices[DeviceIndex(0, 5)].state = DEV_FORMAT;
  UIW_WINDOW* window = ConfigurationWindow();
  auto* list = dynamic_cast<UIW_VT_LIST*>(window->Find("CHANNELVT_0"));

  FillChannelLists(panel.get(), 0, window, Chosen, CHANNEL_LIST_CREATION);
  ASSERT_EQ(list->ItemCount(), 7u);
  auto row = [&](int r) { return dynamic_cast<UIW_BUTTON*>(list->Item(static_cast<size_t>(r))); };
  EXPECT_EQ(row(0)->value, 0);  // online: a member already
  EXPECT_EQ(row(2)->value, EV_ITEM_CLICKED);
  EXPECT_EQ(row(3)->value, EV_ITEM_CLICKED);  // a ready tape: the window judges kinds itself
  EXPECT_EQ(row(4)->value, 0);  // empty
  EXPECT_EQ(row(5)->value, 0);  // being formatted
  EXPECT_EQ(row(6)->value, 0);
  EXPECT_EQ(row(2)->userFunction, &ChannelListsTest::Chosen);
  EXPECT_EQ(row(2)->btFlags, 0x220);

  FillChannelLists(panel.get(), 0, window, Chosen, CHANNEL_LIST_DEFINITION);
  ASSERT_EQ(list->ItemCount(), 7u);  // made again, never added twice
  EXPECT_STREQ(row(5)->Text(), "-Format");
  windows->Remove(window);
  delete window;
}

TEST_F(ChannelListsTest, ARowPostsTheDeviceMenuOfItsChannel) {
  Open();
  UIW_BUTTON* row = Row(0, 2);
  int channel = -1, target = -1;
  FindDrivePosition(row, &channel, &target);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(target, 2);

  events->ClearQueue();
  UI_EVENT event;
  EXPECT_EQ(ChannelItemCallback(row, event, KE_SELECT), KE_SELECT);
  UI_EVENT posted;
  ASSERT_EQ(events->Get(posted, Q_NO_POLL), 0);
  EXPECT_EQ(posted.type, EV_DEVICE_MENU);
  EXPECT_EQ(posted.rawCode, 0);
  EXPECT_EQ(posted.modifiers, 2);
  EXPECT_EQ(posted.data, List(0));
  EXPECT_EQ(ChannelItemCallback(row, event, KE_DOUBLE_CLICK), KE_DOUBLE_CLICK);
  EXPECT_NE(events->Get(posted, Q_NO_POLL), 0);

  // A row of no channel list: nothing posted, nothing found.
  UIW_VT_LIST other(0, 0, 10, 5);
  other.stringID = "OTHER_LIST";
  auto* stray = new UIW_BUTTON(0, 0, 5, "x");
  other.Add(stray);
  ChannelItemCallback(stray, event, KE_SELECT);
  EXPECT_NE(events->Get(posted, Q_NO_POLL), 0);
  channel = target = -9;
  FindDrivePosition(stray, &channel, &target);
  EXPECT_EQ(channel, -9);
  EXPECT_EQ(target, -9);
}

TEST_F(ChannelListsTest, LogicalDriveIconsFollowTheDisplayImage) {
  adapter.AddLogicalDrive(5, {{0, 2}, {0, 5}});
  adapter.config.logicalDrives[1].state = LD_FAILED;
  Open();
  EXPECT_STREQ(panel->Icon(0)->ShownBitmap(), "hdbig0");
  EXPECT_STREQ(panel->Icon(1)->ShownBitmap(), "hdbig2");
  EXPECT_STREQ(panel->Icon(2)->ShownBitmap(), "ldbig");
  EXPECT_TRUE(panel->Icon(2)->woFlags & WOF_NON_SELECTABLE);
  panel->DisplayImage().logicalDrives[0].state = 77;  // a state the system does not know
  ShowLogicalDriveIcons(panel.get(), 0);
  EXPECT_STREQ(panel->Icon(0)->ShownBitmap(), "hdbig2");
  panel->SetLogicalDriveCount(0);
  ShowLogicalDriveIcons(panel.get(), 0);
  EXPECT_STREQ(panel->Icon(0)->ShownBitmap(), "ldbig");
  EXPECT_TRUE(panel->Icon(0)->woFlags & WOF_NON_SELECTABLE);
  EXPECT_FALSE(panel->Icon(0)->Show("ldbig", false));  // unchanged: nothing touched
}

TEST_F(ChannelListsTest, TheEndsOfHotSpareAndTapeRequests) {
  Open();
  DeviceItem* disk = panel->Item(0, 2);
  ShowDeviceAsHotspare(disk);
  EXPECT_EQ(disk->entry->state, DEV_HOTSPARE);
  EXPECT_EQ(RowText(0, 2), "(2)HOTSP");
  EXPECT_TRUE(host->configurationModified);

  DeviceItem* tape = panel->Item(0, 3);
  UI_WINDOW_OBJECT* rowAtStart = Row(0, 3);
  tape->SaveState(tape->entry->state);
  tape->tapeOperationRunning = 1;
  tape->entry->state = DEV_REWIND;
  Row(0, 3)->SetText("(3)TAPE-Rwnd");
  // The rows are made again meanwhile (the channel became wide and narrow again).
  adapter.AddDisk(0, 9);
  panel->Reread(REREAD_FULL);
  adapter.devices.erase(DeviceIndex(0, 9));
  panel->Reread(REREAD_FULL);
  EXPECT_EQ(tape->savedState, DEV_READY);
  RestoreDeviceAfterOperation(tape, rowAtStart);  // a row that is gone is not read
  EXPECT_EQ(tape->tapeOperationRunning, 0);
  EXPECT_EQ(tape->entry->state, DEV_READY);
  EXPECT_EQ(RowText(0, 3), "(3)TAPE");
  ShowDeviceAsHotspare(nullptr);
  RestoreDeviceAfterOperation(nullptr, nullptr);
}

TEST_F(ChannelListsTest, TheHintOverThePanel) {
  Open();
  panel->CreateNative(main->hwnd);
  host->promptHelp = CreateWindowExA(0, "Static", "PromptHelp", WS_CHILD | WS_BORDER | SS_CENTER, 0, 0, 150, 20,
                                     main->hwnd, nullptr, nullptr, nullptr);
  UI_EVENT move(E_MSWINDOWS);
  move.message.message = WM_MOUSEMOVE;
  move.message.hwnd = panel->hwnd;
  panel->Event(move);
  EXPECT_FALSE(host->hintShown);  // object identification is off
  host->identification = true;
  panel->Event(move);
  EXPECT_TRUE(host->hintShown);
  char text[64] = {};
  GetWindowTextA(host->promptHelp, text, sizeof text);
  EXPECT_STREQ(text, "RAID Adapter");
  EXPECT_TRUE(IsWindowVisible(host->promptHelp));
  RECT panelRect, helpRect;
  GetWindowRect(panel->hwnd, &panelRect);
  GetWindowRect(host->promptHelp, &helpRect);
  EXPECT_EQ(helpRect.left, panelRect.left);
  EXPECT_EQ(helpRect.top, panelRect.top + 44);
  EXPECT_EQ(helpRect.bottom - helpRect.top, 20);
  EXPECT_GT(helpRect.right - helpRect.left, 50);
}

}  // namespace
}  // namespace paneltest
