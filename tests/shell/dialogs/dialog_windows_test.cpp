// The screen user functions, the please-wait window and the about box over the compiled
// screen file.
#include <cstring>

#include "shell/dialogs/about_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/user_functions.h"
#include "shell/dialogs/wait_window.h"
#include "shell/event_codes.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace shelltest;

// Drives the dialog classes without a running program: each user function is called directly with
// a button and its effect read back from the event queue, and each window is built by name from
// RAIDSCRN.DAT. A window's read-error bit is looked at before its objects are used, because a
// failed load still yields a window object. Windows that are attached stay owned by the test,
// which deletes them once they are detached.
class DialogWindowsTest : public ShellTest {};

TEST_F(DialogWindowsTest, UserFunctionsActOnlyWhenTheirObjectIsChosen) {
  const char* const names[] = {"OkFunction",   "RaidTypeFunc",     "ApplyFunction",  "HScrollBack",
                               "AboutFunction", "FilenameCallback", "FilterCallback", "NextFunction",
                               "DirectoryCompare"};
  for (int i = 0; i < USER_FUNCTION_ROWS; ++i) EXPECT_STREQ(UserFunctionTable[i].name, names[i]);
  // The row after the last one has a null name, which marks the end of the table.
  EXPECT_EQ(UserFunctionTable[USER_FUNCTION_ROWS].name, nullptr);
  // The table spells this name "DirectoryCompare", so finding it in lower case shows that the
  // lookup ignores case.
  EXPECT_NE(UI_WINDOW_OBJECT::FindCompareFunction("directorycompare"), nullptr);

  struct Case {
    USER_FUNCTION function;
    EVENT_TYPE posted;
    RAW_CODE raw;
  };
  // Only ApplyFunction repeats its event code in rawCode; the others leave it 0.
  const Case cases[] = {{OkFunction, EV_OK, 0},
                        {RaidTypeFunc, EV_RAID_TYPE_CHANGED, 0},
                        {ApplyFunction, EV_APPLY, EV_APPLY},
                        {NextFunction, KE_NEXT_FIELD, 0}};
  UIW_BUTTON button(0, 0, 10, "b");
  for (const Case& c : cases) {
    UI_EVENT event(KE_SELECT);
    // Any code but KE_SELECT must come back unchanged and queue nothing. The empty queue also
    // proves that the event fetched below came from the second call.
    EXPECT_EQ(c.function(&button, event, KE_DOUBLE_CLICK), KE_DOUBLE_CLICK);
    EXPECT_EQ(events->QueueCount(), 0u);
    EXPECT_EQ(c.function(&button, event, KE_SELECT), KE_SELECT);
    UI_EVENT posted;
    ASSERT_EQ(events->Get(posted, Q_NO_POLL), 0);
    EXPECT_EQ(posted.type, c.posted);
    EXPECT_EQ(posted.rawCode, c.raw);
  }
}

TEST_F(DialogWindowsTest, TheWaitWindowShowsItsStepsAndForgetsItselfWhenDeleted) {
  auto* wait = new WaitWindow("RAIDSCRN.DAT~START_WINDOW");
  ASSERT_EQ(wait->woStatus & WOS_READ_ERROR, 0);
  ASSERT_NE(wait->waitMessage, nullptr);
  EXPECT_EQ(wait->waitMessage->paletteMapTable, PromptStyleMap(4));
  ASSERT_NE(wait->Find("MESSAGE"), nullptr);
  ASSERT_NE(wait->Find("BUTTON_ID"), nullptr);
  // Set by hand here; deleting the window has to clear it again, or the shell would keep a
  // dangling pointer.
  Shell().CurrentWaitWindow = wait;
  windows->Attach(wait);
  wait->ShowStep("Scanning Channels. Please Wait...");
  EXPECT_STREQ(wait->waitMessage->Text(), "Scanning Channels. Please Wait...");
  windows->Remove(wait);
  delete wait;
  EXPECT_EQ(Shell().CurrentWaitWindow, nullptr);

  WaitWindow first("RAIDSCRN.DAT~START_WINDOW1");
  EXPECT_EQ(first.woStatus & WOS_READ_ERROR, 0);
  EXPECT_NE(first.waitMessage, nullptr);
  auto* hourglass = dynamic_cast<UIW_BUTTON*>(first.Find("BUTTON_ID"));
  ASSERT_NE(hourglass, nullptr);
  EXPECT_FALSE(hourglass->Image().pixels.empty());
}

TEST_F(DialogWindowsTest, TheAboutBoxShowsTheVersionCountsPressesAndAnnouncesItsClose) {
  EXPECT_EQ(ProgramVersion(), "3.05b");
  auto* about = new AboutWindow("RAIDSCRN.DAT~ABOUT_WINDOW");
  ASSERT_EQ(about->woStatus & WOS_READ_ERROR, 0);
  EXPECT_STREQ(about->Find("ABOUT_INFO")->Text(), "Trevalon Keystage(TM) Version 3.05b");
  EXPECT_TRUE(about->woStatus & WOS_OWNERDRAW);
  EXPECT_EQ(about->Find("RAID_PRM_1")->paletteMapTable, PromptStyleMap(4));
  windows->Attach(about);

  UI_WINDOW_OBJECT* picture = about->Find("ABOUT_PICTURE");
  for (int press = 1; press <= 5; ++press) {
    ClickAt(picture);
    std::vector<EVENT_TYPE> posted;
    UI_EVENT event;
    // The click only queues input, so the queue is drained and dispatched here. Just the program's
    // own event codes are recorded, leaving mouse events out of the comparison.
    while (events->Get(event, Q_NO_BLOCK) == 0) {
      if (event.type >= E_PROGRAM_FIRST) posted.push_back(event.type);
      EXPECT_NE(windows->Event(event), S_ERROR);
    }
    EXPECT_EQ(about->presses, press);
    // Of five presses only the fourth posts EV_ITEM_CLICKED; the fifth shows that it does not
    // repeat at once.
    EXPECT_EQ(posted, press == 4 ? std::vector<EVENT_TYPE>{EV_ITEM_CLICKED} : std::vector<EVENT_TYPE>{});
    now += 1000;  // no double clicks
  }
  EXPECT_TRUE(windows->IsAttached(about));

  ClickAt(about->Find("OK_BUTTON"));
  UI_EVENT event;
  UI_EVENT closed;
  while (events->Get(event, Q_NO_BLOCK) == 0) {
    // The close notice is kept back from the window manager so its data can be compared with the
    // window, which is detached by then but not yet deleted.
    if (event.type == EV_ABOUT_CLOSED) closed = event;
    else windows->Event(event);
  }
  EXPECT_FALSE(windows->IsAttached(about));
  EXPECT_EQ(closed.data, about);
  delete about;

  // A text without "0.00" stays as it is.
  AboutWindow empty("RAIDSCRN.DAT~NO_SUCH_WINDOW");
  // An unknown window name sets the error bit and still leaves an object that can be destroyed
  // normally.
  EXPECT_EQ(empty.woStatus & WOS_READ_ERROR, WOS_READ_ERROR);
}

}  // namespace
