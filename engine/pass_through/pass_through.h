// SCSI commands to single devices on the adapter's channels, and the worker threads of the long
// device operations and of the disk diagnostic. The pseudo-command dispatcher calls these.
//
// Threads: only the user-interface thread calls these functions. A started worker thread owns
// its packet and reports through Sessions().DeviceOps (see device_op_tables.h for the lock rules).
#pragma once

#include <cstdint>

#include "engine/transport/command_word.h"
#include "protocol/ioctl_packet.h"

// The pass-through family (PCMD_DEVICE_INQUIRY, PCMD_READ_CAPACITY, PCMD_FORMAT_DEVICE,
// PCMD_ERASE_DEVICE, PCMD_REWIND_DEVICE, PCMD_EJECT_DEVICE, PCMD_IDENTIFY_DEVICE, the enclosure
// commands, PCMD_DEVICE_SELF_TEST, PCMD_SAFTE_SLOT_OPERATION). Sets *length; the answer lies in
// packet->data(). A long device operation that starts a worker thread takes the packet (it is
// left empty). Channel above 2 or target above 15: *length 0, 255.
//
// p3: the enclosure type (ENCLOSURE_TYPE_*) for the enclosure commands, the session number for
// PCMD_IDENTIFY_DEVICE (below 64), the slot request for PCMD_SAFTE_SLOT_OPERATION (bits 0-3
// the SCSI id of the slot, bits 4-7 the operation). flags: CMDFLAG_INLINE runs a long device
// operation on the calling thread and returns its status; any other value starts a worker
// thread and returns 0, the status arriving later in the device's result entry.
// PCMD_FORMAT_DEVICE is refused with 255 unless the adapter reports the disk ready or failed.
CommandResult RunPassThrough(uint8_t adapter, uint8_t tag, uint8_t flags, int32_t channel, int32_t target,
                             uint8_t pseudoOpcode, int32_t p3, uint32_t* length, PacketPtr& packet);

// PCMD_START_DIAGNOSTICS (p1 channel, p2 target, p3 mode; the packet holds 4096 data bytes
// behind the pass-through block and goes to the diagnostic's thread on success),
// PCMD_DIAG_PROGRESS (1 byte: 0-99 running, 100 complete; 255 when idle, failed or aborted)
// and PCMD_ABORT_DIAGNOSTICS. The start is refused with 255 while a diagnostic runs on the
// device and unless the adapter reports the disk ready or failed.
CommandResult RunDiagnosticCommand(CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length,
                                   PacketPtr& packet);

// PCMD_IDENTIFY_DEVICE hands each SAF-TE and "CONNER  " enclosure it finds to the event poll's
// enclosure tracking (channel, target, type, session): RegisterEnclosure, unless a test installs
// its own recorder (null restores RegisterEnclosure).
using EnclosureRegistrar = void (*)(int32_t channel, int32_t target, int32_t type, uint32_t session);
void SetEnclosureRegistrar(EnclosureRegistrar registrar);
