// The local server's main window as start-up makes it: built from the screen file, attached,
// its server opened. Its poll device is taken off the event manager unless `keepPoll`, so that
// only what the caller hands on reaches the adapter. The caller owns the window.
#pragma once

#include "engine/requests/dispatcher_state.h"
#include "platform/kit/event_manager.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_panel_state.h"
#include "shell/main_window/main_window.h"

namespace shelltest {

inline MainWindow* OpenLocalMainWindow(WindowManager& windows, EventManager& events,
                                       AdapterCommandSender send = SendAdapterCommand,
                                       PollDevice::SecondsClock clock = nullptr, bool keepPoll = false) {
  ResetAdapterPanelState();
  Dispatcher().LoggedIn = true;
  ServerList servers{MakeServerRecord("Local_Serv", 0, "LOCAL")};
  auto* main = new MainWindow("RAIDSCRN.DAT~MAIN_RAID_WINDOW", servers, "Local_Serv", nullptr, true, std::move(clock),
                              std::move(send));
  windows.Attach(main);
  main->ConnectServer("Local_Serv");
  if (!keepPoll) events.Subtract(main->Poll());
  return main;
}

}  // namespace shelltest
