// The shell's program-wide values, in one object reached through Shell(). User-interface
// thread only; nothing here is locked. ResetShellState puts everything back (start-up, tests).
#pragma once

#include "platform/win32/win32_types.h"

class AppWindowManager;
class MainWindow;
class UI_HELP_SYSTEM;
class WaitWindow;
class WindowManager;

struct ShellState {
  // The program instance WinMain was given (LoadBitmapA, the prompt-help window).
  HINSTANCE ProgramInstance = nullptr;
  // The program's window manager, published by start-up for the parts that need it.
  AppWindowManager* ProgramWindowManager = nullptr;
  // The kit's help system on RAID.HLP.
  UI_HELP_SYSTEM* HelpSystem = nullptr;
  // "TrevalonKS", held from start-up to the end of the run.
  HANDLE InstanceSemaphore = nullptr;
  // The main window from its construction to its destruction (ShowMessage asks it for the
  // sound switch).
  MainWindow* MainWindowInstance = nullptr;
  // The window manager ShowMessage was last given; it serves the calls that give none.
  WindowManager* MessageWindowManager = nullptr;
  // The please-wait window on screen, set by its creator, cleared by its destructor.
  WaitWindow* CurrentWaitWindow = nullptr;
  // Object hints (the prompt-help window) are shown while set.
  bool ObjectIdentificationOn = false;
};

ShellState& Shell();
void ResetShellState();
