// The remote line's reading of what it received, batch by batch, in both modes.
#include "remote/line_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The text ParseCommandMode is told to look for. Once CONNECT was seen, a line containing it makes
// the parser return 1.
constexpr std::string_view kAnswer = "4711230815";

// Copies every line and payload it is handed, so the record does not depend on the receive buffer,
// which later batches change.
struct Recorder : LineEvents {
  void ShowLine(std::string_view line) override { lines.emplace_back(line); }
  void CarrierLost() override { ++carrierLost; }
  void ServerFile(std::span<const uint8_t> payload) override { files.emplace_back(payload.begin(), payload.end()); }
  void Reply(const ReplyFrame& frame) override {
    replies.push_back({frame.slot, frame.status, std::string(frame.payload.begin(), frame.payload.end())});
  }
  // Keeps slot, status and payload but not the mark. The defaulted comparison lets whole lists of
  // replies be compared at once.
  struct Seen {
    int32_t slot;
    int32_t status;
    std::string payload;
    bool operator==(const Seen&) const = default;
  };
  std::vector<std::string> lines;
  int carrierLost = 0;
  std::vector<std::string> files;
  std::vector<Seen> replies;
};

// The test framework makes a new fixture for each test, so buffer, flags and events start fresh.
// Within one test they carry over from batch to batch, which is how split input is tried.
class LineParserTest : public ::testing::Test {
protected:
  // Appends a batch as a receive does.
  void Receive(const std::string& bytes) {
    // What does not fit is cut off and lost, so a batch of kLineBufferSize bytes fills the buffer
    // whatever it already holds.
    size_t n = std::min(bytes.size(), buffer.Room());
    std::memcpy(buffer.bytes.data() + buffer.count, bytes.data(), n);
    buffer.count += static_cast<int32_t>(n);
    // The byte behind the held ones is set to NUL, so Room must always leave space for it.
    buffer.bytes[static_cast<size_t>(buffer.count)] = 0;
  }
  int Command(const std::string& bytes) {
    Receive(bytes);
    return ParseCommandMode(buffer, flags, kAnswer, events);
  }
  int Framed(const std::string& bytes) {
    Receive(bytes);
    return ParseFramedMode(buffer, flags, events);
  }
  std::string Held() const { return std::string(buffer.Held().begin(), buffer.Held().end()); }
  static std::string Frame(int32_t slot, int32_t status, const std::string& payload) {
    std::vector<uint8_t> f = EncodeReplyFrame(slot, status, payload);
    return std::string(f.begin(), f.end());
  }

  ReceiveBuffer buffer;
  LineFlags flags;
  Recorder events;
};

TEST_F(LineParserTest, CommandLinesAreShownOneByOneWithoutTheirLineFeed) {
  // Only a CR ends a line, and the LF after it is dropped from the front of the next one: "\nOK"
  // is shown as "OK".
  EXPECT_EQ(Command("ATDT5551234\r\nOK\r\nRIN"), 0);
  EXPECT_EQ(events.lines, (std::vector<std::string>{"ATDT5551234", "OK"}));
  // What follows the last CR stays for the next batch.
  EXPECT_EQ(Held(), "\nRIN");
  EXPECT_EQ(buffer.bytes[static_cast<size_t>(buffer.count)], 0);
  // Completes the held "\nRIN" to "\nRING\r", which is shown as "RING", and the new LF stays
  // behind.
  Command("G\r\n");
  EXPECT_EQ(events.lines.back(), "RING");
  EXPECT_EQ(Held(), "\n");

  std::string longLine(150, 'x');
  Command(longLine + "\r");
  // A shown line is cut to 99 characters; the rest of the 150 is not shown as a second line.
  EXPECT_EQ(events.lines.back(), std::string(99, 'x'));
  EXPECT_EQ(flags.connectSeen, 0);
}

TEST_F(LineParserTest, TheHandshakeTextsAreNeverShown) {
  // Before CONNECT the answer is no answer, and still not shown; nor is an echoed banner,
  // even past the cut.
  Receive("\r\n" + std::string(kAnswer) + "\r\n0013Keystage-RMT\x05\r\n" + std::string(120, 'y') +
          "Keystage-RMT\r\nOK\r\n");
  // The last argument is the banner to hide. In the long line it starts after 120 other
  // characters, so the search must cover the whole line and not just the 99 that would be shown.
  // The empty line comes from the CR at the very start.
  EXPECT_EQ(ParseCommandMode(buffer, flags, kAnswer, events, "Keystage-RMT"), 0);
  EXPECT_EQ(events.lines, (std::vector<std::string>{"", "OK"}));
}

TEST_F(LineParserTest, AConnectSplitOverTwoBatchesIsSeen) {
  // The unfinished word stays in the buffer and sets no flag. The search works on complete lines,
  // so the second batch makes it whole.
  Command("\r\nCONN");
  EXPECT_EQ(flags.connectSeen, 0);
  Command("ECT 9600\r\n");
  EXPECT_EQ(flags.connectSeen, 1);
  EXPECT_EQ(events.lines.back(), "CONNECT 9600");
}

TEST_F(LineParserTest, NoCarrierClearsTheFlagsAndTheAnswerEndsWhatIsShown) {
  // The answer counts only once CONNECT was seen.
  EXPECT_EQ(Command(std::string(kAnswer) + "\r\n"), 0);
  Command("CONNECT 2400\r\n");
  ASSERT_EQ(flags.connectSeen, 1);
  // Set by hand, so that the zeros after NO CARRIER prove that all three flags are cleared.
  flags.answerSeen = 1;
  flags.framedMode = 1;
  Command("NO CARRIER\r\n");
  EXPECT_EQ(flags.connectSeen, 0);
  EXPECT_EQ(flags.answerSeen, 0);
  EXPECT_EQ(flags.framedMode, 0);
  EXPECT_EQ(events.lines.back(), "NO CARRIER");

  size_t shown = events.lines.size();
  // CONNECT and the answer come in one batch, and the answer counts even in the middle of a line.
  // The lines after it are used up without being shown, and only what follows the last CR is held.
  EXPECT_EQ(Command("CONNECT 9600\r\nserver " + std::string(kAnswer) + " ready\r\nlater\r\nlast\r\n"), 1);
  EXPECT_EQ(events.lines.size(), shown + 1);
  EXPECT_EQ(events.lines.back(), "CONNECT 9600");
  EXPECT_EQ(Held(), "\n");
}

TEST_F(LineParserTest, AFullBufferWithoutACrIsShownCutAndDropped) {
  // A full buffer without a CR could never take the CR it waits for. It is therefore shown, cut to
  // 99, and emptied, so that the next line can come in.
  Command(std::string(kLineBufferSize, 'z'));
  ASSERT_EQ(events.lines.size(), 1u);
  EXPECT_EQ(events.lines[0], std::string(99, 'z'));
  EXPECT_EQ(buffer.count, 0);
  EXPECT_GT(buffer.Room(), 0u);
  Command("OK\r");
  EXPECT_EQ(events.lines.back(), "OK");
}

TEST_F(LineParserTest, AFrameInThreePiecesIsReadOnceWhole) {
  // An eight-byte payload makes 4 + 9 + 8 + 2 = 23 bytes, handed over as 3, 10 and 10.
  std::string frame = Frame(7, 0, "0000001A");
  EXPECT_EQ(Framed(frame.substr(0, 3)), 0);
  EXPECT_EQ(Framed(frame.substr(3, 10)), 0);
  EXPECT_TRUE(events.replies.empty());
  EXPECT_EQ(buffer.count, 13);  // untouched until the rest arrives
  // The result follows this flag: 0 above while it was clear, 1 below once it is set.
  flags.answerSeen = 1;
  EXPECT_EQ(Framed(frame.substr(13)), 1);
  ASSERT_EQ(events.replies.size(), 1u);
  EXPECT_EQ(events.replies[0], (Recorder::Seen{7, 0, "0000001A"}));
  EXPECT_EQ(buffer.count, 0);
}

TEST_F(LineParserTest, FramesInOneBatchAreAllReadAndOddSlotsDropped) {
  // The payload holds a CR, an LF and a NUL, so the frame's end can only come from its length.
  std::string file("3\r\nServer_1 01 LOCAL\0tail", 25);
  // Slots 0 and 63 arrive as replies, 65 goes to ServerFile and 66 is dropped without harm to the
  // frames behind it. The last "00" may begin another frame and is held.
  Framed(Frame(0, 2, "") + Frame(66, 0, "dropped") + Frame(63, 1, "AB") + Frame(65, 0, file) + "00");
  EXPECT_EQ(events.replies, (std::vector<Recorder::Seen>{{0, 2, ""}, {63, 1, "AB"}}));
  ASSERT_EQ(events.files.size(), 1u);
  EXPECT_EQ(events.files[0], file);  // a NUL inside does not cut it
  EXPECT_EQ(Held(), "00");
}

// After a bad frame, reading goes on behind the next CR NUL. With a length of 0011 the end is
// expected at bytes 15 and 16, which are already the next frame's "00"; dropping as far as that
// length says would lose a good frame.
TEST_F(LineParserTest, BadFramesAreDroppedUpToTheirEndAndTheNextIsRead) {
  struct Case {
    const char* name;
    std::string bad;
  } cases[] = {
      {"letters for a length", std::string("00x90001000\r\0", 13)},
      {"a length below the fields", std::string("0005ABCDE\r\0", 11)},
      {"a slot that is not digits", std::string("0009000A0000x\r\0", 15)},
      {"a length past its end", std::string("001100010000x\r\0", 15)},
      {"a length short of its end", std::string("000900010000xyz\r\0", 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by all the cases, so leftovers of one must not reach the next.
    buffer.Clear();
    events.replies.clear();
    Framed(c.bad + Frame(5, 0, "12") + Frame(6, 0, "34"));
    EXPECT_EQ(events.replies, (std::vector<Recorder::Seen>{{5, 0, "12"}, {6, 0, "34"}}));
    EXPECT_EQ(buffer.count, 0);
  }
  // A bad start waits for its end; bytes that fill the buffer without one are dropped.
  buffer.Clear();
  events.replies.clear();
  Framed("xx");
  EXPECT_EQ(Held(), "xx");
  // With no CR NUL in a full buffer there is no place to resume, so everything goes and the next
  // frame is read from a clean start.
  Framed(std::string(kLineBufferSize, 'q'));
  EXPECT_EQ(buffer.count, 0);
  Framed(Frame(1, 0, ""));
  EXPECT_EQ(events.replies.size(), 1u);
}

TEST_F(LineParserTest, NoCarrierEndsTheLineOnlyWhereAFrameWouldBegin) {
  flags = {1, 1, 1};
  // Inside a payload the words are data, as the frame is taken whole by its length.
  Framed(Frame(3, 0, "log says NO CARRIER here"));
  ASSERT_EQ(events.replies.size(), 1u);
  EXPECT_EQ(events.carrierLost, 0);
  EXPECT_EQ(flags.framedMode, 1);

  // Split over two batches, after the modem's line ends.
  EXPECT_EQ(Framed(Frame(4, 0, "") + "\r\nNO CAR"), 1);
  EXPECT_EQ(events.carrierLost, 0);
  // The loss clears the flags, so the result falls back to 0, and the frame behind it in the same
  // batch is thrown away with the rest of the buffer.
  EXPECT_EQ(Framed("RIER\r\n" + Frame(5, 0, "")), 0);
  EXPECT_EQ(events.carrierLost, 1);
  EXPECT_EQ(flags.connectSeen + flags.answerSeen + flags.framedMode, 0);
  EXPECT_EQ(buffer.count, 0);
  EXPECT_EQ(events.replies.size(), 2u);  // nothing after it is read
}

}  // namespace
