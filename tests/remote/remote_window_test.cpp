// The remote server list on the headless display, by clicks and keys, over NETNAME.LST and
// modems.ini in a folder of the test's own: entries added on the editor's three pages,
// edited, deleted; the refusals; a connection asked for.
#include <sys/stat.h>

#include <cstring>

#include "platform/kit/modal_loop.h"
#include "remote/connect_request.h"
#include "remote/net_name_file.h"
#include "remote/remote_window.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace shelltest;

// The two modems differ in every string, so a value taken from the wrong section shows. "^M" is
// two plain characters here and has to become a carriage return before it is stored.
constexpr const char* kModems =
    "[modems]\ncount=2\nID0=Alpha 9600\nID1=Beta Fax\n"
    "[Alpha 9600]\ndial_prefix=ATDT\ndial_suffix=^M\nhangup_prefix=+++\nhangup_suffix=ATH0^M\ninitialize=ATZ^M\n"
    "[Beta Fax]\ndial_prefix=ATDP\ndial_suffix=;^M\nhangup_prefix=~~~\nhangup_suffix=ATH^M\ninitialize=AT&F^M\n";

// Leaves waitTime at its default; the editing test relies on the page showing it as "0".
NetNameRecord Entry(const std::string& name, const std::string& phone) {
  NetNameRecord r;
  r.name = name;
  r.phoneNumber = phone;
  r.baudRate = 9600;
  r.dataBits = 8;
  r.connector = 1;
  r.dialPrefix = "ATDT";
  r.dialSuffix = "\r";
  return r;
}

UI_WINDOW_OBJECT* ItemNamed(UI_WINDOW_OBJECT* window, const char* list, const char* item) {
  // A missing window or list gives null, so the lookup can be tried on whichever window is in
  // front.
  UI_WINDOW_OBJECT* l = window ? window->Find(list) : nullptr;
  return l ? l->Find(item) : nullptr;
}

class RemoteWindowTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    dir = scratch.path();
  }
  std::string File() { return ReadFile(scratch / "NETNAME.LST"); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const NetNameRecord& r : ReadNetNameFile(dir).records) names.push_back(r.name);
    return names;
  }
  std::vector<std::string> Rows(UI_WINDOW_OBJECT* window, const char* listName) {
    std::vector<std::string> rows;
    auto* list = dynamic_cast<UIW_VT_LIST*>(window->Find(listName));
    // A list that is not found, or is of another type, gives no rows.
    for (size_t i = 0; list && i < list->ItemCount(); ++i) rows.push_back(list->Item(i)->Text());
    return rows;
  }
  // Clicks `button` of the window in front once it is `front`.
  void Press(const char* front, const char* button) {
    // Then only queues a step: a label, a condition to wait for and an action, which run later
    // inside the modal loop. The lambdas therefore capture by value, and the names passed in must
    // outlive the call, as string literals do.
    user.Then(std::string(front) + " " + button, [front] { return FrontIs(front); },
              [button] { ClickAt(Front()->Find(button)); });
  }
  void Type(const char* front, const char* field, std::string text) {
    // The click first, so the field has the focus when the keys come.
    user.Then(std::string("click ") + field, [front] { return FrontIs(front); }, [field] { ClickAt(Front()->Find(field)); });
    // The window is looked at again before the keys are sent, as the click and the typing are
    // separate steps.
    user.Then(std::string("type into ") + field, [front] { return FrontIs(front); }, [text] { TypeText(text); });
  }
  void Pick(const char* front, const char* list, const char* item) {
    // The item is looked up when the step runs, because its window does not exist yet when the
    // step is queued.
    user.Then(std::string("pick ") + item, [front] { return FrontIs(front); },
              [list, item] { ClickAt(ItemNamed(Front(), list, item)); });
  }
  // Runs the list window until it is closed or asks for a connection; the request, if any.
  std::unique_ptr<ConnectRequest> Run(RemoteWindow* window) {
    // Runs the queued steps too, so nothing the test scripted has happened before this call. The
    // loop also ends on the connect event, which is then fetched from the queue below.
    RunModalUntil(window, {EV_REMOTE_CONNECT_REQUEST});
    UI_EVENT e;
    std::unique_ptr<ConnectRequest> request;
    while (events->Get(e, Q_NO_POLL) == 0)
      if (e.type == EV_REMOTE_CONNECT_REQUEST) {
        // The event carries a heap object that nobody else frees, so it is taken over here. Its
        // code is kept beside it: 1 when a connection is wanted, 0 when the list was just closed.
        request.reset(static_cast<ConnectRequest*>(e.data));
        connectCode = e.rawCode;
      }
    return request;
  }
  RemoteWindow* Open(ModemLine* line = nullptr) {
    // The window manager shows the window but does not delete it at the end; after Run it is
    // detached and the test deletes it.
    auto* window = new RemoteWindow("RAIDSCRN.DAT~REMOTE_WINDOW", line, dir);
    windows->Attach(window);
    return window;
  }

  ScratchDirectory scratch;
  std::string dir;
  // Starts at -1 so that a request that never came differs from the code 0 of a plain close.
  int connectCode = -1;
};

TEST_F(RemoteWindowTest, AnEntryAddedOnTheThreePagesIsStoredAsTheEditorShowedIt) {
  WriteFile(scratch / "modems.ini", kModems);
  RemoteWindow* window = Open();
  EXPECT_TRUE(Rows(window, "NETWORK_LIST").empty());
  EXPECT_STREQ(window->Find("CURR_NETNAME")->Text(), "None");

  Press("REMOTE_WINDOW", "ADD_BUTTON");
  Press("NETWORK_INFO", "CONNECTION_ID_BUTTON");
  Type("CONNECTIONID_INFO", "NETWORKID", "Branch_Office");
  Type("CONNECTIONID_INFO", "PHONENO", "555-1234");
  Type("CONNECTIONID_INFO", "WAITTIME", "10");
  Press("CONNECTIONID_INFO", "RETRY_BUTTON");
  Press("CONNECTIONID_INFO", "OK_BUTTON");
  Press("NETWORK_INFO", "COMM_BUTTON");
  Pick("COMM_INFO", "BAUD_LIST", "B_19200");
  Pick("COMM_INFO", "DATA_LIST", "D_7");
  Pick("COMM_INFO", "PARITY_LIST", "P_EVEN");
  Pick("COMM_INFO", "CONNECTOR_LIST", "C_COM2");
  Press("COMM_INFO", "OK_BUTTON");
  Press("NETWORK_INFO", "MODEM_BUTTON");
  // A new entry loads the first modem's strings at once.
  user.Then("the first modem's strings", [] { return FrontIs("MODEM_INFO") && std::strcmp(Front()->Find("DIAL_PREFIX")->Text(), "ATDT") == 0; },
            [] {});
  // Rows count from 0, so Item(1) is "Beta Fax". The choice is made on the combo itself and not by
  // a click.
  user.Then("the second modem", [] { return FrontIs("MODEM_INFO"); }, [] {
    auto* combo = dynamic_cast<UIW_COMBO_BOX*>(Front()->Find("MODEM_COMBO"));
    combo->Choose(combo->list.Item(1));
  });
  // A step with an empty action is a checkpoint: the script goes no further until the page shows
  // the strings of the newly chosen modem.
  user.Then("its strings", [] { return FrontIs("MODEM_INFO") && std::strcmp(Front()->Find("DIAL_PREFIX")->Text(), "ATDP") == 0; },
            [] {});
  Press("MODEM_INFO", "OK_BUTTON");
  Press("NETWORK_INFO", "OK_BUTTON");
  Press("REMOTE_WINDOW", "OK_BUTTON");
  std::unique_ptr<ConnectRequest> closed = Run(window);
  // Comes first because a script stuck at some step would make all the later checks meaningless.
  ASSERT_TRUE(user.Done());
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(connectCode, 0);
  EXPECT_EQ(closed->window, window);
  // Closing with OK still sends a request, but one with no entry, which means that no connection
  // is wanted.
  EXPECT_EQ(closed->entry, nullptr);
  EXPECT_FALSE(windows->IsAttached(window));
  delete window;

  const std::string bytes = File();
  // One added entry makes a file of exactly one record, though three pages were confirmed on the
  // way; only the editor's own OK stores.
  ASSERT_EQ(bytes.size(), kNetNameRecordSize);
  EXPECT_EQ(bytes.substr(52, 4), std::string("\x0A\x00\x00\x00", 4));  // the wait time, 10
  NetNameRecord stored = ReadNetNameFile(dir).records.at(0);
  EXPECT_EQ(stored.name, "Branch_Office");
  EXPECT_EQ(stored.phoneNumber, "555-1234");
  EXPECT_EQ(stored.waitTime, 10);
  EXPECT_EQ(stored.retry, 1);
  EXPECT_EQ(stored.baudRate, 19200);
  EXPECT_EQ(stored.dataBits, 7);
  EXPECT_EQ(stored.parity, 2);
  EXPECT_EQ(stored.connector, 2);
  EXPECT_EQ(stored.dialPrefix, "ATDP");
  EXPECT_EQ(stored.dialSuffix, ";\r");  // "^M" became the carriage return that ends it
  EXPECT_EQ(stored.hangupSuffix, "ATH\r");
  EXPECT_EQ(stored.initialize, "AT&F\r");
  // The modem is stored as its number in modems.ini: ID1 is 1.
  EXPECT_EQ(stored.modem, 1);
}

TEST_F(RemoteWindowTest, EditingShowsTheStoredEntryAgainAndChangesOnlyItsRecord) {
  WriteFile(scratch / "modems.ini", kModems);
  for (const char* name : {"First", "Second", "Third"}) ASSERT_TRUE(AppendNetNameEntry(dir, Entry(name, "5551234")).changed);
  RemoteWindow* window = Open();
  EXPECT_EQ(Rows(window, "NETWORK_LIST"), (std::vector<std::string>{"First", "Second", "Third"}));

  user.Then("the second row", [] { return FrontIs("REMOTE_WINDOW"); }, [] {
    auto* list = dynamic_cast<UIW_VT_LIST*>(Front()->Find("NETWORK_LIST"));
    ClickAt(list->Item(1));
  });
  Press("REMOTE_WINDOW", "EDIT_BUTTON");
  Press("NETWORK_INFO", "CONNECTION_ID_BUTTON");
  // Checks that the page was filled from the selected record and not from the first one or from a
  // blank entry.
  user.Then("the stored name and wait", [] {
    return FrontIs("CONNECTIONID_INFO") && std::strcmp(Front()->Find("NETWORKID")->Text(), "Second") == 0 &&
           std::strcmp(Front()->Find("WAITTIME")->Text(), "0") == 0;
  }, [] {});
  // Typing after the click adds to the text already in the field, so "Second" becomes
  // "Second_Renamed".
  Type("CONNECTIONID_INFO", "NETWORKID", "_Renamed");
  Press("CONNECTIONID_INFO", "OK_BUTTON");
  Press("NETWORK_INFO", "MODEM_BUTTON");
  user.Then("the stored suffix shown with ^M", [] {
    return FrontIs("MODEM_INFO") && std::strcmp(Front()->Find("DIAL_SUFFIX")->Text(), "^M") == 0;
  }, [] {});
  // Confirming the page unchanged sends the shown "^M" back through the conversion; the stored
  // suffix must come out as "\r" again, which is checked at the end.
  Press("MODEM_INFO", "OK_BUTTON");
  Press("NETWORK_INFO", "OK_BUTTON");
  // The open list has to be refilled after the edit, with the entry still in second place.
  user.Then("the list shows the new name", [this] {
    return FrontIs("REMOTE_WINDOW") && Rows(Front(), "NETWORK_LIST") == std::vector<std::string>{"First", "Second_Renamed", "Third"};
  }, [] {});
  // Delete the last one.
  user.Then("the third row", [] { return FrontIs("REMOTE_WINDOW"); }, [] {
    auto* list = dynamic_cast<UIW_VT_LIST*>(Front()->Find("NETWORK_LIST"));
    ClickAt(list->Item(2));
  });
  Press("REMOTE_WINDOW", "DELETE_BUTTON");
  // Waits for the delete to show before the window is closed.
  user.Then("two rows", [this] { return Rows(Front(), "NETWORK_LIST").size() == 2; }, [] {});
  Press("REMOTE_WINDOW", "OK_BUTTON");
  Run(window);
  ASSERT_TRUE(user.Done());
  delete window;
  EXPECT_EQ(File().size(), 2 * kNetNameRecordSize);
  EXPECT_EQ(Names(), (std::vector<std::string>{"First", "Second_Renamed"}));
  NetNameRecord second = ReadNetNameFile(dir).records.at(1);
  EXPECT_EQ(second.dialSuffix, "\r");
  // The communication page was never opened, so its values have to come through the edit
  // unchanged.
  EXPECT_EQ(second.baudRate, 9600);
}

TEST_F(RemoteWindowTest, RefusalsLeaveTheListAndTheEditorAsTheyWere) {
  ASSERT_TRUE(AppendNetNameEntry(dir, Entry("Only", "5551234")).changed);
  const std::string before = File();
  RemoteWindow* window = Open();
  // No modems.ini: the modem page is not opened.
  Press("REMOTE_WINDOW", "ADD_BUTTON");
  // A message takes the page's place and NETWORK_INFO stays in front, which the next step depends
  // on.
  Press("NETWORK_INFO", "MODEM_BUTTON");
  // A phone number that is no dial string is refused; the editor stays with the entry.
  Press("NETWORK_INFO", "CONNECTION_ID_BUTTON");
  Type("CONNECTIONID_INFO", "NETWORKID", "Bad");
  Type("CONNECTIONID_INFO", "PHONENO", "555;ATH");
  Press("CONNECTIONID_INFO", "OK_BUTTON");
  // The connection page accepts the text; the refusal comes here, when the whole entry is to be
  // stored. The editor has to stay open afterwards, or the Cancel step would never find it in
  // front.
  Press("NETWORK_INFO", "OK_BUTTON");
  Press("NETWORK_INFO", "CANCEL_BUTTON");
  // The scratch copy cannot be made (a folder stands in its name): the delete is refused and
  // said, and the list file stays whole.
  user.Then("the row", [] { return FrontIs("REMOTE_WINDOW"); }, [this] {
    // Made only now, because any earlier rewrite of the list would fail on it as well.
    std::filesystem::create_directory(scratch / "netlist.tmp");
    auto* list = dynamic_cast<UIW_VT_LIST*>(Front()->Find("NETWORK_LIST"));
    ClickAt(list->Item(0));
  });
  Press("REMOTE_WINDOW", "DELETE_BUTTON");
  // Three messages are due by now: no modem database, the phone number and the failed delete.
  // Waiting for the third keeps the window from closing before the delete has been answered.
  user.Then("the refusal told", [this] { return boxes.size() >= 3; }, [] {});
  Press("REMOTE_WINDOW", "OK_BUTTON");
  Run(window);
  ASSERT_TRUE(user.Done());
  delete window;
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], std::string("Trevalon Keystage(TM) Message: ") + kModemDatabaseAbsentText);
  // A search that may match only at position 0 tests the beginning of the text, here the caption;
  // the wording after it is left open.
  EXPECT_EQ(boxes[1].rfind("Message: ", 0), 0u) << boxes[1];  // the phone number's refusal
  EXPECT_EQ(boxes[2].rfind("Message: ", 0), 0u) << boxes[2];  // the rewrite's
  EXPECT_EQ(File(), before);
  EXPECT_EQ(Names(), std::vector<std::string>{"Only"});
}

TEST_F(RemoteWindowTest, AConnectionIsAskedForTheSelectedEntryAndRefusedWhileALineExists) {
  ASSERT_TRUE(AppendNetNameEntry(dir, Entry("Alpha", "5551234")).changed);
  ASSERT_TRUE(AppendNetNameEntry(dir, Entry("Beta", "5559876")).changed);
  RemoteWindow* window = Open();
  // If this press did send a request, the loop would end here with steps still waiting, and the
  // check of user.Done() would fail.
  Press("REMOTE_WINDOW", "PHONE_BUTTON");  // nothing selected: nothing asked
  user.Then("the second row", [] { return FrontIs("REMOTE_WINDOW"); }, [] {
    auto* list = dynamic_cast<UIW_VT_LIST*>(Front()->Find("NETWORK_LIST"));
    ClickAt(list->Item(1));
  });
  Press("REMOTE_WINDOW", "PHONE_BUTTON");
  std::unique_ptr<ConnectRequest> request = Run(window);
  ASSERT_TRUE(user.Done());
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(connectCode, 1);
  EXPECT_EQ(request->window, window);
  ASSERT_NE(request->entry, nullptr);
  // "Beta" is the second record, so the request follows the selected row and does not fall back to
  // the first.
  EXPECT_EQ(request->entry->name, "Beta");
  EXPECT_EQ(request->entry->phoneNumber, "5559876");
  EXPECT_FALSE(windows->IsAttached(window));
  delete window;
}

TEST_F(RemoteWindowTest, TheModemComboHoldsTheDatabasesModemsAndNoneForACountOfZero) {
  // Never attached to the window manager, so it can live on the stack; filling the combo needs
  // only the folder it was given.
  RemoteWindow window("RAIDSCRN.DAT~REMOTE_WINDOW", nullptr, dir);
  // The count decides how many modems are read: with count=0 or no count, ID0 is ignored although
  // it is there.
  for (const auto& [ini, rows] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"[modems]\ncount=0\nID0=Ghost\n", {}},
           {"[modems]\nID0=Ghost\n", {}},
           {kModems, {"Alpha 9600", "Beta Fax"}}}) {
    WriteFile(scratch / "modems.ini", ini);
    // A new page for each case starts with an empty combo, so rows from the case before cannot be
    // mistaken for new ones.
    UIW_WINDOW page("raidscrn.dat~MODEM_INFO");
    window.FillModemCombo(&page, "MODEM_COMBO");
    auto* combo = dynamic_cast<UIW_COMBO_BOX*>(page.Find("MODEM_COMBO"));
    ASSERT_NE(combo, nullptr);
    std::vector<std::string> texts;
    for (size_t i = 0; i < combo->list.ItemCount(); ++i) texts.push_back(combo->list.Item(i)->Text());
    EXPECT_EQ(texts, rows) << ini;
  }
}

TEST(RemoteWindowTexts, TheCarriageReturnIsShownAsCaretMAndStoredBack) {
  EXPECT_EQ(ShowCarriageReturn("ATH0\r"), "ATH0^M");
  // The text ends at its first carriage return, so "junk" is dropped and not shown behind the
  // mark.
  EXPECT_EQ(ShowCarriageReturn("ATZ\rjunk"), "ATZ^M");
  EXPECT_EQ(ShowCarriageReturn("ATDT"), "ATDT");
  EXPECT_EQ(StoreCarriageReturn("ATH0^M"), "ATH0\r");
  // Storing cuts in the same way at the first "^M", even at the very start. Text without a mark is
  // kept whole in both directions.
  EXPECT_EQ(StoreCarriageReturn("^Mafter"), "\r");
  EXPECT_EQ(StoreCarriageReturn("no mark"), "no mark");
  // Showing and storing undo each other for a text that ends in one carriage return, which lets a
  // page be confirmed without changing the entry.
  EXPECT_EQ(StoreCarriageReturn(ShowCarriageReturn("AT&F\r")), "AT&F\r");
}

}  // namespace
