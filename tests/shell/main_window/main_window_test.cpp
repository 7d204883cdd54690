// The main window at 1024x768 over a scripted adapter: its objects with their ids, values and
// pictures, where they stand, its menus and title, the rows and icons of a configuration, the
// description of the row under the mouse, the channel icons and the diagnostics dialog.
#include "tests/shell/main_window/main_window_fixture.h"

#include "platform/win32/winhelp.h"
#include "shell/event_codes.h"
#include "shell/graphics/channel_device_list.h"
#include "shell/graphics/drop_targets.h"
#include "shell/graphics/hint_buttons.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/dialogs/wait_window.h"
#include "shell/shell_state.h"

namespace shelltest {
namespace {

// Shared edges count as inside, so a rectangle is inside itself. An object without a native window
// gives 0,0,0,0 from ScreenRect, which fails here whenever the outer rectangle starts right of or
// below the screen's corner.
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}
// The comparisons are strict because a RECT's right and bottom lie one past its last pixel: a
// rectangle ending at 100 and one starting at 100 touch without overlapping. A rectangle wholly
// within another does overlap it.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// The layout table's objects: name, value, bitmap.
struct Expected {
  const char* name;
  // The event code the button is expected to carry; 0 marks a button that carries none.
  EVENT_TYPE value;
  const char* bitmap;
};
// Several codes here come back in the menu test, where the matching item must send the same event:
// 15011 is both BTN_AUTOCONFIG and AUTO_CONFIG, and 20050 both REBUILD_RATE and RBLD_RATE.
constexpr Expected kToolbox[] = {
    {"BTN_DSPLCONFIG", 15013, "eye"},     {"BTN_PRNTCONFIG", 15014, "print"},      {"BTN_AUTOCONFIG", 15011, "auto"},
    {"BTN_CUSTOMCONFIG", 15012, "fresh1"}, {"BTN_RESETCONFIG", 15015, ""},         {"VIEW_LOG", 15030, "lens"},
    {"REBUILD_RATE", 20050, "rebuildrt"}, {"Rescan", 15018, "Rescan"},             {"FORMAT_BUTTON", 0, "formatdisk"},
    {"REBUILD_BUTTON", 0, "rebuilder"},   {"INIT_BUTTON", 0, "initlogi"},          {"PARITY_BUTTON", 0, "paritylogi"},
    {"TRASH_BUTTON", 0, "trash"},
};

// The parameter is the adapter's channel count, which decides how many channel views the window
// makes and where they stand.
class MainWindowLayoutTest : public MainWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(MainWindowLayoutTest, EveryObjectInItsPlaceInsideItsFrameAndNoneOverlapping) {
  const int channels = GetParam();
  // The scripted adapter has to be complete before Open, which builds the window and reads the
  // configuration from it. The disks go on channel 0 because that channel exists for each
  // parameter value.
  adapter.channels = static_cast<uint8_t>(channels);
  for (int t : {0, 1, 2}) adapter.AddDisk(0, t);
  adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
  Open();

  EXPECT_EQ(std::string(main->Text()), "Trevalon Keystage(TM) 3.05b");
  RECT window = ScreenRect(main);
  EXPECT_GE(window.left, 0);
  EXPECT_GE(window.top, 0);
  EXPECT_LE(window.right, 1024);
  EXPECT_LE(window.bottom, 768);

  // The row is picked by channel count and the column by channel, so two channels stand at 144 and
  // 365 while a single one is centred at 245. Cells left out of a row are zero and are not read,
  // because the loop skips channels past the count.
  static constexpr int kLefts[3][3] = {{245}, {144, 365}, {24, 245, 468}};
  for (int c = 0; c < 3; ++c) {
    auto* list = Object<ChannelDeviceList>(("CHANNELVT_" + std::to_string(c)).c_str());
    auto* header = Object<ChannelButton>(("CHANNEL_" + std::to_string(c)).c_str());
    // A channel the adapter does not have must get no view at all, not an empty or hidden one.
    if (c >= channels) {
      EXPECT_EQ(list, nullptr);
      EXPECT_EQ(header, nullptr);
      continue;
    }
    ASSERT_NE(list, nullptr) << c;
    ASSERT_NE(header, nullptr) << c;
    EXPECT_EQ(list->relative.left, kLefts[channels - 1][c]);
    EXPECT_EQ(list->relative.top, 82);
    EXPECT_EQ(header->relative.left, kLefts[channels - 1][c]);
    // Header codes run on from EV_CHANNEL_BUTTON by zero-based channel, while the picture names
    // count from one: channel 0 shows chnl1.
    EXPECT_EQ(header->value, EV_CHANNEL_BUTTON + c);
    EXPECT_EQ(header->bitmapName, "chnl" + std::to_string(c + 1));
    EXPECT_NE(list->scrollBar, nullptr);
  }

  // The objects of the tool box, each inside its group and the group inside the window.
  for (const Expected& e : kToolbox) {
    auto* button = Object<UIW_BUTTON>(e.name);
    ASSERT_NE(button, nullptr) << e.name;
    EXPECT_EQ(button->value, e.value) << e.name;
    EXPECT_EQ(button->bitmapName, e.bitmap) << e.name;
    // The name alone does not prove that the picture was found in the resources, so the loaded
    // pixels are checked too.
    if (*e.bitmap) {
      EXPECT_FALSE(button->image.pixels.empty()) << e.name << " has no picture";
    }
    UI_WINDOW_OBJECT* holder = button->parent;
    EXPECT_TRUE(Inside(ScreenRect(button), ScreenRect(holder))) << e.name << Describe(ScreenRect(button)) << " in "
                                                                << Describe(ScreenRect(holder));
  }
  EnclosureAlertButton* alert = main->alertButton;
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->value, EV_ALERT_CLICKED);
  EXPECT_EQ(alert->bitmapName, "alertok");
  EXPECT_TRUE(Inside(ScreenRect(alert), ScreenRect(alert->parent)));

  // The logical-drive icons and captions: inside the LOGICAL DRIVES frame; the channel views
  // and the status line inside CHANNELS. The frames are drawn, so they are found by their
  // captions' design numbers scaled as the window draws them.
  RECT client;
  // The client rectangle starts at 0,0 in its own coordinates. Its corner is converted to screen
  // coordinates because ScreenRect, which the frames are compared with, works in those.
  GetClientRect(main->hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(main->hwnd, &origin);
  // These factors turn design numbers into pixels, about 1.571 across and 1.5 down. Adding 0.5
  // before the cast rounds to the nearest pixel: 8 across becomes 13, and 142 down becomes 213.
  const double sx = 1.1 / 0.7, sy = 3.6 / 2.4;
  const int top = origin.y + main->ClientTop();
  RECT drives{origin.x + static_cast<int>(8 * sx + 0.5), top + static_cast<int>(65 * sy + 0.5),
              origin.x + static_cast<int>(476 * sx + 0.5), top + static_cast<int>(142 * sy + 0.5)};
  // The CHANNELS frame shares its sides with the drives frame, but its bottom is measured up from
  // the client's lower edge, 70 * 1.5 = 105 pixels, so it follows the height of the window.
  RECT channelArea{drives.left, top + static_cast<int>(160 * sy + 0.5), drives.right,
                   origin.y + client.bottom - static_cast<int>(70 * sy + 0.5)};
  // Rectangles gathered for the pairwise check at the end, with names for the failure text. A
  // holder and its own child must not both go in, since containment counts as overlap.
  std::vector<std::pair<std::string, RECT>> placed;
  // Eight icons with two captions apiece are expected although the adapter has one logical drive:
  // the places exist whether or not a drive fills them.
  for (int i = 0; i < 8; ++i) {
    LogicalDriveButton* icon = Panel()->Icon(i);
    EXPECT_EQ(icon->value, EV_LD_BUTTON);
    EXPECT_TRUE(Inside(ScreenRect(icon), drives)) << "icon " << i << Describe(ScreenRect(icon));
    placed.push_back({"icon " + std::to_string(i), ScreenRect(icon)});
    for (const char* form : {"LDISP_", "LDISP1_"}) {
      std::string name = form + std::to_string(i);
      UI_WINDOW_OBJECT* caption = Object(name.c_str());
      ASSERT_NE(caption, nullptr) << name;
      EXPECT_TRUE(Inside(ScreenRect(caption), drives)) << name << Describe(ScreenRect(caption));
      placed.push_back({name, ScreenRect(caption)});
    }
  }
  for (int c = 0; c < channels; ++c)
    for (const std::string& name : {"CHANNELVT_" + std::to_string(c), "CHANNEL_" + std::to_string(c)}) {
      EXPECT_TRUE(Inside(ScreenRect(Object(name.c_str())), channelArea)) << name;
      placed.push_back({name, ScreenRect(Object(name.c_str()))});
    }
  EXPECT_TRUE(Inside(ScreenRect(Object("DEVICE_STATUSLINE")), channelArea))
      << Describe(ScreenRect(Object("DEVICE_STATUSLINE"))) << " in " << Describe(channelArea);
  // These stand in different parts of the window, so they are held to the window's rectangle
  // alone. The status line joins the pairwise check here, having passed its frame check above.
  for (const char* name : {"DEVICE_STATUSLINE", "TOOLBAR_1", "TOOLBAR_2", "TOOLBAR_3", "TRASH_BUTTON", "SERVER_LIST",
                           "ADAPTER_LIST", "LSTATUS1", "LSTATUS2", "RAID_PRM_HINT"}) {
    ASSERT_NE(Object(name), nullptr) << name;
    EXPECT_TRUE(Inside(ScreenRect(Object(name)), window)) << name;
    placed.push_back({name, ScreenRect(Object(name))});
  }
  // Starting at i + 1 compares each pair once and keeps an object from being compared with itself.
  for (size_t i = 0; i < placed.size(); ++i)
    for (size_t j = i + 1; j < placed.size(); ++j)
      EXPECT_FALSE(Overlap(placed[i].second, placed[j].second))
          << placed[i].first << Describe(placed[i].second) << " and " << placed[j].first << Describe(placed[j].second);
}

// The values must stay within 1 to 3, since the test uses them to index the rows of kLefts.
INSTANTIATE_TEST_SUITE_P(Channels, MainWindowLayoutTest, ::testing::Values(1, 2, 3));

// Both answers to the question are tried on one window: Cancel must leave the adapter and the
// list's selection as they were, and OK must switch and read again.
TEST_F(MainWindowTest, ChoosingTheSecondAdapterAsksLogsAndRebuildsTheViews) {
  adapter.adapters = 2;
  adapter.channels = 1;
  for (int t : {0, 1}) adapter.AddDisk(0, t);
  Open();
  ASSERT_EQ(Panel()->list.ItemCount(), 2u);
  UI_WINDOW_OBJECT* second = Panel()->list.Item(1);
  EXPECT_STREQ(second->Text(), "Adapter_2");
  ASSERT_NE(Object("CHANNELVT_0"), nullptr);
  EXPECT_EQ(Object("CHANNELVT_1"), nullptr);

  // Cancel keeps the adapter in use.
  user.Then("the question", [] { return MessageShown("Do you want to change Adapter ?"); },
            [] { ClickAt(ButtonWithText(Front(), "~Cancel")); });
  // The answer is scripted first because Event does not return until the question has been dealt
  // with; Done straight afterwards confirms that the step ran inside the call.
  main->Event(UI_EVENT(EV_ADAPTER_CHOSEN, 0, 0, second));
  EXPECT_TRUE(user.Done());
  // CurrentAdapter counts from zero, so Adapter_1 is 0 and Adapter_2 is 1. The list must go back
  // to its first item as well, or it would show an adapter that is not in use.
  EXPECT_EQ(Dispatcher().CurrentAdapter, 0);
  EXPECT_EQ(Panel()->list.CurrentItem(), Panel()->list.Item(0));

  // OK: the second adapter, its two channels, the views made again, no state lines.
  adapter.channels = 2;
  // The scripted adapter changes while the window still shows the earlier read, so the second
  // channel and the failed disk can appear only through the re-read that OK causes.
  adapter.SetState(0, 1, DEV_FAILED);
  user.Then("the question again", [] { return MessageShown("Do you want to change Adapter ?"); },
            [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  main->Event(UI_EVENT(EV_ADAPTER_CHOSEN, 0, 0, second));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(Dispatcher().CurrentAdapter, 1);
  EXPECT_STREQ(Panel()->AdapterName(), "Adapter_2");
  EXPECT_EQ(Dispatcher().ChannelCount, 2);
  ASSERT_NE(Object<ChannelDeviceList>("CHANNELVT_1"), nullptr);
  // Channel 0 moves as well: with two channels it stands at 144, no longer at the single channel's
  // 245, which shows that the views were laid out afresh.
  EXPECT_EQ(Object("CHANNELVT_0")->relative.left, 144);
  EXPECT_EQ(Object("CHANNELVT_1")->relative.left, 365);
  EXPECT_EQ(RowText(0, 1), "(1)-Fail");  // no logical drive uses it, and it stays failed
  std::string log = Log();
  EXPECT_NE(log.find("Changing Adapter to Adapter 2"), std::string::npos) << log;
  // Target 1 differs between the two reads, but a difference found by switching adapters is not a
  // drive changing state and must not be logged as one.
  EXPECT_EQ(log.find("DRIVE STATE changed"), std::string::npos) << log;
  EXPECT_TRUE(Dispatcher().ScanFinished);
}

TEST_F(MainWindowTest, TheMenusAsTheWindowStarts) {
  Open();
  for (const char* name : {"DIAGNOSTICS", "FWAREDOWNLOAD", "REBUILD_WIN", "DIAG_EXTERNAL", "PERFORM_WIN", "RECONST_WIN",
                           "INITIALIZE_WIN", "CHECK_WIN"}) {
    // REBUILD_WIN and RECONST_WIN are also in the table below: an item that cannot be chosen yet
    // still has its event code.
    UI_WINDOW_OBJECT* item = Object(name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_TRUE(item->woFlags & WOF_NON_SELECTABLE) << name;
  }
  UI_WINDOW_OBJECT* adapterMenu = Object("ADAPTER_MENU");
  ASSERT_NE(adapterMenu, nullptr);
  // The search starts at the adapter menu, so it shows these items missing from that menu and says
  // nothing about the rest of the window.
  for (const char* name : {"SPEAKER_SOUND", "ALARM_CONTROL", "SOUND_SEPARATOR"}) EXPECT_EQ(adapterMenu->Find(name), nullptr);
  struct Item {
    const char* name;
    EVENT_TYPE value;
  } items[] = {{"AUTO_CONFIG", 15011}, {"CUSTOM_CONFIG", 15012}, {"SAVE_CONFIG", 15016}, {"EASY_CONFIG", 15017},
               {"RESET_CONFIG", 15015}, {"FLUSH_CACHE", 15020}, {"RBLD_RATE", 20050},  {"FORMAT_OPT", 16030},
               {"LOG_CREATE", 18010},  {"LOG_DELETE", 18020},  {"LOG_INIT", 18030},    {"LOG_CHECK", 18040},
               {"ALARM_MENU", 15092},  {"BALLOON_HELP", 15105}, {"HIDETOOLBOX", 15070}, {"PERFORMANCE_MONI", 15100},
               {"REBUILD_WIN", 19501}, {"RECONST_WIN", 19508},  {"HELP_INDEX", 20010},  {"ABOUT", 20020},
               {"LOCK", 20051},        {"UNLOCK", 20052},       {"EXIT", 15080}};
  for (const Item& i : items) {
    auto* item = Object<UIW_BUTTON>(i.name);
    ASSERT_NE(item, nullptr) << i.name;
    EXPECT_EQ(item->value, i.value) << i.name;
  }
  // The ampersand is part of the stored text and marks the access key, so the comparison includes
  // it.
  EXPECT_STREQ(Object("BALLOON_HELP")->Text(), "Object &Identification On");
  EXPECT_STREQ(Object("PERFORMANCE_MONI")->Text(), "&Performance M&onitor On");
  EXPECT_STREQ(Object("HIDETOOLBOX")->Text(), "&Hide Toolbox");
  EXPECT_STREQ(Object("ALARM_MENU")->Text(), "Disable &Alarm");
}

// RAID 5 over channel 0 targets 0-2, a hot spare at 4, a ready disk at 6, a CD-ROM at 3, a
// processor at 5; channel 1 with a disk at target 8.
class MainWindowRowsTest : public MainWindowTest {
protected:
  // The configuration is only prepared here; each test calls Open itself, once the adapter has its
  // devices. The base SetUp must come first because it resets the state the window is built on.
  void SetUp() override {
    MainWindowTest::SetUp();
    adapter.channels = 2;
    for (int t : {0, 1, 2, 4, 6}) adapter.AddDisk(0, t);
    // The third argument is the SCSI peripheral device type: 5 is a CD-ROM and 3 a processor,
    // which decides the caption and picture of the row.
    adapter.AddDevice(0, 3, 5, "CD-ROM DRIVE");
    adapter.AddDevice(0, 5, 3, "ENCLOSURE");
    // At 2048 blocks to the megabyte, 0x200000 blocks are 1024 MB. The 32 blocks beyond that must
    // not show in the size that the status line and the diagnostics dialog give.
    adapter.AddDisk(1, 8, {0, "VENDOR", "PRODUCT", 0x200000 + 32, 0});
    adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
    adapter.SetState(0, 4, DEV_HOTSPARE);
  }
};

TEST_F(MainWindowRowsTest, TheRowsAndIconsOfAConfiguration) {
  Open();
  // A member's caption gives target, array, place in the array and state, so (0)A1-1-Onln is
  // target 0, first member of array 1, online. The adapter's own row and an empty target have
  // value 0, so a click on them sends no item event.
  struct Shown {
    int channel, target;
    const char* caption;
    const char* bitmap;
    EVENT_TYPE value;
  } rows[] = {
      {0, 0, "(0)A1-1-Onln", "RDY_0_0", EV_ITEM_CLICKED}, {0, 4, "(4)HOTSP", "RDY", EV_ITEM_CLICKED},
      {0, 6, "(6)READY", "RDY", EV_ITEM_CLICKED},         {0, 3, "(3)CDROM", "CDROM", EV_ITEM_CLICKED},
      {0, 5, "(5)PROCESSOR", "PROCESSOR", EV_ITEM_CLICKED}, {1, 7, "(7)ADAPTER", "ADAPTER", 0},
      {1, 0, "(0)EMPTY", "EMPTY", 0},                     {1, 8, "(8)READY", "RDY", EV_ITEM_CLICKED},
  };
  for (const Shown& r : rows) {
    UIW_BUTTON* row = Row(r.channel, r.target);
    ASSERT_NE(row, nullptr) << r.caption;
    EXPECT_STREQ(row->Text(), r.caption);
    EXPECT_EQ(row->bitmapName, r.bitmap) << r.caption;
    EXPECT_EQ(row->value, r.value) << r.caption;
    EXPECT_FALSE(row->image.pixels.empty()) << r.caption << " has no picture";
  }
  // Channel 0 has nothing above target 6 and lists seven rows. Channel 1 has a disk at target 8
  // and lists all sixteen, with the adapter's own row at 7.
  EXPECT_EQ(Object<UIW_VT_LIST>("CHANNELVT_0")->ItemCount(), 7u);
  EXPECT_EQ(Object<UIW_VT_LIST>("CHANNELVT_1")->ItemCount(), 16u);
  EXPECT_STREQ(Panel()->Icon(0)->ShownBitmap(), "hdbig0");
  EXPECT_FALSE(Panel()->Icon(0)->image.pixels.empty());
  // The places without a logical drive keep the plain picture and cannot be selected.
  for (int i = 1; i < 8; ++i) {
    EXPECT_STREQ(Panel()->Icon(i)->ShownBitmap(), "ldbig");
    EXPECT_TRUE(Panel()->Icon(i)->woFlags & WOF_NON_SELECTABLE);
  }
  EXPECT_EQ(main->channelIconState[0], 0);
}

TEST_F(MainWindowRowsTest, TheRowUnderTheMouseIsDescribedAndLeavingTheListBlanksIt) {
  Open();
  auto status = [this] { return std::string(Object("DEVICE_STATUSLINE")->Text()); };
  auto moveTo = [this](UI_WINDOW_OBJECT* object, int dx = 0) {
    RECT r = ScreenRect(object);
    // A pointer moves in steps: the list that held it lets go at the first, the next is seen
    // where the pointer now is.
    for (int step : {-1, 0}) {
      // The point is the middle of the object, reached from one pixel to its left, so every call
      // makes two real moves even if the pointer was already there.
      ws->InjectMouseMove((r.left + r.right) / 2 + dx + step, (r.top + r.bottom) / 2);
      // The loop's turns until the window system has nothing left.
      UI_EVENT event;
      while (events->Get(event, Q_NO_BLOCK) == 0) windows->Event(event);
    }
  };
  moveTo(Row(1, 8));
  EXPECT_EQ(status(), "VENDOR - PRODUCT, Capacity - 1024 MB");
  moveTo(Row(1, 7));
  EXPECT_EQ(status(), "This target is occupied by ADAPTER CARD.");
  moveTo(Row(1, 9));
  EXPECT_EQ(status(), "Device not present in this target.");
  moveTo(Row(0, 3));
  EXPECT_EQ(status(), "ARRAYSIM - CD-ROM DRIVE, CDROM");
  moveTo(Object("TOOLBAR_3"));
  // The blank is a single space, not an empty text.
  EXPECT_EQ(status(), " ");
  // Over the scroll bar the list lets go.
  moveTo(Row(0, 6));
  EXPECT_EQ(status(), "ARRAYSIM - TESTDISK, Capacity - 2048 MB");
  // The pointer goes to the bar from a described row, so the blank can only come from the list
  // letting go; the bar belongs to the list but is not one of its rows.
  moveTo(Object<ChannelDeviceList>("CHANNELVT_0")->scrollBar);
  EXPECT_EQ(status(), " ");
}

TEST_F(MainWindowRowsTest, TheReReadOfANotificationHasItsOwnWaitWindow) {
  Open();
  AdapterPanelHost* host = main->PanelHost();
  // Stands in for a wait window already in use, to show that the notification's window takes its
  // place for a time and then gives it back.
  WaitWindow* startup = new WaitWindow("RAIDSCRN.DAT~START_WINDOW1");
  Shell().CurrentWaitWindow = startup;
  host->OpenWaitWindow("READING BY NOTIFICATION");
  EXPECT_TRUE(FrontIs("START_WINDOW1"));
  // Both windows come from the same screen object and share its name, so the title is what tells
  // the notification's window from the first.
  EXPECT_STREQ(Front()->Text(), "READING BY NOTIFICATION");
  EXPECT_EQ(Shell().CurrentWaitWindow, Front());
  host->ShowWaitStep("Scanning Channels. Please Wait...");
  EXPECT_STREQ(Front()->Find("WAIT_MESSAGE")->Text(), "Scanning Channels. Please Wait...");
  host->CloseWaitWindow();
  EXPECT_FALSE(FrontIs("START_WINDOW1"));
  // Closing restores the earlier window without destroying it, so the test still owns it and
  // deletes it.
  EXPECT_EQ(Shell().CurrentWaitWindow, startup);
  delete startup;
}

TEST_F(MainWindowRowsTest, ChannelIconsFollowTheFailedDrives) {
  Open();
  // A reference to the panel's own image: the edits below are what UpdateChannelIcons counts, with
  // no read from the adapter in between.
  ConfigImage& display = Panel()->DisplayImage();
  auto header = [this](int c) { return Object<UIW_BUTTON>(("CHANNEL_" + std::to_string(c)).c_str())->bitmapName; };
  display.devices[DeviceIndex(0, 1)].state = DEV_FAILED;
  // The second argument changes the picture for the same number of failures: one failed disk gives
  // chnl1_d with 1 and chnl1_f with 0, and two failed disks give chnl1_f even with 1.
  main->UpdateChannelIcons(main, 1);
  EXPECT_EQ(header(0), "chnl1_d");
  main->UpdateChannelIcons(main, 0);
  EXPECT_EQ(header(0), "chnl1_f");
  display.devices[DeviceIndex(0, 2)].state = DEV_FAILED;
  main->UpdateChannelIcons(main, 1);
  EXPECT_EQ(header(0), "chnl1_f");
  // Failures are counted by channel, so the two on channel 0 leave the other header alone.
  EXPECT_EQ(header(1), "chnl2");
  // Unchanged counts load nothing.
  Object<UIW_BUTTON>("CHANNEL_0")->bitmapName = "untouched";
  main->UpdateChannelIcons(main, 0);
  EXPECT_EQ(header(0), "untouched");
  display.devices[DeviceIndex(0, 1)].state = DEV_ONLINE;
  display.devices[DeviceIndex(0, 2)].state = DEV_ONLINE;
  main->UpdateChannelIcons(main, 0);
  EXPECT_EQ(header(0), "chnl1");
}

TEST_F(MainWindowRowsTest, TheDiagnosticsDialog) {
  Open();
  // Requests are kept between calls, and the last step below waits for the list to be non-empty;
  // one left over would let that step run before F1 had been handled.
  win32::ClearHelpRequests();
  std::vector<std::string> shown;
  std::vector<bool> typeShown;
  // Hiding takes the list out of the dialog, so Find returning null is the test for hidden.
  auto typeVisible = [] { return Front()->Find("TEST_TYPE") != nullptr; };
  // The steps run in order while RunDiagnosticsDialog holds the thread, each waiting for its
  // condition. That is why events are put in the queue and the next step checks their effect.
  user.Then("the dialog", [] { return FrontIs("DIAGNOSTICS"); }, [&] {
    for (const char* name : {"DEVICE_ADDRESS", "DRIVE_ID", "SIZE"}) shown.push_back(Front()->Find(name)->Text());
    EventManager::Current()->Put(UI_EVENT(EV_DIAG_HIDE_TYPE));
    // The second request finds the list already gone and must change nothing.
    EventManager::Current()->Put(UI_EVENT(EV_DIAG_HIDE_TYPE));
  });
  user.Then("the types hidden", [&] { return !typeVisible(); }, [&] {
    typeShown.push_back(typeVisible());
    EventManager::Current()->Put(UI_EVENT(EV_DIAG_SHOW_TYPE));
  });
  user.Then("the types back", typeVisible, [&] {
    typeShown.push_back(typeVisible());
    EventManager::Current()->Put(UI_EVENT(EV_DIAG_SHOW_TYPE));  // already shown: nothing
    win32::WindowSystem::Current()->InjectKey(VK_F1);
  });
  user.Then("help asked for", [&] { return !win32::HelpRequests().empty(); }, [&] {
    // The lists are looked up again here because the type list has been taken out and put back
    // since the dialog opened. Item 1 is the second entry in both, and its index is what the
    // caller receives.
    auto* categories = dynamic_cast<UIW_VT_LIST*>(Front()->Find("TEST_CATEGORY"));
    auto* types = dynamic_cast<UIW_VT_LIST*>(Front()->Find("TEST_TYPE"));
    categories->SetCurrentItem(categories->Item(1));
    types->SetCurrentItem(types->Item(1));
    ClickAt(Front()->Find("OK_BUTTON"));
  });
  // Started at -1, which is no list position, so the values checked below must have been written
  // by the dialog.
  int category = -1, type = -1;
  EXPECT_EQ(main->RunDiagnosticsDialog(1, 8, &category, &type), EV_OK);
  EXPECT_TRUE(user.Done());
  // The channel is shown counting from one and the target as it is, so the arguments 1 and 8 read
  // as Channel 2, Target 8.
  EXPECT_EQ(shown, (std::vector<std::string>{"Channel 2, Target 8", "VENDOR PRODUCT", "1024 MB."}));
  EXPECT_EQ(typeShown, (std::vector<bool>{false, true}));
  ASSERT_FALSE(win32::HelpRequests().empty());
  EXPECT_EQ(win32::HelpRequests().back().data, 29u);
  EXPECT_EQ(category, 1);
  EXPECT_EQ(type, 1);

  // Cancel: the outputs are written all the same; a drive that does not answer shows so, never
  // the names of the drive asked about before.
  adapter.failing[PCMD_IDENTIFY_DEVICE] = CMD_FAILED;
  std::string drive = "x";
  user.Then("the dialog again", [] { return FrontIs("DIAGNOSTICS"); }, [&] {
    drive = Front()->Find("DRIVE_ID")->Text();
    ClickAt(Front()->Find("CANCEL_BUTTON"));
  });
  // Neither output starts at 0, so the zeros found after Cancel prove that both were written.
  category = type = 7;
  EXPECT_EQ(main->RunDiagnosticsDialog(0, 6, &category, &type), EV_CANCEL);
  EXPECT_EQ(category, 0);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(drive, "-------- Not Responding");
}

}  // namespace
}  // namespace shelltest
