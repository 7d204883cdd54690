// The access sessions of the command engine, kept in Sessions().SessionTable. Slot 0 is the
// all-access session, slots 1-63 view-only sessions; the session number given to callers is
// the slot index. At most one all-access session exists on the machine: its holder keeps the
// named semaphore "RAID_ALL_ACCESS", which goes with the process even when it crashes.
//
// A session expires after more than SESSION_IDLE_LIMIT_MS without activity (tick counts
// compared as unsigned differences, so the wrap of the counter is harmless). Every command
// checks the expiry of the sessions before it runs, so a session left idle too long changes
// nothing any more; polling a session, or keeping it alive, is its activity.
//
// User-interface thread only: worker threads never touch these tables.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/transport/command_word.h"
#include "engine/pass_through/device_op_tables.h"
#include "engine/events/enclosure_tracking.h"
#include "engine/events/enquiry_block.h"
#include "engine/sessions/session_parameters.h"
#include "protocol/ioctl_packet.h"
#include "platform/win32/win32_types.h"

constexpr int SESSION_SLOTS = 64;
constexpr int ALL_ACCESS_SESSION = 0;
constexpr uint32_t SESSION_IDLE_LIMIT_MS = 120000;
constexpr uint16_t NO_ADAPTER_FOLLOWED = 0xFFFF;
constexpr const char* ALL_ACCESS_SEMAPHORE_NAME = "RAID_ALL_ACCESS";


struct SessionRecord {
  PacketPtr currentPacket;  // the poll's OP_ENQUIRY packet (36 + 188 bytes)
  EnquiryBlock previous;    // the block the poll compares against
  EnclosureEntry enclosures[MAX_CHANNELS];
  uint16_t followedAdapter = NO_ADAPTER_FOLLOWED;
  DWORD lastActivity = 0;
};

// The record of an open session, or null (number out of range or slot empty).
SessionRecord* FindSession(int32_t session);
// True while this process holds the all-access session.
bool AllAccessSessionOpen();

// PCMD_OPEN_SESSION. All access: 157 when held by this or another process, 255 without an
// accepted password; view only: the first free slot 1-63 into *session, 158 when none.
CommandResult OpenSession(int32_t mode, uint32_t* session);
// PCMD_CLOSE_SESSION: 255 for a session that is not open.
CommandResult CloseSession(int32_t session);
// PCMD_KEEP_ALIVE: refreshes the activity time and, unless `mode` is
// KEEP_ALIVE_KEEP_BASELINE, makes the next poll take a new baseline.
CommandResult KeepAliveSession(int32_t session, int32_t mode = 0);
// PCMD_CHECK_PASSWORD's outcome: a match lets this process open the all-access session once.
void RecordPasswordCheck(bool match);
// Ends the session when it has been idle too long; true when it did.
bool ExpireIfIdle(int32_t session);
// Ends every session that has been idle too long.
void ExpireIdleSessions();
