// Event sources, message tables and the two sinks of a report: syslog and the event log file.
#include "platform/win32/event_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>

#include "platform/win32/kernel.h"
#include "platform/win32/kernel_objects.h"
#include "platform/win32/registry.h"

namespace {

// Ends with a backslash so that the source name can be appended directly to form the full key
// path.
constexpr const char* kSourcesKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

// What an event source handle refers to. It carries just the name, and its distinct type lets the
// handle lookups reject handles of other kinds.
class EventSource : public win32::KernelObject {
public:
  explicit EventSource(std::string n) : name(std::move(n)) {}
  const std::string name;
};

// Guards Tables(). Like the other function-local objects here it is allocated once and not
// deleted, so a report made during static destruction still finds it alive.
std::mutex& TablesLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<std::string, std::map<DWORD, std::string>>& Tables() {
  static auto* tables = new std::map<std::string, std::map<DWORD, std::string>>;
  return *tables;
}
// Guards Writer() and also the process-wide openlog state. It is separate from TablesLock, so a
// slow writer does not hold up message lookups.
std::mutex& WriterLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
win32::SystemLogWriter& Writer() {
  static auto* writer = new win32::SystemLogWriter;
  return *writer;
}

// Expands a message in the message compiler's form with its inserts.
std::string ExpandMessage(const std::string& format, const std::vector<std::string>& inserts) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // A '%' that ends the format has nothing to select and is copied as it stands.
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    char next = format[++i];
    if (next == 'n') {
      out += "\r\n";
    } else if (next == 't') {
      out += '\t';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == '0') {
      // "%0" ends the message at once; whatever follows it in the format is dropped.
      return out;
    } else if (next >= '1' && next <= '9') {
      size_t number = static_cast<size_t>(next - '0');
      // A second digit always belongs to the number: "%12" gives 1 * 10 + 2 = insert 12, not
      // insert 1 followed by "2".
      if (i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9') {
        number = number * 10 + static_cast<size_t>(format[++i] - '0');
      }
      // A printf-style "!s!" after the number only says the insert is a text.
      if (format.compare(i + 1, 3, "!s!") == 0) i += 3;
      // The first digit is 1 to 9, so number - 1 cannot wrap below zero. An insert the caller did
      // not supply stays visible as its number, for example "%3" with two inserts.
      if (number <= inserts.size()) {
        out += inserts[number - 1];
      } else {
        out += "%" + std::to_string(number);
      }
    } else {
      out += next;  // "%%", "%.", "%!" stand for the character itself
    }
  }
  return out;
}

// Returns an empty string when the key or value is missing, is not a string type or cannot be
// read; DescribeReport then goes straight to its fallback text.
std::string MessageFileOf(const std::string& source) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kSourcesKey + source).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "";
  std::string file;
  DWORD type = 0, size = 0;
  // The first query passes no buffer and only learns the type and size; the second one fills a
  // buffer of that size.
  if (RegQueryValueExA(key, "EventMessageFile", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
    std::vector<BYTE> data(size);
    if (RegQueryValueExA(key, "EventMessageFile", nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      file.assign(data.begin(), data.begin() + size);
      // Registry strings may be stored with their terminating NUL. Cutting at the first one keeps
      // it out of the name, which would otherwise not equal a registered table's key.
      file = file.substr(0, file.find('\0'));
    }
  }
  RegCloseKey(key);
  return file;
}

// Tries the listed files in order and returns the first message found. If none has the id, it
// builds a text that still carries all the inserts.
std::string DescribeReport(const std::string& source, DWORD id, const std::vector<std::string>& inserts) {
  std::string files = MessageFileOf(source);
  std::string text;
  // The value may list several files, separated by semicolons.
  for (size_t start = 0; !files.empty() && start <= files.size();) {
    size_t end = files.find(';', start);
    std::string file = files.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (win32::FormatEventMessage(file, id, inserts, &text)) return text;
    if (end == std::string::npos) break;
    // For "a.dll;b.dll" the first name ends at 5 and the next search starts at 6. After a trailing
    // semicolon start equals the size, which is still a valid position for find and substr.
    start = end + 1;
  }
  char number[16];
  // Only the low 16 bits are shown as the event number, so 0xC0000007 reads as 7. ReportEventA
  // writes the full id separately.
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(id & 0xFFFFu));
  text = "The description for Event ID " + std::string(number) + " from source " + source +
         " cannot be found. The following information is part of the event:";
  for (size_t i = 0; i < inserts.size(); ++i) text += (i ? ", " : " ") + inserts[i];
  return text;
}

// Keeps a report on one line and leaves raw tabs to act as field separators only. The backslash is
// escaped too, so that UnescapeFromFile can restore the text exactly.
std::string EscapeForFile(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeFromFile(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    // A character without a special meaning stands for itself, which is also how a doubled
    // backslash becomes a single one.
    out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
  }
  return out;
}

// The message as one line for syslog: its lines joined by blanks, empty lines dropped.
std::string OneLine(const std::string& text) {
  std::string out, line;
  // Ends the current line: trims its trailing blanks and appends it unless nothing is left. CR LF
  // calls this twice and the second call finds an empty line, so "a \r\n\r\nb" becomes "a b".
  auto flush = [&] {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (!line.empty()) out += (out.empty() ? "" : " ") + line;
    line.clear();
  };
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      flush();
    } else {
      line += c;
    }
  }
  flush();
  return out;
}

int SyslogPriority(WORD type) {
  switch (type) {
    case EVENTLOG_ERROR_TYPE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE: return LOG_WARNING;
    case EVENTLOG_AUDIT_FAILURE: return LOG_NOTICE;
    // Success, information, audit success and any value outside the listed types share this
    // priority.
    default: return LOG_INFO;
  }
}

void SendToSystemLog(int priority, const std::string& source, const std::string& text) {
  // Held through the whole delivery so that two threads cannot mix their openlog idents. The mutex
  // is not recursive, so a writer must not itself report an event or call SetSystemLogWriter.
  std::lock_guard<std::mutex> hold(WriterLock());
  if (Writer()) {
    Writer()(priority, source, text);
    return;
  }
  // openlog keeps the pointer to its ident: it must outlive the closelog below.
  openlog(source.c_str(), LOG_PID, LOG_USER);
  // The text goes in as an argument, not as the format, because a message may contain percent
  // signs.
  syslog(priority, "%s", text.c_str());
  closelog();
}

bool AppendToFile(const std::string& line) {
  if (!win32::MakeRegistryDirectory()) return false;
  // O_APPEND puts each write at the current end of the file, even when another process has
  // extended it. A file created here is readable and writable by its owner only.
  int fd = open(win32::EventLogFile().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // One write per report: appends from several processes do not interleave.
  bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  return written;
}

}  // namespace

HANDLE RegisterEventSourceA(LPCSTR server, LPCSTR source) {
  if (server != nullptr && server[0] != '\0') {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (source == nullptr || source[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return win32::InsertHandle(std::make_shared<EventSource>(source));
}

BOOL ReportEventA(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PVOID, WORD numStrings, DWORD,
                  LPCSTR* strings, LPVOID) {
  auto source = win32::LookupHandleAs<EventSource>(eventLog);
  if (!source) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (numStrings > 0 && strings == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  (void)category;  // the stand-in keeps no categories
  std::vector<std::string> inserts;
  // A null string becomes an empty insert rather than being skipped, so the later inserts keep
  // their numbers.
  for (WORD i = 0; i < numStrings; ++i) inserts.emplace_back(strings[i] ? strings[i] : "");
  std::string message = DescribeReport(source->name, eventId, inserts);

  char id[16];
  std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(eventId));
  SendToSystemLog(SyslogPriority(type), source->name, std::string("Event ") + id + ": " + OneLine(message));

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  // The field order and the tabs must match what ReadEventLogFile splits on. Source and message
  // are free text and need escaping; the time, type name and id cannot contain a tab.
  std::string line = std::string(when) + "\t" + EscapeForFile(source->name) + "\t" + win32::EventTypeName(type) +
                     "\t" + id + "\t" + EscapeForFile(message) + "\n";
  if (!AppendToFile(line)) {
    SetLastError(ERROR_CANTWRITE);
    return FALSE;
  }
  return TRUE;
}

BOOL DeregisterEventSource(HANDLE eventLog) {
  // The type is checked before removal, so a handle to another kind of object is refused and stays
  // open.
  if (!win32::LookupHandleAs<EventSource>(eventLog) || !win32::RemoveHandle(eventLog)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

namespace win32 {

void RegisterMessageTable(const std::string& moduleFile, std::map<DWORD, std::string> messages) {
  std::lock_guard<std::mutex> hold(TablesLock());
  Tables()[moduleFile] = std::move(messages);
}

bool FormatEventMessage(const std::string& moduleFile, DWORD id, const std::vector<std::string>& inserts,
                        std::string* text) {
  std::string format;
  {
    // The lock covers only the lookup and the copy of the format; the expansion runs on the copy
    // after release. When false is returned, *text is untouched.
    std::lock_guard<std::mutex> hold(TablesLock());
    auto table = Tables().find(moduleFile);
    if (table == Tables().end()) return false;
    auto message = table->second.find(id);
    if (message == table->second.end()) return false;
    format = message->second;
  }
  *text = ExpandMessage(format, inserts);
  return true;
}

std::string EventLogFile() { return RegistryDirectory() + "/eventlog.txt"; }

const char* EventTypeName(WORD type) {
  switch (type) {
    case EVENTLOG_SUCCESS: return "success";
    case EVENTLOG_ERROR_TYPE: return "error";
    case EVENTLOG_WARNING_TYPE: return "warning";
    case EVENTLOG_INFORMATION_TYPE: return "information";
    case EVENTLOG_AUDIT_SUCCESS: return "audit-success";
    case EVENTLOG_AUDIT_FAILURE: return "audit-failure";
    // The type is compared as a whole value, so a combination of type bits also ends up here.
    default: return "unknown";
  }
}

// A file that is missing or cannot be opened gives an empty list, since the first getline already
// fails.
std::vector<LoggedEvent> ReadEventLogFile() {
  std::vector<LoggedEvent> events;
  std::ifstream in(EventLogFile(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    // Splits off the four fields before the message. The rest of the line from start is the
    // message, whose own tabs were escaped on writing.
    for (int i = 0; i < 4; ++i) {
      size_t tab = line.find('\t', start);
      if (tab == std::string::npos) break;
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    if (fields.size() != 4 || fields[3].rfind("0x", 0) != 0) continue;
    LoggedEvent event;
    event.time = fields[0];
    event.source = UnescapeFromFile(fields[1]);
    event.type = fields[2];
    // Skips the "0x" checked above and reads the rest as hexadecimal: "0x0000000A" gives 10.
    event.id = static_cast<DWORD>(std::strtoul(fields[3].c_str() + 2, nullptr, 16));
    event.message = UnescapeFromFile(line.substr(start));
    events.push_back(std::move(event));
  }
  return events;
}

void SetSystemLogWriter(SystemLogWriter writer) {
  std::lock_guard<std::mutex> hold(WriterLock());
  // An empty function tests false in SendToSystemLog, which then goes back to syslog.
  Writer() = std::move(writer);
}

}  // namespace win32
