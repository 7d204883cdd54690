/*
 * Runs SCSI commands on one device of an adapter channel. RunPassThrough checks channel, target,
 * adapter and packet capacity, builds a DeviceCommand on the caller's packet and switches to one
 * helper per kind of command; *length stays 0 unless a helper has an answer. Reads leave their
 * bytes in the packet's data area, so a helper that needs an earlier result saves it before the
 * next read. Long operations are either sent on the calling thread or handed, packet included, to
 * a worker thread.
 */
#include "engine/pass_through/pass_through.h"

#include <cstring>
#include <memory>

#include "engine/pass_through/device_command.h"
#include "engine/pass_through/device_op_tables.h"
#include "engine/pass_through/device_worker.h"
#include "engine/pass_through/disk_state_check.h"
#include "engine/pass_through/enclosure_summary.h"
#include "engine/events/enclosure_tracking.h"
#include "protocol/opcodes.h"
#include "engine/sessions/port_scan.h"
#include "engine/sessions/session_state.h"
#include "platform/win32/message_box.h"

namespace {

// By default an identified enclosure joins the event poll's tracking of its session.
void TrackIdentifiedEnclosure(int32_t channel, int32_t target, int32_t type, uint32_t session) {
  // The narrowing loses nothing: the session was checked against SESSION_SLOTS by RunPassThrough,
  // and the type is one of the small ENCLOSURE_TYPE values.
  RegisterEnclosure(channel, target, static_cast<uint8_t>(type), static_cast<int>(session));
}

constexpr uint8_t PROCESSOR_DEVICE = 3;  // INQUIRY peripheral device type
constexpr uint32_t IDENTIFY_INQUIRY_SIZE = 50;
constexpr uint32_t ENCLOSURE_PAGE_SIZE = 100;
constexpr uint32_t ALARM_DATA_SIZE = 16;
constexpr uint32_t SAFTE_COMMAND_SIZE = 64;
constexpr uint8_t SAFTE_PERFORM_SLOT_OPERATION = 0x12;

// The allocation length 0x24 is 36, INQUIRY_DATA_SIZE; the two must change together.
const Cdb INQUIRY{0x12, 0, 0, 0, 0x24, 0};

// The SCSI data bytes each command needs in its packet.
uint32_t DataNeeded(uint8_t opcode) {
  // An opcode not listed needs 0 bytes and passes the capacity check. That suits the long
  // operations, which carry no data; unknown opcodes are refused later by the switch in
  // RunPassThrough.
  switch (opcode) {
    case PCMD_DEVICE_INQUIRY: return INQUIRY_DATA_SIZE + 2;
    case PCMD_READ_CAPACITY: return 8;
    case PCMD_IDENTIFY_DEVICE: return IDENTIFY_INQUIRY_SIZE;
    case PCMD_ENCLOSURE_ALARM_TEST:
    case PCMD_ENCLOSURE_ALARM_SILENCE: return ALARM_DATA_SIZE;
    case PCMD_DEVICE_SELF_TEST: return 4;
    case PCMD_READ_ENCL_CONFIG:
    case PCMD_READ_ENCL_STATUS:
    case PCMD_SAFTE_SLOT_OPERATION: return ENCLOSURE_PAGE_SIZE;
    case PCMD_ENCLOSURE_STATUS: return ENCLOSURE_SUMMARY_SIZE;
    default: return 0;
  }
}

// INQUIRY text fields have a fixed width and no terminating zero, so just the length of the text
// is compared. The caller must have that many bytes behind the pointer.
bool StartsWith(const uint8_t* bytes, const char* text) { return std::memcmp(bytes, text, std::strlen(text)) == 0; }

// The enclosure type of a processor device from its 50-byte INQUIRY.
int32_t ClassifyEnclosure(CommandResult inquiryResult, const uint8_t* inquiry) {
  // The order of the tests decides: the mark at byte 44 wins over product and vendor, and a "CR6"
  // product is type 1 even if its vendor field reads "CONNER  ". Without a good 50-byte answer
  // none of the fields can be relied on, so the type falls back to 1.
  if (inquiryResult != CMD_OK) return ENCLOSURE_TYPE_PROCESSOR;
  if (StartsWith(inquiry + 44, "SAF")) return ENCLOSURE_TYPE_SAFTE;
  if (StartsWith(inquiry + 16, "CR6")) return ENCLOSURE_TYPE_PROCESSOR;
  if (StartsWith(inquiry + 8, "CONNER  ")) return ENCLOSURE_TYPE_CONNER;
  return ENCLOSURE_TYPE_PROCESSOR;
}

CommandResult DeviceInquiry(DeviceCommand& device, uint32_t* length) {
  CommandResult result = device.Read(INQUIRY, INQUIRY_DATA_SIZE);
  if (result != CMD_OK) return result;
  uint8_t counts[2];
  // Both reads must succeed here: if the error counts fail, the INQUIRY is not reported either and
  // *length stays 0. IdentifyDevice instead puts zeros in place of the counts.
  result = device.ReadErrorCounts(counts);
  if (result != CMD_OK) return result;
  device.data()[36] = counts[0];
  device.data()[37] = counts[1];
  *length = INQUIRY_DATA_SIZE + 2;
  return CMD_OK;
}

CommandResult IdentifyDevice(DeviceCommand& device, uint8_t channel, uint8_t target, uint32_t session,
                             uint32_t* length) {
  CommandResult result = device.Read(INQUIRY, INQUIRY_DATA_SIZE);
  if (result != CMD_OK) return result;
  uint8_t inquiry[INQUIRY_DATA_SIZE];
  std::memcpy(inquiry, device.data(), INQUIRY_DATA_SIZE);
  int32_t type = ENCLOSURE_TYPE_NONE;
  // The low five bits of byte 0 are the device type; the upper three are the peripheral qualifier
  // and must be masked off.
  if ((inquiry[0] & 0x1F) == PROCESSOR_DEVICE) {
    // The longer request, 0x32 = 50 bytes, is needed because the SAF-TE mark lies at byte 44,
    // beyond the 36 bytes read first.
    CommandResult longer = device.Read(Cdb{0x12, 0, 0, 0, 0x32, 0}, IDENTIFY_INQUIRY_SIZE);
    type = ClassifyEnclosure(longer, device.data());
    // The answer carries the first INQUIRY, whatever the longer one left in the buffer.
    std::memcpy(device.data(), inquiry, INQUIRY_DATA_SIZE);
    // Type 1 is reported in byte 38 of the answer but not registered for tracking.
    if (type == ENCLOSURE_TYPE_SAFTE || type == ENCLOSURE_TYPE_CONNER) {
      EnclosureRegistrar registrar = Sessions().IdentifiedEnclosureRegistrar;
      (registrar != nullptr ? registrar : TrackIdentifiedEnclosure)(channel, target, type, session);
    }
  }
  uint8_t counts[2] = {};
  result = device.ReadErrorCounts(counts);
  uint8_t* answer = device.data();
  // A status other than CMD_OK zeroes the counts, but the 39-byte answer is withheld only if
  // IsCommandFailure also counts that status as a failure.
  answer[36] = result == CMD_OK ? counts[0] : 0;
  answer[37] = result == CMD_OK ? counts[1] : 0;
  answer[38] = static_cast<uint8_t>(type);
  *length = IsCommandFailure(result) ? 0 : INQUIRY_DATA_SIZE + 3;
  return result;
}

CommandResult EnclosureAlarm(DeviceCommand& device, int32_t type, bool test) {
  uint8_t data[ALARM_DATA_SIZE] = {};
  if (type == ENCLOSURE_TYPE_PROCESSOR || type == ENCLOSURE_TYPE_CONNER) {
    if (test) {
      data[0] = 0x01, data[1] = 0x32, data[2] = 0x32, data[3] = 0x05;
    } else {
      data[0] = 0x01;
    }
    // SEND carries its length in byte 4: 0x10 is ALARM_DATA_SIZE. Test and silence differ only in
    // the data bytes.
    return device.Write(Cdb{0x0A, 0, 0, 0, 0x10, 0}, data, ALARM_DATA_SIZE);
  }
  // Reached for each type other than 1 and 3, so an unexpected p3 is treated as SAF-TE.
  data[0] = 0x15;
  data[1] = test ? 0x01 : 0x00;
  return device.Write(Cdb{0x3B, 0x01, 0, 0, 0, 0, 0, 0, 0x10, 0}, data, ALARM_DATA_SIZE);
}

CommandResult DeviceSelfTest(DeviceCommand& device, uint32_t* length) {
  CommandResult result = device.Send(Cdb{0x1D, 0, 0, 0, 0, 0}, 0, PTFLAG_BASE + PTFLAG_DIAGNOSTIC_CDB);
  // Only CHECK CONDITION yields an answer: the sense key and the two additional sense bytes
  // explain why the test failed. The status is still returned, so the caller sees a non-zero
  // result together with *length 4.
  if (result == PT_STATUS_CHECK_CONDITION) {
    PassThroughBlock block = device.ReturnedBlock();
    uint8_t* answer = device.data();
    answer[0] = block.senseKey();
    answer[1] = block.additionalSenseCode();
    answer[2] = block.additionalSenseQualifier();
    answer[3] = 0;
    *length = 4;
  }
  return result;
}

CommandResult ReadEnclosurePage(DeviceCommand& device, int32_t type, bool status, uint32_t* length) {
  // Type 3 selects the page by the last CDB byte of RECEIVE; each other type, type 1 included,
  // goes through READ BUFFER. *length is 100 for both pages, although the configuration request
  // asks the device for 0x40 = 64 bytes.
  Cdb cdb = type == ENCLOSURE_TYPE_CONNER ? Cdb{0x08, 0, 0, 0, 0x64, static_cast<uint8_t>(status ? 1 : 0)}
            : status                      ? Cdb{0x3C, 0x01, 0x01, 0, 0, 0, 0, 0, 0x64, 0}
                                          : Cdb{0x3C, 0x01, 0x00, 0, 0, 0, 0, 0, 0x40, 0};
  CommandResult result = device.Read(cdb, ENCLOSURE_PAGE_SIZE);
  if (result == CMD_OK) *length = ENCLOSURE_PAGE_SIZE;
  return result;
}

CommandResult SafteSlotOperation(DeviceCommand& device, int32_t request) {
  // A request of 0x25 means SCSI id 5 and operation 2; bits above the low eight are ignored.
  uint8_t id = static_cast<uint8_t>(request & 0x0F);
  uint8_t operation = static_cast<uint8_t>((request >> 4) & 0x0F);
  std::memset(device.data(), 0, ENCLOSURE_PAGE_SIZE);
  CommandResult result = device.Read(Cdb{0x3C, 0x01, 0x00, 0, 0, 0, 0, 0, 0x40, 0}, SAFTE_COMMAND_SIZE);
  if (result != CMD_OK) return result;
  // The three counts must be saved now, since the status page read next replaces them in the
  // buffer.
  uint32_t fans = device.data()[0];
  uint32_t supplies = device.data()[1];
  uint32_t slots = device.data()[2];
  result = device.Read(Cdb{0x3C, 0x01, 0x01, 0, 0, 0, 0, 0, 0x64, 0}, ENCLOSURE_PAGE_SIZE);
  if (result != CMD_OK) return result;
  // The slot status bytes follow the fan and power-supply bytes; counts from the device are
  // believed only as far as the page goes.
  int32_t found = -1;
  // With 2 fans, 2 supplies and 8 slots the bytes searched are 4 to 11; id 5 found in byte 7 gives
  // slot 3. Each count is at most 255, so the sum cannot overflow.
  for (uint32_t k = 0; k < slots && fans + supplies + k < ENCLOSURE_PAGE_SIZE; ++k) {
    if (device.data()[fans + supplies + k] == id) {
      found = static_cast<int32_t>(k);
      break;
    }
  }
  if (found < 0) return CMD_FAILED;
  // The command names the slot by its index, not by the SCSI id that was asked for. The remaining
  // 61 bytes are zero.
  uint8_t command[SAFTE_COMMAND_SIZE] = {SAFTE_PERFORM_SLOT_OPERATION, static_cast<uint8_t>(found), operation};
  return device.Write(Cdb{0x3B, 0x01, 0, 0, 0, 0, 0, 0, 0x40, 0}, command, SAFTE_COMMAND_SIZE);
}

Cdb LongOperationCdb(uint8_t opcode) {
  // The default also catches opcodes other than eject, so callers must pass only the four long
  // operations.
  switch (opcode) {
    case PCMD_FORMAT_DEVICE: return Cdb{0x04, 0, 0, 0, 0, 0};
    case PCMD_ERASE_DEVICE: return Cdb{0x19, 0, 0, 0, 0, 0};
    case PCMD_REWIND_DEVICE: return Cdb{0x01, 0, 0, 0, 0, 0};
    default: return Cdb{0x1B, 0, 0, 0, 0, 0};  // eject: LOAD/UNLOAD
  }
}

CommandResult LongDeviceOperation(DeviceCommand& device, uint8_t adapter, uint8_t tag, uint8_t flags, uint8_t channel,
                                  uint8_t target, uint8_t opcode, PacketPtr& packet) {
  HANDLE port = Sessions().AdapterPorts.handles[adapter];
  // The check reads the configuration through its own packet and leaves the caller's untouched. It
  // must come before the command is sent, as a format cannot be undone.
  if (opcode == PCMD_FORMAT_DEVICE && CheckDiskMayBeOverwritten(port, channel, target) != CMD_OK) return CMD_FAILED;
  // The command has to be in the packet before the paths part: one sends the packet at once, the
  // other moves it into the thread's record.
  device.Prepare(LongOperationCdb(opcode), 0, PTFLAG_BASE + PTFLAG_LONG_OPERATION);
  if (flags == CMDFLAG_INLINE) return SendPreparedPassThrough(port, *packet);

  // With nothrow an allocation failure gives null instead of an exception, and the packet still
  // belongs to the caller.
  std::unique_ptr<CommandThreadRecord> record(new (std::nothrow) CommandThreadRecord);
  if (!record) {
    MessageBoxA(nullptr, "", "Memory Error", MB_OK);
    return CMD_FAILED;
  }
  record->adapter = adapter;
  record->pseudoOpcode = opcode;
  record->adapterOpcode = OP_PASS_THROUGH;
  record->channel = channel;
  record->target = target;
  record->tag = tag;
  record->length = PT_BLOCK_SIZE;
  record->port = port;
  std::memcpy(record->portName, Sessions().AdapterPorts.names[adapter], ADAPTER_PORT_NAME_SIZE);
  // From here the caller's pointer is empty and the record owns the packet that device still
  // refers to, so device must not be used any more.
  record->packet = std::move(packet);
  // The failure path needs the record to be still held here, since the packet is taken back out of
  // it.
  if (!StartCommandThread(record)) {
    MessageBoxA(nullptr, "", "Thread Error", MB_OK);
    packet = std::move(record->packet);  // back to its owner, who frees it
    return CMD_FAILED;
  }
  return CMD_OK;
}

}  // namespace

void SetEnclosureRegistrar(EnclosureRegistrar registrar) { Sessions().IdentifiedEnclosureRegistrar = registrar; }

CommandResult RunPassThrough(uint8_t adapter, uint8_t tag, uint8_t flags, int32_t channel, int32_t target,
                             uint8_t pseudoOpcode, int32_t p3, uint32_t* length, PacketPtr& packet) {
  *length = 0;
  // The unsigned casts turn a negative number into a huge one, so one comparison refuses both
  // ends. This must precede the narrowing to uint8_t below, where 256 would become 0.
  if (static_cast<uint32_t>(channel) >= MAX_CHANNELS || static_cast<uint32_t>(target) >= TARGETS_PER_CHANNEL)
    return CMD_FAILED;
  // The adapter number is checked before it indexes the port handles, and the packet before it is
  // dereferenced for the DeviceCommand.
  if (adapter >= Sessions().AdapterPorts.count || !packet || !packet->passThrough() ||
      packet->dataCapacity() < DataNeeded(pseudoOpcode))
    return CMD_FAILED;
  uint8_t ch = static_cast<uint8_t>(channel);
  uint8_t tg = static_cast<uint8_t>(target);
  HANDLE port = Sessions().AdapterPorts.handles[adapter];
  DeviceCommand device(port, *packet, ch, tg);

  switch (pseudoOpcode) {
    case PCMD_DEVICE_INQUIRY:
      return DeviceInquiry(device, length);
    case PCMD_READ_CAPACITY: {
      // The 8 bytes are passed on without conversion; the SCSI standard sends the last block
      // address and then the block length, both big-endian.
      CommandResult result = device.Read(Cdb{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
      if (result == CMD_OK) *length = 8;
      return result;
    }
    case PCMD_FORMAT_DEVICE:
    case PCMD_ERASE_DEVICE:
    case PCMD_REWIND_DEVICE:
    case PCMD_EJECT_DEVICE:
      return LongDeviceOperation(device, adapter, tag, flags, ch, tg, pseudoOpcode, packet);
    case PCMD_IDENTIFY_DEVICE:
      if (static_cast<uint32_t>(p3) >= static_cast<uint32_t>(SESSION_SLOTS)) return CMD_FAILED;
      return IdentifyDevice(device, ch, tg, static_cast<uint32_t>(p3), length);
    case PCMD_ENCLOSURE_ALARM_TEST:
    case PCMD_ENCLOSURE_ALARM_SILENCE:
      return EnclosureAlarm(device, p3, pseudoOpcode == PCMD_ENCLOSURE_ALARM_TEST);
    case PCMD_DEVICE_SELF_TEST:
      return DeviceSelfTest(device, length);
    case PCMD_READ_ENCL_CONFIG:
    case PCMD_READ_ENCL_STATUS:
      return ReadEnclosurePage(device, p3, pseudoOpcode == PCMD_READ_ENCL_STATUS, length);
    case PCMD_ENCLOSURE_STATUS:
      return RunEnclosureStatus(adapter, port, *packet, ch, tg, p3, length);
    case PCMD_SAFTE_SLOT_OPERATION:
      return SafteSlotOperation(device, p3);
    default:
      return CMD_FAILED;
  }
}
