// arraymgr's entry after the C runtime's start-up: one instance per machine, the program's
// folder made current, the window kit, the screen file RAIDSCRN.DAT, the embedded machine, the
// choice of the server, the main window and the login, then the program's event loop. When
// the loop ends everything the start-up built is taken down again.
//
// Ways out and their exit codes: 0 for a previous instance handle, another instance running,
// Cancel in the server selection and the end of the main loop; EXIT_FAILED (beside the bits
// of ProcessExitCode) for every failure: no display, no screen file, the machine not loadable,
// OK without a server, a refused login, a server that cannot be opened or has no adapter.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/requests/event_loop/poll_device.h"
#include "platform/kit/event_manager.h"
#include "platform/win32/win32_types.h"

// What a run takes from outside; tests give their own.
struct StartupOptions {
  // The program file; its folder becomes current. Empty: GetModuleFileNameA.
  std::string programPath;
  // Where the kit's event manager takes native messages from. Null: the window system.
  std::function<std::unique_ptr<MessageSource>()> messageSource;
  // Seconds for the poll device's pace. Null: the steady clock.
  PollDevice::SecondsClock seconds;
};

constexpr const char* INSTANCE_SEMAPHORE_NAME = "TrevalonKS";
constexpr const char* SCREEN_FILE_NAME = "RAIDSCRN.DAT";
constexpr const char* SERVER_LIST_FILE_NAME = "SERVER.DES";
constexpr const char* HELP_FILE_NAME = "RAID.HLP";

// The window system must be current (the display the windows are shown on). Returns the exit
// code of the run.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showMode,
            const StartupOptions& options = {});
