/*
 * Registers the program as a source in the Windows event log and sends reports through it. The
 * constructor makes the message texts known and writes the registry values; its outcome is kept in
 * a flag that Report checks before each call. StartProgramEventLog puts such a registered source
 * in place of the shared, disabled one.
 */
#include "engine/logs/event_log_source.h"

#include <cstring>
#include <vector>

#include "engine/logs/log_state.h"
#include "platform/win32/win32.h"

namespace {

// Every line of a message ends with CR LF and every message with an empty line, as the
// message compiler lays them out.
constexpr const char* kEnclosureAlertText = "Keystage Enclosure Alert%n\r\nChannel  : %1%n\r\nMessage  : %2\r\n\r\n";
// %1 and %2 are filled from the two strings that Report passes, in that order, and %n is a forced
// line break.
constexpr const char* kBatteryAlertText =
    "Keystage Battery Backup Alert%n\r\nAdapterNo  : %1%n\r\nMessage  : %2\r\n\r\n";
constexpr const char* kDriveText = "Drive    : %1%n\r\nMessage  : %2\r\n\r\n";
constexpr const char* kAdapterText = "Message  : %1\r\n\r\n";

std::string ProgramFile() {
  std::vector<char> path(4096);
  DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A path that fills the buffer may have been cut off, so it is treated like a failure and gives
  // an empty string.
  if (length == 0 || length >= path.size() - 1) return "";
  return std::string(path.data(), length);
}

bool SetValue(HKEY key, const char* name, DWORD type, const void* data, std::size_t size) {
  return RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) ==
         ERROR_SUCCESS;
}

}  // namespace

// Built on the first call and deliberately not deleted, so the reference stays valid even while
// static objects are destroyed at exit.
const std::map<uint32_t, std::string>& EventLogMessages() {
  static const auto* messages = new std::map<uint32_t, std::string>{
      {kEventEnclosureAlert, kEnclosureAlertText}, {kEventBatteryWarning, kBatteryAlertText},
      {kEventBatteryInformation, kBatteryAlertText}, {kEventDriveError, kDriveText},
      {kEventDriveInformation, kDriveText},         {kEventAdapterError, kAdapterText},
      {kEventAdapterInformation, kAdapterText},
  };
  return *messages;
}

EventLogSource::EventLogSource(const std::string& name) : name_(name.substr(0, kEventSourceNameMax)) {
  // Starts as enabled; each failing step below clears the flag again.
  enabled_ = 1;
  std::string program = ProgramFile();
  // The message table travels with the program file, as a resource would.
  if (!program.empty()) {
    win32::RegisterMessageTable(program, std::map<DWORD, std::string>(EventLogMessages().begin(),
                                                                      EventLogMessages().end()));
  }
  HKEY key = nullptr;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, (kEventSourcesKey + name_).c_str(), &key) != ERROR_SUCCESS) {
    enabled_ = 0;
    return;
  }
  const DWORD typesSupported = 2;
  // The size of a REG_SZ value includes its terminating NUL, hence the + 1. An empty program path
  // also disables the source, since there is no message file to name.
  if (program.empty() || !SetValue(key, "EventMessageFile", REG_SZ, program.c_str(), program.size() + 1)) {
    enabled_ = 0;
  } else if (!SetValue(key, "TypesSupported", REG_DWORD, &typesSupported, sizeof typesSupported)) {
    enabled_ = 0;
  }
  RegCloseKey(key);
}

int EventLogSource::Report(uint32_t id, uint8_t value, const std::string& text) const {
  if (!enabled_) return 0;
  WORD type = EVENTLOG_WARNING_TYPE;
  if (id == kEventBatteryInformation || id == kEventDriveInformation) type = EVENTLOG_INFORMATION_TYPE;
  if (id == kEventDriveError) type = EVENTLOG_ERROR_TYPE;
  std::string first;
  // For drive events, value 26 gives (26 - 8) / 16 + 1 = 2 and 18 % 16 = 2, so "Ch 2 Tg 2". Values
  // up to 8 are printed as plain numbers.
  if ((id == kEventDriveError || id == kEventDriveInformation) && value > 8) {
    first = "Ch " + std::to_string((value - 8) / 16 + 1) + " Tg " + std::to_string((value - 8) % 16);
  } else {
    first = std::to_string(value);
  }
  // The handle is opened and closed for each report, so the object holds no system resource and
  // can be copied freely.
  HANDLE source = RegisterEventSourceA(nullptr, name_.c_str());
  if (source == nullptr) return 0;
  LPCSTR strings[] = {first.c_str(), text.c_str()};
  BOOL result = ReportEventA(source, type, 0, id, nullptr, 2, 0, strings, nullptr);
  DeregisterEventSource(source);
  return result;
}

EventLogSource& ProgramEventLog() { return Logs().ProgramEventLog; }

void StartProgramEventLog() { ProgramEventLog() = EventLogSource(kEventSourceName); }
