// Printing a plain text file on a printer the user picks in the common print dialog: one line
// of the file per printed line, with the modeless abort dialog "PrintDlgBox" up while the job
// is spooled. The configuration text (RAID.CON) and the log tail are printed with it.
#pragma once

#include "platform/win32/win32.h"

// Prints the text file `path` for `owner` (disabled while the job spools). A file that cannot
// be read, a print dialog error, a failed or aborted job: "Could not print file %s" with the
// path, caption "TVKSPrint". Cancel in the print dialog and a file without a line end print
// nothing and say nothing. A call made while a print runs (the abort procedure pumps messages)
// is refused with the same message.
void PrintTextFile(HINSTANCE instance, HWND owner, const char* path);
