// The modem line against a scripted modem peer over a pty mapped to COM1, in a headless kit
// loop: the connect window, command mode, framed replies, REMOTE.DES and the loss of carrier.
#include "tests/remote/modem_line_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/requests/adapter_queries.h"
#include "remote/hex_bytes.h"

namespace remotetest {
namespace {

// Binary mode matters because the tests compare carriage returns and NUL bytes exactly. A file
// that cannot be opened gives an empty string instead of a failure, so an unwritten file shows up
// as a mismatch in the caller's comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(ModemLineTest, TheConnectWindowComesUpWithItsFirstRows) {
  OpenLine();
  ConnectWindow* window = line->connectWindow();
  EXPECT_EQ(window->woStatus & WOS_READ_ERROR, 0);
  EXPECT_STREQ(window->Text(), "Remote Connection");
  EXPECT_TRUE(windows->IsAttached(window));
  ASSERT_NE(window->List(), nullptr);
  EXPECT_NE(window->List()->scrollBar, nullptr);
  // Both rows are there before the peer has sent a byte, so every later row list in these tests
  // starts with them.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Starting COM PORT....", "Dialing ...  ATDT5551234"}));
  EXPECT_EQ(line->PortHandle(), 0);
  EXPECT_FALSE(line->IsProtocolMode());
  EXPECT_EQ(line->ServerFileState(), SERVER_FILE_NONE);
  EXPECT_EQ(line->received().count, 0);
  // The widest row fits on the screen.
  RECT r;
  GetWindowRect(window->hwnd, &r);
  EXPECT_LE(r.right, 1024);
  EXPECT_GE(r.left, 0);
  EXPECT_GE(window->List()->PixelRegion().Width(), 104 * display->metrics().cellWidth);
}

// A sent frame is four decimal digits of payload length, the payload, then a carriage return and a
// NUL. SendFrame returns the size of the whole frame: 0 + 6 for the empty one, 9999 + 6 = 10005
// for the longest. A payload of 10000 would need a fifth digit, so it is refused with -1, as is a
// negative length.
TEST_F(ModemLineTest, SentFramesReachThePeerWholeAndTooLongOnesAreRefused) {
  OpenLine();
  std::string arrived;
  ASSERT_GE(line->SendFrame("43", 2), 0);
  // The explicit length keeps the closing NUL in the expected text; built from the literal alone,
  // the string would stop before it. The same holds for the other expected frames.
  EXPECT_TRUE(pty.Expect(std::string("000243\r\0", 8), 2000, arrived));
  EXPECT_EQ(line->SendFrame("", 0), 6);
  EXPECT_TRUE(pty.Expect(std::string("0000\r\0", 6), 2000, arrived));
  std::string longest(9999, 'P');
  // A pty holds only a few kilobytes unread, so the 10005 bytes need a peer that reads while
  // SendFrame is still writing.
  ptytest::ModemPeer reader(pty);
  reader.Expect("9999" + longest + std::string("\r\0", 2), 3000);
  reader.Start();
  EXPECT_EQ(line->SendFrame(longest.c_str(), 9999), 10005);
  EXPECT_TRUE(reader.Finish());
  std::string tooLong(10000, 'Q');
  EXPECT_EQ(line->SendFrame(tooLong.c_str(), 10000), -1);
  EXPECT_EQ(line->SendFrame(nullptr, -1), -1);
  arrived.clear();
  // A refused frame must put nothing on the wire, not even its length digits. The short wait gives
  // stray bytes time to arrive before the read looks for them.
  usleep(50 * 1000);
  pty.ReadSome(arrived);
  EXPECT_EQ(arrived, "");

  const char banner[] = "Keystage-RMT";
  uint8_t sum = 0;
  for (char c : std::string(banner)) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  EXPECT_EQ(ModemLine::Checksum(reinterpret_cast<const uint8_t*>(banner), 12), sum);
  // The checksum is the byte sum modulo 256: 0xFF + 0x02 = 0x101, of which 0x01 remains.
  EXPECT_EQ(ModemLine::Checksum(reinterpret_cast<const uint8_t*>("\xFF\x02"), 2), 1);
}

TEST_F(ModemLineTest, CommandModeFromThePeerIntoTheConnectWindow) {
  OpenLine();
  bool connectWasSeen = false;
  bool flagsCleared = false;
  int answered = 0;
  // Plays the program's side of the handshake from the flags as they stand after a parse. The
  // first rise of connectSeen sends the banner, and its fall at NO CARRIER dials again. Because
  // connectWasSeen stays set, the second CONNECT sends no second banner, which the peer's script
  // does not expect.
  afterParse = [&](int result) {
    LineFlags& flags = line->flags();
    if (flags.connectSeen && !connectWasSeen) {
      connectWasSeen = true;
      line->SendFrame("Keystage-RMT", 12);
    } else if (connectWasSeen && !flags.connectSeen && !flagsCleared) {
      flagsCleared = true;
      WriteComm(line->PortHandle(), "ATDT5551234\r", 12);
    }
    if (result == 1) ++answered;
  };
  ptytest::ModemPeer peer(pty);
  // The script cuts the word CONNECT in two with a pause, so an unfinished line has to be kept
  // until the rest arrives. It also sends a line of 150 characters, longer than a row may be.
  peer.Send("\r\nOK\r\n" + std::string(150, 'x') + "\r\n\r\nCONN")
      .Pause(80)
      .Send("ECT 9600\r\n")
      .Expect(std::string("0012Keystage-RMT\r\0", 18), 3000)
      .Send("\r\nNO CARRIER\r\n")
      .Expect("ATDT5551234\r", 3000)
      .Send("\r\nCONNECT 2400\r\nWelcome " + std::string(kAnswer) + "\r\nhidden\r\n");
  peer.Start();
  EXPECT_TRUE(RunUntil([&] { return answered > 0; }, 5000));
  EXPECT_TRUE(peer.Finish());
  EXPECT_TRUE(connectWasSeen);
  EXPECT_TRUE(flagsCleared);
  EXPECT_EQ(answered, 1);
  EXPECT_GE(notifications, 3);
  // The blank rows come from the line break the modem puts before its messages: "\r\nOK\r\n" gives
  // "" and then "OK". The 150 x's are cut to 99 and the rest makes no second row. The line with
  // the answer and everything after it stay out of the window, so "CONNECT 2400" is the last row.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Starting COM PORT....", "Dialing ...  ATDT5551234", "", "OK",
                                              std::string(99, 'x'), "", "CONNECT 9600", "", "NO CARRIER", "",
                                              "CONNECT 2400"}));
  // Eleven rows counted from 0 make Item(10) the newest one; the list has to follow the rows as
  // they are added.
  EXPECT_EQ(line->connectWindow()->List()->CurrentItem(), line->connectWindow()->List()->Item(10));
}

TEST_F(ModemLineTest, AReceiveStaysWithinTheRoomAndKeepsTheTextNulEnded) {
  OpenLine();
  ReceiveBuffer& buffer = line->received();
  // Filling the buffer by hand leaves ten places: nine for new bytes and one for the closing NUL.
  buffer.count = static_cast<int32_t>(kLineBufferSize - 10);
  std::memset(buffer.bytes.data(), 'a', static_cast<size_t>(buffer.count));
  buffer.bytes[static_cast<size_t>(buffer.count)] = 0;
  // Of these 50 bytes nine fit now; the other 41 have to wait in the pty without being lost, and
  // are checked at the end.
  ASSERT_TRUE(pty.Write(std::string(50, 'b')));
  int got = 0;
  // Bytes written to a pty need not be readable at once, and Receive returns 0 while none are
  // there, so it is polled up to a deadline.
  for (int64_t deadline = ptytest::NowMs() + 3000; got == 0 && ptytest::NowMs() < deadline; usleep(1000))
    got = line->Receive();
  EXPECT_EQ(got, 9);  // 10,240 - count - 1
  EXPECT_EQ(buffer.count, static_cast<int32_t>(kLineBufferSize - 1));
  EXPECT_EQ(buffer.bytes[kLineBufferSize - 2], 'b');
  EXPECT_EQ(buffer.bytes[kLineBufferSize - 1], 0);
  EXPECT_EQ(line->Receive(), 0);  // no room: nothing taken
  // The parse empties the full buffer; the rest then comes in.
  line->ParseReceived();
  EXPECT_LT(buffer.count, static_cast<int32_t>(kLineBufferSize - 1));
  for (int64_t deadline = ptytest::NowMs() + 3000; buffer.count < 41 && ptytest::NowMs() < deadline; usleep(1000))
    line->Receive();
  // Only the 41 late bytes may remain: neither the a's nor the first nine b's survive the parse.
  // The string is built up to the first NUL, so this also checks that the text is ended in the
  // right place.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.bytes.data())), std::string(41, 'b'));
}

// The queue of the framed tests: requests held (no login, so no pass runs them).
struct HeldRequests {
  // Queues three requests whose blocks start as REQUEST_PENDING, so a test can see that a reply
  // arrived by the status changing. The slot numbers that Enqueue returns are what the peer's
  // frames are addressed to. The blocks and their buffers belong to this object, not to the queue.
  explicit HeldRequests(RequestQueue& queue) {
    kind = NewRequestBlock();
    kind->status = REQUEST_PENDING;
    kind->data = NewRequestBuffer(4);
    kindSlot = queue.Enqueue(REQ_GET_DEVICE_KIND, 17, nullptr, kind);
    log = NewRequestBlock();
    log->status = REQUEST_PENDING;
    log->data = NewRequestBuffer(8001);
    logSlot = queue.Enqueue(REQ_READ_LOG, 0, nullptr, log);
    progress = NewRequestBlock();
    progress->status = REQUEST_PENDING;
    progress->data = NewRequestBuffer(4);
    progressSlot = queue.Enqueue(REQ_REBUILD_PROGRESS, 17, nullptr, progress);
  }
  ~HeldRequests() {
    for (RequestBlock* b : {kind, log, progress}) {
      // The buffer goes first, since its only pointer is in the block.
      FreeRequestBuffer(b->data);
      FreeRequestBlock(b);
    }
  }
  RequestBlock* kind;
  RequestBlock* log;
  RequestBlock* progress;
  int kindSlot, logSlot, progressSlot;
};

TEST_F(ModemLineTest, FramedRepliesCompleteTheirSlotsWhateverTheBatches) {
  OpenLine();
  HeldRequests held(*queue);
  // Setting all three flags skips dialing and handshake and puts the line straight into framed
  // mode.
  line->flags() = LineFlags{1, 1, 1};
  std::string first = Frame(held.kindSlot, 0, "2");
  std::string logText = "12:00 rebuild done\r\nNO CARRIER was logged\r\n";
  ptytest::ModemPeer peer(pty);
  // The first cut falls inside the four length digits and the second further into the frame, so
  // neither a length nor a body can be counted on to arrive in one read.
  peer.SendInPieces({first.substr(0, 2), first.substr(2, 9), first.substr(11)}, 40)
      .Pause(40)
      .Send(Frame(66, 0, "other") + std::string("0x12junk\r\0", 10) + Frame(held.logSlot, 0, logText) +
            Frame(held.progressSlot, 1, ""));
  peer.Start();
  // The progress reply is the last thing sent, so once it is in, all earlier frames have been
  // dealt with.
  EXPECT_TRUE(RunUntil([&] { return held.progress->status != REQUEST_PENDING; }, 5000));
  EXPECT_TRUE(peer.Finish());
  EXPECT_EQ(held.kind->status, 0);
  EXPECT_EQ(ReadDataWord(held.kind), 2);
  EXPECT_EQ(held.log->status, 0);
  EXPECT_EQ(std::string(static_cast<const char*>(held.log->data)), logText);
  EXPECT_EQ(held.progress->status, 1);
  // This reply carried no text, so the 5 is not something the peer sent.
  EXPECT_EQ(ReadDataWord(held.progress), 5);
  // "NO CARRIER" inside the log was data: the line goes on.
  EXPECT_TRUE(line->IsProtocolMode());
  EXPECT_FALSE(exitSeen);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(queue->Slot(held.kindSlot).code, REQ_GET_DEVICE_KIND);  // slots stay for their owners
}

TEST_F(ModemLineTest, NoCarrierBetweenFramesEndsTheProgramAfterItsMessage) {
  OpenLine();
  HeldRequests held(*queue);
  line->flags() = LineFlags{1, 1, 1};
  ptytest::ModemPeer peer(pty);
  // One write holds a reply, the loss of carrier and another reply. The first must complete its
  // request even though the line is lost right behind it in the same data.
  peer.Send(Frame(held.kindSlot, 0, "3") + "\r\nNO CARRIER\r\n" + Frame(held.progressSlot, 0, ""));
  peer.Start();
  EXPECT_TRUE(RunUntil([&] { return exitSeen; }, 5000));
  EXPECT_TRUE(peer.Finish());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, " Remote line is Disconnected. Program will terminate. ");
  EXPECT_EQ(boxes[0].caption, "Trevalon Keystage(TM) Message");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
  EXPECT_EQ(boxes[0].owner, windows->First()->hwnd);
  EXPECT_EQ(held.kind->status, 0);
  EXPECT_EQ(held.progress->status, REQUEST_PENDING);  // nothing after the loss is read
  // All three flags fall and the buffer is emptied, which leaves nothing of the last frame to be
  // parsed.
  EXPECT_EQ(line->flags().connectSeen + line->flags().answerSeen + line->flags().framedMode, 0);
  EXPECT_EQ(line->received().count, 0);
}

TEST_F(ModemLineTest, TheExitGoesToTheTailOfTheKitsQueue) {
  OpenLine();
  line->flags() = LineFlags{1, 1, 1};
  // An event queued beforehand shows the order: the exit has to come behind it, so the program
  // still handles what was already waiting.
  events->Put(UI_EVENT(31234));
  ReceiveBuffer& buffer = line->received();
  const std::string text = "\r\nNO CARRIER\r\n";
  // The bytes go straight into the buffer, so the parse can be checked without the pty or the kit
  // loop taking events from the queue.
  std::memcpy(buffer.bytes.data(), text.data(), text.size());
  buffer.count = static_cast<int32_t>(text.size());
  EXPECT_EQ(line->ParseReceived(), 0);
  std::vector<EVENT_TYPE> queued;
  UI_EVENT event;
  while (events->Get(event, Q_NO_POLL) == 0) queued.push_back(event.type);
  EXPECT_EQ(queued, (std::vector<EVENT_TYPE>{31234, KE_EXIT}));
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ModemLineTest, WithoutAQueueOfItsOwnRepliesGoToThePublishedOne) {
  int result = 0;
  ModemLineOptions options;
  options.handshake = HandshakeSettings{kBanner, kAnswer};
  ModemLine published(NetNameRecord{}, result, options);  // no port: the replies are handed in
  EXPECT_EQ(result, -1);
  // The block has no data buffer; the reply used here has empty text, and only its status, 4, is
  // looked at.
  RequestBlock block{};
  block.status = REQUEST_PENDING;
  int slot = queue->Enqueue(REQ_MAKE_ONLINE, 0, nullptr, &block);
  ReplyFrame frame;
  std::vector<uint8_t> bytes = EncodeReplyFrame(slot, 4, "");
  ASSERT_EQ(DecodeReplyFrame(bytes, frame), FrameRead::kFrame);
  published.DispatchReply(frame);  // none published: dropped
  EXPECT_EQ(block.status, REQUEST_PENDING);
  PublishRequestQueue(queue.get());
  published.DispatchReply(frame);
  // The published queue is shared beyond this test, so it is withdrawn before the fixture's queue
  // goes away.
  PublishRequestQueue(nullptr);
  EXPECT_EQ(block.status, 4);
}

TEST_F(ModemLineTest, AHangUpInFramedModeIsTheLossOfCarrier) {
  OpenLine();
  line->flags() = LineFlags{1, 1, 1};
  ptytest::ModemPeer peer(pty);
  peer.Pause(30).HangUp();
  peer.Start();
  EXPECT_TRUE(RunUntil([&] { return exitSeen; }, 5000));
  EXPECT_TRUE(peer.Finish());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Trevalon Keystage(TM) Message");
  // After the hang-up a read fails with a negative result every time it is tried, so the message
  // must depend on the first loss and not on each failed read.
  EXPECT_LT(line->Receive(), 0);
  EXPECT_EQ(boxes.size(), 1u);  // told once
}

TEST_F(ModemLineTest, TheServerFileIsWrittenWholeAndReplacedWhole) {
  OpenLine();
  line->flags() = LineFlags{1, 1, 1};
  // The length is given because the third name contains a NUL. 3 + 3 * 20 = 63 bytes, and 63 + 9
  // gives the 0072 at the head of the frame. The file must hold that NUL and all that follows it,
  // so it cannot be written as a C string.
  std::string description("3\r\nServer_A 01 REMOTE\r\nServer_B 02 REMOTE\r\nServer\0C 03 REMOTE\r\n", 63);
  std::string frame = Frame(SERVER_FILE_SLOT, 0, description);
  ASSERT_EQ(frame.substr(0, 4), "0072");  // n + 9
  ptytest::ModemPeer peer(pty);
  peer.SendInPieces({frame.substr(0, 20), frame.substr(20)}, 30);
  peer.Start();
  EXPECT_TRUE(RunUntil([&] { return line->ServerFileState() == SERVER_FILE_WRITTEN; }, 5000));
  EXPECT_TRUE(peer.Finish());
  const std::string path = ports.dir() + "/REMOTE.DES";
  EXPECT_EQ(ReadFile(path), description);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Without this the state would still be SERVER_FILE_WRITTEN from the first file, and the wait
  // below would end before the second one arrived.
  line->SetServerFileState(SERVER_FILE_TAKEN);
  ASSERT_TRUE(pty.Write(Frame(SERVER_FILE_SLOT, 0, "1\r\nS 01 REMOTE\r\n")));
  EXPECT_TRUE(RunUntil([&] { return line->ServerFileState() == SERVER_FILE_WRITTEN; }, 5000));
  EXPECT_EQ(ReadFile(path), "1\r\nS 01 REMOTE\r\n");  // no old tail
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ModemLineTest, AServerFileThatCannotBeWrittenIsReported) {
  std::string notAFolder = ports.dir() + "/plain";
  std::ofstream(notAFolder) << "x";
  std::string readOnly = ports.dir() + "/readonly";
  ASSERT_EQ(mkdir(readOnly.c_str(), 0555), 0);
  // A path that runs through a plain file fails for root as well, so at least one case is tried
  // under every user.
  std::vector<std::string> folders = {notAFolder};
  if (geteuid() != 0) folders.push_back(readOnly);  // root writes into read-only folders
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    boxes.clear();
    // The line's port has handle 0; it is closed before a new line opens the port for the next
    // folder.
    CloseComm(0);
    OpenLine(folder);
    line->flags() = LineFlags{1, 1, 1};
    ASSERT_TRUE(pty.Write(Frame(SERVER_FILE_SLOT, 0, "1\r\nS 01 REMOTE\r\n")));
    EXPECT_TRUE(RunUntil([&] { return !boxes.empty(); }, 5000));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error in receiving Server file.");
    EXPECT_EQ(boxes[0].caption, "ERROR");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(boxes[0].owner, line->connectWindow()->hwnd);
    // A failed write must not look like a finished one to code that waits for SERVER_FILE_WRITTEN.
    EXPECT_EQ(line->ServerFileState(), SERVER_FILE_NONE);
    line.reset();
  }
  chmod(readOnly.c_str(), 0755);
}

TEST_F(ModemLineTest, TheConnectWindowAndTheLineOutliveEachOther) {
  // Closed by its close box while the line lives: the line stops showing rows.
  OpenLine();
  ConnectWindow* window = line->connectWindow();
  windows->Close(window);
  // Closing the window has to clear the line's pointer to it; the parse of "RING" below would
  // otherwise add a row to a window that is gone.
  EXPECT_EQ(line->connectWindow(), nullptr);
  ASSERT_TRUE(pty.Write("RING\r\n"));
  int received = 0;
  for (int64_t deadline = ptytest::NowMs() + 3000; received == 0 && ptytest::NowMs() < deadline; usleep(1000))
    received = line->Receive();
  EXPECT_EQ(received, 6);
  EXPECT_EQ(line->ParseReceived(), 0);
  line.reset();

  // Deleted while its window is up: the window stays until it is closed.
  OpenLine();
  window = line->connectWindow();
  line.reset();
  EXPECT_TRUE(windows->IsAttached(window));
  ASSERT_NE(window->AddRow("still here"), nullptr);
  windows->Close(window);

  // Taken off the screen, then deleted with the line (no leak under ASan).
  OpenLine();
  // Remove only detaches the window, so the window manager will no longer delete it and the line
  // has to.
  windows->Remove(line->connectWindow());
  line.reset();
}

}  // namespace
}  // namespace remotetest
