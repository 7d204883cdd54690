// The remote server list: a modeless window over NETNAME.LST that shows one row per remote
// server, edits the entries through a three-page editor (connection, communication, modem)
// and asks the main window for a connection (EV_CONNECT_REMOTE with a ConnectRequest).
//
// Every change of NETNAME.LST goes through the list file's safe rewrite: a failure leaves the
// file as it was and is told in a message box. An entry that could not be dialled (an empty
// name, a phone number with other than dial characters, a connector outside 0-9) is refused
// when it is stored, and the editor stays open so nothing typed is lost.
#pragma once

#include <memory>
#include <string>

#include "platform/kit/window.h"
#include "remote/modem_database.h"
#include "remote/net_name_record.h"

class ModemLine;

// The remote server list's commands.
inline constexpr EVENT_TYPE EV_NET_CONNECT = 26550;
inline constexpr EVENT_TYPE EV_NET_ADD = 26551;
inline constexpr EVENT_TYPE EV_NET_EDIT = 26552;
inline constexpr EVENT_TYPE EV_NET_DELETE = 26553;
inline constexpr EVENT_TYPE EV_MODEM_PICKED = 26554;
inline constexpr EVENT_TYPE EV_NET_CONNECTION_ID = 26555;
inline constexpr EVENT_TYPE EV_NET_COMM = 26556;
inline constexpr EVENT_TYPE EV_NET_MODEM = 26557;
// Put at the tail with a ConnectRequest: rawCode 1 to connect, 0 when the window was closed.
inline constexpr EVENT_TYPE EV_REMOTE_CONNECT_REQUEST = 19025;

inline constexpr const char* kRemoteHelpFile = "RIVI3.HLP";
inline constexpr const char* kModemDatabaseAbsentText = "Modem database absent, please check";

class RemoteWindow : public UIW_WINDOW {
public:
  // Builds the window from `screenName`, centred, over NETNAME.LST in `directory` ("" the
  // working directory, the program's own); with `line`, the handset is lifted and the line's
  // entry named.
  RemoteWindow(const char* screenName, ModemLine* line, std::string directory = {});
  ~RemoteWindow() override;

  EVENT_TYPE Event(const UI_EVENT& event) override;

  // The rows of `listName` from NETNAME.LST, one per whole record; a file that cannot be
  // opened leaves the rows as they are.
  void FillNetworkList(const char* listName);
  // The edited entry becomes record `index` (zeroed when there is none).
  void ReadEntry(int index);
  // Opens the entry editor: mode 0 a new entry, EV_NET_EDIT record `index`. 1 when a record
  // was stored.
  int EditEntry(int index, EVENT_TYPE mode);
  // Rewrites NETNAME.LST with record `index` replaced by the edited entry (EV_NET_EDIT) or
  // taken out (EV_NET_DELETE). False, with the reason told, when nothing changed.
  bool RewriteNetNameFile(int index, EVENT_TYPE mode);
  // The editor's pages; each stores its fields into the edited entry on OK.
  void EditConnectionId(EVENT_TYPE mode);
  void EditCommSettings(EVENT_TYPE mode);
  void EditModemSettings(EVENT_TYPE mode);
  // The five command strings of modem `modemName`: 1 filled, 0 not.
  int ReadModemProfile(ModemProfile& profile, const char* modemName);
  // One row per modem of the database in `comboName` of `dialog`, each posting EV_MODEM_PICKED.
  void FillModemCombo(UI_WINDOW_OBJECT* dialog, const char* comboName);
  // The text of the current row of `listName` in `dialog` ("" when none).
  static std::string SelectedItemText(UI_WINDOW_OBJECT* dialog, const char* listName);

  const NetNameRecord* EditedEntry() const { return edited_.get(); }
  const std::string& Directory() const { return directory_; }

private:
  // Runs a dialog of the editor until OK, Cancel or one of `more`, answering Help with the
  // page's context; the code, or EV_CANCEL when the dialog went away.
  EVENT_TYPE RunEditorDialog(UIW_WINDOW* dialog, std::initializer_list<EVENT_TYPE> more, int helpContext);
  void ShowNotice(const std::string& text, const char* caption);

  std::unique_ptr<NetNameRecord> edited_;
  ModemLine* line_;
  std::string fileName_ = "NETNAME.LST";
  std::string directory_;
};

// The editor's forms of the texts that may end in a carriage return: shown with "^M" in its
// place, stored with the first "^M" turned into the carriage return that ends the text.
std::string ShowCarriageReturn(const std::string& stored);
std::string StoreCarriageReturn(const std::string& shown);
