// WinHelp. The help files are not part of this system: a request is recorded and fails quietly,
// as when the help file is missing. HELP_QUIT succeeds.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/win32_types.h"

#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_INDEX 0x0003u
#define HELP_CONTENTS 0x0003u
#define HELP_HELPONHELP 0x0004u
#define HELP_SETINDEX 0x0005u
#define HELP_KEY 0x0101u
#define HELP_FINDER 0x000Bu

BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);

namespace win32 {

struct HelpRequest {
  HWND window;
  std::string file;
  UINT command;
  ULONG_PTR data;
};
// The requests made since the last clear, oldest first (thread-safe).
std::vector<HelpRequest> HelpRequests();
void ClearHelpRequests();

}  // namespace win32
