/*
 * Lets the user pick a server and an access mode and hands the answer back through buffers and a
 * result that the creator owns. The constructor reads the list and builds the combo box; Event
 * then handles the buttons, the access choice and an optional modem line. OK and Cancel fill the
 * outputs first and then queue KE_CLOSE. The creator's pointers must stay valid as long as the
 * window handles events.
 */
#include "shell/servers/server_selection_window.h"

#include <cstring>
#include <memory>

#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/comm.h"
#include "platform/win32/winhelp.h"
#include "remote/connect_request.h"
#include "remote/modem_line.h"
#include "remote/remote_connect.h"
#include "remote/remote_state.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/servers/login.h"

namespace {

void CopyName(char* buffer, const char* text) {
  // Zeroes all SERVER_FIELD_SIZE bytes first, so the name is terminated and no older text remains
  // behind it; `text` must not lie in the same buffer.
  std::memset(buffer, 0, SERVER_FIELD_SIZE);
  if (text) std::strncpy(buffer, text, SERVER_FIELD_SIZE - 1);
}

}  // namespace

ServerSelectionWindow::ServerSelectionWindow(const char* screenName, char* nameBuffer, char* passwordBuffer,
                                             int32_t* result, const char* listFile)
    : UIW_WINDOW(screenName), result_(result), name_(nameBuffer), password_(passwordBuffer) {
  // Closing must not destroy the window, because the creator still reads the list and the line
  // from it.
  woAdvancedFlags |= WOAF_NO_DESTROY;
  if (result_) *result_ = 0;
  std::optional<::ServerList> servers = ReadServerFile(listFile ? listFile : "");
  if (!servers) {
    CopyName(name_, "");
    noFile_ = true;
    if (result_) *result_ = 1;
    // Leaves before BuildList, so combo_ stays null and servers_ empty; the caller has to test
    // NoFile().
    return;
  }
  servers_ = std::move(*servers);
  BuildList();
  StyleHelpPrompts(this);
  ShowAccessChoice(this, true);
  if (WindowManager* windows = WindowManager::Current()) windows->Center(this);
}

void ServerSelectionWindow::ShowPrompt() {
  if (UI_WINDOW_OBJECT* prompt = Find("RAID_PRM_1")) {
    prompt->SetText("Select a Server");
    prompt->Event(UI_EVENT(KE_REDISPLAY));
  }
}

void ServerSelectionWindow::BuildList() {
  combo_ = new UIW_COMBO_BOX(1, 3, 27, 4);
  combo_->stringID = "SERVER_LIST";
  // The items carry the value 0, unlike those of the main window's combo: picking one starts
  // nothing, and the choice is read on OK.
  for (const ServerRecord& server : servers_) combo_->Add(new UIW_BUTTON(0, 0, 25, server.name, 0, 0, nullptr, 0, server.type));
  combo_->Add(new UIW_SCROLL_BAR(0, 0, 1, 4));
  Add(combo_);
  Event(UI_EVENT(KE_REDISPLAY));
}

void ServerSelectionWindow::ChooseAccess(bool all) {
  allAccess_ = all;
  ShowAccessChoice(this, all);
}

// line_ is not deleted here, since the creator takes it over; only Cancel disposes of it.
ServerSelectionWindow::~ServerSelectionWindow() = default;

EVENT_TYPE ServerSelectionWindow::Event(const UI_EVENT& event) {
  if (event.type == E_MSWINDOWS && event.message.message == WM_COMMNOTIFY && line_ != nullptr) {
    line_->Poll();
    return UIW_WINDOW::Event(event);
  }
  switch (event.type) {
    case EV_OK: {
      if (result_) *result_ = 1;
      UI_WINDOW_OBJECT* chosen = combo_ ? static_cast<UI_WINDOW_OBJECT*>(combo_->QueryInfo(INFO_CURRENT, nullptr)) : nullptr;
      // A missing combo box or selection gives an empty name.
      CopyName(name_, chosen ? chosen->Text() : "");
      TakePassword(this, password_);
      // Without a server the run ends here: there is no password to check.
      if (allAccess_ && name_[0] && !PasswordAccepted(password_)) {
        ShowMessageRow(MSG_BAD_PASSWORD);
        // The window closes all the same, and AllAccess() then tells the creator that only view
        // access was granted.
        ChooseAccess(false);
      }
      // Queued at the tail, so the close is handled after this event and the outputs are already
      // in place.
      if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(KE_CLOSE), Q_END);
      return EV_OK;
    }
    case EV_CANCEL:
      if (result_) *result_ = 0;
      // Three blanks mark a cancelled choice, distinct from the empty name of a missing file or
      // selection.
      CopyName(name_, "   ");
      if (UIW_STRING* field = Child<UIW_STRING>(this, "STR_PASSWD")) field->Wipe();
      if (line_ != nullptr) {
        line_->HangUp();
        // The shared pointer is cleared before the delete if it refers to this line, so it is not
        // left dangling.
        if (ActiveModemLine == line_) ActiveModemLine = nullptr;
        delete line_;
        line_ = nullptr;
      }
      if (EventManager* events = EventManager::Current()) events->Put(UI_EVENT(KE_CLOSE), Q_END);
      return EV_CANCEL;
    case KE_HELP:
      WinHelpA(hwnd, "RAID2.HLP", HELP_CONTEXT, 120);
      return KE_HELP;
    case EV_CONNECT_REMOTE: {
      // Takes ownership of the request, which is freed on every way out of this case; its window
      // is deleted separately below.
      std::unique_ptr<ConnectRequest> request(static_cast<ConnectRequest*>(event.data));
      if (!request) return event.type;
      // Taken off the window manager before it is deleted, so the manager does not keep a dead
      // window.
      if (WindowManager* windows = WindowManager::Current(); windows && request->window)
        windows->Remove(request->window);
      delete request->window;
      if (request->entry) {
        // ConnectModemLine tells a failure itself ("COM PORT Failure", a busy line, missing
        // handshake settings) and then gives no line.
        if (::ModemLine* line = ConnectModemLine(*request->entry, ActiveModemLine ? ActiveModemLine : line_, hwnd, nullptr)) {
          // Both pointers are set together, which is what lets Cancel recognise the active line as
          // its own.
          line_ = line;
          ActiveModemLine = line;
        }
      }
      return event.type;
    }
    case EV_ACCESS_ALL:
    case EV_ACCESS_VIEW_ONLY:
      ChooseAccess(event.type == EV_ACCESS_ALL);
      return event.type;
    default: return UIW_WINDOW::Event(event);
  }
}
