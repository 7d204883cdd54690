/*
 * Opens, refreshes, expires and closes the sessions, where a slot counts as open exactly while it
 * owns a record. Closing and expiry both end in EndSession, so enclosure entries, record and
 * semaphore are released the same way. Two flags decide who may open all access: OpenSession uses
 * up the acceptance, while RecordPasswordCheck and CloseSession can give it back.
 */
#include "engine/sessions/sessions.h"

#include <new>

#include "engine/sessions/session_state.h"
#include "platform/win32/kernel.h"

namespace {

bool AnySlotInUse() {
  for (const auto& slot : Sessions().SessionTable)
    if (slot) return true;
  return false;
}

void EndSession(int slot) {
  // The entries lie inside the record, so they are freed before the record is destroyed.
  FreeEnclosureEntries(slot);
  Sessions().SessionTable[slot].reset();
  if (slot == ALL_ACCESS_SESSION && Sessions().AllAccessSemaphore != nullptr) {
    // Closing the last handle removes the name, which lets another process take all access.
    CloseHandle(Sessions().AllAccessSemaphore);
    Sessions().AllAccessSemaphore = nullptr;
  }
  if (!AnySlotInUse()) Sessions().SessionsOpen = false;
}

bool IsIdleTooLong(const SessionRecord& record) {
  // Exactly 120000 ms is still alive. Across the wrap, 0x00000100 - 0xFFFFFF00 gives 512 ms.
  return static_cast<DWORD>(GetTickCount() - record.lastActivity) > SESSION_IDLE_LIMIT_MS;
}

}  // namespace

SessionRecord* FindSession(int32_t session) {
  if (session < 0 || session >= SESSION_SLOTS) return nullptr;
  return Sessions().SessionTable[session].get();
}

bool AllAccessSessionOpen() { return Sessions().SessionTable[ALL_ACCESS_SESSION] != nullptr; }

bool ExpireIfIdle(int32_t session) {
  SessionRecord* record = FindSession(session);
  if (record == nullptr || !IsIdleTooLong(*record)) return false;
  EndSession(session);
  return true;
}

void ExpireIdleSessions() {
  for (int slot = 0; slot < SESSION_SLOTS; ++slot) ExpireIfIdle(slot);
}

void RecordPasswordCheck(bool match) {
  Sessions().AllAccessPasswordAccepted = match;
  Sessions().PasswordCheckedSinceAllAccessOpened = true;
}

CommandResult OpenSession(int32_t mode, uint32_t* session) {
  // Runs first so that slots of idle sessions count as free below.
  ExpireIdleSessions();

  // One accepted check, or one closed all-access session, allows one open: whatever comes of
  // this one, the next all-access open needs a new check.
  const bool mayHoldAllAccess = Sessions().AllAccessPasswordAccepted;
  // A view-only open or an unknown mode uses up the acceptance too.
  Sessions().AllAccessPasswordAccepted = false;
  int slot = -1;
  if (mode == SESSION_MODE_ALL_ACCESS) {
    if (Sessions().SessionTable[ALL_ACCESS_SESSION]) return CMD_ALL_ACCESS_HELD;
    if (!mayHoldAllAccess) return CMD_FAILED;
    slot = ALL_ACCESS_SESSION;
  } else if (mode == SESSION_MODE_VIEW_ONLY) {
    // Starts at 1, so slot 0 is never given to a view-only session; with 1 and 2 taken, 3 is
    // chosen.
    for (int i = 1; i < SESSION_SLOTS && slot < 0; ++i)
      if (!Sessions().SessionTable[i]) slot = i;
    if (slot < 0) return CMD_NO_FREE_SESSION;
  } else {
    return CMD_FAILED;
  }

  std::unique_ptr<SessionRecord> record(new (std::nothrow) SessionRecord);
  if (!record) return CMD_FAILED;
  // Allocated before the semaphore is created: once that is stored no step returns a failure, so
  // it is never held without a session.
  record->currentPacket = IoctlPacket::Allocate(ENQUIRY_BLOCK_SIZE, false);
  if (!record->currentPacket) return CMD_FAILED;

  if (slot == ALL_ACCESS_SESSION) {
    // Created in one step: an existing name means another process holds all access, and no
    // other process can take it between the test and the create.
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, ALL_ACCESS_SEMAPHORE_NAME);
    if (semaphore == nullptr) return CMD_FAILED;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      // An existing name still yields a valid handle; kept open, it would hold the name after its
      // owner ended.
      CloseHandle(semaphore);
      return CMD_ALL_ACCESS_HELD;
    }
    Sessions().AllAccessSemaphore = semaphore;
    Sessions().PasswordCheckedSinceAllAccessOpened = false;
  }

  record->lastActivity = GetTickCount();
  record->followedAdapter = NO_ADAPTER_FOLLOWED;
  Sessions().SessionTable[slot] = std::move(record);
  ClearEnclosureEntries(slot);
  Sessions().SessionsOpen = true;
  if (session != nullptr) *session = static_cast<uint32_t>(slot);
  return CMD_OK;
}

CommandResult CloseSession(int32_t session) {
  if (FindSession(session) == nullptr) return CMD_FAILED;
  EndSession(session);
  // Closed by its holder, not expired: the login that follows may open it again.
  SessionState& state = Sessions();
  // If a check was answered during the session, its result stands, so a mismatch is not overridden
  // by closing.
  if (session == ALL_ACCESS_SESSION && !state.PasswordCheckedSinceAllAccessOpened)
    state.AllAccessPasswordAccepted = true;
  return CMD_OK;
}

CommandResult KeepAliveSession(int32_t session, int32_t mode) {
  SessionRecord* record = FindSession(session);
  if (record == nullptr) return CMD_FAILED;
  if (mode != KEEP_ALIVE_KEEP_BASELINE) record->followedAdapter = NO_ADAPTER_FOLLOWED;
  record->lastActivity = GetTickCount();
  return CMD_OK;
}
