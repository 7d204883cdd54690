// The orderly end when the server cannot be used (no adapter, the server cannot be opened, no
// login): WinHelp is quit, the session logged out, every window taken off and deleted (the
// main window among them), the screen file, the help system, the window manager, the event
// manager and the display deleted, the machine stopped, the one-instance semaphore closed.
// The process then ends with ProcessExitCode and EXIT_FAILED. Never returns.
#pragma once

[[noreturn]] void Shutdown();
