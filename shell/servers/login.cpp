/*
 * Runs the session requests and access controls that both server windows share. A window shows the
 * choice with ShowAccessChoice, collects the typed text with TakePassword and tests it with
 * PasswordAccepted; a switch then closes one session with LogOut and opens the next with LogIn.
 * The requests are waited for, so their blocks and buffers live only for the length of one call.
 */
#include "shell/servers/login.h"

#include <cstring>

#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "engine/sessions/password_check.h"
#include "engine/transport/execute_command.h"
#include "platform/kit/controls.h"
#include "protocol/opcodes.h"
#include "shell/servers/server_list_file.h"

bool PasswordAccepted(const char* password) {
  uint8_t field[PASSWORD_FIELD_OFFSET + PASSWORD_FIELD_SIZE] = {};
  // The field starts zeroed and at most 31 characters go in, so it stays zero-terminated: a
  // 40-character password is cut to 31, and null is sent as an empty one.
  size_t length = password ? strnlen(password, SERVER_FIELD_SIZE - 1) : 0;
  if (length) std::memcpy(field + PASSWORD_FIELD_OFFSET, password, length);
  uint32_t given = sizeof field;
  CommandResult result = SendAdapterCommand(MakeCommandWord(PCMD_CHECK_PASSWORD, 0), 0, 0, 0, &given, field);
  WipeSecret(field, sizeof field);
  return result == CMD_OK;
}

bool LogIn(RequestQueue* queue, const char* serverName) {
  RequestBlock* block = NewRequestBlock();
  size_t length = serverName ? strnlen(serverName, SERVER_FIELD_SIZE - 1) : 0;
  uint8_t* name = NewRequestBuffer(SERVER_FIELD_SIZE);
  if (length) std::memcpy(name, serverName, length);
  block->data = name;
  block->status = REQUEST_PENDING;
  int failed = RunRequestSync(block, REQ_LOGIN, queue, 0, StoreRequestStatus);
  // The wait is over here, so the buffer and its block can be freed.
  FreeRequestBuffer(name);
  FreeRequestBlock(block);
  // A request without failure is not enough: the dispatcher must also report an open session.
  return failed == 0 && Dispatcher().LoggedIn;
}

void LogOut(RequestQueue* queue) {
  RequestBlock* block = NewRequestBlock();
  block->status = REQUEST_PENDING;
  RunRequestSync(block, REQ_LOGOUT, queue, 0, StoreRequestStatus);
  FreeRequestBlock(block);
}

void ShowAccessChoice(UI_WINDOW_OBJECT* window, bool allAccess) {
  UI_WINDOW_OBJECT* all = window ? window->Find("ACCESS_ALL_ACCESS") : nullptr;
  UI_WINDOW_OBJECT* viewOnly = window ? window->Find("ACCESS_VIEW_ONLY") : nullptr;
  UI_WINDOW_OBJECT* password = window ? window->Find("STR_PASSWD") : nullptr;
  // The first argument is set and the second cleared, so each control reaches its state whatever
  // it had before.
  if (all) all->ChangeStatus(allAccess ? WOS_SELECTED : 0, allAccess ? 0 : WOS_SELECTED);
  if (viewOnly) viewOnly->ChangeStatus(allAccess ? 0 : WOS_SELECTED, allAccess ? WOS_SELECTED : 0);
  if (password) password->ChangeFlags(allAccess ? 0 : WOF_NON_SELECTABLE, allAccess ? WOF_NON_SELECTABLE : 0);
  for (UI_WINDOW_OBJECT* o : {all, viewOnly, password})
    if (o) o->Event(UI_EVENT(KE_REDISPLAY));
}

void TakePassword(UI_WINDOW_OBJECT* window, char* password) {
  // Cleared before the lookup, so a missing field leaves an empty password and a short text ends
  // in zeros.
  std::memset(password, 0, SERVER_FIELD_SIZE);
  auto* field = Child<UIW_STRING>(window, "STR_PASSWD");
  if (!field) return;
  size_t length = std::min(field->text.size(), SERVER_FIELD_SIZE - 1);
  std::memcpy(password, field->text.data(), length);
  field->Wipe();
}
