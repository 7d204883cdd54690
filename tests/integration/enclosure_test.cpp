// An enclosure fan fails while the program runs: the next poll writes the alert to RAID.LOG
// and the event log and raises the tool box's alert button; the administrator opens the
// enclosure view from that button (which then goes back to "Alert Ok"), the fan indicator of
// that channel lists the fan as malfunctioning, and once the fan runs again the next alert
// says so and raises the button again.
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "engine/requests/dispatcher_state.h"
#include "platform/kit/controls.h"
#include "tests/integration/scenario_fixture.h"
#include "tests/support/window_points.h"
#include "windows/enclosure/enclosure_pages.h"
#include "windows/enclosure/enclosure_status.h"
#include "windows/enclosure/enclosure_window.h"

namespace scenario {
namespace {

// The default machine's SAF-TE enclosure: channel 2 (index 1), target 6, three fans.
constexpr int kEnclosureChannel = 1, kEnclosureTarget = 6, kFans = 3;
constexpr int kListRowWidth = 128;

// The enclosure alerts of the event log the program writes beside its registry, in its state
// directory: reports of the program's source, warnings of the enclosure message, for
// `channel`, that name fan `fan`.
size_t FanAlerts(const shelltest::ScratchDirectory& scratch, int channel, int fan) {
  std::istringstream in(shelltest::ReadFile(scratch / "state/arraymgr/eventlog.txt"));
  size_t alerts = 0;
  for (std::string line; std::getline(in, line);)
    alerts += line.find("\tKeystage\twarning\t0x80000076\tKeystage Enclosure Alert") != std::string::npos &&
              line.find("Channel  : " + std::to_string(channel)) != std::string::npos &&
              line.find("Status changed for FAN " + std::to_string(fan)) != std::string::npos;
  return alerts;
}

// Until `done` holds, looking every 100 ms; false after `boundMs`.
bool Eventually(const std::function<bool()>& done, int boundMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

class EnclosureTest : public ScenarioTest {
protected:
  // The centre of the fan indicator of `channel` in the enclosure view as the program centres
  // it, for the default machine's three channels.
  POINT FanIndicator(int channel) {
    auto* window = new UIW_WINDOW("RAIDSCRN.DAT~ENCLOSURE_MANAGE");
    auto* fan = new EnclosureIndicator(EnclosureIndicatorLeft(3, channel), 155, channel, ENCLOSURE_FAN);
    window->Add(fan);
    windows->Center(window);
    windows->Attach(window);
    POINT at = xtest::Middle(fan);
    windows->Remove(window);
    delete window;
    return at;
  }
  // The fan list window as the headless display draws it for these fan states; its list's
  // rectangle in *list and its OK button's centre in *ok.
  Screen FanList(const std::vector<uint8_t>& states, RECT* list, POINT* ok) {
    auto* window = new UIW_WINDOW("raidscrn.dat~SAFTE_PROPERTY");
    if (UI_WINDOW_OBJECT* prompt = window->Find("PROMPT_TYPE"))
      prompt->QueryInfo(INFO_WRITE_TEXT, const_cast<char*>("Fan"));
    auto* rows = dynamic_cast<UIW_VT_LIST*>(window->Find("PROPERTY_LIST"));
    for (const std::string& text :
         SafteRows("Fan", states.data(), static_cast<int>(states.size()), FanStateTexts(), 4))
      rows->Add(new UIW_STRING(0, 0, kListRowWidth, text.c_str(), static_cast<int>(text.size()), 0,
                               0x0804 | WOF_VIEW_ONLY));
    windows->Attach(window);
    ws->PaintAll();
    Screen pixels = ws->DesktopPixels();
    GetWindowRect(rows->hwnd, list);
    *ok = xtest::Middle(window->Find("OK_BUTTON"));
    windows->Remove(window);
    delete window;
    return pixels;
  }
};

TEST_F(EnclosureTest, AFailedFanIsLoggedAndListedInTheEnclosureView) {
  ASSERT_NO_FATAL_FAILURE(MakeFolder(true));
  ASSERT_NO_FATAL_FAILURE(Launch());
  Screen main = Login(Access::All);
  ASSERT_TRUE(WaitForLog("Battery backup", 10000)) << Log();
  ASSERT_EQ(FanAlerts(scratch, kEnclosureChannel, 0), 0u);

  std::string said;
  ASSERT_EQ(Sim({"fan", std::to_string(kEnclosureChannel), std::to_string(kEnclosureTarget), "0", "failed"}, &said),
            0)
      << said;
  // The poll after the change: a timed line of the channel, then the fan's number.
  EXPECT_TRUE(WaitForLog("\tStatus changed for FAN 0", 10000)) << Log();
  EXPECT_NE(Log().find("Enclosure Alert on Channel " + std::to_string(kEnclosureChannel)), std::string::npos)
      << Log();
  EXPECT_TRUE(Eventually([&] { return FanAlerts(scratch, kEnclosureChannel, 0) == 1; }, 5000))
      << shelltest::ReadFile(scratch / "state/arraymgr/eventlog.txt");

  // The alert button shows the alert; a click on it opens the view.
  const RECT& alert = layout.alertButton;
  Screen raised;
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, main, alert) > 0; }, 10000, &raised))
      << "the alert button shows no alert";
  Click(POINT{(alert.left + alert.right) / 2, (alert.top + alert.bottom) / 2});
  // The view is drawn in a few steps after its hourglass.
  Screen view;
  ASSERT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, main, layout.client) > 100000; }, 10000, &view))
      << "no enclosure view";
  Settled(view, 2000);
  RECT list{};
  POINT ok{};
  std::vector<uint8_t> failed(kFans, 0), healthy(kFans, 0);
  failed[0] = static_cast<uint8_t>(FanStateIndex(1));
  const Screen expected = FanList(failed, &list, &ok);
  const Screen wrong = FanList(healthy, &list, &ok);
  ASSERT_GT(Differing(expected, wrong, list), 0u);
  Click(FanIndicator(kEnclosureChannel));
  Screen settled;
  WaitFor([&](const Screen& s) { return Differing(s, expected, list) == 0; }, 5000, &settled);
  EXPECT_EQ(Differing(settled, expected, list), 0u)
      << "the fan list is not what the headless display draws for \"Fan 1: Malfunctioning\"";
  EXPECT_GT(Differing(settled, wrong, list), 0u);

  // OK closes the list, Close the view; the main window is back.
  Click(ok);
  Screen back = Click(CentreOf("ENCLOSURE_MANAGE", "CLOSE_BUTTON"));
  EXPECT_LT(Differing(back, main, layout.client), 2000u) << "the enclosure view did not close";
  EXPECT_GT(Differing(back, raised, alert), 0u) << "the alert button still shows the alert it opened";

  // The fan runs again: a second alert for it.
  const size_t before = Log().size();
  ASSERT_EQ(Sim({"fan", std::to_string(kEnclosureChannel), std::to_string(kEnclosureTarget), "0", "ok"}, &said), 0)
      << said;
  EXPECT_TRUE(Eventually([&] { return Log().find("\tStatus changed for FAN 0", before) != std::string::npos; }, 10000))
      << Log();
  EXPECT_TRUE(Eventually([&] { return FanAlerts(scratch, kEnclosureChannel, 0) == 2; }, 5000));
  // (The button holds the focus now: its look is compared with the lowered one.)
  EXPECT_TRUE(WaitFor([&](const Screen& s) { return Differing(s, back, alert) > 0; }, 10000))
      << "the second alert does not raise the button";
  EXPECT_EQ(ExitByCloseBox(), 0);
}

}  // namespace
}  // namespace scenario
