// arraymgr's command line: "-server NAME" opens that server and fixes the choice for the run.
#pragma once

#include <cstddef>

constexpr size_t SERVER_OPTION_NAME_SIZE = 32;

// For every dash in `commandLine` the word after it (up to a blank or the end) is an option
// name; blanks after it are skipped. When the name is "server" (exactly, lower case) the next
// word, at most 31 characters, goes into `serverName` (SERVER_OPTION_NAME_SIZE bytes, cleared
// by the caller) and the scan ends; otherwise it goes on right after the option name.
void ParseServerOption(const char* commandLine, char* serverName);
