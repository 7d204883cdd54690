#include "shell/adapter_panel/configuration_request.h"

#include "engine/requests/event_loop/run_request_sync.h"
#include "engine/requests/request_codes.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"

int SendConfigurationRequest(AdapterWindow* panel, int32_t code, RequestCallback callback, ConfigImage* image,
                             bool rereadOnFailure) {
  if (panel == nullptr || panel->Host() == nullptr) return 1;
  AdapterPanelHost* host = panel->Host();
  int32_t server = host->CurrentServer();
  RequestBlock* block = NewRequestBlock();
  block->data = image != nullptr ? image : &panel->AdapterImage();
  block->owner = WindowManager::Current();
  block->item = &server;
  block->status = REQUEST_PENDING;
  // A read that fails is sent once more before it is given up: a read that fails again is
  // reported and never answered by another re-read, which would only send it again.
  const bool read = code == REQ_READ_CONFIG;
  int failed = 1;
  for (int attempt = 0; attempt < (read ? 2 : 1) && failed != 0; ++attempt) {
    block->status = REQUEST_PENDING;
    failed = host->Queue() != nullptr ? RunRequestSync(block, code, host->Queue(), server, callback) : 1;
  }
  FreeRequestBlock(block);
  if (failed == 0) return 0;
  host->ShowMessageRows(MSG_ERROR_IN_SYSTEM, MSG_FAILED_TO_CONFIGURE, 0);
  if (rereadOnFailure && !read) panel->Reread(REREAD_FULL);
  return 1;
}
