// The frames of the remote line and the hexadecimal payloads, byte for byte.
#include "remote/frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/hex_bytes.h"

namespace {

// A view that owns nothing: the string must outlive it. A temporary passed inside a call lives
// until the full expression ends, which is enough for the uses here.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(SentFrame, LengthDigitsPayloadCrNul) {
  // Ten bytes more than the largest frame, filled with 0xEE, so that a write past the end of a
  // frame can be seen.
  std::vector<uint8_t> out(kMaxSentFrameSize + 10, 0xEE);
  // The frames are built with explicit lengths because a literal with a NUL inside would be cut
  // there. For "43" that is 4 digits + 2 + CR + NUL = 8.
  struct Case {
    std::string payload;
    std::string frame;
  } cases[] = {
      {"", std::string("0000\r\0", 6)},
      {"43", std::string("000243\r\0", 8)},
      {std::string("A\0B", 3), std::string("0003A\0B\r\0", 9)},
  };
  for (const Case& c : cases) {
    int size = EncodeSentFrame(Bytes(c.payload), out);
    ASSERT_EQ(size, static_cast<int>(c.frame.size()));
    EXPECT_EQ(std::string(out.begin(), out.begin() + size), c.frame);
    std::vector<uint8_t> back;
    // The result is the number of bytes the frame took, so a reader knows where the next one
    // starts.
    EXPECT_EQ(DecodeSentFrame(std::span<const uint8_t>(out.data(), static_cast<size_t>(size)), back), size);
    EXPECT_EQ(Text(back), c.payload);
  }
  std::string longest(9999, 'x');
  // 9999 is the largest length four digits can hold: 4 + 9999 + 2 = 10005 bytes, with the CR at
  // 10003, the NUL at 10004 and the filler untouched from 10005 on.
  ASSERT_EQ(EncodeSentFrame(Bytes(longest), out), 10005);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "9999");
  EXPECT_EQ(out[10003], '\r');
  EXPECT_EQ(out[10004], 0);
  EXPECT_EQ(out[10005], 0xEE);

  // Filled again so that the check of out[0] shows that a refused payload has not begun to be
  // written.
  std::fill(out.begin(), out.end(), 0xEE);
  EXPECT_EQ(EncodeSentFrame(Bytes(std::string(10000, 'x')), out), -1);
  EXPECT_EQ(out[0], 0xEE);
  std::vector<uint8_t> small(7);
  // The frame needs 8 bytes and the buffer has 7, so it is refused and not cut.
  EXPECT_EQ(EncodeSentFrame(Bytes("43"), small), -1);
}

// 0 asks for more bytes and -1 means the frame is bad. The frame "000243\r" lacks only its NUL and
// still waits, while a letter among the length digits is bad at once, although that frame is just
// as incomplete.
TEST(SentFrame, TheFarSideReadsWholeFramesOnly) {
  std::vector<uint8_t> payload;
  EXPECT_EQ(DecodeSentFrame(Bytes("00"), payload), 0);
  EXPECT_EQ(DecodeSentFrame(Bytes("000243\r"), payload), 0);
  EXPECT_EQ(DecodeSentFrame(Bytes("00x243\r"), payload), -1);
  EXPECT_EQ(DecodeSentFrame(Bytes(std::string("000243\n\0", 8)), payload), -1);
}

TEST(ReplyFrame, DecodesItsFieldsAndEndsWhereItsLengthSays) {
  // L = 9 + payload; the payload may hold a NUL and a CR.
  std::string payload("AB\0\rCD", 6);
  // The 9 are four digits of slot, four of status and the mark. Six payload bytes make L = 15, and
  // the whole frame takes 4 + 15 + 2 = 21 bytes.
  std::vector<uint8_t> bytes = EncodeReplyFrame(12, 3, payload, '*');
  ASSERT_EQ(Text(bytes), std::string("001500120003*AB\0\rCD\r\0", 21));
  bytes.push_back('9');  // the next frame's first byte is not this one's
  ReplyFrame frame;
  ASSERT_EQ(DecodeReplyFrame(bytes, frame), FrameRead::kFrame);
  EXPECT_EQ(frame.length, 15);
  EXPECT_EQ(frame.slot, 12);
  EXPECT_EQ(frame.status, 3);
  EXPECT_EQ(frame.mark, '*');
  EXPECT_EQ(frame.Size(), 21u);
  EXPECT_EQ(std::string(frame.payload.begin(), frame.payload.end()), payload);

  // The largest payload gives L = 9999, so the total is again 10005. One byte more no longer fits
  // four digits, nor does slot 10000 or a negative status; an empty vector reports the failure.
  EXPECT_EQ(EncodeReplyFrame(65, 0, std::string(kMaxReplyPayload, 'x')).size(), 10005u);
  EXPECT_TRUE(EncodeReplyFrame(65, 0, std::string(kMaxReplyPayload + 1, 'x')).empty());
  EXPECT_TRUE(EncodeReplyFrame(10000, 0, "").empty());
  EXPECT_TRUE(EncodeReplyFrame(1, -1, "").empty());
}

// A bad start is reported as soon as it shows, so "0x" fails after two bytes. In the last case L =
// 10 calls for 16 bytes and 15 are there: the CR counts as payload and the frame still waits.
TEST(ReplyFrame, StartsThatMayYetBeGoodWaitAndOthersAreBad) {
  struct Case {
    std::string bytes;
    FrameRead read;
  } cases[] = {
      {"", FrameRead::kNeedMore},
      {"00", FrameRead::kNeedMore},
      {"0009", FrameRead::kNeedMore},
      {"00090001", FrameRead::kNeedMore},
      {"000900010000x\r", FrameRead::kNeedMore},
      {std::string("000900010000x\r\0", 15), FrameRead::kFrame},
      {"0x", FrameRead::kBad},            // a length that is not digits
      {"0008", FrameRead::kBad},          // shorter than its own fields
      {"0000", FrameRead::kBad},
      {"00090A01", FrameRead::kBad},      // a slot that is not digits
      {"000900010-00", FrameRead::kBad},  // nor the status
      {std::string("000900010000x\n\0", 15), FrameRead::kBad},  // no CR where it ends
      {std::string("000900010000x\rX", 15), FrameRead::kBad},   // no NUL behind it
      {std::string("001000010000x\r\0", 15), FrameRead::kNeedMore},
  };
  for (const Case& c : cases) {
    ReplyFrame frame;
    EXPECT_EQ(DecodeReplyFrame(Bytes(c.bytes), frame), c.read) << c.bytes;
  }
}

// The ":@" case fits a digit value of the character code less 0x37 above '9': 0x3A gives 3 and
// 0x40 gives 9, hence 0x39. 'G' would give 16, which is no hexadecimal digit, and fails.
TEST(HexToBytes, UpperCaseDigitPairs) {
  struct Case {
    std::string text;
    bool ok;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"", true, {}},
      {"00FF7A10", true, {0x00, 0xFF, 0x7A, 0x10}},
      {"9A", true, {0x9A}},
      {":@", true, {0x39}},  // 0x3A-0x40 read as 3 to 9
      {"ff", false, {}},     // lower case fails
      {"0G", false, {}},
      {"0 ", false, {}},
      {"ABC", false, {}},    // odd
      {std::string("0\0", 2), false, {}},
  };
  for (const Case& c : cases) {
    auto got = HexToBytes(c.text);
    // Stops the test before an empty result could be dereferenced below.
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*got, c.bytes) << c.text;
    }
  }
  // Every byte value goes through both directions, which covers all the digit pairs that
  // BytesToHex can write.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  EXPECT_EQ(BytesToHex(std::vector<uint8_t>{0xAB, 0x01}), "AB01");
  EXPECT_EQ(*HexToBytes(BytesToHex(all)), all);
}

}  // namespace
