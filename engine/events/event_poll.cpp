/*
 * Produces at most one event per poll for a session and packs it into bytes. PollAdapterEvent
 * takes a baseline when the session turns to another adapter; otherwise it tries finished
 * operations, then the status block, then the enclosures, and stops at the first that yields an
 * event. The session record holds the previous status block against which FindEnquiryChange
 * compares the new one.
 */
#include "engine/events/event_poll.h"

#include <cstring>

#include "engine/pass_through/device_op_tables.h"
#include "engine/events/enclosure_tracking.h"
#include "protocol/opcodes.h"
#include "engine/sessions/pseudo_commands.h"
#include "engine/sessions/sessions.h"
#include "engine/sessions/session_state.h"
#include "platform/base/byte_order.h"
#include "platform/win32/message_box.h"

// The casts keep the bit pattern, so a negative field such as c = -256 comes back unchanged from
// DecodeAdapterEvent. The caller provides room for ADAPTER_EVENT_SIZE bytes.
void EncodeAdapterEvent(const AdapterEvent& event, uint8_t* out) {
  le::Put32(out + 0, static_cast<uint32_t>(event.type));
  le::Put32(out + 4, static_cast<uint32_t>(event.a));
  le::Put32(out + 8, static_cast<uint32_t>(event.b));
  le::Put32(out + 12, static_cast<uint32_t>(event.c));
  le::Put32(out + 16, static_cast<uint32_t>(event.d));
}

AdapterEvent DecodeAdapterEvent(const uint8_t* in) {
  AdapterEvent event;
  event.type = static_cast<int32_t>(le::Get32(in + 0));
  event.a = static_cast<int32_t>(le::Get32(in + 4));
  event.b = static_cast<int32_t>(le::Get32(in + 8));
  event.c = static_cast<int32_t>(le::Get32(in + 12));
  event.d = static_cast<int32_t>(le::Get32(in + 16));
  return event;
}

namespace {

constexpr uint8_t SPECIAL_NIBBLE = 5;

// A state byte whose two nibbles agree is a settled state and is not reported, except the
// pair 5/5.
bool IsReportableState(uint8_t state) {
  // So 0x33 is passed over, while 0x35 and 0x55 are reported.
  uint8_t high = state >> 4, low = state & 0x0F;
  return high != low || high == SPECIAL_NIBBLE;
}

bool ReadEnquiry(uint8_t adapter, IoctlPacket& packet, EnquiryBlock* block) {
  uint32_t length = 0;
  CommandResult result = SendRawAdapterCommand(adapter, OP_ENQUIRY, 0, 0, 0, &length, packet);
  // An answer shorter than the block fails like a failed command. The decoder then leaves the
  // target block untouched, so the session's previous copy stays usable.
  if (IsCommandFailure(result) || !DecodeEnquiryBlock(packet.data(), length, block)) {
    MessageBoxA(nullptr, "", "Enquiry Error", MB_OK);
    return false;
  }
  return true;
}

// A long device operation of this adapter that a worker thread finished. The counter is read
// with acquire order, so the result and tag the worker stored before raising it are visible.
bool TakeFinishedOperation(uint8_t adapter, AdapterEvent* event) {
  DeviceOpTables& ops = Sessions().DeviceOps;
  // The range test must come first because adapter indexes the counter array.
  if (adapter >= MAX_ADAPTERS || ops.finished[adapter].load(std::memory_order_acquire) == 0) return false;
  for (int channel = 0; channel < MAX_CHANNELS; ++channel) {
    for (int target = 0; target < TARGETS_PER_CHANNEL; ++target) {
      int i = DeviceOpTables::Index(adapter, channel, target);
      uint8_t result = ops.result[i].load(std::memory_order_acquire);
      // The search runs by channel, then target. When several operations have finished, the lowest
      // position is reported first and the others wait for later polls.
      if (result == DEVOP_RESULT_IDLE) continue;
      *event = AdapterEvent{AEV_OPERATION_DONE, ops.tag[i].load(std::memory_order_acquire), result, 0, 0};
      // The slot becomes idle before the counter falls, so the next search passes over it. Each
      // report uses up one count.
      ops.result[i].store(DEVOP_RESULT_IDLE, std::memory_order_relaxed);
      ops.tag[i].store(DEVOP_TAG_IDLE, std::memory_order_relaxed);
      ops.finished[adapter].fetch_sub(1, std::memory_order_acq_rel);
      return true;
    }
  }
  // A count with no result behind it (two operations of one device finished before the first
  // was reported): drop it, so the poll goes on to the status block.
  ops.finished[adapter].fetch_sub(1, std::memory_order_acq_rel);
  return false;
}

}  // namespace

// Each hit is copied into previous before returning; without that, the same difference would be
// reported again at every poll.
bool FindEnquiryChange(const EnquiryBlock& current, EnquiryBlock& previous, bool viewOnly, AdapterEvent* event) {
  for (int i = 0; i < ENQUIRY_DEVICE_STATES; ++i) {
    uint8_t state = current.deviceStates[i];
    // A change to a settled pair is skipped here. Otherwise index 17 with state 0x35 gives channel
    // 1, slot 2, high nibble 3 and low nibble 5.
    if (state == previous.deviceStates[i] || !IsReportableState(state)) continue;
    *event = AdapterEvent{AEV_DEVICE_STATE_CHANGED, i / ENQUIRY_SLOTS_PER_CHANNEL, i % ENQUIRY_SLOTS_PER_CHANNEL,
                          state >> 4, state & 0x0F};
    std::memcpy(previous.deviceStates, current.deviceStates, ENQUIRY_DEVICE_STATES);
    return true;
  }
  if (viewOnly && current.viewOnlyConfigChange != previous.viewOnlyConfigChange) {
    previous.viewOnlyConfigChange = current.viewOnlyConfigChange;
    *event = AdapterEvent{AEV_DEVICE_STATE_CHANGED, 0, 0, 0, 0};
    return true;
  }
  if (viewOnly) {
    for (int bit = 0; bit < current.validStatusBits(); ++bit) {
      uint8_t mask = static_cast<uint8_t>(1u << bit);
      if ((current.statusBits & mask) == (previous.statusBits & mask)) continue;
      // Takes over this one bit, also when it was cleared: that gives no event, but it must be
      // remembered so that the next setting is seen as a change. If bits 0 and 2 are newly set,
      // this poll reports bit 0 and leaves bit 2 for the next.
      previous.statusBits = static_cast<uint8_t>((previous.statusBits & ~mask) | (current.statusBits & mask));
      if ((current.statusBits & mask) != 0) {
        *event = AdapterEvent{AEV_STATUS_BIT_SET, bit, 0, 0, 0};
        return true;
      }
    }
  }
  if (current.predictiveFailureCounter != previous.predictiveFailureCounter) {
    previous.predictiveFailureCounter = current.predictiveFailureCounter;
    *event = AdapterEvent{AEV_PREDICTIVE_FAILURE, 0, 0, 0, 0};
    return true;
  }
  if (current.checkConditionCounter != previous.checkConditionCounter) {
    previous.checkConditionCounter = current.checkConditionCounter;
    *event = AdapterEvent{AEV_CHECK_CONDITION, 0, 0, 0, 0};
    return true;
  }
  if (current.batteryStatus != previous.batteryStatus) {
    previous.batteryStatus = current.batteryStatus;
    *event = AdapterEvent{AEV_BATTERY, current.batteryStatus, 0, 0, 0};
    return true;
  }
  // Uses the same all-zero event as the view-only byte above, but applies to every session and
  // comes last.
  if (current.configChange != previous.configChange) {
    previous.configChange = current.configChange;
    *event = AdapterEvent{AEV_DEVICE_STATE_CHANGED, 0, 0, 0, 0};
    return true;
  }
  return false;
}

CommandResult PollAdapterEvent(uint8_t adapter, int32_t session, uint32_t* length, uint8_t* out) {
  *length = 0;
  SessionRecord* record = FindSession(session);
  if (record == nullptr || out == nullptr) return CMD_FAILED;

  // Without a baseline of this adapter, its block would be compared with that of another one and
  // yield false changes. The enclosure result is ignored here because only the stored pages
  // matter.
  if (record->followedAdapter != adapter) {
    AdapterEvent ignored;
    TrackEnclosures(adapter, true, &ignored, session);
    if (!ReadEnquiry(adapter, *record->currentPacket, &record->previous)) return CMD_FAILED;
    // Set only after the enquiry succeeded, so a failed baseline is taken again at the next poll.
    record->followedAdapter = adapter;
    return CMD_NO_EVENT;
  }

  AdapterEvent event;
  // The session test stands first because TakeFinishedOperation removes what it finds; another
  // session calling it would use up the all-access session's event.
  bool found = session == ALL_ACCESS_SESSION && TakeFinishedOperation(adapter, &event);
  if (!found) {
    EnquiryBlock current;
    if (!ReadEnquiry(adapter, *record->currentPacket, &current)) return CMD_FAILED;
    // Enclosures are read only when the status block yields nothing, since the second operand is
    // then evaluated. After a finished operation neither is read, and their differences wait.
    found = FindEnquiryChange(current, record->previous, session != ALL_ACCESS_SESSION, &event) ||
            TrackEnclosures(adapter, false, &event, session) == 1;
  }
  if (!found) return CMD_NO_EVENT;
  EncodeAdapterEvent(event, out);
  *length = ADAPTER_EVENT_SIZE;
  return CMD_OK;
}
