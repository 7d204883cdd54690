/*
 * Carries out one command for an adapter, either by sending it to the miniport or by answering it
 * inside the engine. ExecutePseudoCommand applies its gates in a fixed order (adapter index, idle
 * sessions, an open session, a packet, all-access for changes) and then routes by opcode: raw
 * adapter commands, device pass-through, or a case of its last switch. Handles and session state
 * are shared through Sessions(), so ScanAdapters must have filled the port table first; with a
 * count of 0 every adapter index is refused.
 */
#include "engine/sessions/pseudo_commands.h"

#include "engine/sessions/access_control.h"
#include "protocol/command_table.h"
#include "engine/events/event_poll.h"
#include "engine/transport/execute_command.h"
#include "protocol/opcodes.h"
#include "engine/pass_through/pass_through.h"
#include "engine/sessions/password_check.h"
#include "engine/sessions/port_scan.h"
#include "engine/sessions/sessions.h"
#include "engine/sessions/transfer_cache.h"
#include "engine/sessions/session_state.h"
#include "platform/base/byte_order.h"
#include "platform/win32/kernel.h"

namespace {

constexpr uint8_t DEVICE_STATE_HOT_SPARE = 6;
constexpr uint8_t PASS_THROUGH_CHECK_CONDITION = 2;
constexpr uint32_t ENGINE_CONSTANT = 0x75;
constexpr uint8_t PREDICTIVE_FAILURE_SELECTOR = 1;

// Zeroes the length along with the failure, so that a caller does not take leftover packet bytes
// for an answer.
CommandResult Refuse(uint32_t* length) {
  *length = 0;
  return CMD_FAILED;
}

// Sends an opcode whose parameter bytes the pseudo-command chooses; the answer is delivered
// only on success.
CommandResult SendWithParams(uint8_t adapter, uint8_t opcode, const uint8_t (&params)[IOCTL_PARAM_COUNT],
                             uint32_t answerLength, uint32_t* length, IoctlPacket& packet) {
  // The transfer covers the packet's whole capacity; answerLength only decides what is reported on
  // success.
  CommandResult result =
      SendMiniportIoctl(Sessions().AdapterPorts.handles[adapter], opcode, params, packet.dataCapacity(), packet);
  *length = result == CMD_OK ? answerLength : 0;
  return result;
}

// Sets a device's state to hot spare. The value travels as four little-endian data bytes, while
// the address and the fourth value go in the parameter bytes. Only those 4 bytes are transferred,
// however large the packet is, and the length stays 0 because no answer is delivered.
CommandResult MakeHotSpare(uint8_t adapter, int32_t channel, int32_t target, int32_t fourth, uint32_t value,
                           uint32_t* length, IoctlPacket& packet) {
  if (packet.dataCapacity() < 4) return Refuse(length);
  le::Put32(packet.data(), value);
  const uint8_t params[IOCTL_PARAM_COUNT] = {static_cast<uint8_t>(channel), static_cast<uint8_t>(target),
                                             DEVICE_STATE_HOT_SPARE, static_cast<uint8_t>(fourth), 0, 0};
  CommandResult result =
      SendMiniportIoctl(Sessions().AdapterPorts.handles[adapter], OP_SET_DEVICE_STATE, params, 4, packet);
  *length = 0;
  return result;
}

CommandResult CheckPasswordCommand(uint32_t* length, IoctlPacket& packet) {
  *length = 0;
  // The field ends at byte 64 + 64 = 128. A shorter packet is recorded and answered as a mismatch,
  // not refused like other short packets.
  if (packet.dataCapacity() < PASSWORD_FIELD_OFFSET + PASSWORD_FIELD_SIZE) {
    RecordPasswordCheck(false);
    return CMD_PASSWORD_MISMATCH;
  }
  char* field = reinterpret_cast<char*>(packet.data() + PASSWORD_FIELD_OFFSET);
  bool match = CheckPassword(field, PASSWORD_FIELD_SIZE) == 0;
  // Must follow CheckPassword, which reads the field in place. The whole packet is wiped on a
  // match and on a mismatch alike.
  WipeSecret(packet.data(), packet.dataCapacity());
  RecordPasswordCheck(match);
  return match ? CMD_OK : CMD_PASSWORD_MISMATCH;
}

CommandResult PollEventCommand(uint8_t adapter, int32_t session, uint32_t* length, uint8_t* eventBuffer) {
  *length = 0;
  SessionRecord* record = FindSession(session);
  // Expiry is tested before the activity time is renewed; the other way round, a late poll would
  // revive a session that had already run out.
  if (record == nullptr || ExpireIfIdle(session)) return CMD_FAILED;
  record->lastActivity = GetTickCount();
  return PollAdapterEvent(adapter, session, length, eventBuffer);
}

// Opcodes that go to RunPassThrough. The self-test is left out and named separately by the caller.
// A pseudo-command that is neither listed here nor given a case in the switch of
// ExecutePseudoCommand is refused.
bool IsPassThroughFamily(uint8_t opcode) {
  switch (opcode) {
    case PCMD_DEVICE_INQUIRY:
    case PCMD_READ_CAPACITY:
    case PCMD_FORMAT_DEVICE:
    case PCMD_ERASE_DEVICE:
    case PCMD_REWIND_DEVICE:
    case PCMD_EJECT_DEVICE:
    case PCMD_IDENTIFY_DEVICE:
    case PCMD_ENCLOSURE_ALARM_TEST:
    case PCMD_ENCLOSURE_ALARM_SILENCE:
    case PCMD_ENCLOSURE_STATUS:
    case PCMD_READ_ENCL_CONFIG:
    case PCMD_READ_ENCL_STATUS:
    case PCMD_SAFTE_SLOT_OPERATION:
      return true;
    default:
      return false;
  }
}

// A device that answered CHECK CONDITION gets one more try (the diagnostic CDB of the
// self-test is sent once: its sense data is the answer).
CommandResult RoutePassThrough(CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length,
                               PacketPtr& packet) {
  uint8_t opcode = cmd.opcode();
  CommandResult result = RunPassThrough(cmd.adapter(), cmd.tag(), cmd.flags(), p1, p2, opcode, p3, length, packet);
  // The retry needs a packet still held after the first run. Its result stands, even if it is
  // CHECK CONDITION again.
  if (result == PASS_THROUGH_CHECK_CONDITION && opcode != PCMD_DEVICE_SELF_TEST && packet)
    result = RunPassThrough(cmd.adapter(), cmd.tag(), cmd.flags(), p1, p2, opcode, p3, length, packet);
  return result;
}

}  // namespace

// Sends p1-p3 as the first three parameter bytes, keeping only the low byte of each: 258 goes out
// as 2. The packet's full capacity is both the transfer size and the length reported, unless
// IsCommandFailure counts the result as a failure.
CommandResult SendRawAdapterCommand(uint8_t adapter, uint8_t opcode, int32_t p1, int32_t p2, int32_t p3,
                                    uint32_t* length, IoctlPacket& packet) {
  uint32_t n = packet.dataCapacity();
  const uint8_t params[IOCTL_PARAM_COUNT] = {static_cast<uint8_t>(p1), static_cast<uint8_t>(p2),
                                             static_cast<uint8_t>(p3), 0, 0, 0};
  CommandResult result = SendMiniportIoctl(Sessions().AdapterPorts.handles[adapter], opcode, params, n, packet);
  *length = IsCommandFailure(result) ? 0 : n;
  return result;
}

CommandResult ExecutePseudoCommand(CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length,
                                   PacketPtr& packet, uint8_t* eventBuffer) {
  uint8_t adapter = cmd.adapter();
  uint8_t opcode = cmd.opcode();
  // Later steps index the handle table with this number unchecked. With two adapters, 0 and 1 pass
  // and 2 is refused.
  if (adapter >= Sessions().AdapterPorts.count) return Refuse(length);
  // A session idle past its limit ends before the command runs, so that it authorises nothing.
  ExpireIdleSessions();
  // The password check comes before the login that opens the first session.
  if (!Sessions().SessionsOpen && opcode != PCMD_OPEN_SESSION && opcode != PCMD_CLOSE_SESSION &&
      opcode != PCMD_CHECK_PASSWORD)
    return Refuse(length);
  // Branches off before the packet test because the event goes to eventBuffer, so a poll works
  // with a null packet.
  if (opcode == PCMD_POLL_EVENT) return PollEventCommand(adapter, p1, length, eventBuffer);
  if (!packet) return Refuse(length);
  // Needs the packet, since the first data byte tells an alarm or reconstruction query from a
  // change. It stands ahead of the routing so that raw, pass-through and pseudo-commands all meet
  // it.
  if (IsAdapterChange(opcode, p3, packet.get()) && !AllAccessSessionOpen()) return Refuse(length);

  IoctlPacket& pk = *packet;
  if (opcode < FIRST_PSEUDO_COMMAND) return SendRawAdapterCommand(adapter, opcode, p1, p2, p3, length, pk);
  if (IsPassThroughFamily(opcode) || opcode == PCMD_DEVICE_SELF_TEST)
    return RoutePassThrough(cmd, p1, p2, p3, length, packet);

  switch (opcode) {
    case PCMD_ADAPTER_COUNT:
      if (pk.dataCapacity() < 1) return Refuse(length);
      pk.data()[0] = static_cast<uint8_t>(Sessions().AdapterPorts.count);
      *length = 1;
      return CMD_OK;
    case PCMD_DRIVER_STATISTICS: {
      const uint8_t params[IOCTL_PARAM_COUNT] = {};
      return SendWithParams(adapter, opcode, params, pk.dataCapacity(), length, pk);
    }
    case PCMD_READ_LD_BLOCK0: {
      const uint8_t params[IOCTL_PARAM_COUNT] = {static_cast<uint8_t>(p1)};
      return SendWithParams(adapter, opcode, params, pk.dataCapacity(), length, pk);
    }
    case PCMD_MAKE_HOTSPARE:
      // Here the value comes from p3 and the fourth parameter byte is 0; the packed form below
      // takes the value from p2 and the fourth byte from p3.
      return MakeHotSpare(adapter, p1, p2, 0, static_cast<uint32_t>(p3), length, pk);
    case PCMD_MAKE_HOTSPARE_PACKED:
      // p1 = channel*16 + target.
      if (p1 < 0 || p1 >= DEVICES_PER_ADAPTER) return Refuse(length);
      // With 16 targets per channel, p1 = 35 gives channel 2 and target 3. The range test above
      // also keeps negative numbers out of the division.
      return MakeHotSpare(adapter, p1 / TARGETS_PER_CHANNEL, p1 % TARGETS_PER_CHANNEL, p3, static_cast<uint32_t>(p2),
                          length, pk);
    case PCMD_START_DIAGNOSTICS:
    case PCMD_DIAG_PROGRESS:
    case PCMD_ABORT_DIAGNOSTICS:
      return RunDiagnosticCommand(cmd, p1, p2, p3, length, packet);
    case PCMD_CHECK_PASSWORD:
      return CheckPasswordCommand(length, pk);
    case PCMD_OPEN_SESSION: {
      *length = 0;
      uint32_t session = 0;
      CommandResult result = OpenSession(p1, &session);
      // Only a view-only login gets its session number back as data; other modes report length 0
      // and the result alone.
      if (result == CMD_OK && p1 == SESSION_MODE_VIEW_ONLY && pk.dataCapacity() >= 4) {
        le::Put32(pk.data(), session);
        *length = 4;
      }
      return result;
    }
    case PCMD_CLOSE_SESSION:
      *length = 0;
      return CloseSession(p1);
    case PCMD_KEEP_ALIVE:
      *length = 0;
      return KeepAliveSession(p1, p2);
    case PCMD_READ_CONFIG_CHUNK:
    case PCMD_READ_CONFIG_EXT_CHUNK:
      return ReadConfigChunk(adapter, opcode, p1, p2, p3, length, pk);
    case PCMD_WRITE_CONFIG_CHUNK:
    case PCMD_WRITE_CONFIG_EXT_CHUNK:
      return WriteConfigChunk(adapter, opcode, p1, p2, p3, length, pk);
    case PCMD_READ_PREDICTIVE_FAILURE: {
      const uint8_t params[IOCTL_PARAM_COUNT] = {PREDICTIVE_FAILURE_SELECTOR};
      // The adapter receives a different opcode from the one requested, with the selector as its
      // first parameter byte; the driver statistics and block 0 reads above pass their own opcode
      // on.
      return SendWithParams(adapter, OP_READ_PREDICTIVE_FAILURE, params, pk.dataCapacity(), length, pk);
    }
    case PCMD_GET_CONSTANT:
      if (pk.dataCapacity() < 4) return Refuse(length);
      // Answered without contacting the adapter; the bytes are 75 00 00 00 in hexadecimal.
      le::Put32(pk.data(), ENGINE_CONSTANT);
      *length = 4;
      return CMD_OK;
    default:
      // 0xC1, 0xC2, 0xDF and anything past 0xE3 are no pseudo-commands.
      return Refuse(length);
  }
}
