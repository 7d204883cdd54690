#include "remote/line_parser.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr std::string_view kNoCarrier = "NO CARRIER";
constexpr std::string_view kConnect = "CONNECT";
// Queue slots a reply may name (the request queue's).
constexpr int32_t kReplySlots = 64;

std::string_view Text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Where the next CR NUL starts, or npos.
size_t FindCrNul(std::string_view text) {
  for (size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1))
    if (at + 1 < text.size() && text[at + 1] == '\0') return at;
  return std::string_view::npos;
}

}  // namespace

void ReceiveBuffer::Consume(size_t n) {
  n = std::min(n, static_cast<size_t>(count));
  size_t left = static_cast<size_t>(count) - n;
  if (n > 0 && left > 0) std::memmove(bytes.data(), bytes.data() + n, left);
  count = static_cast<int32_t>(left);
  bytes[left] = 0;
}

void ReceiveBuffer::Clear() {
  bytes.fill(0);
  count = 0;
}

int ParseCommandMode(ReceiveBuffer& buffer, LineFlags& flags, std::string_view answer, LineEvents& events,
                     std::string_view banner) {
  auto holds = [](std::string_view line, std::string_view text) {
    return !text.empty() && line.find(text) != std::string_view::npos;
  };
  const std::string_view held = Text(buffer.Held());
  int result = 0;
  size_t at = 0;
  for (;;) {
    std::string_view rest = held.substr(at);
    size_t end = rest.find('\r');
    size_t used = end + 1;
    if (end == std::string_view::npos) {
      // A full buffer without a CR would stop every later receive: its text is a line.
      if (at > 0 || rest.empty() || buffer.Room() > 0) break;
      end = used = rest.size();
    }
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.front() == static_cast<char>(kLf)) line.remove_prefix(1);
    line = line.substr(0, kMaxShownLine);
    if (line.find(kNoCarrier) != std::string_view::npos) flags.Clear();
    if (!flags.connectSeen && rest.find(kConnect) != std::string_view::npos) flags.connectSeen = 1;
    if (flags.connectSeen && holds(line, answer)) result = 1;
    at += used;
    // Looked at whole, not as cut for showing: a secret past the cut is not shown either.
    std::string_view whole = rest.substr(0, end);
    if (result == 0 && !holds(whole, answer) && !holds(whole, banner)) events.ShowLine(line);
  }
  // The bytes after the last CR stay counted: they are the start of the next line.
  buffer.Consume(at);
  return result;
}

int ParseFramedMode(ReceiveBuffer& buffer, LineFlags& flags, LineEvents& events) {
  const std::span<const uint8_t> held = buffer.Held();
  size_t at = 0;
  for (;;) {
    // Line ends and NULs between frames (the modem's own lines come wrapped in them).
    while (at < held.size() && (held[at] == kCr || held[at] == kLf || held[at] == 0)) ++at;
    std::span<const uint8_t> rest = held.subspan(at);
    if (rest.empty()) break;
    std::string_view text = Text(rest);
    if (text.starts_with(kNoCarrier)) {
      buffer.Clear();
      flags.Clear();
      events.CarrierLost();
      return 0;
    }
    if (kNoCarrier.starts_with(text)) break;  // may become "NO CARRIER"
    ReplyFrame frame;
    FrameRead read = DecodeReplyFrame(rest, frame);
    if (read == FrameRead::kNeedMore) break;
    if (read == FrameRead::kBad) {
      size_t end = FindCrNul(text);
      if (end != std::string_view::npos) {
        at += end + 2;
        continue;
      }
      // No end yet. A full buffer is dropped, but for a CR that a NUL may follow.
      if (buffer.Room() == 0) at = held.size() - (held.back() == kCr ? 1 : 0);
      break;
    }
    if (frame.slot == SERVER_FILE_SLOT) events.ServerFile(frame.payload);
    else if (frame.slot < kReplySlots) events.Reply(frame);
    at += frame.Size();
  }
  buffer.Consume(at);
  return flags.answerSeen;
}
