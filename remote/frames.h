// The frames of the remote line: the one arraymgr sends and the reply frames it reads.
//
// Every number is ASCII decimal, four digits, right-aligned and padded with "0".
//
//   sent frame  := length[4] payload[length] CR NUL                   length 0..9999
//   reply frame := L[4] slot[4] status[4] mark[1] payload[L-9] CR NUL  L 9..9999
//
// L counts the bytes from offset 4 up to, not including, the CR, so a reply frame takes
// L + 6 bytes. The mark is not read. The payload may hold any byte, NUL and CR among them: a
// frame ends where its length says, and the CR NUL there must be present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr size_t kFrameDigits = 4;
inline constexpr int32_t kMaxFrameLength = 9999;
// The digits in front, the CR and the NUL behind.
inline constexpr size_t kFrameOverhead = kFrameDigits + 2;
inline constexpr size_t kMaxSentFrameSize = kMaxFrameLength + kFrameOverhead;
static_assert(kMaxSentFrameSize == 10005);

// The reply frame's fields, as offsets from its start.
inline constexpr size_t kReplySlotOffset = 4;
inline constexpr size_t kReplyStatusOffset = 8;
inline constexpr size_t kReplyMarkOffset = 12;
inline constexpr size_t kReplyPayloadOffset = 13;
// The smallest L: slot, status and mark with no payload.
inline constexpr int32_t kMinReplyLength = kReplyPayloadOffset - kFrameDigits;
static_assert(kMinReplyLength == 9);
inline constexpr size_t kMaxReplyPayload = kMaxFrameLength - kMinReplyLength;

// The slot of the reply that carries the server description file (REMOTE.DES).
inline constexpr int32_t SERVER_FILE_SLOT = 65;

// Writes the sent frame of `payload` into `out`. The frame's size (payload + 6), or -1 when
// the payload is longer than 9999 bytes or `out` is too small (nothing is written then).
[[nodiscard]] int EncodeSentFrame(std::span<const uint8_t> payload, std::span<uint8_t> out);
// Reads a sent frame from the start of `bytes` (for the far side of the line). The frame's
// size with `payload` set, 0 when more bytes are needed, -1 when the bytes are no frame.
[[nodiscard]] int DecodeSentFrame(std::span<const uint8_t> bytes, std::vector<uint8_t>& payload);

struct ReplyFrame {
  int32_t length = 0;  // L
  int32_t slot = 0;
  int32_t status = 0;
  char mark = ' ';
  std::span<const uint8_t> payload;  // into the bytes the frame was read from

  size_t Size() const { return static_cast<size_t>(length) + kFrameOverhead; }
};

enum class FrameRead {
  kFrame,     // a whole frame: `frame` is filled
  kNeedMore,  // the bytes are the start of a frame that may yet be good
  kBad,       // no frame starts here
};
// Reads a reply frame from the start of `bytes`: four digit fields, 9 <= L <= 9999, CR at
// 4 + L and NUL at 5 + L.
[[nodiscard]] FrameRead DecodeReplyFrame(std::span<const uint8_t> bytes, ReplyFrame& frame);
// The bytes of a reply frame; empty when the slot or the status is not 0-9999 or the
// payload is longer than 9990 bytes.
std::vector<uint8_t> EncodeReplyFrame(int32_t slot, int32_t status, std::span<const uint8_t> payload,
                                      char mark = ' ');
std::vector<uint8_t> EncodeReplyFrame(int32_t slot, int32_t status, const std::string& payload, char mark = ' ');
