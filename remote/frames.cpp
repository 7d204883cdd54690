/*
 * Builds and parses the length-prefixed frames of the remote line. The decoders work on whatever
 * has arrived so far: they reject a bad start at once, ask for more bytes while the frame is
 * incomplete, and check the CR NUL at the place the length gives. They hold no state between
 * calls, so the caller keeps the bytes and tries again from the frame's start. The encoders check
 * their sizes before writing anything.
 */
#include "remote/frames.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kNul = 0;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The value of four digits at `at`; -1 when one of them is not a digit.
int32_t FourDigits(std::span<const uint8_t> bytes, size_t at) {
  // Reads four bytes without a bounds check, so callers first make sure that they are there.
  int32_t value = 0;
  for (size_t i = 0; i < kFrameDigits; ++i) {
    uint8_t c = bytes[at + i];
    if (!IsDigit(c)) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Fills from the last digit back, which gives the leading zeros: 42 becomes "0042". The value must
// be 0 to 9999, since higher digits would be dropped.
void PutFourDigits(int32_t value, uint8_t* out) {
  for (int i = static_cast<int>(kFrameDigits) - 1; i >= 0; --i) {
    out[i] = static_cast<uint8_t>('0' + value % 10);
    value /= 10;
  }
}

// True when every byte of [from, to) that is there is a digit.
bool DigitsSoFar(std::span<const uint8_t> bytes, size_t from, size_t to) {
  // Stops at the end of the bytes, so an empty or partial field passes and only a wrong byte
  // already received fails.
  for (size_t i = from; i < std::min(to, bytes.size()); ++i)
    if (!IsDigit(bytes[i])) return false;
  return true;
}

}  // namespace

int EncodeSentFrame(std::span<const uint8_t> payload, std::span<uint8_t> out) {
  if (payload.size() > static_cast<size_t>(kMaxFrameLength)) return -1;
  size_t size = payload.size() + kFrameOverhead;
  if (out.size() < size) return -1;
  PutFourDigits(static_cast<int32_t>(payload.size()), out.data());
  // An empty payload may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!payload.empty()) std::memcpy(out.data() + kFrameDigits, payload.data(), payload.size());
  out[kFrameDigits + payload.size()] = kCr;
  out[kFrameDigits + payload.size() + 1] = kNul;
  return static_cast<int>(size);
}

int DecodeSentFrame(std::span<const uint8_t> bytes, std::vector<uint8_t>& payload) {
  if (!DigitsSoFar(bytes, 0, kFrameDigits)) return -1;
  // Zero cannot be mistaken for a frame size, because even an empty payload makes a frame of 6
  // bytes.
  if (bytes.size() < kFrameDigits) return 0;
  size_t length = static_cast<size_t>(FourDigits(bytes, 0));
  size_t size = length + kFrameOverhead;
  if (bytes.size() < size) return 0;
  if (bytes[kFrameDigits + length] != kCr || bytes[kFrameDigits + length + 1] != kNul) return -1;
  payload.assign(bytes.begin() + kFrameDigits, bytes.begin() + static_cast<ptrdiff_t>(kFrameDigits + length));
  return static_cast<int>(size);
}

FrameRead DecodeReplyFrame(std::span<const uint8_t> bytes, ReplyFrame& frame) {
  // The three number fields are checked as far as they have come, so a bad start is known
  // before its whole length has arrived.
  if (!DigitsSoFar(bytes, 0, kReplyMarkOffset)) return FrameRead::kBad;
  if (bytes.size() < kFrameDigits) return FrameRead::kNeedMore;
  int32_t length = FourDigits(bytes, 0);
  // With at least 9 here, a complete frame has at least 15 bytes, so the slot, status and mark
  // read below are inside it.
  if (length < kMinReplyLength) return FrameRead::kBad;
  size_t size = static_cast<size_t>(length) + kFrameOverhead;
  if (bytes.size() < size) return FrameRead::kNeedMore;
  // Index of the CR. For L = 12 the frame takes 18 bytes, the CR is at 16 and the payload is the 3
  // bytes from offset 13.
  size_t end = kFrameDigits + static_cast<size_t>(length);
  if (bytes[end] != kCr || bytes[end + 1] != kNul) return FrameRead::kBad;
  frame.length = length;
  frame.slot = FourDigits(bytes, kReplySlotOffset);
  frame.status = FourDigits(bytes, kReplyStatusOffset);
  frame.mark = static_cast<char>(bytes[kReplyMarkOffset]);
  frame.payload = bytes.subspan(kReplyPayloadOffset, end - kReplyPayloadOffset);
  return FrameRead::kFrame;
}

std::vector<uint8_t> EncodeReplyFrame(int32_t slot, int32_t status, std::span<const uint8_t> payload, char mark) {
  // The frame length limit doubles as the largest number that fits four digits. A valid frame has
  // at least 15 bytes, so the empty result is unambiguous.
  if (slot < 0 || slot > kMaxFrameLength || status < 0 || status > kMaxFrameLength ||
      payload.size() > kMaxReplyPayload)
    return {};
  const int32_t length = kMinReplyLength + static_cast<int32_t>(payload.size());
  std::vector<uint8_t> out(static_cast<size_t>(length) + kFrameOverhead);
  PutFourDigits(length, out.data());
  PutFourDigits(slot, out.data() + kReplySlotOffset);
  PutFourDigits(status, out.data() + kReplyStatusOffset);
  out[kReplyMarkOffset] = static_cast<uint8_t>(mark);
  std::copy(payload.begin(), payload.end(), out.begin() + kReplyPayloadOffset);
  out[out.size() - 2] = kCr;
  out[out.size() - 1] = kNul;
  return out;
}

std::vector<uint8_t> EncodeReplyFrame(int32_t slot, int32_t status, const std::string& payload, char mark) {
  return EncodeReplyFrame(
      slot, status, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()), mark);
}
