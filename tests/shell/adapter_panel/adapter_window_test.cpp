// The adapter panel in front of a scripted adapter: the scan and what the rows, icons and
// descriptions then show, its failures, the re-reads and what they log, the commit, the
// adapter change and the adapter check.
#include "tests/shell/adapter_panel/panel_fixture.h"

#include "engine/requests/completion_callbacks.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/adapter_panel/configuration_request.h"
#include "shell/graphics/drive_button.h"
#include "shell/graphics/logical_drive_button.h"

namespace paneltest {
namespace {

// Channel 0: a RAID 5 over targets 0-2, a hot spare at 4, a ready disk at 6, a CD-ROM at 3;
// channel 1: a tape at 2 and a disk at target 8 (channel 1 is wide).
class AdapterWindowTest : public PanelTest {
protected:
  void SetUp() override {
    PanelTest::SetUp();
    adapter.channels = 2;
    for (int t : {0, 1, 2, 4, 6}) adapter.AddDisk(0, t);
    adapter.AddDevice(0, 3, 5, "CDROM DRIVE");
    adapter.AddDevice(1, 2, 1, "TAPE DRIVE");
    adapter.AddDisk(1, 8);
    adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
    adapter.SetState(0, 4, DEV_HOTSPARE);
  }
};

TEST_F(AdapterWindowTest, ScanShowsEveryTargetOfEveryChannel) {
  Open();
  ASSERT_EQ(host->opened, panel.get());
  EXPECT_EQ(host->rebuildRate, 30);
  EXPECT_EQ(panel->AdapterName(), std::string("Adapter_1"));
  EXPECT_EQ(Dispatcher().CurrentAdapter, 0);
  EXPECT_EQ(panel->LogicalDriveCount(), 1);
  EXPECT_EQ(panel->ArrayCount(), 1);
  EXPECT_TRUE(panel->HasArrays());
  EXPECT_EQ(host->placed, (std::vector<std::pair<int, int>>{{0, 144}, {1, 365}}));

  struct Expected {
    int channel, target;
    const char* caption;
    const char* bitmap;
    EVENT_TYPE value;
  } rows[] = {
      {0, 0, "(0)A1-1-Onln", "RDY_0_0", EV_ITEM_CLICKED}, {0, 1, "(1)A1-2-Onln", "RDY_0_0", EV_ITEM_CLICKED},
      {0, 3, "(3)CDROM", "CDROM", EV_ITEM_CLICKED},  {0, 4, "(4)HOTSP", "RDY", EV_ITEM_CLICKED},
      {0, 5, "(5)EMPTY", "EMPTY", 0},                     {0, 6, "(6)READY", "RDY", EV_ITEM_CLICKED},
      {1, 2, "(2)TAPE", "TAPE", EV_ITEM_CLICKED},    {1, 7, "(7)ADAPTER", "ADAPTER", 0},
      {1, 8, "(8)READY", "RDY", EV_ITEM_CLICKED},
  };
  for (const Expected& r : rows) {
    UIW_BUTTON* row = Row(r.channel, r.target);
    ASSERT_NE(row, nullptr) << r.caption;
    EXPECT_STREQ(row->Text(), r.caption);
    EXPECT_EQ(row->bitmapName, r.bitmap) << r.caption;
    EXPECT_EQ(row->value, r.value) << r.caption;
    EXPECT_NE(dynamic_cast<DriveButton*>(row), nullptr);
  }
  EXPECT_EQ(List(0)->ItemCount(), 7u);   // targets 0-6
  EXPECT_EQ(List(1)->ItemCount(), 16u);  // a device at target 8
  EXPECT_EQ(Row(0, 7), nullptr);

  // The entries both images agree on after the scan.
  const ConfigImage& display = panel->DisplayImage();
  EXPECT_EQ(display.devices[DeviceIndex(0, 7)].kind, DEV_KIND_ADAPTER);
  EXPECT_EQ(display.devices[DeviceIndex(0, 0)].state, DEV_ONLINE);
  EXPECT_EQ(display.devices[DeviceIndex(0, 6)].size, 0x400000u);
  EXPECT_EQ(panel->AdapterImage().devices[DeviceIndex(0, 6)].size, 0u);  // sizes reach the display image only

  // The icons: slot 0 shows the optimal drive and can be chosen, the others are empty.
  EXPECT_STREQ(panel->Icon(0)->ShownBitmap(), "hdbig0");
  EXPECT_FALSE(panel->Icon(0)->woFlags & WOF_NON_SELECTABLE);
  EXPECT_EQ(panel->Icon(0)->entry, &panel->DisplayImage().logicalDrives[0]);
  for (int i = 1; i < 8; ++i) {
    EXPECT_STREQ(panel->Icon(i)->ShownBitmap(), "ldbig");
    EXPECT_TRUE(panel->Icon(i)->woFlags & WOF_NON_SELECTABLE);
    EXPECT_EQ(panel->Icon(i)->parent, main);
  }
  EXPECT_EQ(rebuildButton->bitmapName, "rebuildrt");

  EXPECT_STREQ(TargetInfoText(DeviceIndex(0, 6)), "ARRAYSIM - TESTDISK, Capacity - 2048 MB");
  EXPECT_STREQ(TargetInfoText(DeviceIndex(0, 3)), "ARRAYSIM - CDROM DRIVE, CDROM");
  EXPECT_STREQ(TargetInfoText(DeviceIndex(0, 7)), "This target is occupied by ADAPTER CARD.");
  EXPECT_STREQ(TargetInfoText(DeviceIndex(0, 5)), "Device not present in this target.");
  EXPECT_STREQ(TargetInfoText(DeviceIndex(2, 0)), "");  // channel 2 is not there

  // Target 7 of every channel is never asked about.
  EXPECT_EQ(adapter.identified.size(), 30u);
  EXPECT_EQ(adapter.identified.count({0, 7}) + adapter.identified.count({1, 7}), 0u);
  EXPECT_NE(std::find(host->steps.begin(), host->steps.end(), "Reading  Channel 1 Target 6"), host->steps.end());
  EXPECT_TRUE(host->messages.empty());
}

TEST_F(AdapterWindowTest, RebuildRateBitmapsAtTheEnds) {
  for (auto [rate, name] : {std::pair<uint8_t, const char*>{0, "rebuildrt0"}, {100, "rebuildrt100"}, {55, "rebuildrt"}}) {
    adapter.rebuildRate = rate;
    Open();
    EXPECT_EQ(rebuildButton->bitmapName, name);
    panel.reset();
  }
}

TEST_F(AdapterWindowTest, AFailedRebuildRateReadLeavesAnEmptyPanel) {
  adapter.failing[OP_GET_REBUILD_RATE] = CMD_FAILED;
  Open();
  EXPECT_EQ(host->messages, (std::vector<std::pair<int, int>>{{MSG_ERROR_IN_SYSTEM, MSG_FAILED_TO_CONFIGURE}}));
  EXPECT_EQ(adapter.Count(OP_READ_CONFIG), 0);
  EXPECT_EQ(panel->DisplayImage(), ConfigImage{});
  EXPECT_EQ(panel->AdapterImage(), ConfigImage{});
  EXPECT_EQ(panel->Item(0, 0), nullptr);
  EXPECT_EQ(panel->LogicalDriveCount(), 0);
  // What other windows ask of the empty panel is answered.
  int32_t wide[3] = {0, 0, 0};
  panel->FindWideChannels(wide);
  FillChannelLists(panel.get(), 0, main, ChannelItemCallback, CHANNEL_LIST_MAIN);
  ShowLogicalDriveIcons(panel.get(), 0);
  EXPECT_EQ(List(0)->ItemCount(), 0u);
  EXPECT_EQ(panel->FindArrayOfDrive(0, 0), -1);
}

TEST_F(AdapterWindowTest, AFailedConfigurationReadEndsTheProgram) {
  adapter.failing[OP_READ_CONFIG] = CMD_FAILED;
  Dispatcher().ChannelCount = 2;
  panel = std::make_unique<AdapterWindow>(host.get());
  EXPECT_THROW(panel->Scan(1), RecordingHost::ShutdownCalled);
  EXPECT_EQ(host->messages, (std::vector<std::pair<int, int>>{{MSG_ERROR_IN_SYSTEM, MSG_FAILED_TO_READ}}));
}

TEST_F(AdapterWindowTest, TargetsThatDoNotAnswerCountAsEmpty) {
  adapter.identifyFails.insert({0, 6});
  adapter.failing[PCMD_READ_CAPACITY] = CMD_FAILED;  // every disk's size
  Open();
  // The kind of target 6 could not be read: empty; the configured disks keep their kind.
  EXPECT_EQ(RowText(0, 6), "(6)EMPTY");
  EXPECT_STREQ(TargetInfoText(DeviceIndex(0, 6)), "Device not present in this target.");
  EXPECT_EQ(RowText(0, 0), "(0)A1-1-Onln");
  EXPECT_EQ(List(1)->ItemCount(), 7u);  // the disk at target 8 is not seen: no longer wide
  // Each disk whose size failed said so once.
  int sizeMessages = 0;
  for (const auto& m : host->messages) sizeMessages += m.second == MSG_FAILED_DEVICE_SIZE;
  EXPECT_EQ(sizeMessages, 5);  // targets 0, 1, 2, 4 of channel 0 and 8 of channel 1
}

TEST_F(AdapterWindowTest, CommitWithLabelsNeverTouchesTheAdapterImage) {
  Open();
  ConfigImage before = panel->AdapterImage();
  panel->DisplayImage().devices[DeviceIndex(0, 6)].state = DEV_HOTSPARE;
  panel->DisplayImage().logicalDriveCount = 2;
  panel->EditArrays().arrays[0].target[2] = 6;  // an edit in the array window
  panel->CommitArrays(COMMIT_LABELS);
  EXPECT_EQ(panel->AdapterImage(), before);
  EXPECT_STREQ(panel->Item(0, 6)->Caption(), "(6)HOTSP");
  EXPECT_EQ(panel->ShownArrays().arrays[0].target[2], 6u);

  panel->CommitArrays(COMMIT_DEVICES);
  EXPECT_EQ(panel->AdapterImage().logicalDriveCount, 1);
  EXPECT_EQ(panel->AdapterImage().devices[DeviceIndex(0, 6)].state, DEV_HOTSPARE);
  panel->CommitArrays(COMMIT_ALL);
  EXPECT_EQ(panel->AdapterImage().logicalDriveCount, 2);
}

TEST_F(AdapterWindowTest, APredictiveFailureMarksTheMember) {
  adapter.devices[DeviceIndex(0, 1)].predictive = 2;
  Open();
  EXPECT_EQ(RowText(0, 1), "(1)*A1-2-Onln");
  EXPECT_EQ(RowBitmap(0, 1), "RDY_0_0_E");
  EXPECT_EQ(RowBitmap(0, 0), "RDY_0_0");
}

TEST_F(AdapterWindowTest, AFullRereadLogsWhatChangedAndKeepsTheItems) {
  Open();
  DeviceItem* member = panel->Item(0, 1);
  DeviceItem* spare = panel->Item(0, 4);
  adapter.SetState(0, 1, DEV_FAILED);
  adapter.config.logicalDrives[0].state = LD_DEGRADED;

  panel->Reread(REREAD_NOTIFIED);
  EXPECT_EQ(host->waitTitles, std::vector<std::string>{"READING BY NOTIFICATION"});
  EXPECT_EQ(host->waitOpen, 0);
  EXPECT_EQ(host->fullReads, 1);
  EXPECT_TRUE(Dispatcher().ScanFinished);
  EXPECT_EQ(panel->Item(0, 1), member);  // refreshed in place
  EXPECT_EQ(panel->Item(0, 4), spare);
  EXPECT_EQ(RowText(0, 1), "(1)A1-2-Fail");
  EXPECT_EQ(RowBitmap(0, 1), "RDY_0_1");
  EXPECT_STREQ(panel->Icon(0)->ShownBitmap(), "hdbig1");
  std::string log = Log();
  EXPECT_EQ(Occurrences(log, "Notify message : DRIVE STATE changed in CHNL 1 TARG 1 to FAILED"), 1) << log;
  EXPECT_EQ(Occurrences(log, "DRIVE STATE changed"), 1) << log;

  // Nothing changed: nothing logged.
  panel->Reread(REREAD_FULL);
  EXPECT_EQ(Occurrences(Log(), "DRIVE STATE changed"), 1);
}

// The adapter puts the hot spare in the place of a member that failed: the member, now in no
// logical drive, stays shown and logged as failed (not as a drive that became ready), and the
// spare is the rebuilding member.
TEST_F(AdapterWindowTest, AMemberAHotSpareReplacedStaysFailed) {
  Open();
  LogicalDriveEntry& drive = adapter.config.logicalDrives[0];
  drive.spans[1].drives[0].channel = 0;
  drive.spans[1].drives[0].target = 4;
  drive.state = LD_DEGRADED;
  adapter.SetState(0, 1, DEV_FAILED);
  adapter.SetState(0, 4, DEV_REBUILD);
  panel->Reread(REREAD_NOTIFIED);
  EXPECT_EQ(panel->DisplayImage().devices[DeviceIndex(0, 1)].state, DEV_FAILED);
  EXPECT_EQ(panel->AdapterImage().devices[DeviceIndex(0, 1)].state, DEV_FAILED);
  EXPECT_EQ(RowText(0, 1), "(1)-Fail");
  EXPECT_EQ(RowText(0, 4), "(4)-Rebuild");
  std::string log = Log();
  EXPECT_EQ(Occurrences(log, "Notify message : DRIVE STATE changed in CHNL 1 TARG 1 to FAILED"), 1) << log;
  EXPECT_EQ(Occurrences(log, "TARG 1 to READY"), 0) << log;
  EXPECT_EQ(Occurrences(log, "REBUILD started on CHNL 1 TARG 4"), 1) << log;

  // The next re-read keeps it failed and logs nothing new; a new disk in its place is ready.
  panel->Reread(REREAD_FULL);
  EXPECT_EQ(RowText(0, 1), "(1)-Fail");
  EXPECT_EQ(Occurrences(Log(), "TARG 1 to"), 1) << Log();
  adapter.SetState(0, 1, DEV_READY);
  panel->Reread(REREAD_FULL);
  EXPECT_EQ(RowText(0, 1), "(1)READY");
}

TEST_F(AdapterWindowTest, ARebuildFoundRunningIsLoggedOnce) {
  Open();
  adapter.SetState(0, 1, DEV_REBUILD);
  panel->Reread(REREAD_FULL);
  panel->Reread(REREAD_FULL);
  std::string log = Log();
  EXPECT_EQ(Occurrences(log, "REBUILD started on CHNL 1 TARG 1"), 1) << log;
  EXPECT_EQ(Occurrences(log, "DRIVE STATE changed in CHNL 1 TARG 1 to REBUILD"), 1) << log;
  DeviceItem* item = panel->Item(0, 1);
  EXPECT_EQ(item->rebuildRunning, 1);
  EXPECT_EQ(item->monitorPending, 1);
  EXPECT_TRUE(AdapterPanel().RebuildSeen);
  EXPECT_EQ(RowText(0, 1), "(1)-Rebuild");
  EXPECT_NE(std::find(host->channelIconCalls.begin(), host->channelIconCalls.end(), 1), host->channelIconCalls.end());
}

TEST_F(AdapterWindowTest, AQuickRefreshTakesTheLogicalDrivesOnly) {
  Open();
  adapter.SetState(0, 2, DEV_FAILED);
  adapter.SetState(0, 6, DEV_FAILED);  // no logical drive uses it: the quick refresh leaves it
  int fullReads = host->fullReads;
  panel->Reread(REREAD_QUICK);
  EXPECT_EQ(host->fullReads, fullReads);
  EXPECT_TRUE(host->waitTitles.empty());
  EXPECT_EQ(RowText(0, 2), "(2)A1-3-Fail");
  EXPECT_EQ(RowText(0, 6), "(6)READY");
  EXPECT_STREQ(main->Find("CHANNEL_0")->Text(), "Channel 1");
  EXPECT_STREQ(main->Find("CHANNEL_1")->Text(), "Channel 2");
}

TEST_F(AdapterWindowTest, AFailedRereadSaysSoOnceAndKeepsTheImages) {
  Open();
  ConfigImage adapterImage = panel->AdapterImage();
  ConfigImage displayImage = panel->DisplayImage();
  adapter.failing[OP_READ_CONFIG] = CMD_FAILED;
  int reads = adapter.Count(OP_READ_CONFIG);
  panel->Reread(REREAD_FULL);
  // Sent once more, then given up.
  EXPECT_EQ(adapter.Count(OP_READ_CONFIG), reads + 2);
  EXPECT_EQ(host->messages, (std::vector<std::pair<int, int>>{{MSG_ERROR_IN_SYSTEM, MSG_FAILED_TO_CONFIGURE}}));
  EXPECT_EQ(panel->AdapterImage(), adapterImage);
  EXPECT_EQ(panel->DisplayImage(), displayImage);
  EXPECT_EQ(host->waitOpen, 0);
  EXPECT_TRUE(Dispatcher().ScanFinished);
  EXPECT_EQ(RowText(0, 0), "(0)A1-1-Onln");
}

TEST_F(AdapterWindowTest, AFailedWriteRereadsOnce) {
  Open();
  adapter.failing[OP_WRITE_CONFIG] = CMD_FAILED;
  int reads = adapter.Count(OP_READ_CONFIG);
  panel->CommitArrays(COMMIT_ALL);
  EXPECT_EQ(SendConfigurationRequest(panel.get(), REQ_WRITE_CONFIG, StoreWriteConfigStatus), 1);
  EXPECT_EQ(adapter.Count(OP_READ_CONFIG), reads + 1);
  EXPECT_EQ(host->messages.size(), 1u);

  // The read of that re-read failing too is sent once more and ends with its message: no
  // re-read after it.
  adapter.failing[OP_READ_CONFIG] = CMD_FAILED;
  EXPECT_EQ(SendConfigurationRequest(panel.get(), REQ_WRITE_CONFIG, StoreWriteConfigStatus), 1);
  EXPECT_EQ(adapter.Count(OP_READ_CONFIG), reads + 3);
  EXPECT_EQ(host->messages.size(), 3u);

  adapter.failing.clear();
  EXPECT_EQ(SendConfigurationRequest(panel.get(), REQ_WRITE_CONFIG, StoreWriteConfigStatus), 0);
  EXPECT_EQ(adapter.config.logicalDriveCount, 1);
}

TEST_F(AdapterWindowTest, ARereadAskedForDuringAnotherRunsAfterIt) {
  Open();
  DeviceItem* item = panel->Item(0, 0);
  int nested = 0;
  adapter.during[OP_START_DEVICE] = [&] {
    // A notification taken inside a wait of the re-read.
    if (nested++ == 0) {
      adapter.SetState(0, 2, DEV_FAILED);
      panel->Reread(REREAD_QUICK);
      panel->Reread(REREAD_NOTIFIED);
    }
  };
  int reads = adapter.Count(OP_READ_CONFIG);
  panel->Reread(REREAD_FULL);
  adapter.during.clear();
  EXPECT_EQ(adapter.Count(OP_READ_CONFIG), reads + 2);  // the first, then the one asked for meanwhile
  EXPECT_EQ(host->waitTitles, (std::vector<std::string>{"", "READING BY NOTIFICATION"}));
  EXPECT_EQ(panel->Item(0, 0), item);
  EXPECT_EQ(RowText(0, 2), "(2)A1-3-Fail");
  EXPECT_FALSE(panel->Busy());
}

TEST_F(AdapterWindowTest, AdapterChangeAsksAndCancelRestores) {
  adapter.channels = 2;
  Open(2);
  ASSERT_EQ(panel->list.ItemCount(), 2u);
  UI_WINDOW_OBJECT* second = panel->list.Item(1);
  EXPECT_STREQ(second->Text(), "Adapter_2");

  host->answers = {EV_CANCEL};
  panel->list.SetCurrentItem(second);
  panel->Event(UI_EVENT(EV_ADAPTER_CHOSEN, 0, 0, second));
  EXPECT_EQ(host->messages.back().first, MSG_CHANGE_ADAPTER);
  EXPECT_EQ(panel->list.CurrentItem(), panel->list.Item(0));
  EXPECT_EQ(Dispatcher().CurrentAdapter, 0);
  EXPECT_EQ(Occurrences(Log(), "Changing Adapter"), 0);

  // OK: the change itself, with the channel count of the adapter chosen, and no state lines.
  adapter.channels = 1;
  adapter.SetState(0, 1, DEV_FAILED);
  adapter.firmware = "3.64";
  host->answers = {EV_OK};
  panel->Event(UI_EVENT(EV_ADAPTER_CHOSEN, 0, 0, second));
  EXPECT_EQ(Dispatcher().CurrentAdapter, 1);
  EXPECT_EQ(panel->AdapterIndex(), 1);
  EXPECT_STREQ(panel->AdapterName(), "Adapter_2");
  EXPECT_EQ(Dispatcher().ChannelCount, 1);
  EXPECT_EQ(host->placed.back(), (std::pair<int, int>{0, 245}));
  EXPECT_EQ(main->Find("CHANNELVT_1"), nullptr);
  std::string log = Log();
  EXPECT_EQ(Occurrences(log, "Changing Adapter to Adapter 2"), 1) << log;
  EXPECT_EQ(Occurrences(log, "DRIVE STATE changed"), 0) << log;
  EXPECT_FALSE(AdapterPanel().SuppressStateLog);
  EXPECT_EQ(RowText(0, 1), "(1)A1-2-Fail");
  EXPECT_EQ(panel->DeviceList(1), nullptr);
  EXPECT_EQ(adapter.Count(OP_RECONSTRUCT), 0);  // firmware "64": no query
}

TEST_F(AdapterWindowTest, AdapterCheckQueriesFromFirmware65On) {
  struct Case {
    const char* firmware;
    int queries;
  } cases[] = {{"3.64", 0}, {"3.65", 1}, {"3.99", 1}, {"3.6A", 0}, {"3.A5", 0}, {"ERR", 0}};
  Open();
  for (const Case& c : cases) {
    adapter.firmware = c.firmware;
    int before = RecordingHost::reconstructionQueries;
    panel->CheckAdapter();
    EXPECT_EQ(RecordingHost::reconstructionQueries - before, c.queries) << c.firmware;
  }
  adapter.failing[OP_ADAPTER_INQUIRY] = CMD_FAILED;  // an inquiry that fails reads as "ERR"
  adapter.firmware = "3.70";
  int before = RecordingHost::reconstructionQueries;
  panel->CheckAdapter();
  EXPECT_EQ(RecordingHost::reconstructionQueries, before);
}

TEST_F(AdapterWindowTest, PendingWorkKeepsTheAdapter) {
  Open(2);
  UI_WINDOW_OBJECT* second = panel->list.Item(1);
  host->workPending = true;
  host->answers = {EV_OK};
  panel->Event(UI_EVENT(EV_ADAPTER_CHOSEN, 0, 0, second));
  EXPECT_EQ(host->messages.back().first, MSG_WORK_PENDING);
  EXPECT_EQ(Dispatcher().CurrentAdapter, 0);

  // A logical drive made and never initialized asks first; Cancel keeps the adapter.
  host->workPending = false;
  panel->Icon(0)->initializeWord = -1;
  host->answers = {EV_OK, EV_CANCEL};
  panel->Event(UI_EVENT(EV_ADAPTER_CHOSEN, 0, 0, second));
  EXPECT_EQ(host->messages.back().first, MSG_NOT_INITIALIZED_EXIT);
  EXPECT_EQ(Dispatcher().CurrentAdapter, 0);

  // The adapter in use chosen again re-reads everything without the checks.
  host->workPending = true;
  host->answers = {EV_OK};
  int reads = adapter.Count(OP_READ_CONFIG);
  panel->Event(UI_EVENT(EV_ADAPTER_CHOSEN, 0, 0, panel->list.Item(0)));
  EXPECT_EQ(adapter.Count(OP_READ_CONFIG), reads + 1);
  EXPECT_EQ(Occurrences(Log(), "Changing Adapter to Adapter 1"), 1);
}

TEST_F(AdapterWindowTest, TheChannelCountIsKeptWithinThree) {
  Open(2);
  adapter.channels = 9;
  host->answers = {EV_OK};
  panel->Event(UI_EVENT(EV_ADAPTER_CHOSEN, 0, 0, panel->list.Item(1)));
  EXPECT_EQ(Dispatcher().ChannelCount, 3);
  adapter.failing[OP_ADAPTER_INQUIRY] = CMD_FAILED;
  host->answers = {EV_OK};
  panel->Event(UI_EVENT(EV_ADAPTER_CHOSEN, 0, 0, panel->list.Item(0)));
  EXPECT_EQ(Dispatcher().ChannelCount, 2);
}

}  // namespace
}  // namespace paneltest
