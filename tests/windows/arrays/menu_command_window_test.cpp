// The array command menu window: the map from item values to main-window commands, the items
// each mode leaves selectable, the running initialize and check forms, its place below the
// object that asked for it; the array properties step without members.
#include "platform/kit/event_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/event_codes.h"
#include "windows/arrays/array_properties_step.h"
#include "windows/arrays/menu_command_window.h"
#include "tests/windows/config/config_window_fixture.h"

namespace windows_test {
namespace {

// These tests check the array command menu and the array properties step mostly by direct calls. A
// chosen item's value is turned into a main-window command, which the menu posts to the event
// queue, where Drain picks it up. Other tests set a menu's items by mode and by the running work
// of a logical drive icon, or place the menu beside an anchor. The properties step runs until its
// window is closed, so its scripted clicks are queued before the call.
TEST(MenuCommandOfTest, ItemValuesBecomeMainWindowCommands) {
  // Three groups: values translated to another command, values that pass unchanged, and values
  // that give 0, for which no command is posted.
  const std::vector<std::pair<EVENT_TYPE, EVENT_TYPE>> table = {
      {12001, EV_CREATE_LD},       {12002, EV_DELETE_LD},         {12005, EV_LD_PROPERTIES},
      {12101, EV_CREATE_ARRAY},    {12102, EV_DELETE_ARRAY},      {12103, EV_ARRAY_PROPERTIES},
      {12003, 12003},              {12004, 12004},                {12010, 12010},
      {12020, 12020},              {12021, 12021},                {20510, 20510},
      {20535, 20535},              {21010, 21010},                {21014, 21014},
      {21020, 21020},              {21030, 21030},                {21040, 21040},
      {21048, 21048},              {21060, 21060},                {21070, 21070},
      {21080, 21080},
      // The base window's: nothing is posted for them.
      {12006, 0},                  {12009, 0},                    {21049, 0},
      {14001, 0},                  {0, 0}};
  for (const auto& [value, command] : table) EXPECT_EQ(MenuCommandOf(value), command) << value;
}

// Unlike the array creation tests, these keep the fixture's RAID 5 on three disks, which gives the
// opened panel its first icon and array.
class MenuWindowTest : public ConfigurationWindowTest {
protected:
  // Index 2 goes with the title ARRAY_3, since indexes count from 0. The caller owns the menu,
  // which is not attached to the window manager.
  std::unique_ptr<MenuCommandWindow> Menu(int array = 2) {
    return std::make_unique<MenuCommandWindow>("RAID_MENU_ARRAY", array, "ARRAY_3", 0);
  }
  // The name must exist in the menu, as the object found is used without a null check.
  static bool Selectable(MenuCommandWindow& menu, const char* name) {
    return (menu.Find(name)->woFlags & WOF_NON_SELECTABLE) == 0;
  }
  // Empties the queue and hands back the events in the order they were posted.
  std::vector<UI_EVENT> Drain() {
    std::vector<UI_EVENT> taken;
    UI_EVENT event;
    while (events->Get(event, Q_NO_POLL) == 0) taken.push_back(event);
    return taken;
  }
};

TEST_F(MenuWindowTest, AChosenItemClosesTheMenuThenPostsItsCommand) {
  auto menu = Menu();
  EXPECT_EQ(std::string(menu->Text()), "ARRAY_3");
  EXPECT_NE(menu->woAdvancedFlags & WOAF_TEMPORARY, 0);
  // Clears whatever is queued so far, so that the next drain holds only what the chosen item
  // posts.
  Drain();
  EXPECT_EQ(menu->Event(UI_EVENT(12103, 0, 0, menu->Find("PROPERTY_ID"))), 12103);
  std::vector<UI_EVENT> posted = Drain();
  ASSERT_EQ(posted.size(), 2u);
  // The close comes first, so the temporary menu is told to go before the main window gets the
  // command.
  EXPECT_EQ(posted[0].type, KE_CLOSE_TEMPORARY);
  EXPECT_EQ(posted[1].type, EV_ARRAY_PROPERTIES);
  // The array index the menu was made with travels in the raw code.
  EXPECT_EQ(posted[1].rawCode, 2);
  EXPECT_EQ(posted[1].modifiers, 0);
  EXPECT_EQ(posted[1].data, menu.get());

  menu->Event(UI_EVENT(12007));
  EXPECT_TRUE(Drain().empty());
}

TEST_F(MenuWindowTest, EachModeLeavesItsItemsSelectable) {
  struct Case {
    int mode;
    std::vector<const char*> off;
  };
  const char* all[] = {"CREATE", "DELETE", "PROPERTY_ID", "INITIALIZE", "CHECK_PARITY", "CHANGE_POLICY"};
  // An existing array and a slot beyond the first free one lose the same two items. The first free
  // slot keeps only CREATE. Without an icon no running work is considered.
  for (const Case& c : {Case{MENU_EXISTING_ARRAY, {"CREATE", "DELETE"}}, Case{MENU_BEYOND_FREE_SLOT, {"CREATE", "DELETE"}},
                        Case{MENU_FIRST_FREE_SLOT, {"DELETE", "PROPERTY_ID", "INITIALIZE", "CHECK_PARITY", "CHANGE_POLICY"}}}) {
    // A new menu for each mode, so flags set for the mode before cannot carry over.
    auto menu = Menu();
    UpdateLogicalDriveMenu(menu.get(), c.mode, nullptr);
    for (const char* name : all) {
      // Compared as strings, because comparing the pointers would compare addresses and not names.
      const bool off = std::find_if(c.off.begin(), c.off.end(), [&](const char* n) { return std::string(n) == name; }) !=
                       c.off.end();
      EXPECT_EQ(Selectable(*menu, name), !off) << c.mode << " " << name;
    }
  }
}

TEST_F(MenuWindowTest, ARunningInitializeOrCheckOffersItsAbort) {
  Open();
  LogicalDriveButton* icon = Icon(0);
  // Set directly on the icon, so no real initialization has to run. The item then changes both its
  // text and its value, and so sends the abort instead of a start.
  icon->initializeWord = 1;
  auto menu = Menu();
  UpdateLogicalDriveMenu(menu.get(), MENU_EXISTING_ARRAY, icon);
  auto* initialize = Child<UIW_BUTTON>(menu.get(), "INITIALIZE");
  EXPECT_EQ(initialize->text, "&Abort Initialize");
  EXPECT_EQ(initialize->value, EV_LD_ABORT_INITIALIZE);
  for (const char* name : {"CHECK_PARITY", "DELETE", "CHANGE_POLICY"}) EXPECT_FALSE(Selectable(*menu, name)) << name;

  // Cleared first, so that only the check counts as running.
  icon->initializeWord = 0;
  icon->checkWord = 1;
  // The old menu, whose items were already changed, is deleted here, and the pointer to its item
  // ends with it.
  menu = Menu();
  UpdateLogicalDriveMenu(menu.get(), MENU_EXISTING_ARRAY, icon);
  auto* check = Child<UIW_BUTTON>(menu.get(), "CHECK_PARITY");
  EXPECT_EQ(check->text, "&Abort Check Consistency");
  EXPECT_EQ(check->value, EV_LD_ABORT_CHECK);
  for (const char* name : {"INITIALIZE", "DELETE", "CHANGE_POLICY"}) EXPECT_FALSE(Selectable(*menu, name)) << name;
  EXPECT_TRUE(Selectable(*menu, "PROPERTY_ID"));
}

TEST_F(MenuWindowTest, TheMenuStandsBelowAndRightOfItsAnchor) {
  Open();
  UI_WINDOW_OBJECT* anchor = main->Find("BTN_AUTOCONFIG");
  ASSERT_NE(anchor, nullptr);
  RECT at = ScreenRect(anchor);
  auto menu = Menu();
  windows->Attach(menu.get());
  // Measured before the move, to prove that placing the menu does not resize it.
  const int width = menu->trueRegion.Width(), height = menu->trueRegion.Height();
  PlaceBelowWindow(menu.get(), anchor);
  RECT placed = ScreenRect(menu.get());
  // The offsets count from the anchor's top left corner: one at (100, 30) puts the menu at (120,
  // 80).
  EXPECT_EQ(placed.left, at.left + 20);
  EXPECT_EQ(placed.top, at.top + 50);
  EXPECT_EQ(placed.right - placed.left, width);
  EXPECT_EQ(placed.bottom - placed.top, height);
  EXPECT_EQ(menu->trueRegion.left, at.left + 20);
  // Taken from the window manager before the unique_ptr deletes it.
  windows->Remove(menu.get());
}

TEST_F(MenuWindowTest, AnArrayWithoutMembersShowsNoMemberSize) {
  Open();
  Panel()->EditArrays().count = 2;
  // An empty record inside the count: the array exists for the step but has no members from which
  // a member size could be worked out.
  Panel()->EditArrays().arrays[1] = ArrayRecord{};
  std::vector<std::string> prompts;
  // Starts at a wrong number, so the 0 expected below must come from the list.
  size_t rows = 9;
  user.Then("the properties", [] { return shelltest::FrontIs("ARRAY_PROPERTIES"); }, [&] {
    for (const char* name : {"ARRAY_NO", "ARRAY_SIZE", "STRIPE_NO"}) prompts.push_back(shelltest::Front()->Find(name)->Text());
    rows = Child<UIW_VT_LIST>(shelltest::Front(), "ARRAY_LIST")->ItemCount();
    shelltest::ClickAt(shelltest::ButtonWithText(shelltest::Front(), "~OK"));
  });
  ShowArrayPropertiesStep(Panel(), 1);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(prompts, (std::vector<std::string>{"Array 2", "0 MB", "0"}));
  EXPECT_EQ(rows, 0u);
}

TEST_F(MenuWindowTest, PreviousAndNextStepThroughTheArrays) {
  adapter.AddDisk(1, 0);
  // A RAID 0 on the new disk adds a second array after the one of the RAID 5.
  adapter.AddLogicalDrive(0, {{1, 0}});
  Open();
  std::vector<std::string> shown;
  auto look = [&] { shown.push_back(shelltest::Front()->Find("ARRAY_NO")->Text()); };
  // The title is noted before each click. Previous on the first array stays at Array 1, Next goes
  // to Array 2, and Next on the last one stays there until OK.
  for (const char* button : {"~Previous", "~Next", "~Next", "~OK"})
    user.Then(button, [] { return shelltest::FrontIs("ARRAY_PROPERTIES"); }, [look, button] {
      look();
      shelltest::ClickAt(shelltest::ButtonWithText(shelltest::Front(), button));
    });
  ShowArrayPropertiesStep(Panel(), 0);
  EXPECT_EQ(shown, (std::vector<std::string>{"Array 1", "Array 1", "Array 2", "Array 2"}));
}

}  // namespace
}  // namespace windows_test
