// The program-wide state of RAID.LOG, the operation notices and the event log: one object,
// reached through Logs(), its fields named as the system names them and their start values
// written here only. User-interface thread only, but for the log's place and clock, which
// their lock guards.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/logs/event_log_source.h"
#include "engine/logs/log_file.h"
#include "engine/pass_through/device_op_tables.h"

struct LogState {
  // 0 the log has been seen; 1 a line was appended since; 2 the main window already shows that.
  // Every append moves 0 to 1 and anything else to 2; the main window moves 1 to 2 and back to 0.
  int32_t LogChangedState = 0;
  // Per adapter (each of the MAX_ADAPTERS the port scan keeps): the next check-condition entry
  // to report, chasing the ring's head modulo 5, and whether the next restart reports the whole
  // ring once.
  std::array<uint8_t, MAX_ADAPTERS> CheckConditionReadIndex{};
  std::array<uint8_t, MAX_ADAPTERS> CheckConditionHistoryPending{1, 1, 1, 1, 1, 1};
  // Bits 4-5 of the battery status last reported, for all adapters.
  uint8_t LastChargeState = 0x30;
  // The program's one event-log source, disabled until StartProgramEventLog registers it.
  EventLogSource ProgramEventLog{};

  // Where RAID.LOG and RAID.CON live (empty: the current directory, which start-up makes the
  // program's own) and the clock of timed lines (null: the local time). What start-up or a
  // test sets here, ResetEngineStateForTest keeps.
  std::mutex PlaceLock;
  std::string LogDirectory;
  LogClock LineClock;
};
static_assert(MAX_ADAPTERS == 6, "one history flag per adapter");

LogState& Logs();
