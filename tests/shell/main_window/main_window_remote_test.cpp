// The main window as the watcher of a remote line: a modem line on a pty, owned by the main
// window, against a scripted modem peer. The peer's frames reach the main window as serial
// notifications and complete the blocks of its own request queue.
#include <gtest/gtest.h>

#include <unistd.h>

#include "engine/requests/adapter_queries.h"
#include "engine/requests/request_block.h"
#include "remote/frames.h"
#include "remote/modem_line.h"
#include "remote/remote_state.h"
#include "tests/remote/modem_line_fixture.h"
#include "tests/shell/main_window/main_window_fixture.h"
#include "tests/support/pty_peer.h"
#include "tests/support/serial_ports.h"

namespace shelltest {
namespace {

using remotetest::FastClock;

class MainWindowRemoteTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ResetRemoteStateForTest();
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(ports.Map("COM1", pty.slavePath()));
    Open();
    ModemLineOptions options;
    options.handshake = HandshakeSettings{"Keystage-RMT", "4711230815"};
    options.serverFileDirectory = ports.dir();
    options.queue = main->Queue();
    options.clock = &clock;
    int result = -1;
    line = std::make_unique<ModemLine>(remotetest::TestEntry(), result, std::move(options));
    ASSERT_GE(result, 0);
    line->SetOwner(main->hwnd, main);
    main->AttachRemoteLine(line.get());
    line->flags() = LineFlags{1, 1, 1};
  }
  void TearDown() override {
    if (main) main->AttachRemoteLine(nullptr);
    line.reset();
    ResetRemoteStateForTest();
    MainWindowTest::TearDown();
  }

  // The main loop: every event to the window manager until `done` or the bound; KE_EXIT noted.
  bool RunMainLoop(const std::function<bool()>& done, int boundMs) {
    const int64_t deadline = ptytest::NowMs() + boundMs;
    while (!done() && ptytest::NowMs() < deadline) {
      UI_EVENT event;
      if (events->Get(event, Q_NO_BLOCK) != 0) {
        usleep(2000);
        continue;
      }
      if (event.type == KE_EXIT) {
        exitSeen = true;
        continue;
      }
      windows->Event(event);
    }
    return done();
  }

  RequestBlock* HeldBlock(uint32_t size) {
    RequestBlock* b = NewRequestBlock();
    b->status = REQUEST_PENDING;
    b->data = NewRequestBuffer(size);
    held.push_back(b);
    return b;
  }
  ~MainWindowRemoteTest() override {
    for (RequestBlock* b : held) {
      FreeRequestBuffer(b->data);
      FreeRequestBlock(b);
    }
  }

  static std::string Frame(int32_t slot, int32_t status, const std::string& payload) {
    std::vector<uint8_t> f = EncodeReplyFrame(slot, status, payload);
    return std::string(f.begin(), f.end());
  }

  ptytest::ScratchPorts ports;
  ptytest::PtyPair pty;
  FastClock clock;
  std::unique_ptr<ModemLine> line;
  std::vector<RequestBlock*> held;
  bool exitSeen = false;
};

TEST_F(MainWindowRemoteTest, APeersFrameCompletesTheMainWindowsRequest) {
  EXPECT_EQ(ActiveModemLine, line.get());
  // Working remotely, the local engine does not run a deferred request: only the line does.
  RequestBlock* progress = HeldBlock(4);
  int slot = main->Queue()->Enqueue(REQ_REBUILD_PROGRESS, 17, nullptr, progress);
  ASSERT_EQ(main->Queue()->Slot(slot).code, REQ_REBUILD_PROGRESS);
  ptytest::ModemPeer peer(pty);
  peer.Send(Frame(slot, 0, ""));
  peer.Start();
  EXPECT_TRUE(RunMainLoop([&] { return progress->status != REQUEST_PENDING; }, 5000));
  EXPECT_TRUE(peer.Finish());
  EXPECT_EQ(progress->status, 0);
  EXPECT_FALSE(exitSeen);
  EXPECT_TRUE(line->IsProtocolMode());
  EXPECT_STREQ(main->modemStatusBitmap, kModemOnBitmap);  // the reading picture, then back
}

TEST_F(MainWindowRemoteTest, NoCarrierBetweenFramesEndsTheLoopWithTheLinesMessage) {
  RequestBlock* initialize = HeldBlock(4);
  RequestBlock* progress = HeldBlock(4);
  int initializeSlot = main->Queue()->Enqueue(REQ_INITIALIZE_PROGRESS, 17, nullptr, initialize);
  int progressSlot = main->Queue()->Enqueue(REQ_REBUILD_PROGRESS, 17, nullptr, progress);
  ptytest::ModemPeer peer(pty);
  peer.Send(Frame(initializeSlot, 0, "") + "\r\nNO CARRIER\r\n" + Frame(progressSlot, 0, ""));
  peer.Start();
  EXPECT_TRUE(RunMainLoop([&] { return exitSeen; }, 5000));
  EXPECT_TRUE(peer.Finish());
  EXPECT_EQ(initialize->status, 0);
  EXPECT_EQ(progress->status, REQUEST_PENDING);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Trevalon Keystage(TM) Message:  Remote line is Disconnected. Program will terminate. ");
}

}  // namespace
}  // namespace shelltest
