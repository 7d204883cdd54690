// The kit's layout rules and mouse routing that the main window relies on: a window of the
// screen file keeps its own design metrics, an object one mini-cell high is a line of text, a
// group holds its children, a list hears its rows' mouse before they do, and a scroll bar's
// thumb follows the pointer.
#include "tests/platform/kit/kit_fixture.h"

namespace {

class KitLayoutTest : public KitTest {
protected:
  static RECT Screen(UI_WINDOW_OBJECT* object) {
    RECT r{};
    GetWindowRect(object->hwnd, &r);
    return r;
  }
};

TEST_F(KitLayoutTest, AWindowOfTheScreenFileKeepsItsDesignMetrics) {
  UI_OBJECT_RECORD window = Record(ID_WINDOW, "DESIGNED", 0, 0, 40, 10);
  window.displayMetrics = {11, 36, 1, 10};
  UI_OBJECT_RECORD child = Record(ID_BUTTON, "CHILD", 10, 2, 19, 2);
  window.children.push_back(child);
  storage.windows["DESIGNED"] = window;
  UI_OBJECT_RECORD plain = window;
  plain.displayMetrics = {0, 0, 0, 0};  // none: the display's
  storage.windows["PLAIN"] = plain;

  UIW_WINDOW designed("FILE~DESIGNED");
  UIW_WINDOW ordinary("FILE~PLAIN");
  ASSERT_NE(designed.DesignMetrics(), nullptr);
  EXPECT_EQ(ordinary.DesignMetrics(), nullptr);
  UI_WINDOW_OBJECT* button = designed.Find("CHILD");
  button->UpdateRegion();
  EXPECT_EQ(button->trueRegion.left, 110);
  EXPECT_EQ(button->trueRegion.top, 72);
  EXPECT_EQ(button->RegionMetrics().cellHeight, 36);
  ordinary.Find("CHILD")->UpdateRegion();
  EXPECT_EQ(ordinary.Find("CHILD")->trueRegion.left, 80);
  UI_OBJECT_RECORD stored;
  designed.Store(stored);
  EXPECT_EQ(stored.displayMetrics, (std::array<int32_t, 4>{11, 36, 1, 10}));

  // Painters read the metrics and place design positions as the regions are placed.
  UI_CELL_METRICS read;
  ASSERT_TRUE(button->ReadDesignMetrics(read));
  EXPECT_EQ(read.cellWidth, 11);
  EXPECT_EQ(read.miniDenominator, 10);
  UI_CELL_METRICS untouched{1, 2, 3, 4};
  EXPECT_FALSE(ordinary.Find("CHILD")->ReadDesignMetrics(untouched));
  EXPECT_EQ(untouched.cellWidth, 1);
  POINT p = button->ScaleDesignPoint(228, 15);  // mini-cells of 1.1 x 3.6 pixels
  EXPECT_EQ(p.x, 250);
  EXPECT_EQ(p.y, 54);
  p = button->ScaleDesignPoint(10, 2, false);  // cells: where the button's region starts
  EXPECT_EQ(p.x, 110);
  EXPECT_EQ(p.y, 72);
  p = ordinary.ScaleDesignPoint(10, 2, false);  // the display's 8 x 22 cells
  EXPECT_EQ(p.x, 80);
  EXPECT_EQ(p.y, 44);
}

TEST_F(KitLayoutTest, OneMiniCellHighIsALineAndAGroupHoldsItsLastRow) {
  auto* window = new UIW_WINDOW(0, 0, 60, 20);
  auto* group = new UIW_GROUP(1, 1, 300, 30, "Tools", WOF_MINICELL);
  auto* low = new UIW_BUTTON(1, 28, 100, "Low", 0, WOF_MINICELL);
  group->Add(low);
  window->Add(group);
  windows->Attach(window);
  EXPECT_EQ(low->trueRegion.Height(), kTextLineHeight);
  RECT inner = Screen(low), outer = Screen(group);
  EXPECT_LE(inner.bottom, outer.bottom);
  EXPECT_GT(group->trueRegion.Height(), WindowsDisplay::ToPixels(group->relative, true, UI_CELL_METRICS{}).Height());
  windows->Remove(window);
  delete window;
}

// A list that records the mouse messages of its rows and keeps them from the rows.
class RecordingList : public UIW_VT_LIST {
public:
  using UIW_VT_LIST::UIW_VT_LIST;
  bool ItemMouse(UI_WINDOW_OBJECT* item, const UI_EVENT& event) override {
    seen.push_back({item, event.message.message});
    return true;
  }
  std::vector<std::pair<UI_WINDOW_OBJECT*, UINT>> seen;
};

TEST_F(KitLayoutTest, AListHearsItsRowsMouseFirst) {
  auto* window = new UIW_WINDOW(0, 0, 60, 20);
  auto* list = new RecordingList(1, 1, 30, 10);
  auto* row = new UIW_BUTTON(0, 0, 20, "row", 0, 0, nullptr, 30001);
  list->Add(row);
  window->Add(list);
  windows->Attach(window);
  RECT r = Screen(row);
  ws->InjectMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ws->InjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Pump();
  ASSERT_FALSE(list->seen.empty());
  for (const auto& [item, message] : list->seen) EXPECT_EQ(item, row);
  EXPECT_FALSE(row->pressed);  // the row never had the press
  EXPECT_TRUE(Drain().empty()) << "the row posted its value";
  windows->Remove(window);
  delete window;
}

// Hears the mouse messages of its own window (what a channel list routes, hovers and captures).
class OwnMouseList : public UIW_VT_LIST {
public:
  using UIW_VT_LIST::UIW_VT_LIST;
  EVENT_TYPE Event(const UI_EVENT& event) override {
    if (event.type == E_MSWINDOWS && event.message.hwnd == hwnd && event.message.message >= WM_MOUSEFIRST &&
        event.message.message <= WM_MOUSELAST)
      seen.push_back(event.message);
    return UIW_VT_LIST::Event(event);
  }
  std::vector<MSG> seen;
};

TEST_F(KitLayoutTest, AListThatTakesItsRowsMouseGetsItOnItsOwnWindowAndCanHoldTheCapture) {
  auto* window = new UIW_WINDOW(0, 0, 60, 20);
  auto* list = new OwnMouseList(1, 1, 30, 8);
  list->takesRowMouse = true;
  auto* row = new UIW_BUTTON(0, 0, 20, "row", 0x220, 0, nullptr, 30001);
  list->Add(row);
  auto* bar = new UIW_SCROLL_BAR(0, 0, 1, 8);
  list->Add(bar);
  window->Add(list);
  auto* plain = new UIW_VT_LIST(34, 1, 20, 8);
  window->Add(plain);
  windows->Attach(window);
  EXPECT_TRUE(list->ScrollBarShown());
  EXPECT_FALSE(plain->ScrollBarShown());
  RECT b = Screen(bar);
  EXPECT_EQ(b.right - b.left, GetSystemMetrics(SM_CXVSCROLL));

  RECT r = Screen(row);
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ws->InjectMouseMove(at.x, at.y);
  ws->InjectClick(at.x, at.y);
  Pump();
  ASSERT_EQ(list->seen.size(), 4u);  // the move, and the click's move, press and release
  for (const MSG& m : list->seen) {
    POINT client = at;
    ScreenToClient(list->hwnd, &client);
    EXPECT_EQ(GET_X_LPARAM(m.lParam), client.x);
    EXPECT_EQ(GET_Y_LPARAM(m.lParam), client.y);
  }
  EXPECT_EQ(list->seen[2].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_FALSE(row->pressed);
  EXPECT_TRUE(Drain().empty()) << "the row never had the click";
  // The list holds the capture: the pointer leaving it still comes to the list.
  SetCapture(list->hwnd);
  list->seen.clear();
  ws->InjectMouseMove(r.right + 200, r.bottom + 100);
  Pump();
  ASSERT_EQ(list->seen.size(), 1u);
  EXPECT_EQ(list->seen[0].message, static_cast<UINT>(WM_MOUSEMOVE));
  ReleaseCapture();
  // The scroll bar keeps its own mouse.
  list->seen.clear();
  ws->InjectClick((b.left + b.right) / 2, b.bottom - 3);
  Pump();
  EXPECT_TRUE(list->seen.empty());
  windows->Remove(window);
  delete window;
}

TEST_F(KitLayoutTest, TheThumbFollowsThePointerUntilTheButtonIsLetGo) {
  auto* window = new UIW_WINDOW(0, 0, 60, 20);
  auto* list = new UIW_VT_LIST(1, 1, 30, 8);
  for (int i = 0; i < 40; ++i) list->Add(new UIW_BUTTON(0, 0, 20, ("row " + std::to_string(i)).c_str()));
  auto* bar = new UIW_SCROLL_BAR(0, 0, 1, 8);
  list->Add(bar);
  window->Add(list);
  windows->Attach(window);
  ASSERT_EQ(list->scrollBar, bar);
  RECT r = Screen(bar);
  const int x = (r.left + r.right) / 2;
  const int thick = r.right - r.left;
  ws->InjectButton(x, r.top + thick + 2, 1, true);  // on the thumb at the top of the track
  Pump();
  EXPECT_TRUE(bar->dragging);
  ws->InjectMouseMove(x, (r.top + r.bottom) / 2);
  Pump();
  const int middle = list->topIndex;
  EXPECT_GT(middle, 5);
  EXPECT_LT(middle, bar->info.maximum);
  ws->InjectMouseMove(x, r.bottom + 50);  // past the end: held at the last page
  Pump();
  EXPECT_EQ(list->topIndex, bar->info.maximum);
  ws->InjectButton(x, r.bottom + 50, 1, false);
  Pump();
  EXPECT_FALSE(bar->dragging);
  ws->InjectMouseMove(x, r.top + thick + 2);  // no longer held: the thumb stays
  Pump();
  EXPECT_EQ(list->topIndex, bar->info.maximum);
  windows->Remove(window);
  delete window;
}

}  // namespace

namespace {

// An owner-drawn window that redisplays its children while it draws itself, as the painters do.
class RedisplayingWindow : public UIW_WINDOW {
public:
  using UIW_WINDOW::UIW_WINDOW;
  EVENT_TYPE DrawItem(const UI_EVENT& event, EVENT_TYPE ccode) override {
    ++draws;
    UIW_WINDOW::DrawItem(event, ccode);
    if (draws < 50)  // a loop would go on; the test sees it by the count
      for (ListElement* e = children.First(); e; e = e->Next())
        static_cast<UI_WINDOW_OBJECT*>(e)->Event(UI_EVENT(KE_REDISPLAY));
    return 1;
  }
  int draws = 0;
};

class RedisplayTest : public KitTest {};

TEST_F(RedisplayTest, ChildrenRedisplayedInsideDrawItemDoNotRepaintTheParent) {
  auto* owner = new RedisplayingWindow(1, 1, 60, 15);
  owner->woStatus |= WOS_OWNERDRAW;
  owner->Add(new UIW_BORDER).Add(new UIW_TITLE("Logical Drive Creation"));  // no native windows of their own
  owner->Add(new UIW_PROMPT(1, 1, "Logical Drive 0"));
  auto* list = new UIW_VT_LIST(1, 3, 20, 5);
  list->Add(new UIW_BUTTON(0, 0, 18, "row"));
  list->Add(new UIW_SCROLL_BAR(0, 0, 1, 5));
  owner->Add(list);
  auto* group = new UIW_GROUP(25, 3, 20, 5, "Policy");
  group->Add(new UIW_BUTTON(1, 1, 10, "Write Back", BTF_RADIO_BUTTON));
  owner->Add(group);
  owner->Add(new UIW_TEXT(25, 9, 20, 4, "one\ntwo\nthree"));
  auto* combo = new UIW_COMBO_BOX(1, 9, 20, 4);
  combo->Add(new UIW_BUTTON(0, 0, 18, "Adapter_1"));
  owner->Add(combo);
  windows->Attach(owner);
  ws->PaintAll();
  EXPECT_EQ(owner->draws, 1);
  ws->PaintAll();
  EXPECT_EQ(owner->draws, 1) << "nothing was left to paint";
  owner->Redisplay();
  ws->PaintAll();
  EXPECT_EQ(owner->draws, 2);
  owner->Event(UI_EVENT(KE_REDISPLAY));
  ws->PaintAll();
  EXPECT_EQ(owner->draws, 3);
  windows->Remove(owner);
  delete owner;
}

}  // namespace

namespace {

class SubtractTest : public KitTest {};

TEST_F(SubtractTest, AChildTakenOutAndAddedAgainGetsItsNativeWindowsBackAndTakesClicks) {
  auto* main = new UIW_WINDOW(0, 0, 80, 25);
  auto* toolbar = new UIW_WINDOW(1, 1, 40, 3);
  auto* button = new UIW_BUTTON(1, 0, 10, "Rescan", BTF_SEND_MESSAGE, 0, nullptr, 15011);
  toolbar->Add(button);
  auto* icon = new UIW_ICON(20, 0, "HAND");
  toolbar->Add(icon);
  main->Add(toolbar);
  windows->Attach(main);
  ASSERT_NE(button->hwnd, nullptr);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(main->Subtract(toolbar), toolbar);
    EXPECT_EQ(toolbar->hwnd, nullptr);
    EXPECT_EQ(button->hwnd, nullptr);
    EXPECT_EQ(icon->hwnd, nullptr);
    main->Add(toolbar);
    ASSERT_NE(toolbar->hwnd, nullptr) << round;
    ASSERT_NE(button->hwnd, nullptr) << round;
    ASSERT_NE(icon->hwnd, nullptr) << round;
    EXPECT_EQ(GetParent(toolbar->hwnd), main->hwnd);
    EXPECT_EQ(GetParent(button->hwnd), toolbar->hwnd);
    EXPECT_TRUE(IsWindowVisible(button->hwnd));
    Click(button);
    std::vector<EVENT_TYPE> posted = PumpPosted();
    EXPECT_EQ(posted, std::vector<EVENT_TYPE>{15011}) << round;
  }
  windows->Remove(main);
  delete main;
}

}  // namespace

namespace {

class BlankPromptTest : public KitTest {};

TEST_F(BlankPromptTest, APromptWithNothingToSayShowsItsParentsBackground) {
  static const UI_PALETTE_MAP kWhite[] = {{ID_PROMPT, UI_PALETTE{' ', 0x78, 0, 15}}, {0, UI_PALETTE{}}};
  auto* window = new UIW_WINDOW(0, 0, 40, 10);
  auto* prompt = new UIW_PROMPT(2, 2, 20, " ");
  prompt->paletteMapTable = kWhite;
  window->Add(prompt);
  windows->Attach(window);
  ws->PaintAll();
  RECT r;
  GetWindowRect(prompt->hwnd, &r);
  EXPECT_EQ(ws->DesktopPixel(r.left + 2, r.top + 2), 0xC0C0C0u) << "the window's grey, no white box";
  prompt->SetText("LD 0 (2048MB)");
  ws->PaintAll();
  EXPECT_EQ(ws->DesktopPixel(r.right - 3, r.top + 3), 0xFFFFFFu) << "a prompt with text has its own background";
  windows->Remove(window);
  delete window;
}

}  // namespace
