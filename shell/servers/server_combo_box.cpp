/*
 * Keeps the main window's server list in step with the session in use and carries out a switch
 * between servers. OpenServer fills the list, counts the adapters and starts the panel; later a
 * chosen item arrives in Event and goes to SwitchTo. That method asks for access, replaces the
 * session and queues EV_SWITCH_SERVER. currentName_ names the server in use throughout, so every
 * abandoned switch can put the selection back with MakeCurrent.
 */
#include "shell/servers/server_combo_box.h"

#include <cstring>

#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/main_window/exit_checks.h"
#include "shell/main_window/main_window.h"
#include "shell/servers/login.h"
#include "shell/shell_state.h"
#include "shell/startup/shutdown.h"

ServerComboBox::ServerComboBox(MainWindow* main, bool switchingAllowed)
    : UIW_COMBO_BOX(2, 0, 27, 4, nullptr, 0, switchingAllowed ? 0 : WOF_NON_SELECTABLE), main_(main) {
  stringID = "SERVER_LIST";
  Add(new UIW_BUTTON(0, 0, 25, "", 0, 0, nullptr, 0, "dummyWhite"));
  Add(new UIW_SCROLL_BAR(0, 0, 1, 4));
  // The panel is added to the main window, yet this object stays its owner and deletes it in the
  // destructor.
  panel_ = new AdapterWindow(main_ ? main_->PanelHost() : nullptr);
  if (main_) main_->Add(panel_);
}

ServerComboBox::~ServerComboBox() {
  if (panel_) {
    // Taken out of its parent before the delete, so the window is not left with a pointer to a
    // dead child.
    if (auto* window = dynamic_cast<UIW_WINDOW*>(panel_->parent)) window->Subtract(panel_);
    delete panel_;
  }
}

void ServerComboBox::OpenServer(const char* serverName, const ServerList& servers) {
  if (main_) main_->SetServerCombo(this);
  FillServerList(servers, serverName);

  RequestBlock* block = NewRequestBlock();
  uint8_t* count = NewRequestBuffer(4);
  block->data = count;
  block->status = REQUEST_PENDING;
  RunRequestSync(block, REQ_LIST_ADAPTERS, main_ ? main_->Queue() : nullptr, 0, StoreRequestStatus);
  // Status and count are copied out here because the block and its buffer are freed next.
  int32_t status = block->status;
  int32_t adapters = ReadDataWord(block);
  FreeRequestBuffer(count);
  FreeRequestBlock(block);

  if (status != 0) {
    const MessageEntry& error = MessageTable[MSG_ERROR_IN_SYSTEM];
    ShowMessage(nullptr, nullptr, error.kind, EV_OK, 0, 1, error.sound, error.text, MessageTable[MSG_OPEN_SERVER_FAILED].text);
    Shutdown();
  }
  if (adapters <= 0) {
    ShowMessageRow(MSG_NO_ADAPTER);
    Shutdown();
  }
  if (panel_) {
    panel_->Scan(adapters);
    panel_->Event(UI_EVENT(KE_REDISPLAY));
  }
  Event(UI_EVENT(KE_REDISPLAY));
}

int ServerComboBox::FillServerList(const ServerList& servers, const char* serverName) {
  const char* name = serverName ? serverName : "";
  int index = 0;
  // Stops at the first exact, case-sensitive match. With three records and no match, index ends at
  // 3.
  while (static_cast<size_t>(index) < servers.size() && std::strcmp(servers[static_cast<size_t>(index)].name, name) != 0)
    ++index;
  // The old name is cleared before the new one is copied, so serverName must not point into
  // currentName_.
  std::memset(currentName_, 0, sizeof currentName_);
  std::strncpy(currentName_, name, sizeof currentName_ - 1);
  QueryInfo(INFO_CLEAR_LIST, nullptr);
  for (const ServerRecord& server : servers) Add(new UIW_BUTTON(0, 0, 25, server.name, 0, 0, nullptr, EV_SERVER_CHOSEN, server.type));
  // When no name matched, index lies past the last record; if Item then gives nothing, no item is
  // made current, but currentServer still gets that index.
  if (UI_WINDOW_OBJECT* item = list.Item(static_cast<size_t>(index))) list.SetCurrentItem(item);
  if (main_) main_->currentServer = index;
  Redisplay();
  return index;
}

void ServerComboBox::RemoveAdapterWindow() {
  if (!panel_) return;
  panel_->RemoveLogicalDriveIcons();
  // panel_ keeps its value, so the panel can still be reached through Panel() and is deleted by
  // the destructor.
  if (auto* window = dynamic_cast<UIW_WINDOW*>(panel_->parent)) window->Subtract(panel_);
}

void ServerComboBox::MakeCurrent(const char* name) {
  // Puts the selection back after a refused switch, since the list may already show the item that
  // was picked. Among equal names the first wins; without a match the selection stays and the
  // combo is only redrawn.
  for (size_t i = 0; i < list.ItemCount(); ++i) {
    UI_WINDOW_OBJECT* item = list.Item(i);
    if (std::strcmp(item->Text(), name) == 0) {
      list.SetCurrentItem(item);
      break;
    }
  }
  Event(UI_EVENT(KE_REDISPLAY));
}

int ServerComboBox::AskAccess() {
  WindowManager* windows = WindowManager::Current();
  auto* window = new UIW_WINDOW("RAIDSCRN.DAT~SERVER_SELECTION_2");
  // Closed by its close box it is only taken off the screen: it is deleted here.
  window->woAdvancedFlags |= WOAF_NO_DESTROY | WOAF_MODAL;
  StyleHelpPrompts(window);
  if (windows) {
    windows->Center(window);
    windows->Attach(window);
  }
  // Must agree with what ShowAccessChoice displays, because OK decides by this variable and not by
  // the state of the buttons.
  bool all = true;
  ShowAccessChoice(window, all);
  static const EVENT_TYPE kCodes[] = {EV_OK, EV_CANCEL, EV_ACCESS_ALL, EV_ACCESS_VIEW_ONLY};
  int answer = -1;
  for (;;) {
    EVENT_TYPE code = RunModal(window, kCodes, 4);
    if (code == EV_ACCESS_ALL || code == EV_ACCESS_VIEW_ONLY) {
      all = code == EV_ACCESS_ALL;
      ShowAccessChoice(window, all);
      continue;
    }
    // Help does not answer the question, so the window keeps running; answer is still -1 here.
    if (code == KE_HELP) continue;
    if (code == EV_OK) {
      char password[SERVER_FIELD_SIZE];
      TakePassword(window, password);
      // A wrong password does not cancel the switch: it is reported, and the answer becomes 0,
      // view only. With view only chosen, the typed text is not checked at all.
      if (all && !PasswordAccepted(password)) {
        ShowMessageRow(MSG_BAD_PASSWORD);
        all = false;
      }
      std::memset(password, 0, sizeof password);
      answer = all ? 1 : 0;
    }
    break;  // OK, Cancel, or the window went away (-1), which counts as Cancel
  }
  // TakePassword wiped the field only on the OK path; this covers Cancel and a window that went
  // away.
  if (UIW_STRING* field = Child<UIW_STRING>(window, "STR_PASSWD")) field->Wipe();
  if (windows) windows->Remove(window);
  delete window;
  return answer;
}

void ServerComboBox::SwitchTo(UI_WINDOW_OBJECT* item) {
  // The item's text is taken now: the waits below run the event loop.
  char chosen[SERVER_FIELD_SIZE] = {};
  std::strncpy(chosen, item->Text(), sizeof chosen - 1);
  // All refusals come before LogOut, while the old session is still open, so backing out needs no
  // more than restoring the selection.
  if (HasPendingWork(main_) != 0 || (main_ && (main_->pendingRequest != 0 || main_->performanceMonitorOn))) {
    ShowMessageRow(MSG_WORK_PENDING);
    MakeCurrent(currentName_);
    return;
  }
  if (AskSaveAndExit(main_) == 0) {
    MakeCurrent(currentName_);
    return;
  }
  int access = AskAccess();
  if (access < 0) {
    MakeCurrent(currentName_);
    return;
  }
  const uint8_t previousMode = Dispatcher().ViewOnlyMode;
  // Set before LogIn, which asks for the access this mode names. An answer of 1 stores 0 and an
  // answer of 0 stores 1.
  Dispatcher().ViewOnlyMode = access == 1 ? 0 : 1;
  RequestQueue* queue = main_ ? main_->Queue() : nullptr;
  LogOut(queue);
  if (!LogIn(queue, chosen)) {
    // Back on the server in use, in the access it had; without a session nothing more can be
    // asked of any server.
    ShowMessageRow(MSG_CANNOT_CONNECT);
    Dispatcher().ViewOnlyMode = previousMode;
    // currentName_ still holds the old server, because it is overwritten only after a successful
    // login.
    if (!LogIn(queue, currentName_)) {
      ShowMessageRow(MSG_OPEN_SERVER_FAILED);
      Shutdown();
    }
    MakeCurrent(currentName_);
    return;
  }
  std::memcpy(currentName_, chosen, sizeof currentName_);
  // The event is handled after this function has returned, so the name travels in a heap copy and
  // not in the local array.
  auto* copy = new char[SERVER_FIELD_SIZE];
  std::memcpy(copy, chosen, SERVER_FIELD_SIZE);
  EventManager* events = EventManager::Current();
  // Once queued, the copy belongs to the event. Without an event manager, or when Put reports
  // failure, nobody will receive it and it is freed here.
  if (!events || events->Put(UI_EVENT(EV_SWITCH_SERVER, 0, 0, copy), Q_END) != 0) delete[] copy;
}

EVENT_TYPE ServerComboBox::Event(const UI_EVENT& event) {
  if (event.type == E_MSWINDOWS && event.message.message == WM_MOUSEMOVE && event.message.hwnd == hwnd &&
      Shell().ObjectIdentificationOn && main_) {
    if (HWND help = main_->PromptHelpWindow()) {
      char shown[32] = {};
      GetWindowTextA(help, shown, sizeof shown);
      // The hint is resized and moved only when it shows another text; further mouse moves over
      // the combo just keep it visible.
      if (std::strcmp(shown, "RAID Server") != 0) {
        ShowWindow(help, SW_HIDE);
        SetWindowTextA(help, "RAID Server");
        RECT r;
        GetWindowRect(hwnd, &r);
        // 44 pixels below the top of the combo, converted from screen to client coordinates of the
        // main window for MoveWindow.
        POINT at{r.left, r.top + 44};
        if (main_->hwnd) ScreenToClient(main_->hwnd, &at);
        HDC dc = GetDC(help);
        SIZE size{0, 0};
        // 11 is the length of "RAID Server". A text 70 pixels wide gives a hint 120 wide.
        GetTextExtentPoint32A(dc, "RAID Server", 11, &size);
        ReleaseDC(help, dc);
        MoveWindow(help, at.x, at.y, size.cx + 50, 20, TRUE);
      }
      ShowWindow(help, SW_SHOW);
      main_->hintShown = 1;
    }
    return UIW_COMBO_BOX::Event(event);
  }
  if (event.type == EV_SERVER_CHOSEN) {
    auto* item = static_cast<UI_WINDOW_OBJECT*>(event.data);
    // The event's item is used only if it belongs to this list; otherwise the list's current item
    // stands in.
    if (!item || item->List() != &list.children) item = list.CurrentItem();
    if (item) SwitchTo(item);
    return EV_SERVER_CHOSEN;
  }
  return UIW_COMBO_BOX::Event(event);
}
