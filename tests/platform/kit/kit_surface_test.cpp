// The surface the program's windows are written against: typed lookup of children by id and
// the modal run that ends on a set of codes.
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
    auto* ok = new UIW_BUTTON(1, 1, 10, "~OK", 0, 0, nullptr, 14001);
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

}  // namespace
