// The port scan: the adapters behind the SCSI port devices "\\.\scsi%d:", found once per
// process by the first ExecuteCommand.
#pragma once

#include <cstdint>

#include "engine/pass_through/device_op_tables.h"
#include "platform/win32/win32_types.h"

constexpr int ADAPTER_PORT_NAME_SIZE = 20;  // "\\.\scsi%d:" with room for the terminator

struct AdapterPortTable {
  HANDLE handles[MAX_ADAPTERS] = {};
  char names[MAX_ADAPTERS][ADAPTER_PORT_NAME_SIZE] = {};
  uint32_t count = 0;
};

// Fills Sessions().AdapterPorts (handles stay open until the process ends): resets the device
// tables, then opens "\\.\scsi0:", "\\.\scsi1:", ... until one fails to open,
// keeping (at most 6) those that answer OP_ADAPTER_INQUIRY with status 0 and closing the others.
void ScanAdapters();
