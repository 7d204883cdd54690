/*
 * Fetches an adapter's ring of recent check conditions and logs the entries added since the last
 * call. Logs() keeps a read index per adapter, which follows the ring's head from call to call;
 * when the two are equal, nothing is new. A failed read returns -1 and moves the index back to 0.
 */
#include "engine/events/check_conditions.h"

#include <cstdio>
#include <string>

#include "engine/logs/log_file.h"
#include "engine/logs/log_state.h"
#include "protocol/opcodes.h"

bool DecodeCheckConditionLog(const uint8_t* data, std::size_t length, CheckConditionLog* log) {
  if (data == nullptr || length < kCheckConditionLogSize) return false;
  // The head is where the reporting loop stops, so a head outside the ring would never be reached.
  if (data[0] >= kCheckConditionEntryCount) return false;
  log->head = data[0];
  for (std::size_t i = 0; i < kCheckConditionEntryCount; ++i) {
    const uint8_t* entry = data + 1 + i * kCheckConditionEntrySize;
    log->entries[i].channel = entry[0];
    log->entries[i].target = entry[1];
    for (std::size_t b = 0; b < kCheckConditionSenseSize; ++b) log->entries[i].sense[b] = entry[2 + b];
  }
  return true;
}

void EncodeCheckConditionLog(const CheckConditionLog& log, uint8_t (&data)[kCheckConditionLogSize]) {
  data[0] = log.head;
  for (std::size_t i = 0; i < kCheckConditionEntryCount; ++i) {
    uint8_t* entry = data + 1 + i * kCheckConditionEntrySize;
    entry[0] = log.entries[i].channel;
    entry[1] = log.entries[i].target;
    for (std::size_t b = 0; b < kCheckConditionSenseSize; ++b) entry[2 + b] = log.entries[i].sense[b];
  }
}

namespace {

std::string SevenBytes(const uint8_t* bytes) {
  // The line takes 21 characters and a terminator, so it fits easily.
  char line[64];
  std::snprintf(line, sizeof line, "\t%02x %02x %02x %02x %02x %02x %02x", bytes[0], bytes[1], bytes[2], bytes[3],
                bytes[4], bytes[5], bytes[6]);
  return line;
}

void LogEntry(const CheckConditionEntry& entry) {
  // Channels are shown counting from 1 and targets as stored: channel 0, target 3 reads "CHNL 1
  // TARG 3".
  WriteLogLine("NOTIFY:Check Condition on CHNL " + std::to_string(entry.channel + 1) + " TARG " +
               std::to_string(entry.target) + " with the following sense key");
  AppendLogFile(SevenBytes(entry.sense.data()), 0);
  AppendLogFile(SevenBytes(entry.sense.data() + 7), 0);
}

}  // namespace

int ReportCheckConditions(int mode, int adapter, const AdapterCommandSender& send) {
  if (adapter < 0 || adapter >= MAX_ADAPTERS || !send) return -1;
  // A reference, so every change below is kept for the next call.
  uint8_t& readIndex = Logs().CheckConditionReadIndex[adapter];
  uint8_t answer[kCheckConditionLogSize] = {};
  uint32_t length = 0;
  CommandResult result =
      send(MakeCommandWord(OP_READ_CHECK_CONDITIONS, static_cast<uint8_t>(adapter)), 0, 0, 0, &length, answer);
  CheckConditionLog ring;
  if (result != CMD_OK || !DecodeCheckConditionLog(answer, length, &ring)) {
    readIndex = 0;
    return -1;
  }
  if (mode == kCheckConditionsRestart) {
    // Without pending history a restart skips what the ring already holds. With it, the flag is
    // cleared and reporting starts at slot 0, once; a failed read returns earlier and leaves the
    // flag set.
    if (!Logs().CheckConditionHistoryPending[adapter]) {
      readIndex = ring.head;
      return 0;
    }
    Logs().CheckConditionHistoryPending[adapter] = 0;
    readIndex = 0;
  }
  // The index is ours and always 0-4, the head was checked: at most four entries, no loop.
  readIndex %= kCheckConditionEntryCount;
  int reported = 0;
  // From index 3 with head 1, slots 3, 4 and 0 are logged and 3 is returned. The entry at the head
  // itself is not reported.
  while (readIndex != ring.head) {
    LogEntry(ring.entries[readIndex]);
    readIndex = static_cast<uint8_t>((readIndex + 1) % kCheckConditionEntryCount);
    ++reported;
  }
  return reported;
}
