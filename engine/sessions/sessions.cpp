#include "engine/sessions/sessions.h"

#include <new>

#include "platform/win32/kernel.h"

std::array<std::unique_ptr<SessionRecord>, SESSION_SLOTS> SessionTable;
bool SessionsOpen = false;
HANDLE AllAccessSemaphore = nullptr;
bool AllAccessPasswordAccepted = false;

namespace {

bool AnySlotInUse() {
  for (const auto& slot : SessionTable)
    if (slot) return true;
  return false;
}

void EndSession(int slot) {
  FreeEnclosureEntries(slot);
  SessionTable[slot].reset();
  if (slot == ALL_ACCESS_SESSION && AllAccessSemaphore != nullptr) {
    CloseHandle(AllAccessSemaphore);
    AllAccessSemaphore = nullptr;
  }
  if (!AnySlotInUse()) SessionsOpen = false;
}

bool IsIdleTooLong(const SessionRecord& record) {
  return static_cast<DWORD>(GetTickCount() - record.lastActivity) > SESSION_IDLE_LIMIT_MS;
}

}  // namespace

SessionRecord* FindSession(int32_t session) {
  if (session < 0 || session >= SESSION_SLOTS) return nullptr;
  return SessionTable[session].get();
}

bool AllAccessSessionOpen() { return SessionTable[ALL_ACCESS_SESSION] != nullptr; }

bool ExpireIfIdle(int32_t session) {
  SessionRecord* record = FindSession(session);
  if (record == nullptr || !IsIdleTooLong(*record)) return false;
  EndSession(session);
  return true;
}

CommandResult OpenSession(int32_t mode, uint32_t* session) {
  for (int slot = 0; slot < SESSION_SLOTS; ++slot) ExpireIfIdle(slot);

  int slot = -1;
  if (mode == SESSION_MODE_ALL_ACCESS) {
    if (SessionTable[ALL_ACCESS_SESSION]) return CMD_ALL_ACCESS_HELD;
    if (!AllAccessPasswordAccepted) return CMD_FAILED;
    slot = ALL_ACCESS_SESSION;
  } else if (mode == SESSION_MODE_VIEW_ONLY) {
    for (int i = 1; i < SESSION_SLOTS && slot < 0; ++i)
      if (!SessionTable[i]) slot = i;
    if (slot < 0) return CMD_NO_FREE_SESSION;
  } else {
    return CMD_FAILED;
  }

  std::unique_ptr<SessionRecord> record(new (std::nothrow) SessionRecord);
  if (!record) return CMD_FAILED;
  record->currentPacket = IoctlPacket::Allocate(ENQUIRY_BLOCK_SIZE, false);
  if (!record->currentPacket) return CMD_FAILED;

  if (slot == ALL_ACCESS_SESSION) {
    // Created in one step: an existing name means another process holds all access, and no
    // other process can take it between the test and the create.
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, ALL_ACCESS_SEMAPHORE_NAME);
    if (semaphore == nullptr) return CMD_FAILED;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(semaphore);
      return CMD_ALL_ACCESS_HELD;
    }
    AllAccessSemaphore = semaphore;
  }

  record->lastActivity = GetTickCount();
  record->followedAdapter = NO_ADAPTER_FOLLOWED;
  SessionTable[slot] = std::move(record);
  ClearEnclosureEntries(slot);
  SessionsOpen = true;
  if (session != nullptr) *session = static_cast<uint32_t>(slot);
  return CMD_OK;
}

CommandResult CloseSession(int32_t session) {
  if (FindSession(session) == nullptr) return CMD_FAILED;
  EndSession(session);
  return CMD_OK;
}

CommandResult KeepAliveSession(int32_t session) {
  SessionRecord* record = FindSession(session);
  if (record == nullptr) return CMD_FAILED;
  record->followedAdapter = NO_ADAPTER_FOLLOWED;
  record->lastActivity = GetTickCount();
  return CMD_OK;
}

void ResetSessionsForTest() {
  for (int slot = 0; slot < SESSION_SLOTS; ++slot)
    if (SessionTable[slot]) EndSession(slot);
  SessionsOpen = false;
  AllAccessPasswordAccepted = false;
}
