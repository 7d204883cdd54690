// The server selection window and the server combo box over the compiled screen file.
#include <cstring>

#include "shell/dialogs/dialog_layer.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "shell/servers/server_combo_box.h"
#include "shell/servers/server_selection_window.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace shelltest;

// Holds the buffers that a selection window writes its answer to through pointers, so they must
// outlive the window.
class ServerWindowsTest : public ShellTest {
protected:
  bool Selected(UI_WINDOW_OBJECT* window, const char* id) { return window->Find(id)->woStatus & WOS_SELECTED; }
  bool PasswordAvailable(UI_WINDOW_OBJECT* window) { return window->Find("STR_PASSWD")->IsSelectable(); }
  // Takes the events off the queue as it lists them, without waiting for more; a second call right
  // after returns nothing.
  std::vector<EVENT_TYPE> Queued() {
    std::vector<EVENT_TYPE> types;
    UI_EVENT e;
    while (events->Get(e, Q_NO_POLL) == 0) types.push_back(e.type);
    return types;
  }
  ScratchDirectory scratch;
  char name[SERVER_FIELD_SIZE];
  char password[SERVER_FIELD_SIZE];
  // Neither 0 nor 1, the two values the window writes, so an untouched result shows.
  int32_t result = -1;
};

TEST_F(ServerWindowsTest, WithoutTheListFileTheWindowIsNotToBeShown) {
  // Fills the buffer with no terminator, so the empty name below can only come from the window
  // itself.
  std::memset(name, 'x', sizeof name);
  ServerSelectionWindow window("RAIDSCRN.DAT~SERVER_SELECTION_1", name, password, &result, (scratch / "SERVER.DES").c_str());
  EXPECT_TRUE(window.NoFile());
  // The result is already 1 with an empty name once the window is built; with a list file it
  // starts at 0.
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(window.Combo(), nullptr);
}

TEST_F(ServerWindowsTest, TheAccessChoiceIsSetByItsCodesAndOkTakesTheServerAndWipesThePassword) {
  WriteFile(scratch / "SERVER.DES", "2\nLocal_Serv 00 LOCAL\nSecond 1 LOCAL\n");
  auto* window = new ServerSelectionWindow("RAIDSCRN.DAT~SERVER_SELECTION_1", name, password, &result,
                                           (scratch / "SERVER.DES").c_str());
  ASSERT_FALSE(window->NoFile());
  EXPECT_EQ(result, 0);
  UIW_COMBO_BOX* combo = window->Combo();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->relative.left, 1);
  EXPECT_EQ(combo->relative.top, 3);
  EXPECT_EQ(combo->relative.Width(), 27);
  // Items follow the file's order, so item 1 is the second server.
  ASSERT_EQ(combo->list.ItemCount(), 2u);
  EXPECT_STREQ(combo->list.Item(1)->Text(), "Second");
  EXPECT_EQ(dynamic_cast<UIW_BUTTON*>(combo->list.Item(1))->bitmapName, "LOCAL");
  EXPECT_EQ(window->Find("RAID_PRM_3")->paletteMapTable, PromptStyleMap(4));
  windows->Attach(window);
  window->ShowPrompt();
  EXPECT_STREQ(window->Find("RAID_PRM_1")->Text(), "Select a Server");
  // All access is the starting choice, before any code is sent.
  EXPECT_TRUE(window->AllAccess());
  EXPECT_TRUE(Selected(window, "ACCESS_ALL_ACCESS"));
  EXPECT_FALSE(Selected(window, "ACCESS_VIEW_ONLY"));
  EXPECT_TRUE(PasswordAvailable(window));

  // Each code chooses its mode; a second press never flips it back.
  for (EVENT_TYPE code : {EV_ACCESS_VIEW_ONLY, EV_ACCESS_VIEW_ONLY}) window->Event(UI_EVENT(code));
  EXPECT_FALSE(window->AllAccess());
  EXPECT_TRUE(Selected(window, "ACCESS_VIEW_ONLY"));
  EXPECT_FALSE(Selected(window, "ACCESS_ALL_ACCESS"));
  EXPECT_FALSE(PasswordAvailable(window));
  for (EVENT_TYPE code : {EV_ACCESS_ALL, EV_ACCESS_ALL}) window->Event(UI_EVENT(code));
  EXPECT_TRUE(window->AllAccess());
  EXPECT_TRUE(PasswordAvailable(window));
  // OK is pressed in view-only mode below, and the typed password is still handed over.
  window->Event(UI_EVENT(EV_ACCESS_VIEW_ONLY));

  combo->Choose(combo->list.Item(1));
  auto* field = Child<UIW_STRING>(window, "STR_PASSWD");
  field->SetText("typed secret");
  // Empties the queue of whatever the steps so far put there, so that the check after OK sees only
  // what OK adds.
  Queued();
  EXPECT_EQ(window->Event(UI_EVENT(EV_OK)), EV_OK);
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(name, "Second");
  EXPECT_STREQ(password, "typed secret");
  // The text is wiped only after it has been copied out, as the filled password buffer shows.
  EXPECT_TRUE(field->text.empty());
  // This also takes the close off the queue, so the window stays attached and can be sent Cancel
  // next.
  EXPECT_EQ(Queued(), std::vector<EVENT_TYPE>{KE_CLOSE});

  // Cancel undoes the answer OK gave: the result returns to 0 and the name becomes three blanks,
  // not an empty string.
  EXPECT_EQ(window->Event(UI_EVENT(EV_CANCEL)), EV_CANCEL);
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(name, "   ");
  events->Put(UI_EVENT(EV_APPLY));  // the close queued by Cancel comes first
  EXPECT_EQ(windows->Event(UI_EVENT(KE_CLOSE)), KE_CLOSE);
  EXPECT_FALSE(windows->IsAttached(window));  // taken off, left to its creator
  EXPECT_EQ(window->ServerList().size(), 2u);
  // Closing did not destroy the window, as the read of its list shows, so it has to be deleted
  // here.
  delete window;
}

TEST_F(ServerWindowsTest, FillServerListListsItsArgumentAndFindsTheNamedServer) {
  MainWindow main("RAIDSCRN.DAT~MAIN_RAID_WINDOW", {}, "", nullptr, false);
  ServerComboBox* combo = main.ServerCombo();
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->woFlags & WOF_NON_SELECTABLE);  // no switching
  EXPECT_STREQ(combo->list.Item(0)->Text(), "");      // the placeholder
  ServerList servers{MakeServerRecord("Local_Serv", 0, "LOCAL"), MakeServerRecord("Second", 1, "LOCAL")};
  // Returns the index of the named server and stores the same number in the main window's
  // currentServer.
  EXPECT_EQ(combo->FillServerList(servers, "Second"), 1);
  EXPECT_EQ(main.currentServer, 1);
  EXPECT_STREQ(combo->CurrentName(), "Second");
  // Two items, not three: filling the list replaces the placeholder.
  ASSERT_EQ(combo->list.ItemCount(), 2u);
  EXPECT_EQ(combo->list.CurrentItem(), combo->list.Item(1));
  // The value is read back through the pointer; an item carries the event code for a choice, not
  // its index.
  int32_t value = 0;
  combo->list.Item(0)->QueryInfo(INFO_READ_VALUE, &value);
  EXPECT_EQ(value, EV_SERVER_CHOSEN);
  // A name that is not listed gives the list's size, here 2, one past the last index, and leaves
  // no item current.
  EXPECT_EQ(combo->FillServerList(servers, "Nowhere"), 2);
  EXPECT_EQ(main.currentServer, 2);
  EXPECT_EQ(combo->list.CurrentItem(), nullptr);
  EXPECT_EQ(combo->FillServerList(servers, "second"), 2);  // names match exactly
}

}  // namespace
