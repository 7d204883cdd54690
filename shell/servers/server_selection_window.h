// The server selection window: the servers of a list file in a combo box, the access mode
// (all access with a password, or view only) and OK / Cancel. At start-up it decides the server
// of the run. OK and Cancel close it with KE_CLOSE at the tail of the kit's queue; a close only
// takes it off the screen, and its creator takes its list and deletes it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/controls.h"
#include "shell/servers/server_list_file.h"

class ModemLine;

class ServerSelectionWindow : public UIW_WINDOW {
public:
  // Loads the window and reads `listFile`. When the file cannot be read the name buffer is
  // emptied, NoFile() and *result become 1 and the window is not to be shown. Otherwise the
  // combo box of the servers is built, the RAID_PRM_ prompts styled, all access chosen and the
  // window centred. `nameBuffer` and `passwordBuffer` hold SERVER_FIELD_SIZE bytes each.
  ServerSelectionWindow(const char* screenName, char* nameBuffer, char* passwordBuffer, int32_t* result,
                        const char* listFile);

  static std::optional<::ServerList> ReadServerFile(const std::string& path) { return ::ReadServerFile(path); }

  // RAID_PRM_1 reads "Select a Server".
  void ShowPrompt();
  // The list read from the file (the caller takes it).
  ::ServerList& ServerList() { return servers_; }
  // The combo box of the servers: one item per record, its name as the text and its type as
  // the bitmap, no value.
  void BuildList();

  // EV_OK: *result 1; the selected server's name and the typed password into the caller's
  // buffers (STR_PASSWD wiped); with all access the password is checked, and a wrong one shows
  // "Incorrect or Illegal Password !!!" and chooses view only. EV_CANCEL: *result 0, the name
  // "   ". Both close the window. EV_ACCESS_ALL / EV_ACCESS_VIEW_ONLY choose the access mode;
  // KE_HELP opens RAID2.HLP at context 120. EV_CONNECT_REMOTE (the remote server list's
  // ConnectRequest) deletes that window and, with an entry, makes the line to it, bound to
  // this window ("COM PORT Failure" and no line when that fails); Cancel hangs such a line up.
  // WM_COMMNOTIFY polls the line.
  EVENT_TYPE Event(const UI_EVENT& event) override;
  ~ServerSelectionWindow() override;

  bool NoFile() const { return noFile_; }
  bool AllAccess() const { return allAccess_; }
  // The line opened from the window (null when none); the caller takes it over.
  ::ModemLine* ModemLine() const { return line_; }
  UIW_COMBO_BOX* Combo() const { return combo_; }

private:
  void ChooseAccess(bool all);

  bool allAccess_ = true;
  int32_t* result_;
  bool noFile_ = false;
  char* name_;
  char* password_;
  ::ServerList servers_;
  UIW_COMBO_BOX* combo_ = nullptr;
  ::ModemLine* line_ = nullptr;
};
