// The window manager: front window, centring, closing with deferred deletion, modal windows,
// the exit function.
#include "tests/platform/kit/kit_fixture.h"

namespace {

// A window that counts its deletion and can close itself from inside its own handler.
class ProbeWindow : public UIW_WINDOW {
public:
  // The flag lives in the test, so it can be read after the window has gone.
  ProbeWindow(bool* deleted, int left = 2) : UIW_WINDOW(left, 2, 20, 6), deleted_(deleted) {}
  ~ProbeWindow() override { *deleted_ = true; }
  EVENT_TYPE Event(const UI_EVENT& event) override {
    if (event.type == 500) {
      // Close, then run a nested loop that handles the close: the window must live on until
      // this handler has returned.
      Events()->Put(UI_EVENT(KE_CLOSE));
      UI_EVENT next;
      while (Events()->Get(next, Q_NO_BLOCK) == 0) Windows()->Event(next);
      if (aliveAfterNestedClose) *aliveAfterNestedClose = !*deleted_ && stringID.empty();
      return 500;
    }
    // Records program events strictly between E_MSWINDOWS and 1000. Native messages, which arrive
    // as E_MSWINDOWS itself, are left out, so a test can compare the list exactly.
    if (event.type > E_MSWINDOWS && event.type < 1000) seen.push_back(event.type);
    return UIW_WINDOW::Event(event);
  }
  std::vector<EVENT_TYPE> seen;
  bool* aliveAfterNestedClose = nullptr;  // outside the window: read after it is gone

private:
  bool* deleted_;
};

using WindowManagerTest = KitTest;

TEST_F(WindowManagerTest, AttachPutsInFrontAndProgramEventsGoToTheFrontWindow) {
  bool d1 = false, d2 = false;
  auto* a = new ProbeWindow(&d1, 1);
  auto* b = new ProbeWindow(&d2, 30);
  // With no window attached there is nobody to take the event, and the manager says so.
  EXPECT_EQ(windows->Event(UI_EVENT(42)), S_NO_OBJECT);
  windows->Attach(a);
  windows->Attach(b);
  EXPECT_EQ(windows->First(), b);
  EXPECT_TRUE(IsWindowVisible(a->hwnd));
  windows->Event(UI_EVENT(42));
  EXPECT_EQ(b->seen, (std::vector<EVENT_TYPE>{42}));
  windows->Attach(a);  // again: to the front
  EXPECT_EQ(windows->First(), a);
  EXPECT_EQ(windows->Count(), 2u);
  // Remove destroys the native window and returns the object undeleted. A second Remove finds
  // nothing and returns null.
  EXPECT_EQ(windows->Remove(a), a);
  EXPECT_EQ(a->hwnd, nullptr);
  EXPECT_EQ(windows->Remove(a), nullptr);
  EXPECT_FALSE(d1);
  delete a;
  EXPECT_TRUE(d1);
}

TEST_F(WindowManagerTest, CenterPlacesTheWindowInTheMiddleOfTheScreen) {
  auto* w = new UIW_WINDOW(0, 0, 58, 8);
  // Centring works before the window has a native handle. The place is half of what the window
  // leaves free of the whole screen, in each direction.
  windows->Center(w);
  windows->Attach(w);
  RECT r;
  GetWindowRect(w->hwnd, &r);
  int width = 58 * display->metrics().cellWidth;
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.left, (ws->width() - width) / 2);
  EXPECT_EQ(r.top, (ws->height() - 8 * display->metrics().cellHeight) / 2);
}

TEST_F(WindowManagerTest, CloseDeletesUnlessMarkedAndNeverInsideTheWindowsOwnHandler) {
  bool deleted = false, kept = false;
  bool alive = false;
  auto* w = new ProbeWindow(&deleted);
  w->aliveAfterNestedClose = &alive;
  windows->Attach(w);
  // Event 500 starts the nested loop in ProbeWindow::Event. The close is handled inside it, but
  // the deletion waits until the outer call has left the handler.
  EXPECT_EQ(windows->Event(UI_EVENT(500)), 500);
  EXPECT_TRUE(alive);  // seen before the outer Event returned
  EXPECT_TRUE(deleted);                   // deleted once it had
  auto* keep = new ProbeWindow(&kept);
  // With this flag, closing only detaches the window, and the delete at the end falls to the test.
  keep->woAdvancedFlags |= WOAF_NO_DESTROY;
  windows->Attach(keep);
  events->Put(UI_EVENT(KE_CLOSE));
  EXPECT_EQ(Pump(), (std::vector<EVENT_TYPE>{KE_CLOSE}));
  EXPECT_FALSE(windows->IsAttached(keep));
  EXPECT_FALSE(kept);
  delete keep;
}

TEST_F(WindowManagerTest, TheCloseBoxBecomesKeClose) {
  bool deleted = false;
  auto* w = new ProbeWindow(&deleted);
  w->Add(new UIW_TITLE("Probe")).Add(new UIW_SYSTEM_BUTTON());
  windows->Attach(w);
  // WM_CLOSE is the message Windows sends for the close box; the manager must turn it into
  // KE_CLOSE and delete the window.
  PostMessageA(w->hwnd, WM_CLOSE, 0, 0);
  std::vector<EVENT_TYPE> answers = Pump();
  EXPECT_TRUE(deleted);
  EXPECT_NE(std::find(answers.begin(), answers.end(), KE_CLOSE), answers.end());
  EXPECT_EQ(windows->Event(UI_EVENT(1)), S_NO_OBJECT);
}

TEST_F(WindowManagerTest, ModalWindowKeepsInputAndTheFrontFromTheWindowsBehind) {
  bool d1 = false;
  auto* behind = new ProbeWindow(&d1, 1);
  auto* button = new UIW_BUTTON(1, 1, 10, "Behind", BTF_SEND_MESSAGE, 0, nullptr, 700);
  behind->Add(button);
  windows->Attach(behind);
  auto* modal = new UIW_WINDOW(40, 10, 20, 5, 0, WOAF_MODAL);
  windows->Attach(modal);
  Click(button);
  Pump();
  // The click on the covered window's button was swallowed, so its value 700 wasn't posted.
  EXPECT_EQ(events->QueueCount(), 0u);
  windows->ToFront(behind);
  // Asking for the front doesn't help either: the modal window keeps it until it is removed.
  EXPECT_EQ(windows->First(), modal);
  windows->Remove(modal);
  delete modal;
  now += 1000;  // not a double click
  Click(button);
  // Drain takes the events out undispatched. Only native messages and keys are then given to the
  // manager, which makes the button post 700 for the loop below to find.
  std::vector<UI_EVENT> got = Drain();
  ASSERT_EQ(got.size() > 0, true);
  bool posted = false;
  for (auto& e : got) {
    if (e.type == E_MSWINDOWS || e.type == E_KEY) windows->Event(e);
  }
  UI_EVENT e;
  while (events->Get(e, Q_NO_BLOCK) == 0) posted |= e.type == 700 && e.data == button;
  EXPECT_TRUE(posted);
}

// What ExitProbe answers, so that one test can play both a refusal and a consent.
EVENT_TYPE gExitAnswer = KE_EXIT;
int gExitCalls = 0;
EVENT_TYPE ExitProbe(WindowsDisplay*, EventManager*, WindowManager*) {
  ++gExitCalls;
  return gExitAnswer;
}

TEST_F(WindowManagerTest, CloseRequestAsksTheExitFunction) {
  windows->Attach(new UIW_WINDOW(1, 1, 10, 4));
  EXPECT_EQ(windows->Event(UI_EVENT(KE_CLOSE_REQUEST)), KE_EXIT);  // none set
  windows->exitFunction = ExitProbe;
  // Any answer other than KE_EXIT stands for a refusal here, and the manager passes it on as it
  // is.
  gExitAnswer = KE_WAKE;
  EXPECT_EQ(windows->Event(UI_EVENT(KE_CLOSE_REQUEST)), KE_WAKE);
  gExitAnswer = KE_EXIT;
  EXPECT_EQ(windows->Event(UI_EVENT(KE_CLOSE_REQUEST)), KE_EXIT);
  // The first request came before the function was set, so two of the three are counted. The
  // window stays attached, since a request alone closes nothing.
  EXPECT_EQ(gExitCalls, 2);
  EXPECT_EQ(windows->Count(), 1u);
  EXPECT_EQ(windows->Event(UI_EVENT(KE_EXIT)), KE_EXIT);
}

}  // namespace
