// The adapter's check-condition ring and its copy into RAID.LOG.
//
// Ring layout (the 81-byte answer of the read-check-conditions opcode 0x53, little-endian
// where it matters, all fields bytes):
//   offset 0            head: index 0-4 of the entry the adapter writes next
//   offset 1 + 16 * i   entry i (0-4): channel (0-based), target, 14 bytes of sense data
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/transport/command_sender.h"
#include "engine/pass_through/device_op_tables.h"

constexpr std::size_t kCheckConditionEntryCount = 5;
constexpr std::size_t kCheckConditionSenseSize = 14;
constexpr std::size_t kCheckConditionEntrySize = 2 + kCheckConditionSenseSize;
constexpr std::size_t kCheckConditionLogSize = 1 + kCheckConditionEntryCount * kCheckConditionEntrySize;
static_assert(kCheckConditionLogSize == 81);

struct CheckConditionEntry {
  uint8_t channel = 0;
  uint8_t target = 0;
  std::array<uint8_t, kCheckConditionSenseSize> sense{};
};

struct CheckConditionLog {
  uint8_t head = 0;
  std::array<CheckConditionEntry, kCheckConditionEntryCount> entries{};
};

// False when fewer than 81 bytes are given or the head is not an entry index (0-4).
bool DecodeCheckConditionLog(const uint8_t* data, std::size_t length, CheckConditionLog* log);
void EncodeCheckConditionLog(const CheckConditionLog& log, uint8_t (&data)[kCheckConditionLogSize]);

constexpr int kCheckConditionsNew = 0;      // tail poll: report the entries written since
constexpr int kCheckConditionsRestart = 1;  // after a channel-count request

// Reads the ring of `adapter` (OP_READ_CHECK_CONDITIONS, usually through SendAdapterCommand)
// and writes each entry to report as three RAID.LOG lines: the timed "NOTIFY:Check Condition
// on CHNL c TARG t with the following sense key" and two untimed lines of seven sense bytes
// each. A failed read or an answer that is short or has a head outside 0-4 resets the
// adapter's read index to 0 and reports nothing; a read never reports more than the ring
// holds. Returns the number of entries reported, or -1 when the read failed or the adapter is
// out of range. The adapter's read index and history flag are Logs().CheckConditionReadIndex
// and Logs().CheckConditionHistoryPending.
int ReportCheckConditions(int mode, int adapter, const AdapterCommandSender& send);
