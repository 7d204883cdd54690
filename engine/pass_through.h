// SCSI commands to single devices on the adapter's channels, and the worker threads of the long
// device operations and of the disk diagnostic. The pseudo-command dispatcher calls these.
#pragma once

#include <cstdint>

#include "engine/command_word.h"
#include "engine/ioctl_packet.h"

// The pass-through family (PCMD_DEVICE_INQUIRY, PCMD_READ_CAPACITY, PCMD_FORMAT_DEVICE,
// PCMD_ERASE_DEVICE, PCMD_REWIND_DEVICE, PCMD_EJECT_DEVICE, PCMD_IDENTIFY_DEVICE, the enclosure
// commands, PCMD_DEVICE_SELF_TEST, PCMD_SAFTE_SLOT_OPERATION). Sets *length; the answer lies in
// packet->data(). A long device operation that starts a worker thread takes the packet (it is
// left empty). Channel above 2 or target above 15: *length 0, 255.
CommandResult RunPassThrough(uint8_t adapter, uint8_t tag, uint8_t flags, int32_t channel, int32_t target,
                             uint8_t pseudoOpcode, int32_t p3, uint32_t* length, PacketPtr& packet);

// PCMD_START_DIAGNOSTICS, PCMD_DIAG_PROGRESS and PCMD_ABORT_DIAGNOSTICS.
CommandResult RunDiagnosticCommand(CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length,
                                   PacketPtr& packet);
