// ADVAPI32 event log subset. A report goes to the system log through syslog (so journald
// keeps it), tagged with the source name, at the priority of its type, and is also appended to
// the readable file "eventlog.txt" beside the registry file (win32::RegistryDirectory).
//
// As on Windows, the text of a report comes from the message table of the source's message
// file: the file named by the value "EventMessageFile" of the registry key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\EventLog\Application\<source>. A program
// makes the message table of its own file known with win32::RegisterMessageTable (the stand-in
// for a message-table resource). Without a message file or a message for the id, the text says
// so and lists the report's strings, as the Windows event viewer does.
//
// Event log file grammar, one report a line, fields separated by a tab:
//   <local time YYYY-MM-DD HH:MM:SS> <source> <type name> <id as 0x%08X> <message>
// where the message escapes '\\', tab, CR and LF ("\\", "\t", "\r", "\n").
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/win32_types.h"

#define EVENTLOG_SUCCESS 0x0000u
#define EVENTLOG_ERROR_TYPE 0x0001u
#define EVENTLOG_WARNING_TYPE 0x0002u
#define EVENTLOG_INFORMATION_TYPE 0x0004u
#define EVENTLOG_AUDIT_SUCCESS 0x0008u
#define EVENTLOG_AUDIT_FAILURE 0x0010u

// Only the local machine (a null or empty server name) has an event log; another server
// fails with ERROR_NOT_SUPPORTED. A null or empty source fails with ERROR_INVALID_PARAMETER.
HANDLE RegisterEventSourceA(LPCSTR server, LPCSTR source);
// `strings` holds numStrings texts for the inserts %1, %2, ... of the message. Binary data is
// accepted and not recorded. FALSE with ERROR_INVALID_HANDLE for a handle that is not an event
// source; FALSE with ERROR_CANTWRITE when the event log file cannot be written (the system
// log has the report all the same).
BOOL ReportEventA(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PVOID userSid, WORD numStrings,
                  DWORD dataSize, LPCSTR* strings, LPVOID rawData);
BOOL DeregisterEventSource(HANDLE eventLog);

namespace win32 {

// Makes the message table of a program file known: message id -> text in the message
// compiler's form (%1-%99 inserts, %n a line break, %t a tab, %% a percent sign, %0 ends the
// message without its own line break). Replaces an earlier table of the same file.
void RegisterMessageTable(const std::string& moduleFile, std::map<DWORD, std::string> messages);

// The formatted text of a message of a registered table, with the inserts; false when the file
// or the id is unknown.
bool FormatEventMessage(const std::string& moduleFile, DWORD id, const std::vector<std::string>& inserts,
                        std::string* text);

std::string EventLogFile();
const char* EventTypeName(WORD type);

// One line of the event log file, read back.
struct LoggedEvent {
  std::string time;
  std::string source;
  std::string type;
  DWORD id = 0;
  std::string message;
};
// The reports of the event log file, oldest first; lines that do not parse are skipped.
std::vector<LoggedEvent> ReadEventLogFile();

// Receives what would go to syslog (priority, source, one-line text); null restores syslog.
using SystemLogWriter = std::function<void(int priority, const std::string& source, const std::string& text)>;
void SetSystemLogWriter(SystemLogWriter writer);

}  // namespace win32
