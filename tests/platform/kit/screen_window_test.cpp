// Windows built from screen-file records by name, run modally with injected clicks and keys,
// and the class behaviour the program relies on: finding by id, flags, lists, MDI frames.
#include "tests/platform/kit/kit_fixture.h"

namespace {

// Turns a button's selection into event 14001 on the queue, where RunUntil picks it up. Other
// codes pass through without a post, and the code comes back unchanged in both cases.
EVENT_TYPE OkFunction(UI_WINDOW_OBJECT*, UI_EVENT&, EVENT_TYPE ccode) {
  if (ccode == KE_SELECT) UI_WINDOW_OBJECT::Events()->Put(UI_EVENT(14001));
  return ccode;
}
// Proof that sorting went through ByText. It keeps counting for the life of the process, so the
// list test asks for more than zero and not for an exact number.
int gCompareCalls = 0;
// Orders two list elements by their text, with a negative, zero or positive result as
// std::string::compare gives it. The casts are unchecked, so the function suits lists whose
// elements are window objects.
int ByText(ListElement* a, ListElement* b) {
  ++gCompareCalls;
  return std::string(static_cast<UI_WINDOW_OBJECT*>(a)->Text()).compare(static_cast<UI_WINDOW_OBJECT*>(b)->Text());
}
// A row fills either the user function or the compare function and leaves the other null.
// SetUserTable gets no count, so the row of nulls has to stay last.
const UI_USER_FUNCTION_ROW kTable[] = {
    {"OkFunction", OkFunction, nullptr}, {"ByText", nullptr, ByText}, {nullptr, nullptr, nullptr}};

// Builds the record tree from the inside out: assigning a children list copies the records, so a
// child must be complete before it goes into its parent. The order of the seven children matters
// too, because the read-failure test inserts a bad record at index 3 and counts what came before
// it.
UI_OBJECT_RECORD SampleWindow() {
  UI_OBJECT_RECORD w = Record(ID_WINDOW, "SAMPLE", 0, 0, 39, 9);
  w.hasDisplayMetrics = true;
  w.displayMetrics = {8, 22, 1, 10};
  UI_OBJECT_RECORD title;
  title.classId = ID_TITLE;
  title.text = "Sample";
  UI_OBJECT_RECORD border;
  border.classId = ID_BORDER;
  UI_OBJECT_RECORD prompt = Record(ID_PROMPT, "PASSWORD_PROMPT", 1, 1, 10, 1);
  prompt.text = "Password:";
  UI_OBJECT_RECORD field = Record(ID_STRING, "Str_Passwd", 12, 1, 30, 1);
  field.classFlags = STF_PASSWORD;
  // The modal test types nine characters to run into this limit of eight.
  field.maxLength = 8;
  UI_OBJECT_RECORD ok = Record(ID_BUTTON, "BTN_OK", 2, 5, 13, 5);
  ok.text = "~OK";
  ok.userFunction = "okfunction";  // names bind without regard to case
  UI_OBJECT_RECORD cancel = Record(ID_BUTTON, "BTN_CANCEL", 20, 5, 31, 5);
  cancel.text = "~Cancel";
  cancel.value = 14002;
  // With this flag the button posts its own value, 14002, and needs no user function, unlike
  // BTN_OK.
  cancel.classFlags = BTF_SEND_MESSAGE;
  UI_OBJECT_RECORD group = Record(ID_GROUP, "GROUP", 1, 2, 38, 4);
  group.text = "Options";
  UI_OBJECT_RECORD deep = Record(ID_BUTTON, "DEEP_BUTTON", 1, 1, 10, 1);
  deep.text = "Deep";
  deep.numberId = 77;
  group.children = {deep};
  w.children = {title, border, prompt, field, ok, cancel, group};
  return w;
}

// The dialog layer's modal loop, as the program writes it: events until one of the codes.
EVENT_TYPE RunUntil(EventManager& events, WindowManager& windows, UI_WINDOW_OBJECT* window,
                    std::initializer_list<EVENT_TYPE> codes) {
  UI_EVENT event;
  // Handling an event may close and delete the window, so attachment is checked before each new
  // event and gives -1 once the window has gone. The loop itself doesn't read through the pointer.
  while (windows.IsAttached(window)) {
    if (events.Get(event, Q_NO_BLOCK) != 0) return -2;  // nothing more: the test's input ran out
    // A matching code ends the loop before it is dispatched, so the window doesn't receive it. The
    // same holds for the F1 key below, which is recognised from the raw key message.
    for (EVENT_TYPE code : codes)
      if (event.type == code) return code;
    if (event.message.message == WM_KEYDOWN && event.message.wParam == VK_F1) return KE_HELP;
    windows.Event(event);
  }
  return -1;
}

class ScreenWindowTest : public KitTest {
protected:
  void SetUp() override {
    KitTest::SetUp();
    // Both the function table and the stored record have to be in place before a test builds the
    // window by name.
    UI_WINDOW_OBJECT::SetUserTable(kTable);
    storage.windows["SAMPLE"] = SampleWindow();
  }
};

TEST_F(ScreenWindowTest, BuiltByNameFoundByIdAtAnyDepthAndRunModallyWithClicksAndKeys) {
  // The part after the tilde is the key under which SetUp stored the record.
  auto* window = new UIW_WINDOW("RAIDSCRN.DAT~SAMPLE");
  EXPECT_EQ(window->woStatus & WOS_READ_ERROR, 0);
  EXPECT_STREQ(window->Text(), "Sample");
  auto* field = static_cast<UIW_STRING*>(window->Find("STR_PASSWD"));
  auto* deep = window->Find("deep_button");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(deep, nullptr);
  // Three ways lead to the same nested object: Find and the name query, both without regard to
  // case, and the number query, which takes the address of a 16-bit number.
  EXPECT_EQ(window->QueryInfo(INFO_FIND_BY_NAME, const_cast<char*>("Deep_Button")), deep);
  uint16_t number = 77;
  EXPECT_EQ(window->QueryInfo(INFO_FIND_BY_NUMBER, &number), deep);
  EXPECT_EQ(window->Find("NO_SUCH_OBJECT"), nullptr);

  windows->Center(window);
  windows->Attach(window);
  EXPECT_NE(GetWindowLongA(window->hwnd, GWL_STYLE) & static_cast<LONG>(WS_CAPTION), 0);
  Click(field);
  // Traced through: the field keeps "secret99" and drops the x, the backspace leaves "secret9",
  // and the exclamation mark makes "secret9!", again eight characters.
  ws->InjectText("secret99x");  // one character more than the field holds
  ws->InjectKey(VK_BACK);
  ws->InjectText("!");
  Click(window->Find("BTN_OK"));
  // All input was injected beforehand, so the non-blocking loop works through the typing and the
  // click and stops at the event OkFunction posted.
  EXPECT_EQ(RunUntil(*events, *windows, window, {14001, 14002}), 14001);
  EXPECT_EQ(field->text, "secret9!");
  EXPECT_EQ(field->Shown(), "********");
  EXPECT_STREQ(static_cast<const char*>(field->QueryInfo(INFO_READ_TEXT, nullptr)), "secret9!");

  ws->InjectKey(VK_F1);
  EXPECT_EQ(RunUntil(*events, *windows, window, {14001, 14002}), KE_HELP);
  // Moves the test clock on so that this click doesn't pair with the earlier one as a double
  // click.
  now += 1000;
  Click(window->Find("BTN_CANCEL"));
  EXPECT_EQ(RunUntil(*events, *windows, window, {14001, 14002}), 14002);
  // KE_CLOSE isn't among the awaited codes, so it is dispatched. The window is then deleted by the
  // manager, and the test must not delete it or use it again.
  events->Put(UI_EVENT(KE_CLOSE));
  EXPECT_EQ(RunUntil(*events, *windows, window, {14001, 14002}), -1);  // closed and deleted
}

TEST_F(ScreenWindowTest, NotSelectableObjectsGetNoInputUntilTheFlagIsCleared) {
  auto* window = new UIW_WINDOW("RAIDSCRN.DAT~SAMPLE");
  windows->Attach(window);
  UI_WINDOW_OBJECT* cancel = window->Find("BTN_CANCEL");
  // The first argument holds the flags to set and the second those to clear.
  cancel->ChangeFlags(WOF_NON_SELECTABLE, 0);
  Click(cancel);
  // -2 shows that the whole click was consumed without 14002 being posted.
  EXPECT_EQ(RunUntil(*events, *windows, window, {14002}), -2);
  cancel->ChangeFlags(0, WOF_NON_SELECTABLE);
  now += 1000;
  Click(cancel);
  EXPECT_EQ(RunUntil(*events, *windows, window, {14002}), 14002);
  // A group's children are unavailable with the group.
  UI_WINDOW_OBJECT* group = window->Find("GROUP");
  group->ChangeFlags(WOF_NON_SELECTABLE, 0);
  // The button's own flags weren't touched; the answer comes from its parent group.
  EXPECT_FALSE(window->Find("DEEP_BUTTON")->IsSelectable());
}

TEST_F(ScreenWindowTest, ReadFailuresMarkTheWindowWithTheErrorStatus) {
  struct Case {
    const char* why;
    int16_t badClass;
    const char* name;
    size_t childrenKept;
  };
  const Case cases[] = {
      {"missing window", 0, "RAIDSCRN.DAT~NOWHERE", 0},
      {"unknown class stops the children", 4242, "RAIDSCRN.DAT~SAMPLE", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Zero means that the stored sample stays as SetUp left it and the window name alone causes
    // the failure.
    if (c.badClass) {
      UI_OBJECT_RECORD w = SampleWindow();
      // Index 3 lies behind title, border and prompt. Reading stops at the unknown class, so those
      // three are kept and the field, the buttons and the group are not loaded.
      w.children.insert(w.children.begin() + 3, Record(c.badClass, "BAD", 0, 0, 1, 1));
      storage.windows["SAMPLE"] = w;
    }
    UIW_WINDOW window(c.name);
    EXPECT_EQ(window.woStatus & WOS_READ_ERROR, WOS_READ_ERROR);
    EXPECT_EQ(window.children.Count(), c.childrenKept);
  }
  // With no storage to look in, the constructor still finishes and reports the failure through the
  // same status bit.
  SetDefaultStorage(nullptr);
  UIW_WINDOW none("RAIDSCRN.DAT~SAMPLE");
  EXPECT_EQ(none.woStatus & WOS_READ_ERROR, WOS_READ_ERROR);
}

TEST_F(ScreenWindowTest, ListItemsTakeTheMarksPostTheirValueAndSortByTheNamedCompare) {
  UI_OBJECT_RECORD w = Record(ID_WINDOW, "LISTS", 0, 0, 39, 12);
  UI_OBJECT_RECORD list = Record(ID_VT_LIST, "THE_LIST", 1, 1, 20, 8);
  list.compareFunction = "BYTEXT";
  for (const char* text : {"charlie", "alpha", "bravo"}) {
    UI_OBJECT_RECORD item = Record(ID_BUTTON, text, 0, 0, 18, 0);
    item.text = text;
    // The three items share one value, so only the event's data pointer tells which of them was
    // clicked.
    item.value = 30001;
    item.classFlags = BTF_SEND_MESSAGE;
    list.children.push_back(item);
  }
  w.children = {list};
  storage.windows["LISTS"] = w;
  auto* window = new UIW_WINDOW("RAIDSCRN.DAT~LISTS");
  windows->Attach(window);
  auto* vt = static_cast<UIW_VT_LIST*>(window->Find("THE_LIST"));
  ASSERT_NE(vt, nullptr);
  EXPECT_GT(gCompareCalls, 0);
  EXPECT_STREQ(vt->Item(0)->Text(), "alpha");
  // Sorted order is alpha, bravo, charlie, so bravo is at index 1, the index LB_GETCURSEL must
  // answer further down.
  UI_WINDOW_OBJECT* bravo = vt->Item(1);
  Click(bravo);
  std::vector<EVENT_TYPE> seen;
  UI_EVENT e;
  // The click arrives as raw messages that must be dispatched before the item posts 30001. That
  // post joins the same queue, so the loop runs until the queue is empty.
  while (events->Get(e, Q_NO_BLOCK) == 0) {
    if (e.type == 30001) {
      EXPECT_EQ(e.data, bravo);
      seen.push_back(e.type);
    } else {
      windows->Event(e);
    }
  }
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(bravo->woStatus & (WOS_CURRENT | WOS_SELECTED), WOS_CURRENT | WOS_SELECTED);
  EXPECT_EQ(vt->Item(0)->woStatus & (WOS_CURRENT | WOS_SELECTED), 0);
  EXPECT_EQ(SendMessageA(vt->hwnd, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageA(vt->hwnd, LB_GETTOPINDEX, 0, 0), 0);
  vt->QueryInfo(INFO_CLEAR_LIST, nullptr);
  EXPECT_EQ(vt->ItemCount(), 0u);
}

TEST_F(ScreenWindowTest, ComboBoxItemsAreFoundThroughTheComboAndChosenFromTheList) {
  auto* window = new UIW_WINDOW(0, 0, 40, 10);
  auto* combo = new UIW_COMBO_BOX(1, 1, 27, 4);
  combo->stringID = "SERVERS";
  combo->list.stringID = "SERVER_LIST";
  // Neither item has the send-message flag, yet choosing one through the combo posts 25120 with
  // the chosen button as data.
  auto* local = new UIW_BUTTON(0, 0, 20, "Local_Serv", 0, 0, nullptr, 25120);
  local->stringID = "LOCAL";
  *combo + new UIW_BUTTON(0, 0, 20, "Other", 0, 0, nullptr, 25120) + local;
  window->Add(combo);
  windows->Attach(window);
  EXPECT_EQ(window->Find("server_list"), &combo->list);
  EXPECT_EQ(window->Find("LOCAL"), local);
  combo->Choose(local);
  EXPECT_STREQ(combo->Text(), "Local_Serv");
  std::vector<UI_EVENT> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, 25120);
  EXPECT_EQ(got[0].data, local);
}

TEST_F(ScreenWindowTest, MdiChildrenLiveInTheFramesClientAndTile) {
  auto* frame = new UIW_WINDOW(0, 0, 100, 30);
  frame->Add(new UIW_TITLE("Monitor"));
  windows->Attach(frame);
  auto* a = new UIW_WINDOW(0, 0, 30, 8, 0, WOAF_MDI_OBJECT);
  auto* b = new UIW_WINDOW(0, 0, 30, 8, 0, WOAF_MDI_OBJECT);
  a->Add(new UIW_TITLE("A"));
  b->Add(new UIW_TITLE("B"));
  // The frame is already attached, so adding the child creates its native window at once, under
  // the MDI client and not under the frame itself.
  frame->Add(a);
  frame->Add(b);
  auto client = static_cast<HWND>(frame->QueryInfo(INFO_MDI_CLIENT, nullptr));
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(GetParent(a->hwnd), client);
  // Both children start at the same place and size and so overlap; tiling is what separates them.
  // IntersectRect returns false when the common area is empty, and touching edges don't count as
  // common.
  SendMessageA(client, WM_MDITILE, 0, 0);
  RECT ra, rb, overlap;
  GetWindowRect(a->hwnd, &ra);
  GetWindowRect(b->hwnd, &rb);
  EXPECT_FALSE(IntersectRect(&overlap, &ra, &rb));
  // Subtract destroys the native window but hands the object back to the caller, hence the delete.
  frame->Subtract(b);
  EXPECT_EQ(b->hwnd, nullptr);
  delete b;
}

TEST_F(ScreenWindowTest, AMinimizedMdiChildIsAStripThatAClickRestores) {
  auto* frame = new UIW_WINDOW(0, 0, 100, 30);
  frame->Add(new UIW_TITLE("Monitor"));
  windows->Attach(frame);
  auto* a = new UIW_WINDOW(2, 2, 30, 8, 0, WOAF_MDI_OBJECT);
  a->Add(new UIW_TITLE("Rebuild"));
  frame->Add(a);
  RECT before;
  GetWindowRect(a->hwnd, &before);
  EXPECT_EQ(a->Event(UI_EVENT(KE_MINIMIZE)), KE_MINIMIZE);
  EXPECT_TRUE(a->woStatus & WOS_MINIMIZED);
  EXPECT_TRUE(IsWindowVisible(a->hwnd));
  RECT strip, client;
  GetWindowRect(a->hwnd, &strip);
  GetWindowRect(static_cast<HWND>(frame->QueryInfo(INFO_MDI_CLIENT, nullptr)), &client);
  EXPECT_EQ(strip.bottom, client.bottom);
  EXPECT_EQ(strip.left, client.left);
  // The point is taken from the strip's measured corner, since the strip sits at the client's
  // bottom left and no longer where the child was created.
  ws->InjectClick(strip.left + 30, strip.top + 6);
  Pump();
  EXPECT_FALSE(a->woStatus & WOS_MINIMIZED);
  RECT after;
  GetWindowRect(a->hwnd, &after);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.bottom, before.bottom);
  // Remove detaches the frame without deleting it, so the delete that follows is the test's job.
  windows->Remove(frame);
  delete frame;
}

}  // namespace
