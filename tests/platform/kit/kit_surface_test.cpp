// The surface the program's windows are written against: typed lookup of children by id, the
// modal run that ends on a set of codes, program events that reach a window's current child,
// and the pictures of combo box items.
#include "platform/kit/modal_loop.h"
#include "tests/platform/kit/kit_fixture.h"

namespace {

class KitSurfaceTest : public KitTest {
protected:
  UIW_WINDOW* Dialog() {
    auto* window = new UIW_WINDOW(0, 0, 40, 10);
    auto* field = new UIW_STRING(1, 1, 20, "", 31, STF_PASSWORD);
    field->stringID = "STR_PASSWD";
    auto* group = new UIW_GROUP(1, 3, 30, 4, "Access");
    auto* ok = new UIW_BUTTON(1, 1, 10, "~OK", BTF_SEND_MESSAGE, 0, nullptr, 14001);
    ok->stringID = "OK_BUTTON";
    group->Add(ok);
    window->Add(field).Add(group);
    return window;
  }
};

TEST_F(KitSurfaceTest, ChildFindsByIdAtAnyDepthAndChecksTheClass) {
  UIW_WINDOW* window = Dialog();
  EXPECT_NE(Child<UIW_STRING>(window, "str_passwd"), nullptr);
  EXPECT_NE(Child<UIW_BUTTON>(window, "OK_BUTTON"), nullptr);  // inside the group
  EXPECT_EQ(Child<UIW_BUTTON>(window, "STR_PASSWD"), nullptr);  // another class
  EXPECT_EQ(Child<UIW_STRING>(window, "NO_SUCH_OBJECT"), nullptr);
  EXPECT_EQ(Child<UIW_STRING>(nullptr, "STR_PASSWD"), nullptr);
  delete window;
}

TEST_F(KitSurfaceTest, ModalRunEndsOnItsCodesOnF1AndWhenTheWindowGoes) {
  UIW_WINDOW* window = Dialog();
  windows->Attach(window);
  UI_MODAL_OPTIONS noWait;
  noWait.getFlags = Q_NO_BLOCK;

  // Events before the code are handed on; the code itself is not.
  events->Put(UI_EVENT(KE_NEXT_FIELD));
  events->Put(UI_EVENT(14002));
  events->Put(UI_EVENT(14001));
  EXPECT_EQ(RunModalUntil(window, {14001}, noWait), 14001);
  EXPECT_NE(window->Current(), nullptr);  // KE_NEXT_FIELD reached the window
  EXPECT_TRUE(Drain().empty());

  Click(Child<UIW_BUTTON>(window, "OK_BUTTON"));
  EXPECT_EQ(RunModalUntil(window, {14002, 14001}, noWait), 14001);

  ws->InjectKey(VK_F1);
  EXPECT_EQ(RunModalUntil(window, {14001}, noWait), KE_HELP);
  Drain();

  // A dropped event is neither handed on nor returned.
  UI_MODAL_OPTIONS dropping = noWait;
  dropping.drop = [](const UI_EVENT& e) { return e.type == 14001; };
  events->Put(UI_EVENT(14001));
  EXPECT_EQ(RunModalUntil(window, {14001}, dropping), -1);  // nothing else came

  // A run nested inside another returns to it; the outer one ends when the window closes.
  auto* inner = new UIW_WINDOW(0, 0, 20, 5);
  windows->Attach(inner);
  events->Put(UI_EVENT(30001));
  events->Put(UI_EVENT(14001));
  events->Put(UI_EVENT(KE_CLOSE));
  EXPECT_EQ(RunModalUntil(inner, {30001}, noWait), 30001);
  windows->Remove(inner);
  delete inner;
  EXPECT_EQ(RunModalUntil(window, {14002}, noWait), -1);  // 14001 handed on, then closed
  EXPECT_FALSE(windows->IsAttached(window));

  // Without codes nothing but -1 comes back.
  auto* other = new UIW_WINDOW(0, 0, 20, 5);
  windows->Attach(other);
  events->Put(UI_EVENT(14001));
  events->Put(UI_EVENT(KE_CLOSE));
  EXPECT_EQ(RunModalUntil(other, std::span<const EVENT_TYPE>{}, noWait), -1);
}

// A combo box that remembers the program events it hears.
struct HearingCombo : UIW_COMBO_BOX {
  HearingCombo() : UIW_COMBO_BOX(1, 1, 20, 4) {}
  EVENT_TYPE Event(const UI_EVENT& event) override {
    heard.push_back(event.type);
    return UIW_COMBO_BOX::Event(event);
  }
  std::vector<EVENT_TYPE> heard;
};

TEST_F(KitSurfaceTest, AProgramEventTheWindowDoesNotTakeGoesOnToItsCurrentChild) {
  auto* window = new UIW_WINDOW(0, 0, 40, 10);
  auto* first = new UIW_BUTTON(1, 6, 10, "First");
  auto* combo = new HearingCombo;
  auto* item = new UIW_BUTTON(0, 0, 18, "Local_Serv", 0, 0, nullptr, 25120);
  combo->Add(item);
  window->Add(first).Add(combo);
  windows->Attach(window);
  ASSERT_EQ(window->Current(), first);
  EXPECT_EQ(windows->Event(UI_EVENT(25120)), S_UNKNOWN);  // the current child does not take it
  window->SetCurrent(combo);
  combo->Choose(item);  // the item posts its value
  Pump();
  windows->Event(UI_EVENT(KE_HELP));  // a kit code stays with the window
  std::vector<EVENT_TYPE> programEvents;
  for (EVENT_TYPE type : combo->heard)
    if (type != E_MSWINDOWS && type != E_KEY) programEvents.push_back(type);
  EXPECT_EQ(programEvents, std::vector<EVENT_TYPE>{25120});
}

TEST_F(KitSurfaceTest, AComboShowsItsItemsPicturesInTheFieldAndTheDropDown) {
  UI_IMAGE red;
  red.width = red.height = 6;
  red.pixels.assign(36, 12);  // red
  storage.images["~UI_BITMAP~RED"] = red;
  auto* window = new UIW_WINDOW(0, 0, 40, 10);
  auto* combo = new UIW_COMBO_BOX(1, 1, 20, 4);
  combo->Add(new UIW_BUTTON(0, 0, 18, "Pictured", 0, 0, nullptr, 0, "RED"));
  window->Add(combo);
  windows->Attach(window);
  auto redPixels = [this](const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += ws->DesktopPixel(x, y) == 0xFF0000u;
    return n;
  };
  RECT field;
  GetWindowRect(combo->hwnd, &field);
  combo->list.SetCurrentItem(combo->list.Item(0));
  combo->Redisplay();
  ws->PaintAll();
  EXPECT_EQ(redPixels(field), 36);
  int inMenu = -1;
  ws->SetModalHook([&](HWND) {
    ws->SetModalHook(nullptr);
    ws->PaintAll();
    inMenu = redPixels(RECT{field.left, field.bottom, field.left + 40, field.bottom + 30});
    ws->InjectKey(VK_ESCAPE);
  });
  combo->DropDown();
  EXPECT_EQ(inMenu, 36);
}

}  // namespace
