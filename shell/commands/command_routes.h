// The families of program codes the main window's command switch hands on, and the handler of
// each family. A family's handler lives in its own file (configuration_commands.cpp,
// drive_commands.cpp, ...); the switch reaches them through a CommandRoutes, which tests
// replace with recording handlers.
#pragma once

#include "platform/kit/ui_event.h"

class MainWindow;

enum class CommandFamily {
  NotHandled,      // goes to the base window
  NoAction,        // taken: the switch only returns the code
  MainWindow,      // the switch's own: pop-up menus, hover, server choice
  Configuration,   // configuration and logical-drive commands
  DriveOperation,  // drive, channel, batch and enclosure-processor commands
  Lock,            // screen lock and unlock
  Enclosure,       // the enclosure window and the alert button
  SmallDialog,     // log file, rebuild rate, firmware file, connector dialogs
  Toggle,          // menu switches, monitors, help, about, exit, remote line, server switching
};

// The family that handles a program code (never called for native messages).
CommandFamily CommandFamilyOf(EVENT_TYPE code);

// A family's handler: the event's code when handled (-1 where a handler says so).
using CommandHandler = EVENT_TYPE (*)(MainWindow& window, const UI_EVENT& event);

EVENT_TYPE RunConfigurationCommand(MainWindow& window, const UI_EVENT& event);
EVENT_TYPE RunDriveCommand(MainWindow& window, const UI_EVENT& event);
EVENT_TYPE RunLockCommand(MainWindow& window, const UI_EVENT& event);
EVENT_TYPE RunEnclosureCommand(MainWindow& window, const UI_EVENT& event);
EVENT_TYPE RunSmallDialogCommand(MainWindow& window, const UI_EVENT& event);
EVENT_TYPE RunToggleCommand(MainWindow& window, const UI_EVENT& event);

struct CommandRoutes {
  CommandHandler configuration = RunConfigurationCommand;
  CommandHandler driveOperation = RunDriveCommand;
  CommandHandler lock = RunLockCommand;
  CommandHandler enclosure = RunEnclosureCommand;
  CommandHandler smallDialog = RunSmallDialogCommand;
  CommandHandler toggle = RunToggleCommand;

  // The handler of `family`; null for the families the switch keeps.
  CommandHandler For(CommandFamily family) const;
};
