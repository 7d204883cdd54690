// What the remote line makes of the bytes it has received, in its two modes.
//
// Command mode (before the handshake is done): the modem's and the server's text lines, each
// ended by a CR, are shown and looked at for "CONNECT", "NO CARRIER" and the handshake answer.
// Framed mode: reply frames (frames.h), each handed on whole.
//
// The receive buffer keeps what has not been used yet at its front, counted, and a NUL behind
// it; a line or a frame split over several receives is kept until the rest arrives. The
// buffer never stays full: text that fills it without a CR is shown cut and dropped, bytes that
// start no frame are dropped up to the next CR NUL.
//
// Pure: the effects go to a LineEvents the caller gives. A callback must not touch the buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "remote/frames.h"

inline constexpr size_t kLineBufferSize = 10240;
// The longest line shown in command mode.
inline constexpr size_t kMaxShownLine = 99;
static_assert(kMaxSentFrameSize < kLineBufferSize - 1, "a whole frame always fits the receive buffer");

struct ReceiveBuffer {
  std::array<uint8_t, kLineBufferSize> bytes{};
  int32_t count = 0;  // bytes held at the front; bytes[count] is a NUL

  // Room for the next receive: one byte stays for the NUL.
  size_t Room() const { return kLineBufferSize - 1 - static_cast<size_t>(count); }
  std::span<const uint8_t> Held() const { return {bytes.data(), static_cast<size_t>(count)}; }
  // Drops the first `n` held bytes.
  void Consume(size_t n);
  void Clear();
};

struct LineFlags {
  int32_t connectSeen = 0;
  int32_t answerSeen = 0;
  int32_t framedMode = 0;
  void Clear() { connectSeen = answerSeen = framedMode = 0; }
};

class LineEvents {
public:
  virtual ~LineEvents() = default;
  // A line of command mode to show, at most kMaxShownLine characters.
  virtual void ShowLine(std::string_view line) = 0;
  // "NO CARRIER" where a frame would begin: the buffer and the flags are cleared already.
  virtual void CarrierLost() = 0;
  // The payload of a SERVER_FILE_SLOT frame.
  virtual void ServerFile(std::span<const uint8_t> payload) = 0;
  // A frame for a queue slot (0 to 63).
  virtual void Reply(const ReplyFrame& frame) = 0;
};

// Command mode: one line for every CR held. A line holding "NO CARRIER" clears the three
// flags; "CONNECT" anywhere in what is held sets CONNECT-seen; once CONNECT was seen, a line
// holding `answer` (never an empty one) makes the result 1, and the lines after it in this
// call are not shown. A line holding the answer or the `banner` is never shown: the two stay
// private. 1 when the answer came in this call, else 0.
int ParseCommandMode(ReceiveBuffer& buffer, LineFlags& flags, std::string_view answer, LineEvents& events,
                     std::string_view banner = {});

// Framed mode: every whole frame held, in order. Frames for slots 0-63 go to Reply, slot 65 to
// ServerFile, others are dropped. "NO CARRIER" where a frame would begin (after any CR, LF or
// NUL between frames) clears the buffer and the flags and ends the call with CarrierLost (0);
// inside a frame it is data. Otherwise the answer-seen flag.
int ParseFramedMode(ReceiveBuffer& buffer, LineFlags& flags, LineEvents& events);
