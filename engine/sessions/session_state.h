// The program-wide state of the command path below the dispatcher: the port scan, the access
// sessions, the chunked transfers, the device operation tables the worker threads share, and
// the process exit code. One object, reached through Sessions(), its fields named as the
// system names them and their start values written here only.
//
// Threads: the user-interface thread owns everything but DeviceOps, which follows its own lock
// rules (device_op_tables.h), and DiagTransferPause, which the diagnostic threads read; the
// worker threads also read a handle or a name of AdapterPorts.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/pass_through/device_op_tables.h"
#include "engine/pass_through/disk_diagnostic.h"
#include "engine/pass_through/enclosure_summary.h"
#include "engine/pass_through/pass_through.h"
#include "engine/sessions/port_scan.h"
#include "engine/sessions/sessions.h"
#include "engine/sessions/transfer_cache.h"
#include "platform/win32/win32_types.h"

struct SessionState {
  // Set at start; the first ExecuteCommand of the process runs the port scan and clears it.
  bool ScanPending = true;
  // Filled once by ScanAdapters; handles stay open until the process ends.
  AdapterPortTable AdapterPorts{};
  // Bit value 1: a logical-drive initialization succeeded during the run; 2: a configuration
  // write succeeded. Becomes the exit code of an orderly shut-down.
  uint32_t ProcessExitCode = 0;

  std::array<std::unique_ptr<SessionRecord>, SESSION_SLOTS> SessionTable{};
  // Set when a session opens, cleared when the last one ends.
  bool SessionsOpen = false;
  // Held by the all-access session of this process; null otherwise.
  HANDLE AllAccessSemaphore = nullptr;
  // Set while this process may open the all-access session once: after PCMD_CHECK_PASSWORD
  // matched the password file, or once it closed its own all-access session with no check since
  // that session opened (a server switch logs out and straight in again in the access mode it
  // had). Every open takes it away, and so does a check that does not match.
  bool AllAccessPasswordAccepted = false;
  // Whether PCMD_CHECK_PASSWORD has been answered since the all-access session opened: its
  // answer, not the session, then decides the next all-access open.
  bool PasswordCheckedSinceAllAccessOpened = false;
  // The one buffer of the chunked configuration transfers.
  TransferCacheState TransferCache{};

  // The per-device byte tables of the long device operations and the disk diagnostic (set to
  // idle by the port scan).
  DeviceOpTables DeviceOps{};
  // The INQUIRY answer of each channel's enclosure processor, read by the first status summary
  // that succeeds in reading it.
  EnclosureInquiry EnclosureInquiries[MAX_ADAPTERS][MAX_CHANNELS]{};
  // Where PCMD_IDENTIFY_DEVICE hands the enclosures it finds; null: the event poll's tracking.
  EnclosureRegistrar IdentifiedEnclosureRegistrar = nullptr;
  // The disk diagnostic's pause before each transfer.
  std::atomic<DWORD> DiagTransferPause{DIAG_TRANSFER_PAUSE_MS};
};

SessionState& Sessions();
