// The configuration write under its wait window, its refusal, the configuration window, the
// exit questions and the reset, on the main window over a scripted adapter.
#include <unistd.h>

#include "engine/logs/log_file.h"
#include "engine/requests/request_codes.h"
#include "engine/transport/execute_command.h"
#include "platform/win32/comdlg.h"
#include "protocol/opcodes.h"
#include "remote/modem_line.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/event_codes.h"
#include "windows/config/configuration_reset.h"
#include "windows/config/configuration_text.h"
#include "windows/config/configuration_window.h"
#include "windows/config/configuration_write.h"
#include "windows/config/exit_confirmation.h"
#include "tests/support/pty_peer.h"
#include "tests/support/serial_ports.h"
#include "tests/windows/config/config_window_fixture.h"

namespace windows_test {
namespace {

using shelltest::Front;
using shelltest::PromptTexts;

constexpr const char* kStars = "*********************************************";

// The state in the middle of the write can be seen only from inside the command, so it is sampled
// in a hook and checked after WriteConfiguration returns.
TEST_F(ConfigurationWindowTest, AWriteWaitsUnderItsWindowThenRecordsRaidConInTheLog) {
  Open();
  std::string shown;
  int waitFlag = -1;
  int32_t pending = 0;
  UI_WINDOW_OBJECT* waitButton = nullptr;
  // Runs while the scripted adapter handles the write command, when the wait window is in front
  // and the request is still pending.
  adapter.during[OP_WRITE_CONFIG] = [&] {
    UI_WINDOW_OBJECT* front = Front();
    // A front window without a MESSAGE gives a text that fails the comparison, rather than a null
    // pointer.
    shown = front->Find("MESSAGE") ? front->Find("MESSAGE")->Text() : "(no MESSAGE)";
    waitFlag = main->Poll()->waitFlag;
    waitButton = main->Poll()->waitButton;
    pending = main->pendingRequest;
  };
  Panel()->DisplayImage().logicalDrives[0].writePolicy = 1;
  // The edit is made in the display image and must be committed before the write; the adapter's
  // writePolicy is checked below to show that it arrived.
  Panel()->CommitArrays(COMMIT_ALL);

  EXPECT_EQ(WriteConfiguration(main), 0);
  EXPECT_EQ(shown, "Writing Configuration. Please Wait ...");
  EXPECT_EQ(waitFlag, 1);
  EXPECT_NE(waitButton, nullptr);
  EXPECT_EQ(pending, REQ_WRITE_CONFIG);
  // Afterwards: the wait over, nothing left on the screen of it.
  EXPECT_EQ(main->Poll()->waitFlag, 0);
  EXPECT_EQ(main->pendingRequest, 0);
  EXPECT_TRUE(shelltest::FrontIs("MAIN_RAID_WINDOW"));
  EXPECT_EQ(adapter.config.logicalDrives[0].writePolicy, 1);

  const std::string text = ConfigurationText(Panel()->AdapterImage());
  EXPECT_EQ(RaidCon(), text);
  const std::string log = Log();
  const size_t line = log.find("!!!Writing Configuration File !!!");
  ASSERT_NE(line, std::string::npos) << log;
  // The search starts at the heading found above, so the framed text must follow it and cannot be
  // matched from an earlier place in the log.
  EXPECT_NE(log.find(std::string(kStars) + "\n" + text + kStars, line), std::string::npos) << log;
}

TEST_F(ConfigurationWindowTest, ARefusedWriteSaysSoRereadsAndTouchesNeitherFile) {
  Open();
  // Makes the scripted adapter refuse the write command, while reads still succeed and the
  // configuration can be read again.
  adapter.failing[OP_WRITE_CONFIG] = CMD_FAILED;
  Answer("   Failed to Configure. ");
  // Taken after Open(), so that its own reads do not count and exactly one more is expected from
  // the refusal.
  const int reads = adapter.Count(OP_READ_CONFIG);
  // The exit code belongs to the process and may already carry the bit from an earlier test, so
  // the test compares before and after instead of expecting 0.
  const uint32_t exitBefore = Sessions().ProcessExitCode;
  Panel()->DisplayImage().logicalDrives[0].readPolicy = kNoReadAhead;
  Panel()->CommitArrays(COMMIT_ALL);

  EXPECT_EQ(WriteConfiguration(main), 1);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(answered, (std::vector<std::string>{"   Failed to Configure.  [ !!! Error in System !!!]"}));
  EXPECT_EQ(adapter.Count(OP_READ_CONFIG), reads + 1);
  // The re-read shows what the adapter holds, not the edit it refused.
  EXPECT_EQ(Panel()->DisplayImage().logicalDrives[0].readPolicy, kReadAhead);
  EXPECT_FALSE(RaidConExists());
  EXPECT_EQ(Log().find("Writing Configuration"), std::string::npos);
  EXPECT_EQ(Sessions().ProcessExitCode & EXIT_CONFIG_WRITTEN, exitBefore & EXIT_CONFIG_WRITTEN);
  EXPECT_EQ(main->pendingRequest, 0);
}

TEST_F(ConfigurationWindowTest, TheConfigurationWindowListsTheTextLessItsFirstLine) {
  Open();
  std::vector<std::string> rows, prompts;
  bool hasScrollBar = false;
  // The step is queued before the event is sent: the window opens and closes inside main->Event,
  // and its contents can be read only while it is in front.
  user.Then("the configuration window", [] { return shelltest::FrontIs("DISPLAY_CONFIG"); }, [&] {
    // When the list is missing, rows stays empty and the comparison below fails, without a null
    // pointer being followed.
    auto* list = Child<UIW_VT_LIST>(Front(), "PROP_LIST");
    for (size_t i = 0; list && i < list->ItemCount(); ++i) rows.push_back(list->Item(i)->Text());
    hasScrollBar = list && list->scrollBar != nullptr;
    prompts = {Front()->Find("SERVER_ID")->Text(), Front()->Find("ADAPTER_ID")->Text()};
    shelltest::ClickAt(shelltest::ButtonWithText(Front(), "~OK"));
  });
  main->Event(UI_EVENT(EV_DISPLAY_CONFIG));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(rows, ConfigurationTextLines(Panel()->DisplayImage()));
  EXPECT_TRUE(hasScrollBar);
  EXPECT_EQ(prompts, (std::vector<std::string>{"Local_Serv", "Adapter_1"}));
  EXPECT_TRUE(shelltest::FrontIs("MAIN_RAID_WINDOW"));
}

TEST_F(ConfigurationWindowTest, NothingConfiguredShowsNoConfigurationWindow) {
  // Set before Open(), so that the panel reads an empty configuration from the start.
  adapter.config = ConfigImage{};
  Open();
  Answer("Nothing has been configured !");
  // One answer for each of the two events. The print event has to stop at the message too, which
  // is why RAID.CON must not exist afterwards.
  Answer("Nothing has been configured !");
  main->Event(UI_EVENT(EV_DISPLAY_CONFIG));
  main->Event(UI_EVENT(EV_PRINT_CONFIG));
  EXPECT_TRUE(user.Done());
  EXPECT_FALSE(RaidConExists());
}

TEST_F(ConfigurationWindowTest, PrintingWritesRaidConFromTheDisplayImageAndPrintsIt) {
  Open();
  // Left uncommitted, so the display image differs from the adapter image and the text shows which
  // of the two was printed.
  Panel()->DisplayImage().logicalDrives[0].cachePolicy = kCachedIo;
  // The print dialog answers with "Print to PDF file".
  const std::string pdf = scratch.PathOf("config.pdf");
  ws->SetModalHook([this, pdf](HWND dialog) {
    // The hook may be called for other dialogs as well; the file name field is what marks the
    // print dialog.
    if (GetDlgItem(dialog, win32::kPrintDialogFileName) == nullptr) return;
    // Selects the last entry of the printer list, at index count - 1, which is the one that prints
    // to a PDF file.
    SendDlgItemMessageA(dialog, win32::kPrintDialogPrinterList, LB_SETCURSEL,
                        SendDlgItemMessageA(dialog, win32::kPrintDialogPrinterList, LB_GETCOUNT, 0, 0) - 1, 0);
    SetDlgItemTextA(dialog, win32::kPrintDialogFileName, pdf.c_str());
    // Return confirms the dialog, so the printer and the file name have to be set before it.
    ws->InjectKey(VK_RETURN);
  });
  main->Event(UI_EVENT(EV_PRINT_CONFIG));
  // Removed once printing is over, so that later dialogs are not answered by it.
  ws->SetModalHook(nullptr);
  EXPECT_EQ(RaidCon(), ConfigurationText(Panel()->DisplayImage()));
  const std::string printed = shelltest::ReadFile(pdf);
  EXPECT_EQ(printed.rfind("%PDF", 0), 0u) << printed.substr(0, 40);
}

// ---- The exit table ----

TEST_F(ConfigurationWindowTest, ExitRefusedWhileWorkIsPending) {
  Open();
  // An icon with initializeWord 1 stands for work still running: the exit is refused with a
  // message, and no question follows.
  Icon(0)->initializeWord = 1;
  Answer("Some works are still pending. Exit Aborted.");
  EXPECT_EQ(ConfirmExit(main), 0);
  EXPECT_TRUE(user.Done());
}

TEST_F(ConfigurationWindowTest, ExitRefusedSilentlyWhileARequestWaits) {
  Open();
  main->pendingRequest = REQ_FLUSH_CACHE;
  EXPECT_EQ(ConfirmExit(main), 0);
  // Unlike the case above, the refusal shows no message at all.
  EXPECT_TRUE(answered.empty());
}

// An initializeWord of -1 brings up one question for each such icon, and the end of the session is
// confirmed last: two icons make three messages.
TEST_F(ConfigurationWindowTest, EveryDriveNeverInitializedIsAskedAbout) {
  Open();
  Icon(1)->initializeWord = -1;
  Icon(2)->initializeWord = -1;
  Answer("Some Drives are not initialized. Exit ?");
  Answer("Some Drives are not initialized. Exit ?");
  Answer("This will end this session !");
  EXPECT_EQ(ConfirmExit(main), 1);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(answered.size(), 3u);

  // Cancel at the first question keeps the program running, and asks no more.
  answered.clear();
  // ConfirmExit only reports its decision, and the icons still hold -1, so the second call starts
  // again at the first question.
  Answer("Some Drives are not initialized. Exit ?", "~Cancel");
  EXPECT_EQ(ConfirmExit(main), 0);
  EXPECT_EQ(answered.size(), 1u);
}

TEST_F(ConfigurationWindowTest, TheEndOfTheSessionIsConfirmed) {
  Open();
  Answer("This will end this session !", "~Cancel");
  EXPECT_EQ(ConfirmExit(main), 0);
  Answer("This will end this session !");
  EXPECT_EQ(ConfirmExit(main), 1);
  EXPECT_TRUE(user.Done());
}

// One row for each way out of the window. AskSaveAndExit gives 0 to stay, 1 when the edits were
// saved and 2 to leave without them.
struct SaveAndExitCase {
  const char* button;
  bool writeFails;
  int answer;        // of AskSaveAndExit
  int exitAllowed;   // ConfirmExit
  bool written;      // the adapter holds the edit
};

class SaveAndExitTest : public ConfigurationWindowTest, public ::testing::WithParamInterface<SaveAndExitCase> {};

TEST_P(SaveAndExitTest, TheButtonsOfSaveAndExit) {
  const SaveAndExitCase c = GetParam();
  Open();
  // The edit is not committed here, yet ~Save has to bring it to the adapter, so the commit is
  // part of saving.
  Panel()->DisplayImage().logicalDrives[0].writePolicy = 1;
  main->configurationModified = 1;
  if (c.writeFails) {
    adapter.failing[OP_WRITE_CONFIG] = CMD_FAILED;
  }
  Press("SAVE_AND_EXIT", c.button);
  if (c.writeFails) Answer("   Failed to Configure. ");
  EXPECT_EQ(AskSaveAndExit(main), c.answer);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(adapter.config.logicalDrives[0].writePolicy == 1, c.written);
  // The mark is cleared only by a write that succeeded; after a failure, an exit without saving or
  // a cancel the edits still count as unsaved.
  EXPECT_EQ(main->configurationModified, c.written ? 0 : 1);

  // Only the ~Exit without saving row goes on from here, with answer 2 and nothing written, so the
  // window comes up again. No answer to "This will end this session !" is queued, because this
  // window takes its place.
  if (c.answer == 0 || c.written) return;
  // Through the exit: the same window decides.
  Press("SAVE_AND_EXIT", c.button);
  EXPECT_EQ(ConfirmExit(main), c.exitAllowed);
}

INSTANTIATE_TEST_SUITE_P(Buttons, SaveAndExitTest,
                         ::testing::Values(SaveAndExitCase{"~Save", false, 1, 1, true},
                                           // The edits are not lost: the program stays.
                                           SaveAndExitCase{"~Save", true, 0, 0, false},
                                           SaveAndExitCase{"~Exit without saving", false, 2, 1, false},
                                           SaveAndExitCase{"~Cancel", false, 0, 0, false}));

TEST_F(ConfigurationWindowTest, NothingModifiedLeavesWithoutAsking) {
  Open();
  // The same answer as leaving without saving, given without a window.
  EXPECT_EQ(AskSaveAndExit(main), 2);
}

// ---- The reset ----

TEST_F(ConfigurationWindowTest, AResetThroughBothConfirmationsEmptiesTheAdapterAndTheViews) {
  // Set before Open(), so that the panel reads the hot spare and shows it as one.
  adapter.SetState(0, 3, DEV_HOTSPARE);
  Open();
  Icon(0)->initializeWord = -1;
  // Makes sure the rows show an array member and a hot spare beforehand; otherwise READY
  // afterwards would prove nothing.
  ASSERT_EQ(RowText(0, 0), "(0)A1-1-Onln");
  ASSERT_EQ(RowText(0, 3), "(3)HOTSP");
  Press("RESET_CONFIRM_WINDOW", "~OK");
  Press("RESET_CONFIRM2_WINDOW", "~OK");
  main->Event(UI_EVENT(EV_RESET_CONFIG));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(adapter.config.logicalDriveCount, 0);
  EXPECT_EQ(Panel()->AdapterImage().logicalDriveCount, 0);
  EXPECT_EQ(Panel()->LogicalDriveCount(), 0);
  EXPECT_EQ(Panel()->ArrayCount(), 0);
  EXPECT_EQ(Icon(0)->initializeWord, 0);
  EXPECT_STREQ(Icon(0)->ShownBitmap(), "ldbig");
  // Target 3 was the hot spare and becomes ready along with the array's drives.
  for (int t : {0, 1, 2, 3}) EXPECT_EQ(RowText(0, t), "(" + std::to_string(t) + ")READY") << t;
  EXPECT_EQ(Row(0, 0)->bitmapName, "RDY");
  EXPECT_EQ(main->pendingRequest, 0);
}

TEST_F(ConfigurationWindowTest, AResetCancelledAtEitherConfirmationChangesNothing) {
  Open();
  // The first round gets past one confirmation and is cancelled at the other. The second round is
  // cancelled at once, with no press queued for a second window.
  Press("RESET_CONFIRM_WINDOW", "~OK");
  Press("RESET_CONFIRM2_WINDOW", "~Cancel");
  main->Event(UI_EVENT(EV_RESET_CONFIG));
  Press("RESET_CONFIRM_WINDOW", "~Cancel");
  main->Event(UI_EVENT(EV_RESET_CONFIG));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(adapter.config.logicalDriveCount, 1);
  EXPECT_EQ(Panel()->LogicalDriveCount(), 1);
}

TEST_F(ConfigurationWindowTest, AFailedClearSaysSoAndTheViewsShowWhatTheAdapterHolds) {
  Open();
  // The reset clears the adapter through the same write command, so refusing that command makes
  // the clear fail after both confirmations.
  adapter.failing[OP_WRITE_CONFIG] = CMD_FAILED;
  Press("RESET_CONFIRM_WINDOW", "~OK");
  Press("RESET_CONFIRM2_WINDOW", "~OK");
  Answer("   Failed to Read.      ");
  main->Event(UI_EVENT(EV_RESET_CONFIG));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(adapter.config.logicalDriveCount, 1);
  EXPECT_EQ(Panel()->LogicalDriveCount(), 1);
  EXPECT_EQ(RowText(0, 0), "(0)A1-1-Onln");
}

TEST_F(ConfigurationWindowTest, NoResetWhileARequestWaits) {
  Open();
  // The refusal comes ahead of the confirmations, for which no press is queued.
  main->pendingRequest = REQ_WRITE_CONFIG;
  Answer("Some works are still pending.");
  main->Event(UI_EVENT(EV_RESET_CONFIG));
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(adapter.config.logicalDriveCount, 1);
}

}  // namespace
}  // namespace windows_test

// ---- The remote line at the exit ----

namespace windows_test {
namespace {

// An exit the user confirms hangs the remote line up: the modem gets the hang-up prefix, then
// its suffix, and the port is let go.
TEST_F(ConfigurationWindowTest, AConfirmedExitHangsTheRemoteLineUp) {
  // The test reads one end of a pseudo-terminal, while COM1 is mapped to the other, so it sees
  // exactly what the line sends to its modem.
  ptytest::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  ptytest::ScratchPorts ports;
  ASSERT_TRUE(ports.Map("COM1", pty.slavePath()));
  Open();
  NetNameRecord entry;
  entry.name = "Branch";
  entry.phoneNumber = "5551234";
  entry.baudRate = 9600;
  entry.dataBits = 8;
  entry.connector = 1;
  entry.dialPrefix = "ATDT";
  entry.dialSuffix = "\r";
  entry.hangupPrefix = "+++";
  entry.hangupSuffix = "ATH0\r";
  ModemLineOptions options;
  options.handshake = HandshakeSettings{"Keystage-RMT", "4711230815"};
  options.serverFileDirectory = ports.dir();
  int result = -1;
  auto* line = new ModemLine(entry, result, options);
  // The constructor reports through result, which starts at -1 so that a value left untouched
  // fails here.
  ASSERT_GE(result, 0);
  // From here on the main window has the line. The exit lets go of it, and the test does not
  // delete it.
  main->AttachRemoteLine(line);
  // Gathers whatever comes in, in steps of 5 ms, 20 reads for 100 ms. It waits the full time even
  // once text has come, so surplus characters show up as well.
  auto arrived = [&pty](int ms) {
    std::string text;
    for (int waited = 0; waited < ms; waited += 5, usleep(5000)) pty.ReadSome(text);
    return text;
  };
  // Prefix, number and suffix in one string. Reading it here also empties the terminal, so the
  // later check sees the hang-up alone.
  EXPECT_EQ(arrived(100), "ATDT5551234\r");

  Answer("This will end this session !");
  EXPECT_EQ(ConfirmExit(main), 1);
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(arrived(100), "+++ATH0\r");
  EXPECT_EQ(main->RemoteLine(), nullptr);
  // COM1 can be opened again only after the line has closed it, which is what this second open
  // shows.
  int port = OpenComm("COM1", CommSettings{});
  EXPECT_EQ(port, 0) << "the port was let go";
  CloseComm(port);
}

}  // namespace
}  // namespace windows_test
