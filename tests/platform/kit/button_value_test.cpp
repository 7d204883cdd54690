// Where a chosen button's value goes: to the queue with BTF_SEND_MESSAGE, else to the button's
// own Event (where a program class takes it); menu items always post.
#include <vector>

#include "tests/platform/kit/kit_fixture.h"

namespace {

class HearingButton : public UIW_BUTTON {
public:
  using UIW_BUTTON::UIW_BUTTON;
  EVENT_TYPE Event(const UI_EVENT& event) override {
    if (event.type >= E_PROGRAM_FIRST) heard.push_back(event.type);
    return UIW_BUTTON::Event(event);
  }
  std::vector<EVENT_TYPE> heard;
};

class ButtonValueTest : public KitTest {};

TEST_F(ButtonValueTest, TheFlagSendsTheValueToTheQueueElseTheButtonKeepsIt) {
  struct Case {
    const char* what;
    uint16_t flags;
    bool inList;
    bool posted;
  };
  const Case cases[] = {
      {"a button with the flag", BTF_SEND_MESSAGE, false, true},
      {"a button without it", 0, false, false},
      {"an icon-like button 0x11", 0x11, false, false},
      {"an alert button 0x20", 0x20, false, false},
      {"a list row 0x30", 0x30, true, false},
      {"a list row 0x220", 0x220, true, true},
  };
  for (const Case& c : cases) {
    auto* window = new UIW_WINDOW(0, 0, 40, 12);
    auto* button = new HearingButton(1, 1, 12, "b", c.flags, 0, nullptr, 21050);
    if (c.inList) {
      auto* list = new UIW_VT_LIST(1, 1, 20, 6);
      list->Add(button);
      window->Add(list);
    } else {
      window->Add(button);
    }
    windows->Attach(window);
    Click(button);
    std::vector<EVENT_TYPE> posted;
    UI_EVENT event;
    for (int guard = 0; guard < 100 && events->Get(event, Q_NO_BLOCK) == 0; ++guard) {
      if (event.type >= E_PROGRAM_FIRST) posted.push_back(event.type);
      else windows->Event(event);
    }
    EXPECT_EQ(posted, c.posted ? std::vector<EVENT_TYPE>{21050} : std::vector<EVENT_TYPE>{}) << c.what;
    EXPECT_EQ(button->heard, c.posted ? std::vector<EVENT_TYPE>{} : std::vector<EVENT_TYPE>{21050}) << c.what;
    windows->Remove(window);
    delete window;
  }
}

TEST_F(ButtonValueTest, MenuItemsPostWithoutTheFlag) {
  UIW_POP_UP_MENU menu;
  auto* item = new UIW_POP_UP_ITEM("Rebuild", 0, 0, 0, nullptr, 21010);
  menu.Add(item);
  item->Activate(KE_SELECT);
  std::vector<UI_EVENT> posted = Drain();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, 21010);
  EXPECT_EQ(posted[0].data, item);
}

}  // namespace
