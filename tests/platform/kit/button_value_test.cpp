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
    std::vector<EVENT_TYPE> posted = PumpPosted();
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

namespace {

// Holds the capture while the pointer is over it, as the channel lists do.
class CapturingList : public UIW_VT_LIST {
public:
  using UIW_VT_LIST::UIW_VT_LIST;
  EVENT_TYPE Event(const UI_EVENT& event) override {
    if (event.type == E_MSWINDOWS && event.message.message == WM_MOUSEMOVE && hwnd) {
      RECT r;
      GetWindowRect(hwnd, &r);
      POINT p;
      GetCursorPos(&p);
      if (PtInRect(&r, p)) {
        if (GetCapture() != hwnd) SetCapture(hwnd);
      } else if (GetCapture() == hwnd) {
        ReleaseCapture();
      }
    }
    return UIW_VT_LIST::Event(event);
  }
  bool ItemMouse(UI_WINDOW_OBJECT*, const UI_EVENT& event) override {
    Event(event);
    return false;
  }
};

class InputOrderTest : public KitTest {};

TEST_F(InputOrderTest, EachInputMessageGoesWhereTheOneBeforeItLeftTheCaptureAndTheFocus) {
  auto* window = new UIW_WINDOW(0, 0, 60, 16);
  auto* list = new CapturingList(1, 1, 20, 6);
  list->Add(new UIW_BUTTON(0, 0, 18, "(0)READY", 0x30));
  auto* close = new UIW_BUTTON(30, 10, 12, "Close", BTF_SEND_MESSAGE, 0, nullptr, 14001);
  window->Add(list).Add(close);
  windows->Attach(window);
  RECT r;
  GetWindowRect(list->Item(0)->hwnd, &r);
  ws->InjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2, 3);  // a right click on a row
  EXPECT_TRUE(PumpPosted().empty());
  ASSERT_EQ(GetCapture(), list->hwnd);
  // The whole left click is waiting before any of it is handled: its move lets the capture
  // go, so its press and release reach the button.
  Click(close);
  EXPECT_EQ(PumpPosted(), std::vector<EVENT_TYPE>{14001});
  windows->Remove(window);
  delete window;
}

}  // namespace
