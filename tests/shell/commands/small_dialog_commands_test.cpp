// The rebuild-rate window and the log-file window as the main window opens them, on the
// headless display over a scripted adapter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/requests/dispatcher_state.h"
#include "engine/requests/request_block.h"
#include "platform/win32/comdlg.h"
#include "protocol/opcodes.h"
#include "shell/commands/toggle_commands_state.h"
#include "shell/event_codes.h"
#include "tests/shell/main_window/main_window_fixture.h"
#include "tests/windows/printing/pdf_print_dialog.h"
#include "windows/dialogs/rebuild_rate_window.h"

namespace shelltest {
namespace {

// Sends the main window the commands for the rebuild rate and the log file, then checks what each
// dialog shows, what it sends to the scripted adapter and what state it leaves. The rate window
// stays open after its command returns, so a test clicks in it and then pumps the queue to let the
// click take effect. The log window and the message windows are answered while the command is
// still running, so their user steps have to be queued before the event is sent. Setup and
// teardown both reset the toggle state, which records among other things whether a rate window is
// open.
class SmallDialogCommandsTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ResetToggleCommandsState();
    adapter.AddDisk(0, 0);
  }
  void TearDown() override {
    // The modal hook comes off before the base teardown, so none set during a test is still in
    // place while the windows come down.
    ws->SetModalHook(nullptr);
    ResetToggleCommandsState();
    MainWindowTest::TearDown();
  }
  // Hands queued events to the windows until none is left.
  void Pump() {
    UI_EVENT event;
    // Q_NO_BLOCK makes Get fail on an empty queue instead of waiting. The limit of 100 stops the
    // loop when windows keep queuing new events in answer to the old ones.
    for (int i = 0; i < 100 && events->Get(event, Q_NO_BLOCK) == 0; ++i) windows->Event(event);
  }
  RebuildRateWindow* RateWindow() { return dynamic_cast<RebuildRateWindow*>(Front()); }
  // The placeholder turns a closed or covered rate window into a failed comparison instead of a
  // null dereference.
  std::string RateText() { return RateWindow() ? RateWindow()->Find("RATE_STATE")->Text() : "(no window)"; }
};

TEST_F(SmallDialogCommandsTest, TheRateWindowFollowsItsBarAndOkStoresTheRateShown) {
  adapter.rebuildRate = 30;
  Open();
  main->Event(UI_EVENT(EV_REBUILD_RATE));
  ASSERT_NE(RateWindow(), nullptr);
  EXPECT_EQ(RateText(), " 30 ");
  EXPECT_EQ(main->rebuildRate, 30);
  main->Event(UI_EVENT(EV_REBUILD_RATE));  // open already: nothing
  EXPECT_EQ(windows->Index(RateWindow()), 0);

  UIW_SCROLL_BAR* bar = RateWindow()->scrollBar;
  ASSERT_NE(bar, nullptr);
  // The steps run on one bar, each from where the last one left it: 1004 with 77 leaves " 30 "
  // standing, and 1005 with the same 77 then shows " 77 ".
  struct Step {
    EVENT_TYPE step;
    int position;
    const char* shown;
  } steps[] = {
      {1051, 31, " 31 "}, {1050, 30, " 30 "}, {1059, 40, " 40 "}, {1058, 30, " 30 "},
      {1004, 77, " 30 "},  // the thumb moving: not yet
      {1005, 77, " 77 "}, {1057, 100, " 100 "}, {1056, 0, " 0 "}, {1057, 100, " 100 "},
  };
  for (const Step& s : steps) {
    bar->Step(s.step, s.position);
    EXPECT_EQ(RateText(), s.shown) << s.step;
  }
  // The bar stands at 100 here. What OK does is checked only after Pump has delivered the events
  // that the click queued.
  ClickAt(RateWindow()->Find("OK_BUTTON"));
  ws->PaintAll();
  Pump();
  EXPECT_EQ(RateWindow(), nullptr);
  EXPECT_EQ(main->rebuildRate, 100);
  EXPECT_EQ(adapter.Count(OP_SET_REBUILD_RATE), 1);
  EXPECT_EQ(ToggleCommandsValues().RateWindowOpen, 0);
  auto* button = dynamic_cast<UIW_BUTTON*>(main->Find("REBUILD_RATE"));
  ASSERT_NE(button, nullptr);
  UI_IMAGE full;
  ASSERT_EQ(DefaultStorage()->ReadImage("~UI_BITMAP", "rebuildrt100", full), 0);
  EXPECT_EQ(button->Image().pixels, full.pixels) << "the gauge at 100";
}

TEST_F(SmallDialogCommandsTest, CancelChangesNothingAndAFailedReadLetsTheCommandWorkAgain) {
  adapter.rebuildRate = 50;
  Open();
  main->Event(UI_EVENT(EV_REBUILD_RATE));
  ASSERT_NE(RateWindow(), nullptr);
  // The bar is moved off 50 first, so a Cancel that stored the shown rate would leave 51 and be
  // noticed.
  RateWindow()->scrollBar->Step(1051, 51);
  ClickAt(RateWindow()->Find("CANCEL_BUTTON"));
  ws->PaintAll();
  Pump();
  EXPECT_EQ(RateWindow(), nullptr);
  EXPECT_EQ(main->rebuildRate, 50);
  EXPECT_EQ(adapter.Count(OP_SET_REBUILD_RATE), 0);

  adapter.failing[OP_GET_REBUILD_RATE] = static_cast<CommandResult>(2);
  user.Then("the error", [] { return MessageShown(" !!! Error in System !!!"); },
            [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  main->Event(UI_EVENT(EV_REBUILD_RATE));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(RateWindow(), nullptr);
  adapter.failing.clear();
  // If the failed open had left the window marked as open, this command would do nothing, as a
  // repeated open does.
  main->Event(UI_EVENT(EV_REBUILD_RATE));
  EXPECT_NE(RateWindow(), nullptr) << "the next open works";

  // A view-only session: the bar and OK are out of reach.
  ClickAt(RateWindow()->Find("CANCEL_BUTTON"));
  ws->PaintAll();
  Pump();
  Dispatcher().ViewOnlyMode = 1;
  main->Event(UI_EVENT(EV_REBUILD_RATE));
  ASSERT_NE(RateWindow(), nullptr);
  EXPECT_TRUE(RateWindow()->Find("FIELD_14")->woFlags & WOF_NON_SELECTABLE);
  // The apply event goes straight to the main window, past the disabled controls, so the command
  // itself has to refuse in view-only mode.
  main->Event(UI_EVENT(EV_RATE_APPLY));
  EXPECT_EQ(adapter.Count(OP_SET_REBUILD_RATE), 0) << "view only sends nothing";
}

TEST_F(SmallDialogCommandsTest, TheLogWindowShowsTheTailPrintsItAndClearsTheLog) {
  Open();
  WriteFile(scratch.PathOf("RAID.LOG"), "an old line\r\n");
  const std::string tail = "first line\r\nsecond line\r\nlast line\r\n";
  // The buffer travels with EV_LOGFILE_READY and is not released here.
  char* buffer = reinterpret_cast<char*>(NewRequestBuffer(8001));
  std::memcpy(buffer, tail.data(), tail.size());
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path());
  // A longer LOGFILE left behind must not add its lines.
  WriteFile(scratch.PathOf("LOGFILE"), std::string(20000, 'x'));
  const std::string pdf = scratch.PathOf("log.pdf");
  std::string shown, server, adapterName;
  // The texts are copied out during the step because the window is gone by the time Event returns.
  user.Then("the log window", [] { return FrontIs("LOG_FILE"); }, [&] {
    shown = Front()->Find("LOGTEXT")->Text();
    server = Front()->Find("SERVER")->Text();
    adapterName = Front()->Find("ADAPTER")->Text();
    testing_support::AnswerPrintDialogWithPdf(*ws, pdf);
    ClickAt(ButtonWithText(Front(), "&Print"));
  });
  // Both conditions are needed: the PDF can exist while the print is still under way, and the
  // removal of LOGFILE marks its end.
  user.Then("printed", [&] { return std::filesystem::exists(pdf) && !std::filesystem::exists("LOGFILE"); },
            [&] { ClickAt(ButtonWithText(Front(), "&Clear")); });
  user.Then("the question", [] { return MessageShown("Are you sure to Clear logfile ?"); },
            [] { ClickAt(ButtonWithText(Front(), "~OK")); });
  main->Event(UI_EVENT(EV_LOGFILE_READY, 0, 0, buffer));
  std::filesystem::current_path(before);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(shown, tail);
  EXPECT_EQ(server, "Local_Serv");
  EXPECT_EQ(adapterName, "Adapter_1");
  EXPECT_FALSE(FrontIs("LOG_FILE")) << "OK after the clear closed the window";
  EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
  EXPECT_EQ(main->pendingRequest, 0) << "the clear has answered";
  EXPECT_EQ(Log(), "") << "RAID.LOG emptied";
}

}  // namespace
}  // namespace shelltest
