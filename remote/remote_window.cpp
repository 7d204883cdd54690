/*
 * Runs the server selection window and the dialogs that edit its entries. Rows are addressed by
 * position, so row i must be record i of the file, and the list is filled again after a change. An
 * edit works on `edited_` in memory: the pages copy it into their fields and back on OK, and only
 * OK in the outer dialog writes the file. No connection is made here; the window takes itself off
 * the manager and queues a ConnectRequest for the receiver of that event.
 */
#include "remote/remote_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kit/controls.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/modal_loop.h"
#include "platform/kit/window_manager.h"
#include "platform/win32/message_box.h"
#include "platform/win32/winhelp.h"
#include "remote/connect_request.h"
#include "remote/modem_line.h"
#include "remote/net_name_file.h"

namespace {

constexpr EVENT_TYPE kOk = 14001;
constexpr EVENT_TYPE kCancel = 14002;
constexpr const char* kMessageCaption = "Message";
constexpr const char* kProgramCaption = "Trevalon Keystage(TM) Message";

// The name may belong to a plain list or to a combo box, whose inner list is then the answer. A
// null window gives null.
UIW_VT_LIST* ListNamed(UI_WINDOW_OBJECT* window, const char* name) {
  UI_WINDOW_OBJECT* found = window ? window->Find(name) : nullptr;
  if (auto* list = dynamic_cast<UIW_VT_LIST*>(found)) return list;
  if (auto* combo = dynamic_cast<UIW_COMBO_BOX*>(found)) return &combo->list;
  // A list inside a combo box is found through the combo's inner list.
  return nullptr;
}

// The list `name` of `window`, also when it is the inner list of a combo box.
UIW_VT_LIST* FindList(UI_WINDOW_OBJECT* window, const char* name) {
  // The direct lookup comes first. The walk below covers only the window's immediate children, so
  // a combo box nested deeper is not reached through its inner list's name.
  if (UIW_VT_LIST* list = ListNamed(window, name)) return list;
  auto* children = window ? static_cast<ObjectList*>(window->QueryInfo(INFO_CHILD_LIST, nullptr)) : nullptr;
  for (ListElement* e = children ? children->First() : nullptr; e; e = e->Next())
    if (auto* combo = dynamic_cast<UIW_COMBO_BOX*>(static_cast<UI_WINDOW_OBJECT*>(e)))
      if (combo->list.stringID == name) return &combo->list;
  return nullptr;
}

// Looks at the selection mark alone, unlike CurrentIndex. The first marked row wins; -1 stands for
// no list as well as no selection, so callers test it before using it as an index.
int SelectedIndex(UI_WINDOW_OBJECT* window, const char* listName) {
  UIW_VT_LIST* list = FindList(window, listName);
  if (!list) return -1;
  for (size_t i = 0; i < list->ItemCount(); ++i)
    if (list->Item(i)->woStatus & WOS_SELECTED) return static_cast<int>(i);
  return -1;
}

// The row the user chose: the current one while the list has the focus, else the selected
// one (a list that loses the focus keeps only the selection mark).
int CurrentIndex(UI_WINDOW_OBJECT* window, const char* listName) {
  UIW_VT_LIST* list = FindList(window, listName);
  if (!list) return -1;
  // The marks form the outer loop, so a current row wins over a selected one above it: with row 1
  // selected and row 3 current, the result is 3.
  for (uint16_t mark : {WOS_CURRENT, WOS_SELECTED})
    for (size_t i = 0; i < list->ItemCount(); ++i)
      if (list->Item(i)->woStatus & mark) return static_cast<int>(i);
  return -1;
}

// Makes item `index` of the list current (and selected), the others neither.
void MarkCurrent(UI_WINDOW_OBJECT* window, const char* listName, int index) {
  UIW_VT_LIST* list = FindList(window, listName);
  // An index out of range is ignored, so a number from the file or the -1 of IndexOfItemNamed can
  // be passed straight in; the list then keeps the mark it had.
  if (!list || index < 0 || static_cast<size_t>(index) >= list->ItemCount()) return;
  list->SetCurrentItem(list->Item(static_cast<size_t>(index)));
}

// The index of the item named `itemName`, or -1.
int IndexOfItemNamed(UI_WINDOW_OBJECT* window, const char* listName, const std::string& itemName) {
  // Compares the item's stringID, not the text it shows.
  UIW_VT_LIST* list = FindList(window, listName);
  if (!list) return -1;
  for (size_t i = 0; i < list->ItemCount(); ++i)
    if (list->Item(i)->stringID == itemName) return static_cast<int>(i);
  return -1;
}

// `window` must not be null. A field the dialog lacks is skipped without a message.
void SetFieldText(UI_WINDOW_OBJECT* window, const char* name, const std::string& text) {
  if (UI_WINDOW_OBJECT* field = window->Find(name)) {
    field->SetText(text.c_str());
    field->Redisplay();
  }
}

// A missing field and an empty one give the same result, so callers cannot tell them apart.
std::string FieldText(UI_WINDOW_OBJECT* window, const char* name) {
  UI_WINDOW_OBJECT* field = window->Find(name);
  return field && field->Text() ? field->Text() : "";
}

// A decimal number at the start of `text` (blanks before it allowed), 0 when none; values
// beyond int32 are held at its ends.
int32_t DecimalOf(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  char* end = nullptr;
  // The 64-bit result lets the range be tested before narrowing. "9600 baud" gives 9600 and
  // "99999999999" gives 2147483647; text too long even for 64 bits is held at the 64-bit limit
  // first and then cut in the same way.
  long long value = std::strtoll(p, &end, 10);
  // strtoll leaves `end` at the start when it found no digits.
  if (end == p) return 0;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Only builds and centres the dialog. The caller attaches it and must take it off the manager
// again before the returned pointer destroys it.
std::unique_ptr<UIW_WINDOW> BuildDialog(const char* name) {
  auto dialog = std::make_unique<UIW_WINDOW>(name);
  if (WindowManager* windows = WindowManager::Current()) windows->Center(dialog.get());
  return dialog;
}

// Help is shown over the window at the back, the program's main window.
HWND HelpOwner() {
  WindowManager* windows = WindowManager::Current();
  UI_WINDOW_OBJECT* back = windows ? windows->Last() : nullptr;
  return back ? back->hwnd : nullptr;
}

HWND FrontWindow() {
  WindowManager* windows = WindowManager::Current();
  UI_WINDOW_OBJECT* front = windows ? windows->First() : nullptr;
  return front ? front->hwnd : nullptr;
}

}  // namespace

// Whatever follows the first carriage return is dropped: "M1", a return and "X" show as "M1^M".
std::string ShowCarriageReturn(const std::string& stored) {
  const size_t cr = stored.find('\r');
  return cr == std::string::npos ? stored : stored.substr(0, cr) + "^M";
}

// Drops what follows the first mark. Two shown characters become one stored byte, so a length
// limit belongs after this call, not before it.
std::string StoreCarriageReturn(const std::string& shown) {
  const size_t mark = shown.find("^M");
  return mark == std::string::npos ? shown : shown.substr(0, mark) + "\r";
}

RemoteWindow::RemoteWindow(const char* screenName, ModemLine* line, std::string directory)
    : UIW_WINDOW(screenName), line_(line), directory_(std::move(directory)) {
  if (WindowManager* windows = WindowManager::Current()) windows->Center(this);
  FillNetworkList("NETWORK_LIST");
  if (line_ != nullptr) {
    if (auto* phone = dynamic_cast<UIW_BUTTON*>(Find("PHONE_BUTTON"))) phone->LoadBitmap("phoneup");
    NetNameRecord entry;
    line_->CopyEntry(entry);
    SetFieldText(this, "CURR_NETNAME", entry.name);
  } else {
    SetFieldText(this, "CURR_NETNAME", "None");
  }
}

RemoteWindow::~RemoteWindow() = default;

void RemoteWindow::ShowNotice(const std::string& text, const char* caption) {
  MessageBoxA(hwnd, text.c_str(), caption, MB_OK | MB_ICONERROR);
}

// A handled event returns its own type even when nothing was done, as with no row selected.
// Everything else goes to the base class.
EVENT_TYPE RemoteWindow::Event(const UI_EVENT& event) {
  switch (event.type) {
    case EV_NET_CONNECT: {
      if (line_ != nullptr) {
        MessageBoxA(hwnd, "COM PORT busy, Hangup connection and try again", kMessageCaption, MB_OK);
        return event.type;
      }
      // The focus may have moved from the list to a button by now, so the lasting selection mark
      // is used, not the current row.
      const int index = SelectedIndex(this, "NETWORK_LIST");
      if (index < 0) return event.type;
      ReadEntry(index);
      auto* request = new ConnectRequest;
      request->window = this;
      // The request gets its own copy, since `edited_` belongs to the window and is replaced by
      // the next ReadEntry.
      request->entry = std::make_unique<NetNameRecord>(*edited_);
      // Taken off the manager before the request is queued, but not deleted: the request carries a
      // pointer to this window for its receiver.
      if (WindowManager* windows = WindowManager::Current()) windows->Remove(this);
      if (EventManager* events = EventManager::Current())
        events->Put(UI_EVENT(EV_REMOTE_CONNECT_REQUEST, 1, 0, request), Q_END);
      return event.type;
    }
    case EV_NET_ADD:
      // Mode 0 means a new entry, for which the index is not used.
      if (EditEntry(0, 0) == 1) FillNetworkList("NETWORK_LIST");
      return event.type;
    case EV_NET_EDIT: {
      const int index = SelectedIndex(this, "NETWORK_LIST");
      if (index >= 0 && EditEntry(index, EV_NET_EDIT) == 1) FillNetworkList("NETWORK_LIST");
      return event.type;
    }
    case EV_NET_DELETE: {
      const int index = SelectedIndex(this, "NETWORK_LIST");
      if (index >= 0) {
        RewriteNetNameFile(index, EV_NET_DELETE);
        // Filled again even after a failed removal, so that the rows follow the file and not the
        // attempt.
        FillNetworkList("NETWORK_LIST");
      }
      return event.type;
    }
    case KE_HELP:
      WinHelpA(HelpOwner(), kRemoteHelpFile, HELP_CONTEXT, 202);
      return event.type;
    // Closes the window without asking for a connection: the event carries 0 where EV_NET_CONNECT
    // sends 1, and no entry is put into the request.
    case kOk: {
      auto* request = new ConnectRequest;
      request->window = this;
      if (WindowManager* windows = WindowManager::Current()) windows->Remove(this);
      if (EventManager* events = EventManager::Current())
        events->Put(UI_EVENT(EV_REMOTE_CONNECT_REQUEST, 0, 0, request), Q_END);
      return event.type;
    }
    default:
      return UIW_WINDOW::Event(event);
  }
}

void RemoteWindow::FillNetworkList(const char* listName) {
  UIW_VT_LIST* list = FindList(this, listName);
  if (list == nullptr) return;
  NetNameList file = ReadNetNameFile(directory_);
  // Leaves before the rows are cleared, so a list that cannot be opened does not empty the window.
  // A file that opens with no records does empty it.
  if (!file.opened) return;
  while (list->ItemCount() > 0) delete list->Subtract(list->Item(list->ItemCount() - 1));
  // The order must stay that of the file, because connect, edit and delete pass the row number on
  // as the record index.
  for (const NetNameRecord& record : file.records)
    list->Add(new UIW_BUTTON(0, 0, 28, record.name.c_str(), 0x40));
  list->Layout();
  list->Redisplay();
  // Shown last, so the new rows are already in place while the box waits for an answer.
  if (!file.notice.empty()) ShowNotice(file.notice, kMessageCaption);
}

// Starts from a fresh default entry, so `edited_` is not null afterwards. Index -1 gives a blank
// entry, and so does a row the file no longer holds, since ReadNetNameEntry then leaves its output
// untouched.
void RemoteWindow::ReadEntry(int index) {
  edited_ = std::make_unique<NetNameRecord>();
  if (index >= 0) ReadNetNameEntry(directory_, static_cast<size_t>(index), *edited_);
}

// Help is dealt with inside the loop, so callers see only OK, Cancel or one of the codes they
// passed in `more`.
EVENT_TYPE RemoteWindow::RunEditorDialog(UIW_WINDOW* dialog, std::initializer_list<EVENT_TYPE> more, int helpContext) {
  std::vector<EVENT_TYPE> codes{kOk, kCancel, KE_HELP};
  codes.insert(codes.end(), more.begin(), more.end());
  for (;;) {
    EVENT_TYPE code = RunModalUntil(dialog, std::span<const EVENT_TYPE>(codes.data(), codes.size()));
    // Treated as Cancel, so the caller stores nothing and still reaches the code that removes its
    // dialog.
    if (code == -1) return kCancel;
    if (code != KE_HELP) return code;
    WinHelpA(HelpOwner(), kRemoteHelpFile, HELP_CONTEXT, static_cast<ULONG_PTR>(helpContext));
  }
}

// Returns 1 when the file was changed, else 0. The pages change only `edited_`, so Cancel here
// also discards pages that were closed with OK.
int RemoteWindow::EditEntry(int index, EVENT_TYPE mode) {
  std::unique_ptr<UIW_WINDOW> dialog = BuildDialog("raidscrn.dat~NETWORK_INFO");
  ReadEntry(mode == EV_NET_EDIT ? index : -1);
  WindowManager* windows = WindowManager::Current();
  if (windows) windows->Attach(dialog.get());
  int stored = 0;
  for (bool done = false; !done;) {
    // A page button ends the modal run but not the edit: the page runs, then the loop waits on the
    // same dialog again.
    switch (RunEditorDialog(dialog.get(), {EV_NET_CONNECTION_ID, EV_NET_COMM, EV_NET_MODEM}, 203)) {
      case EV_NET_CONNECTION_ID: EditConnectionId(mode); break;
      case EV_NET_COMM: EditCommSettings(mode); break;
      case EV_NET_MODEM: EditModemSettings(mode); break;
      case kOk: {
        // Tested ahead of NetNameRecordProblem, which would report the empty name and keep the
        // editor open. Here OK on a blank entry just closes it.
        if (edited_->name.empty()) {
          done = true;  // an entry without a name is never stored
          break;
        }
        if (const char* problem = NetNameRecordProblem(*edited_)) {
          ShowNotice(problem, kMessageCaption);  // the editor stays open with the entry
          break;
        }
        if (mode == EV_NET_EDIT) {
          // A failed write also closes the editor; RewriteNetNameFile has shown the reason by
          // then.
          stored = RewriteNetNameFile(index, EV_NET_EDIT) ? 1 : 0;
        } else {
          NetNameChange change = AppendNetNameEntry(directory_, *edited_);
          if (!change.changed) ShowNotice(change.error, kMessageCaption);
          stored = change.changed ? 1 : 0;
        }
        done = true;
        break;
      }
      default:
        done = true;
        break;
    }
  }
  // Has to come after the loop, as the pages and RewriteNetNameFile read `edited_`.
  edited_.reset();
  if (windows) windows->Remove(dialog.get());
  return stored;
}

// An edit takes its data from `edited_`, which must be filled beforehand; without it, or with
// another mode, nothing is written and no message appears.
bool RemoteWindow::RewriteNetNameFile(int index, EVENT_TYPE mode) {
  if (index < 0) return false;
  NetNameChange change;
  if (mode == EV_NET_EDIT && edited_)
    change = ReplaceNetNameEntry(directory_, static_cast<size_t>(index), *edited_);
  else if (mode == EV_NET_DELETE)
    change = RemoveNetNameEntry(directory_, static_cast<size_t>(index));
  else
    return false;
  if (!change.changed && !change.error.empty()) ShowNotice(change.error, kMessageCaption);
  return change.changed;
}

void RemoteWindow::EditConnectionId(EVENT_TYPE mode) {
  std::unique_ptr<UIW_WINDOW> page = BuildDialog("raidscrn.dat~CONNECTIONID_INFO");
  auto* retry = dynamic_cast<UIW_BUTTON*>(page->Find("RETRY_BUTTON"));
  // A new entry has a name only after this page was accepted once. Until then the fields keep what
  // the dialog came with instead of showing a wait time of 0.
  if (mode == EV_NET_EDIT || !edited_->name.empty()) {
    SetFieldText(page.get(), "NETWORKID", edited_->name);
    SetFieldText(page.get(), "PHONENO", edited_->phoneNumber);
    SetFieldText(page.get(), "WAITTIME", std::to_string(edited_->waitTime));
    // Only the value 1 ticks the button. Any other stored value shows as off, and OK then stores
    // 0.
    if (retry && edited_->retry == 1) retry->woStatus |= WOS_SELECTED;
  }
  WindowManager* windows = WindowManager::Current();
  if (windows) windows->Attach(page.get());
  if (RunEditorDialog(page.get(), {}, 204) == kOk) {
    // Cut to one less than the field, 29 characters here and 21 for the phone number, so the entry
    // in memory equals what the encoder will store.
    edited_->name = FieldText(page.get(), "NETWORKID").substr(0, kNetNameSize - 1);
    edited_->phoneNumber = FieldText(page.get(), "PHONENO").substr(0, kPhoneNumberSize - 1);
    edited_->waitTime = DecimalOf(FieldText(page.get(), "WAITTIME"));
    edited_->retry = retry && (retry->woStatus & WOS_SELECTED) ? 1 : 0;
  }
  if (windows) windows->Remove(page.get());
}

void RemoteWindow::EditCommSettings(EVENT_TYPE mode) {
  std::unique_ptr<UIW_WINDOW> page = BuildDialog("raidscrn.dat~COMM_INFO");
  // For a new entry, a baud rate other than 0 tells that this page has already been filled in.
  if (mode == EV_NET_EDIT || edited_->baudRate != 0) {
    // Baud rate and data bits are stored as values and found by item name, 9600 as "B_9600". The
    // four settings below are stored as row numbers, so reordering one of those lists changes the
    // meaning of entries already saved.
    MarkCurrent(page.get(), "BAUD_LIST", IndexOfItemNamed(page.get(), "BAUD_LIST", "B_" + std::to_string(edited_->baudRate)));
    MarkCurrent(page.get(), "DATA_LIST", IndexOfItemNamed(page.get(), "DATA_LIST", "D_" + std::to_string(edited_->dataBits)));
    MarkCurrent(page.get(), "PARITY_LIST", edited_->parity);
    MarkCurrent(page.get(), "FLOW_LIST", edited_->flowControl);
    MarkCurrent(page.get(), "STOP_LIST", edited_->stopBits);
    MarkCurrent(page.get(), "CONNECTOR_LIST", edited_->connector);
  }
  WindowManager* windows = WindowManager::Current();
  if (windows) windows->Attach(page.get());
  if (RunEditorDialog(page.get(), {}, 205) == kOk) {
    // These two have no fallback: with no row chosen the text is empty and the number becomes 0.
    edited_->baudRate = DecimalOf(SelectedItemText(page.get(), "BAUD_LIST"));
    edited_->dataBits = DecimalOf(SelectedItemText(page.get(), "DATA_LIST"));
    // A list with no current row keeps what the entry had.
    auto index = [&](const char* list, int32_t kept) {
      const int current = CurrentIndex(page.get(), list);
      return current >= 0 ? current : kept;
    };
    edited_->parity = index("PARITY_LIST", edited_->parity);
    edited_->flowControl = index("FLOW_LIST", edited_->flowControl);
    edited_->stopBits = index("STOP_LIST", edited_->stopBits);
    edited_->connector = index("CONNECTOR_LIST", edited_->connector);
  }
  if (windows) windows->Remove(page.get());
}

void RemoteWindow::EditModemSettings(EVENT_TYPE mode) {
  // Checked before the page is built; the entry stays as it was.
  if (!ModemsIniExists(directory_)) {
    MessageBoxA(FrontWindow(), kModemDatabaseAbsentText, kProgramCaption, MB_OK | MB_ICONERROR);
    return;
  }
  std::unique_ptr<UIW_WINDOW> page = BuildDialog("raidscrn.dat~MODEM_INFO");
  // The rows must exist before MarkCurrent runs, as it ignores an index beyond the last one.
  FillModemCombo(page.get(), "MODEM_COMBO");
  WindowManager* windows = WindowManager::Current();
  if (windows) windows->Attach(page.get());
  if (mode == EV_NET_EDIT) {
    SetFieldText(page.get(), "DIAL_PREFIX", edited_->dialPrefix);
    SetFieldText(page.get(), "DIAL_SUFFIX", ShowCarriageReturn(edited_->dialSuffix));
    SetFieldText(page.get(), "HANGUP_PREFIX", edited_->hangupPrefix);
    SetFieldText(page.get(), "HANGUP_SUFFIX", ShowCarriageReturn(edited_->hangupSuffix));
    SetFieldText(page.get(), "INITIALIZE", ShowCarriageReturn(edited_->initialize));
    MarkCurrent(page.get(), "MODEM_LIST", edited_->modem);
  } else if (EventManager* events = EventManager::Current()) {
    MarkCurrent(page.get(), "MODEM_LIST", 0);
    // Queued so that the loop below loads the first modem's commands as though the user had picked
    // it. An existing entry gets no such event, because the profile would overwrite its own
    // commands.
    events->Put(UI_EVENT(EV_MODEM_PICKED), Q_END);
  }
  for (;;) {
    const EVENT_TYPE code = RunEditorDialog(page.get(), {EV_MODEM_PICKED}, 206);
    if (code == EV_MODEM_PICKED) {
      const std::string name = SelectedItemText(page.get(), "MODEM_LIST").substr(0, 31);
      ModemProfile profile;
      // A profile goes into the fields only and reaches `edited_` on OK. When it cannot be read
      // the fields keep their text.
      if (ReadModemProfile(profile, name.c_str()) == 1) {
        SetFieldText(page.get(), "DIAL_PREFIX", profile.dialPrefix);
        SetFieldText(page.get(), "DIAL_SUFFIX", profile.dialSuffix);
        SetFieldText(page.get(), "HANGUP_PREFIX", profile.hangupPrefix);
        SetFieldText(page.get(), "HANGUP_SUFFIX", profile.hangupSuffix);
        SetFieldText(page.get(), "INITIALIZE", profile.initialize);
      }
      continue;
    }
    if (code == kOk) {
      edited_->dialPrefix = FieldText(page.get(), "DIAL_PREFIX").substr(0, kModemCommandSize - 1);
      // Converted first, then cut: 18 characters and "^M" are 20 on the screen but 19 when stored,
      // and fit. Cutting first would split the mark and lose the carriage return.
      edited_->dialSuffix = StoreCarriageReturn(FieldText(page.get(), "DIAL_SUFFIX")).substr(0, kModemCommandSize - 1);
      edited_->hangupPrefix = FieldText(page.get(), "HANGUP_PREFIX").substr(0, kModemCommandSize - 1);
      edited_->hangupSuffix = StoreCarriageReturn(FieldText(page.get(), "HANGUP_SUFFIX")).substr(0, kModemCommandSize - 1);
      edited_->initialize = StoreCarriageReturn(FieldText(page.get(), "INITIALIZE")).substr(0, kInitializeSize - 1);
      const int modem = CurrentIndex(page.get(), "MODEM_LIST");
      // With no row chosen the entry keeps its earlier modem index.
      if (modem >= 0) edited_->modem = modem;
    }
    break;
  }
  if (windows) windows->Remove(page.get());
}

int RemoteWindow::ReadModemProfile(ModemProfile& profile, const char* modemName) {
  // The leading :: is needed: inside the class the plain name finds this member, which does not
  // take these arguments.
  return ::ReadModemProfile(modemName ? modemName : "", profile, directory_);
}

void RemoteWindow::FillModemCombo(UI_WINDOW_OBJECT* dialog, const char* comboName) {
  auto* combo = dialog ? dynamic_cast<UIW_COMBO_BOX*>(dialog->Find(comboName)) : nullptr;
  if (combo == nullptr) return;
  // Rows keep the order of ReadModemNames, since the row number is what an entry stores as its
  // modem. Picking one sends EV_MODEM_PICKED, which the loop in EditModemSettings waits for.
  for (const std::string& name : ReadModemNames(directory_))
    combo->Add(new UIW_BUTTON(0, 0, 30, name.c_str(), BTF_SEND_MESSAGE | BTF_NO_3D, 0, nullptr, EV_MODEM_PICKED));
}

// Goes by CurrentIndex, so the current row comes before a merely selected one. No list, no choice
// and no text all give an empty string.
std::string RemoteWindow::SelectedItemText(UI_WINDOW_OBJECT* dialog, const char* listName) {
  UIW_VT_LIST* list = FindList(dialog, listName);
  const int index = CurrentIndex(dialog, listName);
  UI_WINDOW_OBJECT* item = list && index >= 0 ? list->Item(static_cast<size_t>(index)) : nullptr;
  return item && item->Text() ? item->Text() : "";
}
