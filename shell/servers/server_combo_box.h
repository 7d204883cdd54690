// The main window's combo box of servers. It owns the adapter panel of the current server.
// Choosing another server asks for the access mode again, logs out, logs in on the chosen
// server and tells the main window to rebuild its views (EV_SWITCH_SERVER).
#pragma once

#include "platform/kit/controls.h"
#include "shell/servers/server_list_file.h"

class AdapterWindow;
class MainWindow;

class ServerComboBox : public UIW_COMBO_BOX {
public:
  // A combo box at cell 2, 0, 27 wide, 4 high, not selectable unless switching is allowed,
  // with a "dummyWhite" placeholder item and a scroll bar. Its adapter panel is made and added
  // to the main window.
  ServerComboBox(MainWindow* main, bool switchingAllowed);
  // Deletes the adapter panel (taken out of the main window first), then the items.
  ~ServerComboBox() override;

  // Registers the combo as the main window's, fills it with `servers`, asks the server for
  // its adapters and starts the adapter panel. A failed request shows the error and ends the
  // program; a server without adapters shows "No Trevalon Adapter available." and ends it
  // (Shutdown).
  void OpenServer(const char* serverName, const ServerList& servers);
  // One item per record of `servers` (name, type as the bitmap, value EV_SERVER_CHOSEN); the
  // named server's item becomes current and its index the main window's current server.
  // Returns the index: the number of records before the first whose name equals `serverName`
  // (the record count when none does).
  int FillServerList(const ServerList& servers, const char* serverName);
  // Takes the adapter panel's icons out and the panel out of the main window.
  void RemoveAdapterWindow();

  // The hint over the combo, and EV_SERVER_CHOSEN: the switch to the chosen server.
  EVENT_TYPE Event(const UI_EVENT& event) override;

  MainWindow* Main() const { return main_; }
  AdapterWindow* Panel() const { return panel_; }
  const char* CurrentName() const { return currentName_; }

private:
  void SwitchTo(UI_WINDOW_OBJECT* item);
  // 1 all access, 0 view only, -1 cancelled: the access window of a switch.
  int AskAccess();
  void MakeCurrent(const char* name);

  MainWindow* main_;
  AdapterWindow* panel_ = nullptr;
  char currentName_[SERVER_FIELD_SIZE] = {};
};
