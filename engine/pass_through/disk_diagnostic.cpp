/*
 * Tests a disk by writing a known pattern to groups of 4096 bytes, reading each back and
 * comparing, which overwrites what the disk held there. RunDiagnosticCommand checks the address
 * and serves the start, progress and abort requests. A start checks the disk, reads its capacity,
 * fills a record and launches the thread that runs RunDiskDiagnosticThread. From then on the two
 * sides meet only in the device's progress and abort bytes: the thread writes progress and polls
 * abort, while the commands do the reverse.
 */
#include "engine/pass_through/disk_diagnostic.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/pass_through/device_command.h"
#include "engine/pass_through/device_op_tables.h"
#include "engine/pass_through/device_worker.h"
#include "engine/pass_through/disk_state_check.h"
#include "protocol/opcodes.h"
#include "engine/pass_through/pass_through.h"
#include "engine/sessions/port_scan.h"
#include "engine/sessions/session_state.h"
#include "platform/base/byte_order.h"
#include "platform/win32/kernel.h"
#include "platform/win32/message_box.h"

namespace {

constexpr uint32_t READ_CAPACITY_SIZE = 8;

bool ChannelAndTargetValid(int32_t channel, int32_t target) {
  // The cast turns a negative number into a very large one, so one comparison rejects both ends of
  // the range.
  return static_cast<uint32_t>(channel) < MAX_CHANNELS && static_cast<uint32_t>(target) < TARGETS_PER_CHANNEL;
}

// The groups of 4096 bytes that lie on a device of blocks 0..lastBlock of blockLength bytes.
// False when its blocks do not tile a group.
bool DiagGeometry(uint32_t lastBlock, uint32_t blockLength, uint32_t* groups, uint32_t* blocksPerGroup) {
  // Blocks of 512 bytes give 4096 / 512 = 8 per group. Blocks of 520 bytes are refused, since 4096
  // % 520 is 456.
  if (blockLength == 0 || blockLength > DIAG_GROUP_BYTES || DIAG_GROUP_BYTES % blockLength != 0) return false;
  // Computed in 64 bits, because a last block of 0xFFFFFFFF plus 1 would wrap to 0 in 32.
  uint64_t bytes = (static_cast<uint64_t>(lastBlock) + 1) * blockLength;
  // A partial group at the end is left out: last block 99 with 512-byte blocks is 51200 bytes,
  // which makes 12 groups and leaves the last 4 blocks untested.
  uint64_t whole = bytes / DIAG_GROUP_BYTES;
  *groups = static_cast<uint32_t>(whole < DIAG_MAX_GROUPS ? whole : DIAG_MAX_GROUPS);
  *blocksPerGroup = DIAG_GROUP_BYTES / blockLength;
  return *groups != 0;
}

// On success the packet belongs to the thread and the caller's pointer is empty. On every failure
// the caller still has the packet.
CommandResult StartDiagnostic(CommandWord cmd, int32_t channel, int32_t target, int32_t mode, PacketPtr& packet) {
  uint8_t adapter = cmd.adapter();
  if (!ChannelAndTargetValid(channel, target) || adapter >= Sessions().AdapterPorts.count || !packet ||
      !packet->passThrough() || packet->dataCapacity() < DIAG_GROUP_BYTES)
    return CMD_FAILED;
  DeviceOpTables& ops = Sessions().DeviceOps;
  int index = DeviceOpTables::Index(adapter, channel, target);
  // Values 0 to 99 mean a running test. Both 100 (done) and 0xFF (idle, failed or aborted) let a
  // new one start.
  if (ops.progress[index].load(std::memory_order_acquire) < DEVOP_PROGRESS_DONE) return CMD_FAILED;  // one runs
  uint8_t ch = static_cast<uint8_t>(channel);
  uint8_t tg = static_cast<uint8_t>(target);
  HANDLE port = Sessions().AdapterPorts.handles[adapter];
  if (CheckDiskMayBeOverwritten(port, ch, tg) != CMD_OK) return CMD_FAILED;
  // Clears the 100 of an earlier run, so that a failure further down cannot be read as a finished
  // test.
  ops.progress[index].store(DEVOP_PROGRESS_IDLE, std::memory_order_relaxed);

  uint32_t length = 0;
  if (RunPassThrough(adapter, cmd.tag(), CMDFLAG_INLINE, channel, target, PCMD_READ_CAPACITY, 0, &length, packet) !=
          CMD_OK ||
      length != READ_CAPACITY_SIZE)
    return CMD_FAILED;
  uint32_t groups = 0;
  uint32_t blocksPerGroup = 0;
  // The READ CAPACITY answer is two big-endian words: the number of the last block, then the block
  // length in bytes.
  if (!DiagGeometry(be::Get32(packet->data()), be::Get32(packet->data() + 4), &groups, &blocksPerGroup))
    return CMD_FAILED;

  std::unique_ptr<CommandThreadRecord> record(new (std::nothrow) CommandThreadRecord);
  if (!record) {
    MessageBoxA(nullptr, "", "Memory Error", MB_OK);
    return CMD_FAILED;
  }
  record->adapter = adapter;
  record->pseudoOpcode = PCMD_START_DIAGNOSTICS;
  record->diagMode = static_cast<uint8_t>(mode);
  record->channel = ch;
  record->target = tg;
  record->tag = cmd.tag();
  record->length = PT_BLOCK_SIZE + DIAG_GROUP_BYTES;
  record->port = port;
  std::memcpy(record->portName, Sessions().AdapterPorts.names[adapter], ADAPTER_PORT_NAME_SIZE);
  record->diagGroups = groups;
  record->blocksPerGroup = blocksPerGroup;
  record->packet = std::move(packet);

  // Both bytes are set before the thread exists. Set afterwards, they could wipe out an abort
  // request or the thread's final progress.
  ops.abort[index].store(DEVOP_ABORT_NONE, std::memory_order_relaxed);
  ops.progress[index].store(0, std::memory_order_relaxed);
  if (!StartCommandThread(record)) {
    MessageBoxA(nullptr, "", "Sync Thread Error", MB_OK);
    // The device is idle again and the packet goes back to its owner, who frees it.
    packet = std::move(record->packet);
    ops.progress[index].store(DEVOP_PROGRESS_IDLE, std::memory_order_relaxed);
    return CMD_FAILED;
  }
  return CMD_OK;
}

}  // namespace

// Word i of group n holds n + i, so group 5 starts 5, 6, 7. Each group starts with its own number,
// so data that comes back from another group fails at the first word.
void FillDiagPattern(uint8_t* buffer, uint32_t n) {
  for (uint32_t i = 0; i < DIAG_WORDS; ++i) le::Put32(buffer + 4 * i, n + i);
}

int CompareDiagPattern(const uint8_t* buffer, uint32_t n) {
  for (uint32_t i = 0; i < DIAG_WORDS; ++i) {
    if (le::Get32(buffer + 4 * i) != n + i) return 1;
  }
  return 0;
}

uint32_t DiagStepCount(uint8_t mode, uint32_t groups) {
  return mode == DIAG_MODE_SEQUENTIAL ? groups : DIAG_RANDOM_STEPS;
}

int32_t NextDiagBlock(uint8_t mode, int32_t previous, uint32_t step, uint32_t groups) {
  // The zero check also protects the modulo below.
  if (groups == 0 || step >= DiagStepCount(mode, groups)) return DIAG_BLOCK_DONE;
  // Sequential mode counts on from the previous group, so the caller must pass back the last value
  // returned. Random mode ignores it and may pick a group more than once.
  if (mode == DIAG_MODE_SEQUENTIAL) return previous + 1;
  return static_cast<int32_t>(static_cast<uint32_t>(std::rand()) % groups);
}

uint8_t DiagProgressPercent(uint32_t step, uint32_t steps) {
  if (steps == 0 || step >= steps) return DEVOP_PROGRESS_DONE;
  // Rounds down, so an unfinished test stays below 100: step 4095 of 4096 gives 99. The product is
  // formed in 64 bits so that it cannot overflow.
  return static_cast<uint8_t>(static_cast<uint64_t>(step) * 100 / steps);
}

void SetDiagTransferPause(DWORD milliseconds) { Sessions().DiagTransferPause = milliseconds; }

void RunDiskDiagnosticThread(std::unique_ptr<CommandThreadRecord> record) {
  DeviceOpTables& ops = Sessions().DeviceOps;
  int index = DeviceOpTables::Index(record->adapter, record->channel, record->target);
  if (index < 0) return;
  auto aborted = [&] { return ops.abort[index].load(std::memory_order_acquire) != DEVOP_ABORT_NONE; };

  IoctlPacket& packet = *record->packet;
  DeviceCommand device(record->port, packet, record->channel, record->target);
  uint8_t* data = device.data();
  const uint8_t mode = record->diagMode;
  const uint32_t groups = record->diagGroups;
  const uint32_t steps = DiagStepCount(mode, groups);
  const uint16_t transferBlocks = static_cast<uint16_t>(record->blocksPerGroup);

  // Only running out of groups changes this to done; each other way out of the loop reports the
  // idle value.
  uint8_t final = DEVOP_PROGRESS_IDLE;
  int32_t group = DIAG_BLOCK_DONE;
  for (uint32_t step = 0;; ) {
    group = NextDiagBlock(mode, group, step, groups);
    if (group == DIAG_BLOCK_DONE) {
      final = DEVOP_PROGRESS_DONE;
      break;
    }
    uint8_t lba[4];
    // Groups become device blocks here: group 5 with 8 blocks per group starts at block 40.
    be::Put32(lba, static_cast<uint32_t>(group) * record->blocksPerGroup);
    uint8_t count[2];
    be::Put16(count, transferBlocks);
    FillDiagPattern(data, static_cast<uint32_t>(group));

    if (aborted()) break;
    Sleep(Sessions().DiagTransferPause.load());
    // WRITE(10): the block address is in bytes 2 to 5 and the block count in bytes 7 and 8, both
    // big-endian.
    if (device.Send(Cdb{0x2A, 0, lba[0], lba[1], lba[2], lba[3], 0, count[0], count[1], 0}, DIAG_GROUP_BYTES) !=
        CMD_OK) {
      MessageBoxA(nullptr, "", "Write Error", MB_OK);
      break;
    }

    // An abort is noticed only between steps, so a pause or transfer already under way is finished
    // first.
    if (aborted()) break;
    // A read that brings nothing back must not pass for the pattern still in the buffer.
    std::memset(data, 0, DIAG_GROUP_BYTES);
    Sleep(Sessions().DiagTransferPause.load());
    // READ(10) of the blocks just written.
    if (device.Send(Cdb{0x28, 0, lba[0], lba[1], lba[2], lba[3], 0, count[0], count[1], 0}, DIAG_GROUP_BYTES) !=
        CMD_OK) {
      MessageBoxA(nullptr, "", "Read Error", MB_OK);
      break;
    }

    if (aborted()) break;
    if (CompareDiagPattern(data, static_cast<uint32_t>(group)) != 0) {
      MessageBoxA(nullptr, "", "Diag Data Mismatch Detected", MB_OK);
      break;
    }
    ++step;
    // The last step stores nothing here. A progress of 100 would let a new test start while this
    // thread still holds its packet.
    if (step < steps) ops.progress[index].store(DiagProgressPercent(step, steps), std::memory_order_relaxed);
  }
  // An abort that arrives after the last comparison still wins over done.
  if (aborted()) final = DEVOP_PROGRESS_IDLE;
  // The packet and the record go before the final progress, the diagnostic's last word.
  record.reset();
  // Once this is stored, StartDiagnostic may accept a new run for the device, so nothing after it
  // may touch the device's bytes.
  ops.progress[index].store(final, std::memory_order_release);
}

CommandResult RunDiagnosticCommand(CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length,
                                   PacketPtr& packet) {
  *length = 0;
  if (!ChannelAndTargetValid(p1, p2)) return CMD_FAILED;
  int index = DeviceOpTables::Index(cmd.adapter(), p1, p2);
  if (index < 0 || cmd.adapter() >= Sessions().AdapterPorts.count) return CMD_FAILED;
  DeviceOpTables& ops = Sessions().DeviceOps;
  switch (cmd.opcode()) {
    case PCMD_START_DIAGNOSTICS:
      return StartDiagnostic(cmd, p1, p2, p3, packet);
    case PCMD_DIAG_PROGRESS: {
      uint8_t progress = ops.progress[index].load(std::memory_order_acquire);
      // The idle value 0xFF is above 100, so a device that was never tested, failed or was aborted
      // answers with a failure, while a finished test answers 100.
      if (progress > DEVOP_PROGRESS_DONE || !packet || packet->dataCapacity() < 1) return CMD_FAILED;
      packet->data()[0] = progress;
      *length = 1;
      return CMD_OK;
    }
    case PCMD_ABORT_DIAGNOSTICS:
      if (ops.progress[index].load(std::memory_order_acquire) > DEVOP_PROGRESS_DONE) return CMD_FAILED;
      // This only asks for the stop. The thread acts on it at its next poll and then sets progress
      // to idle; a request made after the test is done has no effect, as the next start clears it.
      ops.abort[index].store(DEVOP_ABORT_REQUESTED, std::memory_order_release);
      return CMD_OK;
    default:
      return CMD_FAILED;
  }
}
