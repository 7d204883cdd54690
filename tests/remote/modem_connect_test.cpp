// Connecting to a remote server over a pty mapped to COM1, headless, with a scripted modem and
// server on the far side: the connect request as the remote server list posts it, the dial,
// the handshake, REMOTE.DES and the server list; the refusals; the line-status boxes; the
// hang-up; the poll's passes and waits.
#include "tests/remote/modem_line_fixture.h"

#include <sys/stat.h>
#include <unistd.h>


#include "platform/win32/registry.h"
#include "shell/event_codes.h"
#include "shell/servers/server_selection_window.h"
#include "tests/support/file_text.h"

namespace remotetest {
namespace {

using testing_support::ReadFileText;

// The bytes the peer has that no script took, read for `ms`.
std::string Leftover(ptytest::PtyPair& pty, int ms) {
  std::string arrived;
  for (int64_t end = ptytest::NowMs() + ms; ptytest::NowMs() < end; usleep(5000)) pty.ReadSome(arrived);
  return arrived;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void PutConnectRequest(EventManager& events, const NetNameRecord& entry) {
  auto* request = new ConnectRequest;
  request->entry = std::make_unique<NetNameRecord>(entry);
  events.Put(UI_EVENT(kConnectRemote, 1, 0, request), Q_END);
}

const std::string kServers = "2\r\nServer_A 01 REMOTE\r\nServer_B 02 REMOTE\r\n";

TEST_F(ModemLineTest, AConnectRunsFromTheRequestToTheServerList) {
  ptytest::ModemPeer peer(pty);
  peer.AnswerDial("ATDT5551234\r", "CONNECT 9600", 3000)
      .PlayHandshake(kBanner, kAnswer, 3000)
      .Send(Frame(SERVER_FILE_SLOT, 0, kServers));
  peer.Start();
  PutConnectRequest(*events, TestEntry());
  EXPECT_TRUE(RunMainLoop([&] { return serverListsOffered > 0; }, 10000, Options()));
  EXPECT_TRUE(peer.Finish());
  ASSERT_NE(line, nullptr);

  EXPECT_EQ(Rows(), (std::vector<std::string>{"Starting COM PORT....", "Dialing ...  ATDT5551234", "",
                                              "CONNECT 9600", "Line is connected ...", ""}));
  EXPECT_TRUE(line->IsProtocolMode());
  EXPECT_EQ(ActiveModemLine, line.get());
  EXPECT_EQ(line->ServerFileState(), SERVER_FILE_TAKEN);
  EXPECT_FALSE(windows->IsAttached(line->connectWindow()));
  EXPECT_EQ(ReadFileText(ports.dir() + "/REMOTE.DES"), kServers);
  EXPECT_EQ(serverListsOffered, 1);
  // The selection window the main window then opens on REMOTE.DES lists the remote servers.
  char name[SERVER_FIELD_SIZE] = {};
  char password[SERVER_FIELD_SIZE] = {};
  int32_t chosen = -1;
  ServerSelectionWindow selection("raidscrn.dat~SERVER_SELECTION_1", name, password, &chosen,
                                  (ports.dir() + "/REMOTE.DES").c_str());
  ASSERT_FALSE(selection.NoFile());
  ASSERT_NE(selection.Combo(), nullptr);
  ASSERT_EQ(selection.Combo()->list.ItemCount(), 2u);
  EXPECT_STREQ(selection.Combo()->list.Item(0)->Text(), "Server_A");
  EXPECT_STREQ(selection.Combo()->list.Item(1)->Text(), "Server_B");
  EXPECT_EQ(dynamic_cast<UIW_BUTTON*>(selection.Combo()->list.Item(1))->bitmapName, "REMOTE");
  EXPECT_GT(line->ConnectTimeMs(), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(exitSeen);
  // The main window showed the line reading and resting, and resting last.
  ASSERT_FALSE(status.bitmaps.empty());
  EXPECT_EQ(status.bitmaps.back(), "modemon");
  EXPECT_EQ(status.Count("modemrd"), status.Count("modemon"));
  EXPECT_EQ(Leftover(pty, 100), "");  // nothing but the dial, the banner and the start code
}

TEST_F(ModemLineTest, ConnectAndAnswerInOneBatchSwitchInTheSamePollAfterTheBanner) {
  OpenLine();
  ptytest::ModemPeer modem(pty);
  modem.AnswerDial("ATDT5551234\r", "CONNECT 9600\r\n\r\nWelcome " + std::string(kAnswer), 3000);
  modem.Start();
  ASSERT_TRUE(modem.Finish());
  usleep(50 * 1000);
  line->Poll();
  EXPECT_TRUE(line->IsProtocolMode());
  std::string arrived = Leftover(pty, 100);
  EXPECT_EQ(arrived, ptytest::ModemPeer::BannerFrame(kBanner) + ptytest::ModemPeer::StartCodeFrame());
  EXPECT_EQ(Rows().back(), "Line is connected ...");
}

TEST_F(ModemLineTest, SeveralBatchesSendTheBannerAndTheStartCodeOnce) {
  ptytest::ModemPeer peer(pty);
  peer.AnswerDial("ATDT5551234\r", "CONNECT 9600", 3000)
      .Pause(120)
      .Send("\r\nCONNECT 9600/ARQ\r\n")
      .Pause(120)
      .SendInPieces({"\r\nWelcome " + std::string(kAnswer).substr(0, 4), std::string(kAnswer).substr(4) + "\r\n"}, 120)
      .Pause(120)
      .Send("\r\n" + std::string(kAnswer) + "\r\nCONNECT 9600\r\n")
      .Pause(120);
  peer.Start();
  PutConnectRequest(*events, TestEntry());
  EXPECT_TRUE(RunMainLoop([&] { return peer.Done(); }, 10000, Options()));
  RunMainLoop([] { return false; }, 200, Options());
  EXPECT_TRUE(peer.Finish());
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->IsProtocolMode());
  std::string arrived = Leftover(pty, 100);
  EXPECT_EQ(Occurrences(arrived, ptytest::ModemPeer::BannerFrame(kBanner)), 1u) << ptytest::Escaped(arrived);
  EXPECT_EQ(Occurrences(arrived, ptytest::ModemPeer::StartCodeFrame()), 1u) << ptytest::Escaped(arrived);
  EXPECT_LT(arrived.find(ptytest::ModemPeer::BannerFrame(kBanner)), arrived.find(ptytest::ModemPeer::StartCodeFrame()));
}

TEST_F(ModemLineTest, NoCarrierInCommandModeGoesBackToDialling) {
  ptytest::ModemPeer peer(pty);
  peer.AnswerDial("ATDT5551234\r", "CONNECT 9600", 3000)
      .Expect(ptytest::ModemPeer::BannerFrame(kBanner), 3000)
      .Send("\r\nNO CARRIER\r\n")
      .Pause(150)
      .Send("\r\nCONNECT 2400\r\n")
      .PlayHandshake(kBanner, kAnswer, 3000);
  peer.Start();
  PutConnectRequest(*events, TestEntry());
  EXPECT_TRUE(RunMainLoop([&] { return peer.Done() && line && line->IsProtocolMode(); }, 10000, Options()));
  EXPECT_TRUE(peer.Finish());
  ASSERT_NE(line, nullptr);
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "Line is connected ..."), 2);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "NO CARRIER"), rows.end());
  EXPECT_FALSE(exitSeen);  // only in framed mode does the loss end the program
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ModemLineTest, AMessageWaitingEndsAPollAfterOnePass) {
  OpenLine();
  line->SetOwner(nullptr, &status);  // no notifications: the only message is the test's
  line->flags() = LineFlags{1, 1, 1};  // frames for no slot: nothing to show, nothing to paint
  MSG drained;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "nothing waits" : "a message waits");
    status.bitmaps.clear();
    for (int i = 0; i < 100 && PeekMessageA(&drained, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageA(&drained);
    ASSERT_FALSE(PeekMessageA(&drained, nullptr, 0, 0, PM_NOREMOVE)) << "message " << drained.message;
    ASSERT_TRUE(pty.Write(Frame(66, 0, "dropped")));
    usleep(30 * 1000);
    if (pass == 1) {
      ASSERT_TRUE(PostMessageA(MainHandle(), WM_USER, 0, 0));
    }
    line->Poll();
    EXPECT_EQ(line->received().count, 0);
    // Each pass draws "modemrd" once: the second pass found nothing and ended the poll.
    EXPECT_EQ(status.Count("modemrd"), pass == 0 ? 2 : 1);
  }
}

TEST_F(ModemLineTest, WaitSecondsSleepsUntilTheSecondChanges) {
  struct SteppedClock : LineClock {
    int64_t NowMs() override {
      ++reads;
      return now;
    }
    void SleepMs(int64_t ms) override {
      ++sleeps;
      now += std::max<int64_t>(1, ms / 2);  // wakes early: the wait sleeps again
    }
    int64_t now = 5300;
    int reads = 0;
    int sleeps = 0;
  } stepped;
  WaitClockSeconds(stepped, 0);
  EXPECT_EQ(stepped.now, 6000);
  EXPECT_EQ(stepped.reads, stepped.sleeps + 1);  // every look at the clock but the last is followed by a sleep
  stepped.now = 6999;
  stepped.reads = stepped.sleeps = 0;
  WaitClockSeconds(stepped, 2);
  EXPECT_EQ(stepped.now, 9000);
  EXPECT_EQ(stepped.reads, stepped.sleeps + 1);
  EXPECT_LE(stepped.sleeps, 12);  // each sleep takes half of what is left

  // The line waits on the clock it was given.
  OpenLine();
  int before = clock.sleeps;
  int64_t start = clock.NowMs();
  line->WaitSeconds(1);
  EXPECT_GT(clock.sleeps, before);
  EXPECT_GE(clock.NowMs() / 1000, start / 1000 + 2);
}

TEST_F(ModemLineTest, WhatCannotBeOpenedOrDialledIsACOMPortFailure) {
  struct Case {
    const char* what;
    NetNameRecord entry;
    bool windowStays;  // a failed dial leaves the connect window up
  };
  std::vector<Case> cases;
  cases.push_back({"connector 0", TestEntry(), false});
  cases.back().entry.connector = 0;
  cases.push_back({"connector 10", TestEntry(), false});
  cases.back().entry.connector = 10;
  cases.push_back({"the communication page never opened", TestEntry(), false});
  cases.back().entry.baudRate = cases.back().entry.dataBits = 0;
  cases.push_back({"a CR in the phone number", TestEntry(), true});
  cases.back().entry.phoneNumber = "555\rATH0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    EXPECT_EQ(ConnectModemLine(c.entry, nullptr, MainHandle(), &status, Options()), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "COM PORT Failure");
    EXPECT_EQ(boxes[0].caption, "Message");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(boxes[0].owner, MainHandle());
    EXPECT_EQ(Leftover(pty, 50), "");  // no dial string went out
    auto* shown = dynamic_cast<ConnectWindow*>(windows->First());
    EXPECT_EQ(shown != nullptr, c.windowStays);
    if (shown != nullptr) {
      EXPECT_EQ(shown->List()->Item(shown->List()->ItemCount() - 1)->Text(),
                std::string("Not dialled: the phone number may hold only digits, blanks and + - ( ) , * # P T W @ !"));
      windows->Close(shown);
    }
  }
  // The port was let go each time.
  int port = OpenComm("COM1", CommSettings{});
  EXPECT_EQ(port, 0);
  CloseComm(port);
}

TEST_F(ModemLineTest, ASecondConnectIsRefusedWhileALineExists) {
  OpenLine();
  ModemLine* first = line.get();
  EXPECT_EQ(ConnectModemLine(TestEntry(), first, MainHandle(), &status, Options()), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "COM PORT busy, Hangup connection and try again");
  EXPECT_EQ(boxes[0].caption, "Message");
  EXPECT_EQ(line->PortHandle(), 0);
  EXPECT_EQ(windows->First(), line->connectWindow());  // no second connect window
}

TEST_F(ModemLineTest, WithoutTrustedHandshakeSettingsAConnectIsRefusedBeforeDialling) {
  auto setValues = [](const char* banner, const char* answer) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Trevalon\\RemoteLink", &key), ERROR_SUCCESS);
    RegSetValueExA(key, "Banner", 0, REG_SZ, reinterpret_cast<const BYTE*>(banner),
                   static_cast<DWORD>(std::strlen(banner) + 1));
    RegSetValueExA(key, "HandshakeAnswer", 0, REG_SZ, reinterpret_cast<const BYTE*>(answer),
                   static_cast<DWORD>(std::strlen(answer) + 1));
    RegCloseKey(key);
  };
  ModemLineOptions fromSettings = Options();
  fromSettings.handshake.reset();
  auto refused = [&](const char* what, const char* words) {
    SCOPED_TRACE(what);
    boxes.clear();
    EXPECT_EQ(ConnectModemLine(TestEntry(), nullptr, MainHandle(), &status, fromSettings), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(words), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("No connection was tried."), std::string::npos);
    EXPECT_EQ(boxes[0].text.find(kAnswer), std::string::npos);
    EXPECT_EQ(boxes[0].text.find(kBanner), std::string::npos);
    EXPECT_EQ(boxes[0].caption, "Message");
    EXPECT_EQ(windows->First(), nullptr);  // no connect window
    EXPECT_EQ(Leftover(pty, 50), "");      // nothing dialled
  };
  refused("none set", "not set up");
  setValues(kBanner, "12345");
  refused("an answer of five digits", "not valid");
  setValues("Keystage-RMT-2", kAnswer);
  refused("a banner of 14 characters", "not valid");
  setValues(kBanner, kAnswer);
  ASSERT_EQ(chmod(win32::RegistryFile().c_str(), 0644), 0);
  refused("a registry others may read", "other users");
  ASSERT_EQ(chmod(win32::RegistryFile().c_str(), 0600), 0);

  // Set, owner-only: the line dials and uses them.
  ptytest::ModemPeer peer(pty);
  peer.AnswerDial("ATDT5551234\r", "CONNECT 9600", 3000).PlayHandshake(kBanner, kAnswer, 3000);
  peer.Start();
  boxes.clear();
  line.reset(ConnectModemLine(TestEntry(), nullptr, MainHandle(), &status, fromSettings));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(RunMainLoop([&] { return line->IsProtocolMode() && peer.Done(); }, 10000, fromSettings));
  EXPECT_TRUE(peer.Finish());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ModemLineTest, TheLineStatusShowsOneBoxPerBitInTableOrder) {
  LineCounters counters;
  ModemLineOptions options = Options();
  options.comm.readCounters = [&counters](int, LineCounters& out) {
    out = counters;
    return true;
  };
  int result = -1;
  line = std::make_unique<ModemLine>(TestEntry(), result, options);
  ASSERT_GE(result, 0);
  EXPECT_TRUE(boxes.empty());  // the dial's status was clean
  HWND connectWindow = line->connectWindow()->hwnd;
  struct Case {
    uint32_t LineCounters::*count;
    const char* text;
    UINT type;
  } cases[] = {
      {&LineCounters::bufferOverrun, "Receiving queue overflow", MB_OK},
      {&LineCounters::overrun, "Lost Character", MB_OK},
      {&LineCounters::parity, "Parity error", MB_OK},
      {&LineCounters::frame, "Framing error", MB_OK},
      {&LineCounters::breaks, "H/W Detected a break", MB_OK | MB_ICONHAND},
  };
  for (const Case& c : cases) {
    boxes.clear();
    counters.*c.count += 1;
    line->ReportLineStatus();
    ASSERT_EQ(boxes.size(), 1u) << c.text;
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "Message");
    EXPECT_EQ(boxes[0].type, c.type);
    EXPECT_EQ(boxes[0].owner, connectWindow);
  }
  // A combined word: a box for each bit, in the table's order.
  boxes.clear();
  counters.breaks += 1;
  counters.parity += 1;
  line->ReportLineStatus();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Parity error");
  EXPECT_EQ(boxes[1].text, "H/W Detected a break");
  EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_OK | MB_ICONHAND));
  boxes.clear();
  line->ReportLineStatus();  // read and cleared
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ModemLineTest, AHangUpSendsPrefixThenSuffixAndTheLineIsGone) {
  OpenLine();
  ptytest::ModemPeer peer(pty);
  peer.ExpectHangUp("+++", "ATH0\r", 3000);
  peer.Start();
  EXPECT_EQ(line->HangUp(), 5);
  EXPECT_TRUE(peer.Finish());
  EXPECT_TRUE(boxes.empty());
  line.reset();  // as the exit confirmation and the selection window's Cancel do
  int port = OpenComm("COM1", CommSettings{});
  EXPECT_EQ(port, 0) << "the port was let go";
  CloseComm(port);
}

TEST_F(ModemLineTest, AHangUpWhoseSuffixCannotBeSentReportsTheStatusAgain) {
  ModemLineOptions options = Options();
  options.comm.sendWaitMs = 30;
  int result = -1;
  line = std::make_unique<ModemLine>(TestEntry(), result, options);
  ASSERT_GE(result, 0);
  // The modem stops taking bytes: fill the line until, after a pause, it takes no more.
  std::string block(256, 'F');
  for (int round = 0; round < 100; ++round) {
    bool took = false;
    for (int i = 0; i < 2000 && WriteComm(line->PortHandle(), block.data(), static_cast<int>(block.size())) > 0; ++i)
      took = true;
    if (!took) break;
    usleep(10 * 1000);
  }
  GetCommError(line->PortHandle(), nullptr);  // start clean
  boxes.clear();
  EXPECT_LT(line->HangUp(), 0);
  ASSERT_EQ(boxes.size(), 2u);  // after the prefix, and again after the suffix
  for (const ShownBox& box : boxes) EXPECT_EQ(box.text, "Transmission queue full");
}

}  // namespace
}  // namespace remotetest

namespace remotetest {
namespace {

// The server selection window asked for a line by the remote server list: the list window
// goes, the line dials from the entry and belongs to the selection window, Cancel hangs it up.
TEST_F(ModemLineTest, TheSelectionWindowMakesTheLineItIsAskedForAndCancelHangsItUp) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Trevalon\\RemoteLink", &key), ERROR_SUCCESS);
  RegSetValueExA(key, "Banner", 0, REG_SZ, reinterpret_cast<const BYTE*>(kBanner), static_cast<DWORD>(std::strlen(kBanner) + 1));
  RegSetValueExA(key, "HandshakeAnswer", 0, REG_SZ, reinterpret_cast<const BYTE*>(kAnswer),
                 static_cast<DWORD>(std::strlen(kAnswer) + 1));
  RegCloseKey(key);
  std::string list = ports.dir() + "/SERVER.DES";
  FILE* f = std::fopen(list.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("1\nLocal_Serv 00 LOCAL\n", f);
  std::fclose(f);
  char name[SERVER_FIELD_SIZE] = {};
  char password[SERVER_FIELD_SIZE] = {};
  int32_t chosen = -1;
  ServerSelectionWindow selection("raidscrn.dat~SERVER_SELECTION_1", name, password, &chosen, list.c_str());
  windows->Attach(&selection);

  auto* listWindow = new UIW_WINDOW(0, 0, 20, 5);
  windows->Attach(listWindow);
  auto* request = new ConnectRequest;
  request->window = listWindow;
  request->entry = std::make_unique<NetNameRecord>(TestEntry());
  selection.Event(UI_EVENT(kConnectRemote, 1, 0, request));
  ASSERT_NE(selection.ModemLine(), nullptr);
  EXPECT_EQ(Leftover(pty, 200), "ATDT5551234\r");
  EXPECT_EQ(ActiveModemLine, selection.ModemLine());
  EXPECT_EQ(windows->Count(), 2u);  // the selection window and the line's connect window
  EXPECT_TRUE(boxes.empty());

  // A second request while the line exists is refused as busy; its list window still goes.
  auto* again = new ConnectRequest;
  again->window = new UIW_WINDOW(0, 0, 20, 5);
  again->entry = std::make_unique<NetNameRecord>(TestEntry());
  ModemLine* first = selection.ModemLine();
  selection.Event(UI_EVENT(kConnectRemote, 1, 0, again));
  EXPECT_EQ(selection.ModemLine(), first);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "COM PORT busy, Hangup connection and try again");

  selection.Event(UI_EVENT(EV_CANCEL));
  EXPECT_EQ(Leftover(pty, 200), "+++ATH0\r");
  EXPECT_EQ(selection.ModemLine(), nullptr);
  EXPECT_EQ(ActiveModemLine, nullptr);
  EXPECT_EQ(chosen, 0);
  int port = OpenComm("COM1", CommSettings{});
  EXPECT_EQ(port, 0) << "the port was let go";
  CloseComm(port);
  windows->Remove(&selection);
}

}  // namespace
}  // namespace remotetest
