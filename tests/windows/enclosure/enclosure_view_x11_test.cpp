// The enclosure view on the X11 display under a private Xvfb, over the embedded machine: the
// view opened as the command switch opens it, and a fan indicator pressed with xdotool lists
// the fan state the machine was given.
#include "protocol/opcodes.h"
#include "shell/event_codes.h"
#include "tests/windows/properties/property_machine_fixture.h"
#include "windows/enclosure/enclosure_window.h"
// Last: Xlib's macros clash with names above.
#include "tests/support/xvfb.h"

namespace propertytest {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// The X11 window system's messages; where the loop would wait, it waits a little for the
// server (xdotool's input arrives on its own time) and then lets the scripted user act.
class PacedSource : public MessageSource {
public:
  explicit PacedSource(shelltest::ScriptedUser* user) : inner_(CreateWindowSystemSource()), user_(user) {}
  bool Peek(MSG& message) override { return inner_->Peek(message); }
  void Wait(int timeoutMs) override {
    inner_->Wait(timeoutMs < 0 ? 20 : std::min(timeoutMs, 20));
    user_->Idle();
  }
  void Dispatch(const MSG& message) override { inner_->Dispatch(message); }

private:
  std::unique_ptr<MessageSource> inner_;
  shelltest::ScriptedUser* user_;
};

// The server and its probe outlive the kit: the display's connection is closed in TearDown,
// before the fixture (and the server) goes.
class EnclosureViewOnX11 : public PropertyMachineTest {
protected:
  std::unique_ptr<xtest::Xvfb> server;
  std::unique_ptr<xtest::Probe> probe;
};

TEST_F(EnclosureViewOnX11, AFanIndicatorPressedWithXdotoolListsWhatTheMachineSet) {
  const std::string xvfb = xtest::FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  const std::string xdotool = xtest::FindProgram("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is needed beside Xvfb";
  server = std::make_unique<xtest::Xvfb>(xvfb, kWidth, kHeight);
  ASSERT_FALSE(server->name().empty()) << "Xvfb did not start";

  // The kit again, on the X11 display.
  windows.reset();
  events.reset();
  display.reset();
  ws.reset();
  auto x11 = win32::OpenX11Display(server->name().c_str(), kWidth, kHeight, "arraymgr");
  ASSERT_NE(x11, nullptr);
  const unsigned long xwindow = x11->NativeWindow();
  ws = std::make_unique<win32::WindowSystem>(std::move(x11), win32::WindowSystemOptions{kWidth, kHeight, {}});
  display = std::make_unique<WindowsDisplay>();
  events = std::make_unique<EventManager>(display.get(), 200, std::make_unique<PacedSource>(&user));
  windows = std::make_unique<WindowManager>(display.get(), events.get());
  probe = std::make_unique<xtest::Probe>(server->name());
  ASSERT_TRUE(probe->ok());

  ASSERT_NO_FATAL_FAILURE(Open());
  Control({"fan", "1", "6", "0", "1"});
  main->Event(UI_EVENT(EV_ENCLOSURE_MANAGE));
  EnclosureWindow* view = EnclosureValues().OpenView;
  ASSERT_NE(view, nullptr);
  auto pressWithXdotool = [&](UI_WINDOW_OBJECT* object) {
    RECT r{};
    ASSERT_TRUE(object && object->hwnd);
    GetWindowRect(object->hwnd, &r);
    ASSERT_EQ(xtest::RunWithDisplay({xdotool, "mousemove", "--window", std::to_string(xwindow),
                                     std::to_string((r.left + r.right) / 2), std::to_string((r.top + r.bottom) / 2),
                                     "click", "1"},
                                    server->name()),
              0);
  };
  std::vector<std::string> rows;
  user.Then("the view on the screen", [&] { return probe->IsMapped(xwindow) && Front() == view; },
            [&] { pressWithXdotool(view->Indicator(1, ENCLOSURE_FAN)); });
  user.Then("the fan list", [] { return FrontIs("SAFTE_PROPERTY"); }, [&] {
    rows = Rows("PROPERTY_LIST");
    pressWithXdotool(Front()->Find("OK_BUTTON"));
  });
  user.Then("the view again", [&] { return Front() == view; }, [&] { pressWithXdotool(view->Find("CLOSE_BUTTON")); });
  user.Then("the view closed", [] { return EnclosureValues().OpenView == nullptr; },
            [] { EventManager::Current()->Put(UI_EVENT(KE_WAKE)); });
  while (!user.Done()) {
    UI_EVENT event;
    if (events->Get(event, Q_WAIT) != 0) break;
    windows->Event(event);
  }
  ASSERT_TRUE(user.Done());
  EXPECT_EQ(rows, (std::vector<std::string>{"Fan 1: Malfunctioning", "Fan 2: Operational", "Fan 3: Operational"}));
  // The main window goes before the X11 display does.
  if (Dispatcher().LoggedIn) Run(REQ_LOGOUT, nullptr);
  windows->Remove(main);
  delete main;
  main = nullptr;
}

}  // namespace
}  // namespace propertytest
