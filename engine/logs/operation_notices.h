// Outcome notices: program events that completion callbacks post and the main loop turns into
// message windows. The subject rides in the event's first two words after its type: a device
// index (channel * 16 + target) or a logical drive in word 1, or channel and target in words 1
// and 2, fixed per code.
#pragma once

#include <cstdint>
#include <string>

#include "engine/logs/message_dialog.h"

enum OperationNoticeCode : int {
  EV_ERR_START_DEVICE = 27501,
  EV_ERR_REBUILD = 27502,
  EV_ERR_ABORT_REBUILD = 27503,
  EV_REBUILD_ABORTED = 27504,
  EV_ERR_INITIALIZE = 27505,
  EV_ERR_CHECK_CONSISTENCY = 27506,
  EV_ERR_FLUSH_CACHE = 27507,
  EV_ERR_READ_LOGFILE = 27508,
  EV_ERR_CLEAR_LOGFILE = 27509,
  EV_DIAGNOSTICS_ABORTED = 27510,
  EV_ERR_DIAGNOSTICS = 27511,
  EV_INCONSISTENCIES_CURED = 27513,
  EV_ERR_REWIND = 27514,
  EV_ERR_ERASE = 27515,
  EV_ERR_EJECT = 27516,
  EV_ERR_RECONSTRUCT_SOURCE = 27517,
  EV_ERR_RECONSTRUCT_TARGET = 27518,
};

// What a notice shows: its title (empty with hasTitle false: the default caption) and the
// message-table row of its text.
struct OperationNoticeMessage {
  bool hasTitle = false;
  std::string title;
  int messageRow = -1;
  const char* text = nullptr;
  uint8_t kind = MSGKIND_ASTERISK;
  const char* sound = "";  // the rows of the notices have no sound of their own
};

// False for every code that is not a notice (27512 and everything outside 27501-27518).
bool DescribeOperationNotice(int code, int word1, int word2, OperationNoticeMessage* message);

// Shows the notice of an event taken by the main loop: one message with the window manager as
// owner, OK code 14001, no Cancel, centred. Returns true when the event was a notice.
bool ShowOperationMessage(MessageDialog& dialog, UI_WINDOW_MANAGER* windowManager, int code, int word1, int word2);
