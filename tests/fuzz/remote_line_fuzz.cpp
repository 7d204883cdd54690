// libFuzzer target of the remote line's reading: any bytes, cut into receives of any size,
// read in command or framed mode (switching as the input says), must keep the receive buffer
// counted, NUL-ended and never full, and hand on only what lies inside it.
//
// Input: a mode byte (bit 0: start in framed mode), then batches: a length byte n, then n
// bytes. A length of 0 switches the mode. A receive takes at most the buffer's room, as the
// serial layer does; what does not fit waits for the next one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "remote/hex_bytes.h"
#include "remote/line_parser.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Checker : LineEvents {
  const ReceiveBuffer* buffer = nullptr;
  bool Inside(std::span<const uint8_t> part) const {
    const uint8_t* begin = buffer->bytes.data();
    return part.empty() || (part.data() >= begin && part.data() + part.size() <= begin + buffer->count);
  }
  void ShowLine(std::string_view line) override { Require(line.size() <= kMaxShownLine); }
  void CarrierLost() override { Require(buffer->count == 0); }
  void ServerFile(std::span<const uint8_t> payload) override {
    Require(Inside(payload));
    Require(payload.size() <= kMaxReplyPayload);
  }
  void Reply(const ReplyFrame& frame) override {
    Require(frame.slot >= 0 && frame.slot < 64);
    Require(frame.status >= 0 && frame.status <= kMaxFrameLength);
    Require(Inside(frame.payload));
    Require(frame.payload.size() == static_cast<size_t>(frame.length - kMinReplyLength));
    (void)HexToBytes(frame.payload);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static ReceiveBuffer buffer;
  buffer.Clear();
  LineFlags flags;
  flags.framedMode = data[0] & 1;
  Checker checker;
  checker.buffer = &buffer;
  size_t at = 1;
  while (at < size) {
    size_t n = data[at++];
    if (n == 0) {
      flags.framedMode = !flags.framedMode;
      continue;
    }
    n = std::min(n, size - at);
    // Long inputs come in several receives, each within the room.
    while (n > 0) {
      size_t take = std::min(n, buffer.Room());
      Require(take > 0);
      std::memcpy(buffer.bytes.data() + buffer.count, data + at, take);
      buffer.count += static_cast<int32_t>(take);
      buffer.bytes[static_cast<size_t>(buffer.count)] = 0;
      at += take;
      n -= take;
      if (flags.framedMode) ParseFramedMode(buffer, flags, checker);
      else ParseCommandMode(buffer, flags, "4711230815", checker);
      Require(buffer.count >= 0 && buffer.Room() > 0);
      Require(buffer.bytes[static_cast<size_t>(buffer.count)] == 0);
    }
  }
  return 0;
}
