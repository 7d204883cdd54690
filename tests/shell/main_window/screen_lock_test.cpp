// The screen lock on the headless display, typed and clicked by a scripted user: refused lock
// passwords, what a locked screen takes and what it does not, the wrong unlock with its growing
// delay, the right one giving everything back; the password shown as stars and never logged.
#include "engine/requests/completion_callbacks.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/main_window/lock_password.h"
#include "shell/main_window/menu_items.h"
#include "shell/main_window/screen_lock.h"
#include "tests/shell/main_window/main_window_fixture.h"

namespace shelltest {
namespace {

std::vector<EVENT_TYPE> gRouted;
// Stands in for the real command handlers: a command that gets through leaves its code in gRouted
// and does nothing else.
EVENT_TYPE Record(MainWindow&, const UI_EVENT& event) {
  gRouted.push_back(event.type);
  return event.type;
}

class ScreenLockTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    gRouted.clear();
    ResetScreenLockState();
    // The unlock delay runs on this made-up clock. Each wait step moves it on by 100 ms without
    // sleeping, so a one-second delay costs ten steps and no real time.
    ScreenLockValues().clockMs = [this] { return lockClock; };
    ScreenLockValues().waitStep = [this] {
      lockClock += 100;
      ++waitSteps;
    };
  }
  void TearDown() override {
    // Reset before the base fixture is torn down, since the clock functions installed in SetUp
    // hold a pointer to this object.
    ResetScreenLockState();
    MainWindowTest::TearDown();
  }
  // The disks and the logical drive must be on the adapter before the window opens and reads them.
  // The routes can be replaced only afterwards, when the main window exists.
  void OpenRecorded() {
    for (int t = 0; t < 3; ++t) adapter.AddDisk(0, t);
    adapter.AddLogicalDrive(5, {{0, 0}, {0, 1}, {0, 2}});
    Open();
    main->SetAccessMode(1);
    for (CommandHandler* route : {&main->routes.configuration, &main->routes.driveOperation, &main->routes.enclosure,
                                  &main->routes.smallDialog, &main->routes.toggle})
      *route = Record;
  }
  // Steps: the field clicked, the text typed once it has the focus, then until it holds what it
  // takes of it.
  void Type(const char* window, const char* field, const std::string& text) {
    // The field drops what exceeds its limit, so the last step waits for the shortened text: of
    // the 12 characters "Abcdefghijkl" it expects the 11 of "Abcdefghijk". Waiting for all 12
    // would never end.
    const std::string taken = text.substr(0, LOCK_PASSWORD_MAX);
    user.Then(std::string(window) + " " + field, [window] { return FrontIs(window); }, [this, field] {
      now += 1000;
      ClickAt(Front()->Find(field));
    });
    user.Then(std::string(field) + " focused", [field] { return GetFocus() && GetFocus() == Front()->Find(field)->hwnd; },
              [text] { TypeText(text); });
    // The stars are read only once the whole text has arrived, which gives one finished entry in
    // `shown` for each call of Type.
    user.Then(std::string(field) + " typed", [field, taken] {
      return dynamic_cast<UIW_STRING*>(Front()->Find(field))->text == taken; }, [this, field] {
      shown.push_back(dynamic_cast<UIW_STRING*>(Front()->Find(field))->Shown());
    });
  }
  void PressOk(const char* window) {
    user.Then(std::string(window) + " OK", [window] { return FrontIs(window); }, [this] {
      now += 1000;
      ClickAt(Front()->Find("OK_BUTTON"));
    });
  }
  void Acknowledge(const std::string& text) {
    user.Then(text, [text] { return MessageShown(text); }, [this, text] {
      messages.push_back(text);
      now += 1000;
      ClickAt(ButtonWithText(Front(), "~OK"));
    });
  }
  // Keeps the order of the names and leaves out controls that are missing as well as those that
  // cannot be selected. A comparison with the full list therefore also proves that each control
  // exists.
  std::vector<std::string> Available(std::initializer_list<const char*> names) {
    std::vector<std::string> open;
    for (const char* name : names)
      if (UI_WINDOW_OBJECT* o = main->Find(name); o != nullptr && o->IsSelectable()) open.push_back(name);
    return open;
  }
  void Pump() {
    UI_EVENT event;
    // The limit of 1000 events keeps a handler that queues new events without end from hanging the
    // test.
    for (int n = 0; n < 1000 && events->Get(event, Q_NO_BLOCK) == 0; ++n) windows->Event(event);
  }

  uint64_t lockClock = 50000;
  int waitSteps = 0;
  std::vector<std::string> shown;
  std::vector<std::string> messages;
};

// Controls that are available before the lock and again after the unlock. In between only
// "CONFIGURATION_MENU" and "UNLOCK" remain, the menu being needed to reach the unlock item.
const std::initializer_list<const char*> kHeld = {
    "BTN_AUTOCONFIG", "BTN_DSPLCONFIG", "TOOLBAR_1", "CHANNELVT_0", "CHANNEL_0", "TRASH_BUTTON",
    "CONFIGURATION_MENU", "UNLOCK", "LOCK", "AUTO_CONFIG", "EXIT", "ARRAY_MENU", "HELP_MENU", "OPTIONS_MENU"};

TEST_F(ScreenLockTest, RefusedPasswordsALockedScreenAndTheWayBack) {
  OpenRecorded();
  ASSERT_EQ(Available(kHeld), std::vector<std::string>(kHeld.begin(), kHeld.end()));
  ASSERT_TRUE(Panel()->Icon(0)->IsSelectable());
  ASSERT_FALSE(Panel()->Icon(1)->IsSelectable());

  // Lock: nothing typed, a blank, two texts that differ, then 12 characters of which 11 are taken.
  PressOk("PASSWORD_WINDOW");
  Acknowledge("Incorrect or Illegal Password !!!");
  Type("PASSWORD_WINDOW", "PASSWORD", "ab cd");
  Type("PASSWORD_WINDOW", "REENTER", "ab cd");
  PressOk("PASSWORD_WINDOW");
  Acknowledge("Incorrect or Illegal Password !!!");
  Type("PASSWORD_WINDOW", "PASSWORD", "secret1");
  Type("PASSWORD_WINDOW", "REENTER", "secret2");
  PressOk("PASSWORD_WINDOW");
  Acknowledge("Passwords are not matching");
  Type("PASSWORD_WINDOW", "PASSWORD", "Abcdefghijkl");
  Type("PASSWORD_WINDOW", "REENTER", "Abcdefghijk");
  PressOk("PASSWORD_WINDOW");
  // The user's steps above are queued beforehand because the dialog and its messages run inside
  // this call. It returns only once the last password pair has been accepted.
  main->Event(UI_EVENT(EV_LOCK));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(main->locked, 1);
  EXPECT_EQ(messages, (std::vector<std::string>{"Incorrect or Illegal Password !!!", "Incorrect or Illegal Password !!!",
                                                "Passwords are not matching"}));
  // Three pairs were typed, password before repetition. Entry 0 is "ab cd" with its 5 characters,
  // and entry 4 is the 12-character text cut to 11 stars.
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[0], "*****");
  EXPECT_EQ(shown[4], "***********");

  // Locked: only the way out stays; the toolbox's other groups and the prompts keep theirs.
  EXPECT_EQ(Available(kHeld), (std::vector<std::string>{"CONFIGURATION_MENU", "UNLOCK"}));
  EXPECT_FALSE(Panel()->Icon(0)->IsSelectable());
  EXPECT_FALSE(main->ServerCombo()->IsSelectable());
  EXPECT_TRUE(main->Find("VIEW_LOG")->IsSelectable());
  gRouted.clear();
  now += 1000;
  ClickAt(main->Find("BTN_AUTOCONFIG"));
  ClickAt(Row(0, 1));
  Pump();
  // These events go straight to the main window, past the disabled controls, so the window itself
  // has to refuse them while locked.
  for (EVENT_TYPE code : {EV_RESCAN, EV_ALERT_CLICKED, EV_EXIT, EV_AUTO_CONFIG, EV_FLUSH_CACHE})
    main->Event(UI_EVENT(code));
  EXPECT_TRUE(gRouted.empty());
  EXPECT_EQ(main->popupMenu, nullptr);
  // A second lock is not asked for; the timer's passes go on (a rebuild's progress is polled).
  main->Event(UI_EVENT(EV_LOCK));
  // Static because the callback below captures nothing and can reach no ordinary local variable.
  // It is set to 0 separately, since a static is initialised only once even when the test is
  // repeated.
  static int passes;
  passes = 0;
  RequestBlock progress;
  ASSERT_GE(main->Queue()->Enqueue(REQ_INITIALIZE_PROGRESS, 0, [](int32_t, int32_t, RequestBlock*) {
    ++passes;
    return 0;
  }, &progress), 0);
  // Sent rather than posted, so the pass is complete when the call returns and exactly one call of
  // the callback can be expected.
  SendMessageA(main->hwnd, WM_TIMER, MAIN_TIMER_ID, 0);
  EXPECT_EQ(passes, 1);
  // A re-read that makes an icon available again while locked does not open it.
  ShowLogicalDriveIcons(Panel(), 0);
  // Opens the icon behind the lock's back, as a re-read would; handling the next event has to
  // close it again.
  Panel()->Icon(0)->ChangeFlags(0, WOF_NON_SELECTABLE);
  main->Event(UI_EVENT(EV_DEVICE_LEAVE));
  EXPECT_FALSE(Panel()->Icon(0)->IsSelectable());

  // A wrong unlock: row 42, still locked; the next try waits a second first.
  Type("UNLOCK_WINDOW", "PASSWORD", "abcdefghijk");
  PressOk("UNLOCK_WINDOW");
  Acknowledge("Incorrect or Illegal Password !!!");
  main->Event(UI_EVENT(EV_UNLOCK));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(main->locked, 1);
  EXPECT_EQ(waitSteps, 0);
  // The first try did not wait, so the clock still stands at 50000 and the next try is allowed
  // from 51000.
  EXPECT_EQ(ScreenLockValues().unlockNotBeforeMs, lockClock + UnlockDelayMs(1));

  Type("UNLOCK_WINDOW", "PASSWORD", "Abcdefghijk");
  PressOk("UNLOCK_WINDOW");
  main->Event(UI_EVENT(EV_UNLOCK));
  EXPECT_TRUE(user.Done());
  // The full second is waited out in ten steps of 100 ms, even though the password is right this
  // time.
  EXPECT_EQ(waitSteps, 10);
  EXPECT_EQ(main->locked, 0);
  EXPECT_EQ(Available(kHeld), std::vector<std::string>(kHeld.begin(), kHeld.end()));
  EXPECT_TRUE(Panel()->Icon(0)->IsSelectable());
  EXPECT_FALSE(Panel()->Icon(1)->IsSelectable());  // empty slots stay closed
  for (const char* own : {"DIAGNOSTICS", "FWAREDOWNLOAD", "REBUILD_WIN", "PERFORM_WIN"})
    EXPECT_FALSE(main->Find(own)->IsSelectable()) << own;
  now += 1000;
  ClickAt(main->Find("BTN_AUTOCONFIG"));
  Pump();
  // Exactly one entry also shows that the click made on the same button while locked was not kept
  // and delivered after the unlock.
  EXPECT_EQ(gRouted, std::vector<EVENT_TYPE>{EV_AUTO_CONFIG});

  // Unlocking an unlocked screen says so.
  Acknowledge("System is not locked !");
  main->Event(UI_EVENT(EV_UNLOCK));
  EXPECT_TRUE(user.Done());
  const std::string log = Log();
  // The 11-character text is searched for because it is also the beginning of the 12 characters
  // typed, so either form in the log would be found.
  for (const char* secret : {"Abcdefghijk", "secret1", "secret2", "ab cd"}) EXPECT_EQ(log.find(secret), std::string::npos);
}

TEST_F(ScreenLockTest, AMonitorItemEnabledWhileLockedComesBackEnabled) {
  OpenRecorded();
  ScreenLockValues().password.Set("pw");
  // Locks directly, without the dialog, in two parts: the call closes the controls, and `locked`
  // tells later code that they are closed.
  main->SetScreenLock(0);
  main->locked = 1;
  // Enabling an item under the lock must not open it, but must be remembered: it becomes
  // selectable only when the lock is lifted. "PERFORM_WIN", which nobody enabled, stays closed, so
  // unlocking restores each item's own state instead of opening everything.
  EnableMenuItemByName(main, "REBUILD_WIN", 1);
  EXPECT_FALSE(main->Find("REBUILD_WIN")->IsSelectable());
  main->SetScreenLock(1);
  main->locked = 0;
  EXPECT_TRUE(main->Find("REBUILD_WIN")->IsSelectable());
  EXPECT_FALSE(main->Find("PERFORM_WIN")->IsSelectable());
}

// Row 0 accepts the pair, 42 refuses an illegal password and 46 reports two that differ. Legality
// is judged first: "abc" with "ab " gives 42, not 46. The limit lies between 11 characters,
// accepted, and 12, refused; upper and lower case count as different.
TEST(LockPasswordTest, NewPasswordsAndTheKeptHash) {
  struct Case {
    const char* first;
    const char* second;
    int row;
  } cases[] = {
      {"", "", 42},           {"abc", "", 42},        {"", "abc", 42},          {"a c", "a c", 42},
      {"abc", "ab ", 42},     {"abcdefghijkl", "abcdefghijkl", 42},               {"abc", "abd", 46},
      {"abc", "ABC", 46},     {"abc", "abc", 0},      {"abcdefghijk", "abcdefghijk", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckNewLockPassword(c.first, c.second), c.row) << c.first << "/" << c.second;

  LockPassword kept;
  // With no password kept nothing matches, not even the empty text; Clear returns to that state.
  EXPECT_FALSE(kept.Matches(""));
  kept.Set("Secret");
  EXPECT_TRUE(kept.Matches("Secret"));
  for (const char* other : {"secret", "Secre", "Secret ", "", "Secretx"}) EXPECT_FALSE(kept.Matches(other)) << other;
  kept.Clear();
  EXPECT_FALSE(kept.Matches("Secret"));

  // The hash itself: the standard's test vectors.
  auto hex = [](const std::array<uint8_t, 32>& d) {
    std::string s;
    // Two hexadecimal digits and the terminating zero for each byte; the leading zero of small
    // values is kept.
    char b[3];
    for (uint8_t v : d) {
      std::snprintf(b, sizeof b, "%02x", v);
      s += b;
    }
    return s;
  };
  const std::string abc = "abc";
  EXPECT_EQ(hex(Sha256(reinterpret_cast<const uint8_t*>(abc.data()), abc.size())),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 characters: with the padding byte and the 8-byte length they come to 65, one more than a
  // 64-byte block, so this vector makes the hash run over two blocks.
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(hex(Sha256(reinterpret_cast<const uint8_t*>(two.data()), two.size())),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A null pointer is allowed when the length is 0 and gives the hash of the empty message.
  EXPECT_EQ(hex(Sha256(nullptr, 0)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(UnlockDelayMs(0), 0u);
  EXPECT_EQ(UnlockDelayMs(1), 1000u);
  EXPECT_EQ(UnlockDelayMs(3), 4000u);
  // The delay starts at 1000 ms and doubles with each failure, so 3 failures give 1000 * 2 * 2 =
  // 4000. It stops growing at 64000, so a count such as 50 neither overflows nor shuts the user
  // out for good.
  EXPECT_EQ(UnlockDelayMs(50), 64000u);
}

}  // namespace
}  // namespace shelltest
