// The pseudo-command dispatcher: called by ExecuteCommand for every command after its table
// checks. Adapter opcodes below 0xC0 go to the adapter unchanged (the raw path); 0xC0-0xE3
// are carried out by the engine.
//
// Every command needs an adapter index below the adapter count and, except PCMD_OPEN_SESSION,
// PCMD_CLOSE_SESSION and PCMD_CHECK_PASSWORD (which comes before the login), an open session;
// a command that changes the adapter also needs this process's all-access session. Refusals
// are 255 with *length 0. The pass-through family is retried once when the device answers
// CHECK CONDITION (2); PCMD_DEVICE_SELF_TEST is sent once.
#pragma once

#include <cstdint>

#include "engine/transport/command_word.h"
#include "protocol/ioctl_packet.h"

// Sets *length to the answer's size; the answer lies in packet->data(). A command that starts
// a worker thread hands the packet to it and leaves `packet` empty. PCMD_POLL_EVENT has no
// packet and writes its 20-byte event into `eventBuffer`.
CommandResult ExecutePseudoCommand(CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length,
                                   PacketPtr& packet, uint8_t* eventBuffer);

// The raw path for an adapter opcode: sends it with parameter bytes p1, p2, p3, 0, 0, 0 and
// the command's data length; *length = that length on a result of 15 or less, else 0.
CommandResult SendRawAdapterCommand(uint8_t adapter, uint8_t opcode, int32_t p1, int32_t p2, int32_t p3,
                                    uint32_t* length, IoctlPacket& packet);
