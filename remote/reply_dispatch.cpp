/*
 * Completes queued requests from the reply frames of a remote server. DispatchReplyFrame finds the
 * RequestBlock through the frame's slot number and chooses the handling by the code the queue
 * holds for that slot, not by anything in the frame. Hex payloads pass through HexToBytes and
 * decimal ones through DecimalValue before they reach the block. Progress replies add a fixed step
 * to the data word that the matching start reply set to 0, so the start reply has to come first.
 */
#include "remote/reply_dispatch.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "engine/config/config_image.h"
#include "engine/logs/log_file.h"
#include "engine/requests/adapter_queries.h"
#include "remote/hex_bytes.h"

namespace {

// The decimal value of the whole text (an optional '-' and digits, within 32 bits).
std::optional<int32_t> DecimalValue(std::span<const uint8_t> text) {
  const char* first = reinterpret_cast<const char*>(text.data());
  const char* last = first + text.size();
  int32_t value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  // The end must be the end of the text: "12" gives 12, while "12x", " 12" and "+12" give nothing,
  // because from_chars skips no blanks and takes no plus sign.
  if (error != std::errc() || end != last || text.empty()) return std::nullopt;
  return value;
}

void AddToDataWord(RequestBlock* block, int32_t delta) {
  // Wraps as the 32-bit word it is.
  WriteDataWord(block, static_cast<int32_t>(static_cast<uint32_t>(ReadDataWord(block)) + static_cast<uint32_t>(delta)));
}

// block->data must have room for rowSize bytes; a longer payload is cut to that, a shorter one
// leaves the rest of the buffer unchanged.
void CopyDecoded(RequestBlock* block, std::span<const uint8_t> payload, size_t rowSize) {
  std::optional<std::vector<uint8_t>> bytes = HexToBytes(payload);
  if (!bytes || block->data == nullptr) return;
  std::memcpy(block->data, bytes->data(), std::min(bytes->size(), rowSize));
}

bool StatusOnly(int32_t code) {
  switch (code) {
    case 2: case 4: case 6: case 8: case 9:
    case 11: case 12: case 13: case 14: case 15:
    case 20: case 23: case 24:
    case 28: case 29: case 30: case 31: case 32: case 33: case 34: case 35:
    case 40: case 41: case 42: case 44:
      return true;
    default:
      return false;
  }
}

}  // namespace

void DispatchReplyFrame(const ReplyFrame& frame, RequestQueue& queue, LineStatusWindow* statusWindow) {
  // The slot number comes from the frame, so it is checked before it indexes the queue.
  if (frame.slot < 0 || frame.slot >= REQUEST_SLOTS) return;
  const RequestSlot& slot = queue.Slot(frame.slot);
  RequestBlock* block = slot.block;
  // A reply for a slot that holds no request has nowhere to go and is dropped.
  if (slot.code == REQ_NONE || block == nullptr) return;
  const int32_t status = frame.status;
  const std::span<const uint8_t> payload = frame.payload;

  switch (slot.code) {
    case REQ_READ_CONFIG: {
      block->status = status;
      std::optional<std::vector<uint8_t>> bytes = HexToBytes(payload);
      ConfigImage image;
      // Only a whole image that decodes replaces the one the caller holds.
      if (bytes && block->data != nullptr && DecodeConfigImage(*bytes, image) == ConfigStatus::kOk)
        *static_cast<ConfigImage*>(block->data) = image;
      return;
    }
    case REQ_GET_DEVICE_KIND:
    case REQ_GET_DEVICE_SIZE:
      block->status = status;
      if (std::optional<int32_t> value = DecimalValue(payload)) WriteDataWord(block, *value);
      return;
    case REQ_READ_LOG:
      block->status = status;
      if (block->data != nullptr) {
        // The log text as it came, NULs and all, cut to the tail the log view holds.
        size_t n = std::min(payload.size(), kLogTailBytes);
        // The NUL goes after the text, so the caller's buffer needs kLogTailBytes + 1 bytes.
        auto* data = static_cast<uint8_t*>(block->data);
        if (n > 0) std::memcpy(data, payload.data(), n);
        data[n] = 0;
      }
      return;
    case REQ_INITIALIZE:
    case REQ_CHECK_CONSISTENCY:
    case REQ_START_REBUILD:
    case REQ_START_DIAGNOSTICS:
      block->status = status;
      WriteDataWord(block, 0);
      return;
    case REQ_INITIALIZE_PROGRESS:
      block->status = status;
      // Counted from the start reply's 0, four of these replies make 100; the steps of 10 and 5
      // below need ten and twenty.
      AddToDataWord(block, 25);
      return;
    case REQ_CHECK_CONSISTENCY_PROGRESS:
      block->status = status;
      AddToDataWord(block, 10);
      return;
    case REQ_REBUILD_PROGRESS:
    case REQ_DIAG_PROGRESS:
      block->status = status;
      AddToDataWord(block, 5);
      return;
    case REQ_DRIVER_STATISTICS:
      block->status = status;
      CopyDecoded(block, payload, DRIVE_STATISTICS_SIZE);
      if (statusWindow != nullptr && statusWindow->PerformanceMonitorOn()) statusWindow->QueueStatisticsSample();
      return;
    case REQ_DEVICE_INFO:
      block->status = status;
      CopyDecoded(block, payload, DEVICE_INFO_SIZE);
      return;
    case REQ_GET_DEVICE_TABLE: {
      std::optional<std::vector<uint8_t>> bytes = HexToBytes(payload);
      if (!bytes) return;
      uint8_t* table = NewRequestBuffer(kDeviceTableSize);
      std::memcpy(table, bytes->data(), std::min(bytes->size(), kDeviceTableSize));
      // The old table is freed once its successor is filled, so a payload that does not decode
      // leaves it in place. The block's data must therefore come from NewRequestBuffer.
      FreeRequestBuffer(block->data);
      block->data = table;
      return;
    }
    default:
      if (StatusOnly(slot.code)) block->status = status;
      return;
  }
}
