// The worker threads of the long device operations (format, erase, rewind, eject) and of the
// disk diagnostic. A thread owns its record and the packet in it, and reports through the
// DeviceOpTables only (lock rules in device_op_tables.h).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/transport/command_word.h"
#include "protocol/ioctl_packet.h"
#include "engine/sessions/port_scan.h"
#include "platform/win32/win32_types.h"

struct CommandThreadRecord {
  uint8_t adapter = 0;
  uint8_t pseudoOpcode = 0;
  uint8_t adapterOpcode = 0;  // OP_PASS_THROUGH for a long device operation
  uint8_t diagMode = 0;       // the diagnostic's mode (2: every group in order; else random groups)
  uint8_t params[3] = {};
  uint8_t channel = 0;
  uint8_t target = 0;
  uint8_t tag = 0;
  PacketPtr packet;
  uint32_t length = 0;  // bytes sent: 60 for a long device operation
  // The adapter's port, copied on the user-interface thread so that the thread never reads
  // AdapterPorts: a long device operation opens its own handle by the name, the diagnostic
  // sends on the shared handle.
  HANDLE port = nullptr;
  char portName[ADAPTER_PORT_NAME_SIZE] = {};
  // The diagnostic's reach, from READ CAPACITY: groups of 4096 bytes that lie on the device (at
  // most 4096) and device blocks per group.
  uint32_t diagGroups = 0;
  uint32_t blocksPerGroup = 0;
};

// The thread's body; takes ownership of the record.
void CommandThreadMain(CommandThreadRecord* record);

// Starts CommandThreadMain on a new thread, which then owns the record. On failure the record
// stays with the caller and false is returned. The thread handle is not kept.
bool StartCommandThread(std::unique_ptr<CommandThreadRecord>& record);

// The diagnostic's loop (disk_diagnostic.cpp).
void RunDiskDiagnosticThread(std::unique_ptr<CommandThreadRecord> record);
