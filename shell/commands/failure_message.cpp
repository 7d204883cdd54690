/*
 * Shows one fixed, centred two-line exclamation box and returns only once it has been answered.
 */
#include "shell/commands/failure_message.h"

#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"

void ShowSystemFailure() {
  ShowMessage(nullptr, nullptr, MSGKIND_EXCLAMATION, EV_OK, 0, 1, nullptr, MessageTable[MSG_ERROR_IN_SYSTEM].text,
              MessageTable[MSG_FAILED_TO_CONFIGURE].text);
}
