// The dialog layer: the message window's layout, answers and sounds, the modal pump, the list
// marks, the prompt styles and the small text helpers.
#include "shell/dialogs/dialog_layer.h"

#include <cstring>

#include "platform/kit/modal_loop.h"
#include "platform/win32/resources.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/main_window/main_window.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace shelltest;

// What a message window shows.
struct Seen {
  std::string title;
  std::string icon;
  // lineColumns, lines and framed run in step: each prompt adds one entry to all three, in child
  // order.
  std::vector<int> lineColumns;
  std::vector<std::string> lines;
  std::vector<bool> framed;
  std::vector<std::pair<int, std::string>> buttons;  // column, text
  uint16_t advancedFlags = 0;
};

// Copies everything out of the window, since the window is gone once its message has been
// answered. It walks the direct children and sorts them by their dynamic type. Objects of other
// types are passed over, and if there were several icons the last would win.
Seen Look(UI_WINDOW_OBJECT* window) {
  Seen seen;
  seen.title = window->Text();
  seen.advancedFlags = window->woAdvancedFlags;
  auto* children = static_cast<ObjectList*>(window->QueryInfo(INFO_CHILD_LIST, nullptr));
  for (ListElement* e = children->First(); e; e = e->Next()) {
    auto* o = static_cast<UI_WINDOW_OBJECT*>(e);
    if (auto* icon = dynamic_cast<UIW_ICON*>(o)) seen.icon = icon->iconName;
    if (auto* prompt = dynamic_cast<UIW_PROMPT*>(o)) {
      seen.lineColumns.push_back(prompt->relative.left);
      seen.lines.push_back(prompt->text);
      seen.framed.push_back((prompt->woFlags & WOF_BORDER) != 0);
      // Checked for every line of every message that a test looks at: message lines carry prompt
      // style 4.
      EXPECT_EQ(prompt->paletteMapTable, PromptStyleMap(4));
    }
    if (auto* button = dynamic_cast<UIW_BUTTON*>(o)) seen.buttons.emplace_back(button->relative.left, button->text);
  }
  return seen;
}

// Tells a user step that a message is ready to be answered. Both signs are needed: a title and an
// OK button. The nesting window used further down has no such button, so it is not mistaken for a
// message.
bool MessageInFront() {
  UI_WINDOW_OBJECT* front = Front();
  return front && front->Text() != std::string() && ButtonWithText(front, "~OK");
}

// Base for the tests that show messages. ShowMessage blocks until the user answers, so the look
// and the click are queued as a user step first and run from inside its modal loop.
class DialogLayerTest : public ShellTest {
protected:
  // Shows the message; the user looks at it and presses the button with `press`.
  int ShowAndPress(const char* press, uint8_t kind, int cancel, uint8_t centre, const char* l1, const char* l2 = nullptr,
                   const char* l3 = nullptr, const char* title = nullptr, const char* sound = nullptr) {
    // Look has to come before the click, because the click ends the message. press is captured by
    // value, since the step outlives this statement.
    user.Then("the message", MessageInFront, [this, press] {
      seen = Look(Front());
      ClickAt(ButtonWithText(Front(), press));
    });
    // OK answers with EV_OK, the button's fixed code here. A cancel code of 0 leaves the Cancel
    // button out.
    return ShowMessage(windows.get(), title, kind, EV_OK, cancel, centre, sound, l1, l2, l3);
  }
  // Overwritten by each message looked at, so check it before the next one is shown.
  Seen seen;
};

TEST_F(DialogLayerTest, CentredLinesStartByTheirLengthAndTooLongOnesAtTheLeftEdge) {
  struct Case {
    size_t length;
    uint8_t centre;
    int column;
  };
  // With centre 1 the column is (58 - length) / 2, never below 0: length 20 gives 38 / 2 = 19,
  // length 57 gives 1 / 2 = 0, and length 90 would be negative and stays at 0. Other centre values
  // put the line at column 11 whatever its length, as 0 and 2 show.
  const Case cases[] = {{0, 1, 29}, {20, 1, 19}, {57, 1, 0}, {58, 1, 0}, {59, 1, 0}, {90, 1, 0}, {20, 0, 11}, {90, 2, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " centre " << int(c.centre));
    std::string line(c.length, 'x');
    ASSERT_EQ(ShowAndPress("~OK", MSGKIND_ASTERISK, 0, c.centre, line.c_str()), EV_OK);
    // A line of length 0 still makes its prompt; only a null line makes none.
    ASSERT_EQ(seen.lineColumns.size(), 1u);
    EXPECT_EQ(seen.lineColumns[0], c.column);
  }
}

TEST_F(DialogLayerTest, ButtonsKindsTitlesAndLinesAreLaidOutAsAsked) {
  EXPECT_EQ(ShowAndPress("~OK", MSGKIND_EXCLAMATION, 0, 0, "one"), EV_OK);
  EXPECT_EQ(seen.buttons, (std::vector<std::pair<int, std::string>>{{22, "~OK"}}));
  EXPECT_EQ(seen.icon, "EXCLAMATION");
  EXPECT_EQ(seen.title, DEFAULT_MESSAGE_TITLE);
  EXPECT_TRUE(seen.advancedFlags & WOAF_MODAL);

  // A non-zero cancel code adds the second button and is also what that button answers. OK moves
  // from column 22 to column 8 to make room for Cancel at 35.
  EXPECT_EQ(ShowAndPress("~Cancel", MSGKIND_QUESTION, EV_CANCEL, 0, "one", "two", "three", "Asking"), EV_CANCEL);
  EXPECT_EQ(seen.buttons, (std::vector<std::pair<int, std::string>>{{8, "~OK"}, {35, "~Cancel"}}));
  EXPECT_EQ(seen.icon, "QUESTION");
  EXPECT_EQ(seen.title, "Asking");
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(ShowAndPress("~OK", MSGKIND_QUESTION, EV_CANCEL, 0, "one"), EV_OK);

  // Kind 9 is none of the known kinds and falls back to the asterisk.
  const std::pair<uint8_t, const char*> icons[] = {{MSGKIND_HAND, "HAND"}, {MSGKIND_ASTERISK, "ASTERISK"}, {9, "ASTERISK"}};
  for (const auto& [kind, icon] : icons) {
    ShowAndPress("~OK", kind, 0, 0, "x");
    EXPECT_EQ(seen.icon, icon);
  }

  // The first null line ends the lines; '@' frames a line and is not shown.
  ShowAndPress("~OK", MSGKIND_ASTERISK, 0, 0, nullptr, "hidden");
  EXPECT_TRUE(seen.lines.empty());
  ShowAndPress("~OK", MSGKIND_ASTERISK, 0, 0, "@framed", nullptr, "hidden");
  EXPECT_EQ(seen.lines, std::vector<std::string>{"framed"});
  EXPECT_EQ(seen.framed, std::vector<bool>{true});
  // 120 characters are more than a title may hold, so it is cut to MESSAGE_TEXT_MAX.
  std::string longTitle(120, 't');
  ShowAndPress("~OK", MSGKIND_ASTERISK, 0, 0, "x", nullptr, nullptr, longTitle.c_str());
  EXPECT_EQ(seen.title, std::string(MESSAGE_TEXT_MAX, 't'));
  EXPECT_EQ(windows->Count(), 0u);  // each window went with its answer
}

TEST_F(DialogLayerTest, AMessageWindowTakenAwayAnswersMinusOneAndANullManagerReusesTheLastOne) {
  user.Then("the message", MessageInFront, [this] {
    windows->Remove(Front());
    // Removing the window queues no answer, so the wake event gives the modal loop something to
    // return from its wait with. It then finds its window gone and answers -1.
    events->Put(UI_EVENT(KE_WAKE));
  });
  EXPECT_EQ(ShowMessage(nullptr, nullptr, 0, EV_OK, EV_CANCEL, 1, nullptr, "gone"), -1);
  EXPECT_EQ(Shell().MessageWindowManager, nullptr);  // none was given yet: the current one served
  user.Then("the message", MessageInFront, [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  ShowMessage(windows.get(), nullptr, 0, EV_OK, 0, 1, nullptr, "given");
  EXPECT_EQ(Shell().MessageWindowManager, windows.get());
}

TEST_F(DialogLayerTest, SoundsPlayOnlyWhileTheMainWindowHasItsSwitchOn) {
  ShowAndPress("~OK", 0, 0, 1, "no main window", nullptr, nullptr, nullptr, "cdrom.wav");
  // From here on a main window exists, but with its sound switch still off, so the second message
  // is as silent as the first.
  MainWindow main("RAIDSCRN.DAT~MAIN_RAID_WINDOW", {}, "", nullptr, true);
  ShowAndPress("~OK", 0, 0, 1, "switch off", nullptr, nullptr, nullptr, "cdrom.wav");
  EXPECT_TRUE(sounds.empty());
  main.soundSwitch = 1;
  ShowAndPress("~OK", 0, 0, 1, "switch on", nullptr, nullptr, nullptr, "cdrom.wav");
  ShowAndPress("~OK", 0, 0, 1, "a row without a sound", nullptr, nullptr, nullptr, "");
  ShowAndPress("~OK", 0, 0, 1, "null is silent");
  user.Then("the confirmation", MessageInFront, [this] {
    seen = Look(Front());
    ClickAt(ButtonWithText(Front(), "~OK"));
  });
  // The action's text is placed between "Going to " and "...", the second line is fixed, and both
  // buttons are offered.
  EXPECT_EQ(ConfirmAction(nullptr, "Delete the array"), EV_OK);
  EXPECT_EQ(sounds, (std::vector<std::string>{"cdrom.wav", ""}));
  EXPECT_EQ(seen.title, DEFAULT_ALARM_TITLE);
  EXPECT_EQ(seen.icon, "QUESTION");
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"Going to Delete the array...", "Press Ok to Confirm"}));
  EXPECT_EQ(seen.buttons.size(), 2u);
}

// A window whose EV_APPLY shows a message from inside the modal loop that runs it.
struct NestingWindow : UIW_WINDOW {
  // The test keeps this window on the stack, so the manager must not delete it when it is closed;
  // WOAF_NO_DESTROY sees to that.
  NestingWindow() : UIW_WINDOW(0, 0, 30, 6) { woAdvancedFlags |= WOAF_NO_DESTROY; }
  EVENT_TYPE Event(const UI_EVENT& e) override {
    // ShowMessage runs its own modal loop here and returns only when the inner message has been
    // answered, so the outer loop stands still until then.
    if (e.type == EV_APPLY) inner = ShowMessage(nullptr, nullptr, 0, EV_OK, 0, 1, nullptr, "inner");
    return UIW_WINDOW::Event(e);
  }
  int inner = 0;
};

TEST_F(DialogLayerTest, RunModalEndsOnItsCodesOnF1AndWhenItsWindowGoesAndNests) {
  NestingWindow window;
  windows->Attach(&window);
  const EVENT_TYPE codes[] = {EV_OK, EV_CANCEL};

  events->Put(UI_EVENT(EV_ABOUT));  // handed on
  // EV_ABOUT is not among the codes, so it goes to the windows and the run lasts until EV_CANCEL.
  events->Put(UI_EVENT(EV_CANCEL));
  EXPECT_EQ(RunModal(&window, codes, 2), EV_CANCEL);

  // F1 ends the run with KE_HELP although that is not one of the codes. The key is injected from a
  // user step so that it arrives while the loop is running.
  user.Then("F1", [] { return true; }, [] { win32::WindowSystem::Current()->InjectKey(VK_F1); });
  EXPECT_EQ(RunModal(&window, codes, 2), KE_HELP);

  // Key code 116 is dropped, not handed on and not returned.
  events->ClearQueue();
  events->Put(UI_EVENT(E_KEY, 116));
  events->Put(UI_EVENT(EV_OK));
  EXPECT_EQ(RunModal(&window, codes, 2), EV_OK);

  // A message shown from inside the loop runs its own and returns to the outer one.
  user.Then("the inner message", MessageInFront, [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  // OK is queued only once the nesting window is in front again. Queued any earlier, the inner
  // message's loop could take it.
  user.Then("back in the outer loop", [this, &window] { return windows->First() == &window; },
            [this] { events->Put(UI_EVENT(EV_OK)); });
  events->Put(UI_EVENT(EV_APPLY));
  EXPECT_EQ(RunModal(&window, codes, 2), EV_OK);
  EXPECT_EQ(window.inner, EV_OK);

  // Closed by the kit's close event: -1; and without codes nothing but -1 ever comes back.
  events->Put(UI_EVENT(KE_CLOSE));
  EXPECT_EQ(RunModal(&window, codes, 2), -1);
  // The close event took the window off the manager without destroying it, so the same object can
  // be attached for another run.
  windows->Attach(&window);
  events->Put(UI_EVENT(EV_OK));
  events->Put(UI_EVENT(KE_CLOSE));
  // With a count of 0 the array is not consulted: EV_OK is handed on like any other event, and
  // only the close ends the run.
  EXPECT_EQ(RunModal(&window, codes, 0), -1);
}

// A click on a window behind the one RunModal runs does not reach it: the run ends on its own
// code, not on the button behind. Once the run is over the window behind hears clicks again.
TEST_F(DialogLayerTest, RunModalKeepsClicksFromTheWindowsBehindForItsLength) {
  // The window starts at column 40 and the front one covers columns 0 to 29, so a click on Apply
  // lands on this window and not on something above it.
  UIW_WINDOW behind(40, 12, 30, 6, 0, WOAF_NO_DESTROY);
  auto* apply = new UIW_BUTTON(2, 2, 12, "Apply", BTF_SEND_MESSAGE, 0, nullptr, EV_APPLY);
  behind.Add(apply);
  windows->Attach(&behind);
  NestingWindow window;
  windows->Attach(&window);
  // EV_APPLY is an end code on purpose: if the click reached the button behind, the run would
  // return EV_APPLY instead of EV_OK and the test would fail.
  const EVENT_TYPE codes[] = {EV_OK, EV_APPLY};
  HWND activeAfterClick = nullptr;
  user.Then("a click behind", [] { return true; }, [apply] { ClickAt(apply); });
  user.Then("OK", [] { return true; }, [this, &activeAfterClick] {
    // Read before OK is queued, while the run is still on, to see whether the click changed the
    // active window.
    activeAfterClick = GetActiveWindow();
    events->Put(UI_EVENT(EV_OK));
  });
  EXPECT_EQ(RunModal(&window, codes, 2), EV_OK);
  EXPECT_EQ(activeAfterClick, window.hwnd) << "the click brought the window behind in front";
  EXPECT_EQ(window.woAdvancedFlags & WOAF_MODAL, 0) << "the window stays modeless after its run";

  user.Then("a click once the run is over", [] { return true; }, [apply] { ClickAt(apply); });
  // The same click now ends a run of the window behind, which shows that it was held back earlier
  // and had not simply missed the button.
  EXPECT_EQ(RunModalUntil(&behind, {EV_APPLY}), EV_APPLY);
  // Both windows are locals that the manager does not own, so they are removed before they go out
  // of scope.
  windows->Remove(&window);
  windows->Remove(&behind);
}

TEST_F(DialogLayerTest, ListMarksAreSetClearedAndReadByTheListsName) {
  auto* window = new UIW_WINDOW(0, 0, 40, 10);
  auto* list = new UIW_VT_LIST(1, 1, 20, 6, nullptr, WNF_SELECT_MULTIPLE);
  list->stringID = "TEST_CATEGORY";
  for (const char* t : {"a", "b", "c"}) list->Add(new UIW_BUTTON(0, 0, 18, t));
  // The scroll bar is a child of the list but not an item: the list still counts three, which is
  // why reading four marks fails below.
  list->Add(new UIW_SCROLL_BAR(0, 0, 1, 6));
  window->Add(list);
  windows->Attach(window);

  // The name is matched without regard to case. The last argument is a set of bits: 3 gives item 1
  // both mark 1 and mark 2, while asking for 3 itself finds nothing.
  SelectListItem(window, "test_category", 1, 3);
  EXPECT_EQ(GetListSelection(window, "TEST_CATEGORY", 1), 1);
  EXPECT_EQ(GetListSelection(window, "TEST_CATEGORY", 2), 1);
  EXPECT_EQ(GetListSelection(window, "TEST_CATEGORY", 3), -1);
  // Unlike SelectListItem, this leaves the other items' marks alone, so items 1 and 2 both read as
  // marked.
  SetListItemMarks(window, "TEST_CATEGORY", 2, 2);
  // The fourth byte is a sentinel: a read of three marks has to leave its 9 in place.
  uint8_t marks[4] = {9, 9, 9, 9};
  EXPECT_EQ(ReadListMarks(window, "TEST_CATEGORY", marks, 3), 0);
  EXPECT_EQ(std::vector<uint8_t>(marks, marks + 4), (std::vector<uint8_t>{0, 1, 1, 9}));
  EXPECT_EQ(ReadListMarks(window, "TEST_CATEGORY", marks, 4), -1);  // the items there are written
  SelectListItem(window, "TEST_CATEGORY", 1, 2);
  EXPECT_EQ(GetListSelection(window, "TEST_CATEGORY", 1), -1);  // the marks of other items went
  EXPECT_EQ(GetListSelection(window, "TEST_CATEGORY", 2), 1);
  SelectListItem(window, "TEST_CATEGORY", 7, 3);  // past the end: nothing marked
  EXPECT_EQ(GetListSelection(window, "TEST_CATEGORY", 2), -1);

  // No such list: the setters do nothing, the readers answer -1.
  SelectListItem(window, "NO_LIST", 0, 3);
  SetListItemMarks(window, "NO_LIST", 0, 3);
  EXPECT_EQ(GetListSelection(window, "NO_LIST", 1), -1);
  EXPECT_EQ(ReadListMarks(window, "NO_LIST", marks, 1), -1);
}

TEST_F(DialogLayerTest, PromptStylesAndTheHelpPromptsOfAWindow) {
  auto* window = new UIW_WINDOW(0, 0, 40, 10);
  auto* help = new UIW_PROMPT(1, 1, "help");
  help->stringID = "RAID_PRM_7";
  auto* text = new UIW_TEXT(1, 2, 20, 3, "text");
  // The mark only has to occur somewhere in the name, so this one counts although it does not
  // start with it.
  text->stringID = "X_RAID_PRM_TEXT";
  auto* other = new UIW_PROMPT(1, 6, "other");
  other->stringID = "CAPTION";
  auto* group = new UIW_GROUP(1, 7, 20, 2, "g");
  auto* deep = new UIW_PROMPT(1, 1, "deep");
  deep->stringID = "RAID_PRM_DEEP";
  group->Add(deep);
  window->Add(help).Add(text).Add(other).Add(group);
  // The 4 is not the number of objects restyled: only help and text take the style.
  EXPECT_EQ(StyleHelpPrompts(window), 4);
  EXPECT_EQ(help->paletteMapTable, PromptStyleMap(4));
  EXPECT_EQ(text->paletteMapTable, PromptStyleMap(4));
  EXPECT_EQ(other->paletteMapTable, nullptr);
  EXPECT_EQ(deep->paletteMapTable, nullptr);  // direct children only

  struct Style {
    int style;
    int16_t classId, foreground, background;
  };
  // Styles 1 to 6 are for prompts and 7 is for texts. The maps share one attribute and differ in
  // class and colours, and an entry with class 0 follows the first.
  const Style styles[] = {{1, ID_PROMPT, 12, 15}, {2, ID_PROMPT, 9, 15}, {3, ID_PROMPT, 10, 15}, {4, ID_PROMPT, 5, 15},
                          {5, ID_PROMPT, 7, 15},  {6, ID_PROMPT, 9, 7},  {7, ID_TEXT, 0, 7}};
  for (const Style& s : styles) {
    const UI_PALETTE_MAP* map = PromptStyleMap(s.style);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0].classId, s.classId);
    EXPECT_EQ(map[0].palette.foreground, s.foreground);
    EXPECT_EQ(map[0].palette.background, s.background);
    EXPECT_EQ(map[0].palette.attribute, 0x78);
    EXPECT_EQ(map[1].classId, 0);
  }
  SetPromptStyle(other, 2);
  EXPECT_EQ(other->Palette().foreground, 9);
  // Styles 8 and 0 lie just outside 1 to 7 and are ignored, so the map of style 2 stays.
  SetPromptStyle(other, 8);
  SetPromptStyle(other, 0);
  EXPECT_EQ(other->paletteMapTable, PromptStyleMap(2));
  // The window was never attached, so the test still owns it and deletes it.
  delete window;
}

TEST_F(DialogLayerTest, BitmapsFromTheScreenFileAndFromTheProgramsResources) {
  auto* window = new UIW_WINDOW(0, 0, 40, 10);
  auto* button = new UIW_BUTTON(1, 1, 10, "", 0, 0, nullptr, 0, "dummyWhite");
  window->Add(button);
  windows->Attach(window);
  LoadScreenBitmap(button, "OK.ICO", true);
  EXPECT_EQ(button->image.width, 16);
  LoadScreenBitmap(button, "NO_SUCH_BITMAP", true);
  EXPECT_EQ(button->image.width, 16);  // unchanged
  LoadScreenBitmap(nullptr, "OK.ICO", true);

  // "glight" in lower case finds the program's GLIGHT: its green lamp lands on the desktop.
  EXPECT_EQ(BlitResourceBitmap("glight", window, 0, 0), 0);
  RECT r;
  GetWindowRect(window->hwnd, &r);
  // The blit goes to the client area's origin, so that point is converted to screen coordinates
  // before the desktop pixel 5 in and 5 down is read.
  POINT client{0, 0};
  ClientToScreen(window->hwnd, &client);
  EXPECT_EQ(ws->DesktopPixel(client.x + 5, client.y + 5), 0x00FF00u);
  for (const char* name : {"LOGO", "RLIGHT", "modemoff", "MODEMON", "MODEMRD", "MODEMWT"}) {
    HBITMAP bitmap = LoadBitmapA(nullptr, name);
    EXPECT_NE(bitmap, nullptr) << name;
    DeleteObject(bitmap);
  }
  EXPECT_EQ(LoadBitmapA(nullptr, "NONE"), nullptr);
  // A missing bitmap also gives 0, so the return value does not show that anything was drawn; that
  // is why the pixel was checked above.
  EXPECT_EQ(BlitResourceBitmap("NONE", window, 0, 0), 0);
}

TEST_F(DialogLayerTest, StateSuffixesAreReplacedWithinTheDestination) {
  struct Case {
    const char* caption;
    const char* suffix;
    size_t size;
    const char* result;
  };
  // The caption is cut at its state suffix and the new one is appended: "A1-2-Rdy" becomes "A1-2"
  // and then "A1-2-Format". A caption without a known state, such as "Disk 3", is kept whole. In
  // the last case the size of 8 leaves room for seven characters and the terminator, so
  // "A1-1-Rebuild" ends as "A1-1-Re".
  const Case cases[] = {
      {"A1-2-Rdy", "-Format", 32, "A1-2-Format"},
      {"Disk 3", "-Onln", 32, "Disk 3-Onln"},
      {"A1-1-Rebuild", "-Onln", 32, "A1-1-Onln"},
      {"T-Rdy-Fail", "-HSpr", 32, "T-HSpr"},  // "-Rdy" is searched before "-Fail"
      {"A1-1-Rdy", "-Rebuild", 8, "A1-1-Re"},
  };
  for (const Case& c : cases) {
    char caption[32];
    std::snprintf(caption, sizeof caption, "%s", c.caption);
    char destination[32];
    ReplaceStateSuffix(destination, c.size, caption, c.suffix);
    EXPECT_STREQ(destination, c.result) << c.caption;
  }
  char same[32] = "A2-1-Fail";
  // Source and destination may be the same buffer.
  ReplaceStateSuffix(same, sizeof same, same, "-Rdy");
  EXPECT_STREQ(same, "A2-1-Rdy");
}

TEST_F(DialogLayerTest, StrToLongReadsLeadingDecimalDigits) {
  // Leading blanks and one sign are accepted, and reading stops at the first character that is not
  // a digit: "  -17xyz" gives -17, while "- 5" gives 0 because a blank follows the sign. Values
  // beyond 32 bits stop at the nearest limit instead of wrapping.
  const std::pair<const char*, int32_t> cases[] = {
      {"42", 42}, {"  -17xyz", -17}, {"+8", 8}, {"", 0}, {"abc", 0}, {"- 5", 0}, {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}};
  for (const auto& [text, value] : cases) EXPECT_EQ(StrToLong(text), value) << text;
  EXPECT_EQ(StrToLong(nullptr), 0);
}

}  // namespace
