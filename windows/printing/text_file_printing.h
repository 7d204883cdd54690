// Printing a plain text file on a printer the user picks in the common print dialog: one line
// of the file per printed line, with the modeless abort dialog "PrintDlgBox" up while the job
// is spooled. The configuration text (RAID.CON) and the log tail are printed with it.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/win32.h"

// Prints the text file `path` for `owner` (disabled while the job spools). A file that cannot
// be read, a print dialog error, a failed or aborted job: "Could not print file %s" with the
// path, caption "TVKSPrint"; a failed or aborted job is taken back (ABORTDOC). Cancel in the
// print dialog and an empty file print nothing and say nothing. A call made while a print runs
// (the abort procedure pumps messages) is refused with the same message.
void PrintTextFile(HINSTANCE instance, HWND owner, const char* path);

// The printed lines of `text`: cut at each line feed, a carriage return before it dropped, at
// most 199 characters each; the text after the last line feed is the last line when there is
// any.
std::vector<std::string> PrintedLines(const std::string& text);

// The name of the abort dialog's template, registered by PrintTextFile; its control 10 shows
// the file's name, its button 2 cancels the job.
constexpr const char* PRINT_ABORT_TEMPLATE = "PrintDlgBox";
constexpr int PRINT_ABORT_FILE_NAME = 10;
