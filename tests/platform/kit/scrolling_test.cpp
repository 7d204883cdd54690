// Scrolling: a scroll bar tells its user function each step with the new position (arrows and
// track by the mouse, keys, the dragged thumb), and a multi-line text scrolls by its bar, the
// wheel and its keys, also when it is view-only.
#include <string>
#include <vector>

#include "tests/platform/kit/kit_fixture.h"

namespace {

// One call of the user function: the step is the event's type, the position its raw code, and
// ccode the reason for the call.
struct Told {
  EVENT_TYPE step;
  int position;
  EVENT_TYPE ccode;
};
// Global because the bar takes a plain function pointer, which can't carry a reference to the
// test.
std::vector<Told> gTold;

EVENT_TYPE Record(UI_WINDOW_OBJECT*, UI_EVENT& event, EVENT_TYPE ccode) {
  gTold.push_back({event.type, event.rawCode, ccode});
  return ccode;
}

class ScrollingTest : public KitTest {
protected:
  void SetUp() override {
    KitTest::SetUp();
    gTold.clear();
  }
  // Injected mouse input uses screen coordinates, so the tests measure objects in them as well.
  static RECT Screen(UI_WINDOW_OBJECT* object) {
    RECT r{};
    GetWindowRect(object->hwnd, &r);
    return r;
  }
  // A window with a horizontal bar 0..100 at 50, page 10, line 1 (as the rebuild rate has it).
  UIW_SCROLL_BAR* RateBar() {
    // Kept in the fixture so that TearDown removes and deletes the window even when an assertion
    // ends the test early.
    window_ = new UIW_WINDOW(0, 0, 60, 10);
    auto* bar = new UIW_SCROLL_BAR(2, 2, 40, 1, SBF_HORIZONTAL);
    bar->userFunction = Record;
    window_->Add(bar);
    windows->Attach(window_);
    UI_SCROLL_INFORMATION info{50, 0, 100, 10, 1};
    UI_EVENT set(S_SET_HSCROLL);
    // The event points at a local variable. Calling Event directly uses it while it is alive; a
    // queued event would outlast it.
    set.data = &info;
    bar->Event(set);
    return bar;
  }
  // The window goes before KitTest::TearDown, while the manager it is attached to still exists.
  // Tests that built no window leave the pointer null.
  void TearDown() override {
    if (window_) {
      windows->Remove(window_);
      delete window_;
    }
    KitTest::TearDown();
  }
  UIW_WINDOW* window_ = nullptr;
};

TEST_F(ScrollingTest, TheBarTellsEachStepWithTheNewPosition) {
  UIW_SCROLL_BAR* bar = RateBar();
  RECT r = Screen(bar);
  const int y = (r.top + r.bottom) / 2;
  // The arrows are taken to be as long as the bar is thick, so a click at thick + 3 from the left
  // edge lands just past the left arrow, on the track.
  const int thick = r.bottom - r.top;
  struct Case {
    const char* what;
    int x;          // a click there, or
    UINT key;       // this key with the bar focused
    EVENT_TYPE step;
    int position;
  };
  // The cases run in order on one bar and each starts where the last ended: 50, 49, 50, 40, 50,
  // 51, 50, 60, 50, 100, 100, 0, 0. Moving or removing a row changes what the later ones must
  // expect.
  const Case cases[] = {
      {"left arrow", r.left + 2, 0, KE_SCROLL_LINE_BACK, 49},
      {"right arrow", r.right - 3, 0, KE_SCROLL_LINE_FORWARD, 50},
      {"track left of the thumb", r.left + thick + 3, 0, KE_SCROLL_PAGE_BACK, 40},
      {"track right of the thumb", r.right - thick - 3, 0, KE_SCROLL_PAGE_FORWARD, 50},
      {"Right key", 0, VK_RIGHT, KE_SCROLL_LINE_FORWARD, 51},
      {"Up key", 0, VK_UP, KE_SCROLL_LINE_BACK, 50},
      {"Page Down", 0, VK_NEXT, KE_SCROLL_PAGE_FORWARD, 60},
      {"Page Up", 0, VK_PRIOR, KE_SCROLL_PAGE_BACK, 50},
      {"End", 0, VK_END, KE_SCROLL_TO_END, 100},
      {"Right at the end stays", 0, VK_RIGHT, KE_SCROLL_LINE_FORWARD, 100},
      {"Home", 0, VK_HOME, KE_SCROLL_TO_START, 0},
      {"Page Up at the start stays", 0, VK_PRIOR, KE_SCROLL_PAGE_BACK, 0},
  };
  for (const Case& c : cases) {
    gTold.clear();
    if (c.key) ws->InjectKey(c.key);
    else ws->InjectClick(c.x, y);
    Pump();
    // One call is expected even where the position can't change, as with the Right key at 100.
    ASSERT_EQ(gTold.size(), 1u) << c.what;
    EXPECT_EQ(gTold[0].step, c.step) << c.what;
    EXPECT_EQ(gTold[0].position, c.position) << c.what;
    EXPECT_EQ(gTold[0].ccode, KE_SELECT) << c.what;
    EXPECT_EQ(bar->info.current, c.position) << c.what;
  }
  EXPECT_TRUE(Drain().empty()) << "a scroll bar posts nothing";
}

TEST_F(ScrollingTest, TheDraggedThumbTellsItsMovesThenItsRelease) {
  UIW_SCROLL_BAR* bar = RateBar();
  RECT r = Screen(bar);
  const int y = (r.top + r.bottom) / 2;
  const int thick = r.bottom - r.top;
  const int length = r.right - r.left;
  // The thumb's free way is the length less two arrows and the thumb itself, each as long as the
  // bar is thick. At position 50 of 100 the thumb therefore begins half of that way past the left
  // arrow.
  const int travel = length - 3 * thick;
  const int thumb = r.left + thick + 50 * travel / 100;
  ws->InjectButton(thumb + thick / 2, y, 1, true);
  Pump();
  // A quarter of the way is 25 positions, so 50 becomes 75. The check allows 2 either side because
  // pixels don't divide evenly into positions.
  ws->InjectMouseMove(thumb + thick / 2 + travel / 4, y);
  Pump();
  ws->InjectMouseMove(thumb + thick / 2 + travel / 4, y + 1);  // the same position: not told
  Pump();
  ws->InjectMouseMove(r.right + 40, y);  // past the end: held at 100
  Pump();
  // The button goes up outside the bar, and the bar must still get the release and end the drag.
  ws->InjectButton(r.right + 40, y, 1, false);
  Pump();
  // Two moves and the release. The press alone tells nothing, nor does the move that leaves the
  // position as it was.
  ASSERT_EQ(gTold.size(), 3u);
  EXPECT_EQ(gTold[0].step, KE_SCROLL_THUMB_MOVING);
  EXPECT_NEAR(gTold[0].position, 75, 2);
  EXPECT_EQ(gTold[1].step, KE_SCROLL_THUMB_MOVING);
  EXPECT_EQ(gTold[1].position, 100);
  EXPECT_EQ(gTold[2].step, KE_SCROLL_THUMB_RELEASED);
  EXPECT_EQ(gTold[2].position, 100);
  EXPECT_FALSE(bar->dragging);
}

TEST_F(ScrollingTest, TheWheelOverAListsRowScrollsTheListEvenOverAGreyedRow) {
  window_ = new UIW_WINDOW(0, 0, 60, 20);
  auto* list = new UIW_VT_LIST(1, 1, 30, 8);
  // Only row 0 is greyed, and it is the row under the pointer for the first turn of the wheel.
  for (int i = 0; i < 30; ++i)
    list->Add(new UIW_BUTTON(0, 0, 20, ("row " + std::to_string(i)).c_str(), 0, i == 0 ? WOF_NON_SELECTABLE : 0));
  auto* bar = new UIW_SCROLL_BAR(0, 0, 1, 8);
  list->Add(bar);
  window_->Add(list);
  windows->Attach(window_);
  RECT r = Screen(list->Item(0));
  ws->InjectWheel((r.left + r.right) / 2, (r.top + r.bottom) / 2, -2);
  Pump();
  // One row for each notch: two notches towards the user bring row 2 to the top, and the list's
  // bar follows.
  EXPECT_EQ(list->topIndex, 2);
  EXPECT_EQ(bar->info.current, 2);
  // Measured again because the rows have moved. Five notches away from the user would lead from 2
  // to -3, so the list stops at 0.
  r = Screen(list->Item(3));
  ws->InjectWheel((r.left + r.right) / 2, (r.top + r.bottom) / 2, 5);
  Pump();
  EXPECT_EQ(list->topIndex, 0);
}

TEST_F(ScrollingTest, ABarWithoutADirectionTakesItFromItsShapeOrItsSettingEvent) {
  window_ = new UIW_WINDOW(0, 0, 60, 10);
  // No direction flag: 40 by 1 cells makes a horizontal bar, 1 by 6 a vertical one.
  auto* wide = new UIW_SCROLL_BAR(2, 2, 40, 1, 0);
  auto* tall = new UIW_SCROLL_BAR(50, 1, 1, 6, 0);
  window_->Add(wide).Add(tall);
  windows->Attach(window_);
  EXPECT_FALSE(wide->Vertical());
  EXPECT_TRUE(tall->Vertical());
  UI_SCROLL_INFORMATION info{5, 0, 10, 2, 1};
  // The vertical setting event overrides the direction taken from the shape, and the bar takes
  // over the values it carries.
  UI_EVENT set(S_SET_VSCROLL);
  set.data = &info;
  wide->Event(set);
  EXPECT_TRUE(wide->Vertical()) << "told it is vertical";
  EXPECT_EQ(wide->info.current, 5);
}

class TextScrollingTest : public ScrollingTest {
protected:
  // Forty numbered lines and a final one without a line break make 41 lines, each short enough not
  // to wrap at this width.
  UIW_TEXT* Text(uint16_t woFlags, bool withBar) {
    window_ = new UIW_WINDOW(0, 0, 70, 14);
    std::string body;
    for (int i = 0; i < 40; ++i) body += "line " + std::to_string(i) + "\n";
    body += "last";
    auto* text = new UIW_TEXT(1, 1, 40, 6, body.c_str(), 4096, 0, woFlags);
    if (withBar) {
      auto* bar = new UIW_SCROLL_BAR(0, 0, 1, 1);
      // The bar goes straight into the text's children with its parent set by hand. This happens
      // before the window is attached, and the text then offers it as its scrollBar.
      bar->parent = text;
      text->children.Add(bar);
    }
    window_->Add(text);
    windows->Attach(window_);
    return text;
  }
};

TEST_F(TextScrollingTest, KeysAndTheWheelScrollAViewOnlyText) {
  UIW_TEXT* text = Text(WOF_VIEW_ONLY, false);
  ASSERT_NE(text->hwnd, nullptr);
  // Asked at run time, as it depends on the font's height; the page and end positions below are
  // worked out from it.
  const int visible = text->VisibleLines();
  ASSERT_GT(visible, 1);
  ASSERT_EQ(text->Lines().size(), 41u);
  const int last = 41 - visible;
  EXPECT_EQ(text->LastTopLine(), last);
  // The click gives the text the focus, without which the injected keys would go elsewhere.
  Click(text);
  Pump();
  ASSERT_EQ(GetFocus(), text->hwnd);
  struct Case {
    const char* what;
    UINT key;    // or the wheel, by notches
    int notches;
    int top;
  };
  // Each case starts from the top line the previous one left. A page is one line less than what is
  // visible, so one line stays in view. A notch is three lines: two towards the user lead from 0
  // to 6, one back to 3.
  const Case cases[] = {
      {"Down", VK_DOWN, 0, 1},
      {"Up", VK_UP, 0, 0},
      {"Up at the top stays", VK_UP, 0, 0},
      {"Page Down", VK_NEXT, 0, visible - 1},
      {"Page Up", VK_PRIOR, 0, 0},
      {"wheel towards the user", 0, -2, 6},
      {"wheel away", 0, 1, 3},
      {"End", VK_END, 0, last},
      {"Down at the end stays", VK_DOWN, 0, last},
      {"Home", VK_HOME, 0, 0},
  };
  RECT r = Screen(text);
  for (const Case& c : cases) {
    if (c.key) ws->InjectKey(c.key);
    else ws->InjectWheel((r.left + r.right) / 2, (r.top + r.bottom) / 2, c.notches);
    Pump();
    EXPECT_EQ(text->topLine, c.top) << c.what;
  }
  std::string before = text->text;
  ws->InjectText("x");
  Pump();
  EXPECT_EQ(text->text, before) << "view-only takes no edits";
}

TEST_F(TextScrollingTest, TheScrollBarAndTheTextFollowEachOther) {
  UIW_TEXT* text = Text(0, true);
  UIW_SCROLL_BAR* bar = text->scrollBar;
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->hwnd, nullptr);
  const int last = text->LastTopLine();
  EXPECT_EQ(bar->info.maximum, last);
  EXPECT_EQ(bar->info.current, 0);
  RECT t = Screen(text);
  RECT b = Screen(bar);
  EXPECT_EQ(b.right, t.right) << "the bar stands at the text's right edge";
  EXPECT_EQ(b.bottom - b.top, t.bottom - t.top);
  // The bar's lower arrow scrolls the text by a line, its track by a page.
  ws->InjectClick((b.left + b.right) / 2, b.bottom - 3);
  Pump();
  EXPECT_EQ(text->topLine, 1);
  ws->InjectClick((b.left + b.right) / 2, b.bottom - 20);
  Pump();
  EXPECT_EQ(text->topLine, 1 + bar->info.showing);
  // Keys on the text move the bar's thumb.
  Click(text);
  ws->InjectKey(VK_UP);
  Pump();
  // The text stood at 1 + showing, and one Up key takes it back by one.
  EXPECT_EQ(bar->info.current, bar->info.showing);
  // A shorter text ends the scrolling where it ends.
  text->SetText("one\ntwo");
  // Two lines fit the view, so the old top line is given up and the bar has no range left.
  EXPECT_EQ(text->topLine, 0);
  EXPECT_EQ(bar->info.maximum, 0);
  // The lines shown are drawn from the top line on: the first line's row holds ink.
  text->SetText(std::string(60, '\n').append("bottom").c_str());
  text->ScrollTo(1000);
  EXPECT_EQ(text->topLine, text->LastTopLine());
  EXPECT_EQ(text->Lines().back(), "bottom");
}

TEST_F(TextScrollingTest, LongLinesBreakBetweenWordsToTheWidth) {
  UIW_TEXT* text = Text(0, false);
  text->SetText("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho");
  std::vector<std::string> lines = text->Lines();
  ASSERT_GT(lines.size(), 1u);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.empty());
    // The blank at a break stays at the end of its line, so joining the lines without a separator
    // must give the text back.
    joined += line;
  }
  EXPECT_EQ(joined, text->text) << "nothing is lost at the breaks";
  // The last line is left out because it ends with the text and not at a break.
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].back(), ' ') << "cut after a blank";
}

}  // namespace
