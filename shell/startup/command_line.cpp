/*
 * Walks the command line dash by dash until the server option supplies its name, leaving
 * serverName untouched when there is none.
 */
#include "shell/startup/command_line.h"

#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void ParseServerOption(const char* commandLine, char* serverName) {
  if (!commandLine || !serverName) return;
  for (const char* p = std::strchr(commandLine, '-'); p; p = std::strchr(p, '-')) {
    const char* name = ++p;
    while (*p && !IsBlank(*p)) ++p;
    size_t nameLength = static_cast<size_t>(p - name);
    // In "a-b -server X" the word "b" fails here and the search resumes at the blank after it.
    if (nameLength != 6 || std::strncmp(name, "server", 6) != 0) continue;
    while (IsBlank(*p)) ++p;
    size_t length = 0;
    while (p[length] && !IsBlank(p[length]) && length < SERVER_OPTION_NAME_SIZE - 1) ++length;
    std::memcpy(serverName, p, length);
    serverName[length] = '\0';
    return;
  }
}
