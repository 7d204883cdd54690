/*
 * Carries a property window from creation to deletion and gives it its contents.
 * BuildPropertyWindow makes it, the caller attaches it, the fill functions find its objects by
 * name and ignore absent ones, and EndPropertyWindow must finish it. Requests and message boxes go
 * through the panel's host, and a missing host yields a failure code.
 */
#include "windows/properties/property_window_frame.h"

#include "engine/requests/completion_callbacks.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "engine/requests/request_codes.h"
#include "platform/kit/controls.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"

UIW_WINDOW* BuildPropertyWindow(const char* name) {
  if (EventManager* events = EventManager::Current()) events->SetDeviceMode(DEVTYPE_MOUSE, CURSOR_WAIT);
  auto* window = new UIW_WINDOW(name);
  // Leaves deletion to EndPropertyWindow; if the kit destroyed the window on close, that later
  // delete would hit freed memory.
  window->woAdvancedFlags |= WOAF_NO_DESTROY;
  if (WindowManager* windows = WindowManager::Current()) windows->Center(window);
  StyleHelpPrompts(window);
  return window;
}

void EndPropertyWindow(UIW_WINDOW* window) {
  if (window == nullptr) return;
  WindowManager* windows = WindowManager::Current();
  // The user may already have closed the window, so it is removed only if still attached, and
  // before the delete so the manager keeps no dangling pointer.
  if (windows && windows->IsAttached(window)) windows->Remove(window);
  delete window;
}

void ShowValue(UI_WINDOW_OBJECT* window, const char* name, const std::string& text, int style) {
  UI_WINDOW_OBJECT* prompt = window ? window->Find(name) : nullptr;
  if (prompt == nullptr) return;
  prompt->SetText(text.c_str());
  SetPromptStyle(prompt, style);
  prompt->Redisplay();
}

void FillListRows(UI_WINDOW_OBJECT* window, const char* name, const std::vector<std::string>& lines) {
  auto* list = window ? dynamic_cast<UIW_VT_LIST*>(window->Find(name)) : nullptr;
  if (list == nullptr) return;
  // Without clearing, a second fill would append to the old rows.
  list->QueryInfo(INFO_CLEAR_LIST, nullptr);
  for (const std::string& line : lines)
    list->Add(new UIW_BUTTON(0, 0, static_cast<int>(line.size()), line.c_str(), 0x260));
  list->Event(UI_EVENT(KE_REDISPLAY));
}

std::vector<std::string> ListRowTexts(UI_WINDOW_OBJECT* window, const char* name) {
  std::vector<std::string> texts;
  auto* list = window ? dynamic_cast<UIW_VT_LIST*>(window->Find(name)) : nullptr;
  // A missing list ends the loop at once and gives an empty result.
  for (size_t i = 0; list && i < list->ItemCount(); ++i) texts.emplace_back(list->Item(i)->Text());
  return texts;
}

void ShowPicture(UI_WINDOW_OBJECT* window, const char* name, const char* picture) {
  UI_WINDOW_OBJECT* object = window ? window->Find(name) : nullptr;
  if (object == nullptr) return;
  LoadScreenBitmap(object, picture, true);
  // Only a button records the picture name; other objects just get the bitmap loaded.
  if (auto* button = dynamic_cast<UIW_BUTTON*>(object)) button->bitmapName = picture;
}

int RunPropertyRequest(AdapterWindow* panel, RequestBlock* block, int32_t code, int32_t arg, void* data,
                       bool pollNow) {
  if (block == nullptr) return 1;
  block->data = data;
  block->owner = WindowManager::Current();
  // Set before queuing, so a status left from an earlier use of the block cannot pass for this
  // request's result.
  block->status = REQUEST_PENDING;
  RequestQueue* queue = panel && panel->Host() ? panel->Host()->Queue() : nullptr;
  if (queue == nullptr) {
    // Nothing will complete the block without a queue, so the pending status is replaced for
    // callers that read it afterwards.
    block->status = CMD_FAILED;
    return 1;
  }
  if (pollNow)
    if (EventManager* events = EventManager::Current()) events->DeviceEvent(DEVTYPE_POLL, UI_EVENT(EV_POLL_NOW));
  return RunRequestSync(block, code, queue, arg, StoreRequestStatus);
}

int ShowMessageRows(AdapterWindow* panel, int firstRow, int secondRow, int cancelCode) {
  if (panel && panel->Host()) return panel->Host()->ShowMessageRows(firstRow, secondRow, cancelCode);
  // No box was shown, so callers must not take -1 for a pressed button.
  return -1;
}

void ShowFailedToConfigure(AdapterWindow* panel) {
  ShowMessageRows(panel, MSG_ERROR_IN_SYSTEM, MSG_FAILED_TO_CONFIGURE);
}
