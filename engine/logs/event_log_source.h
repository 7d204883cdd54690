// The program's NT event-log source: registered under its name with the program file as the
// message file, and the reports of enclosure and battery alerts made through it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Message ids of the program's message table.
constexpr uint32_t kEventEnclosureAlert = 0x80000076u;      // warning: Channel, Message
constexpr uint32_t kEventBatteryWarning = 0x80000078u;      // warning: AdapterNo, Message
constexpr uint32_t kEventBatteryInformation = 0x4000007Au;  // informational: AdapterNo, Message
constexpr uint32_t kEventDriveError = 0xC000007Cu;          // error: Drive, Message
constexpr uint32_t kEventDriveInformation = 0x4000007Eu;    // informational: Drive, Message
constexpr uint32_t kEventAdapterError = 0xC0000080u;        // error: Message
constexpr uint32_t kEventAdapterInformation = 0x40000082u;  // informational: Message

constexpr const char* kEventSourceName = "Keystage";
constexpr std::size_t kEventSourceNameMax = 127;

// The registry key of the sources; the source name follows the last backslash.
constexpr const char* kEventSourcesKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

// The message table of the program file, id -> text in the message compiler's form.
const std::map<uint32_t, std::string>& EventLogMessages();

class EventLogSource {
public:
  // A source that was never registered: it reports nothing.
  EventLogSource() = default;
  // Makes the program's message table known, then registers the source: its key gets
  // "EventMessageFile" (the full path of the running program, with its NUL) and
  // "TypesSupported" (2). Any failure leaves the source disabled. The name is cut to 127
  // characters.
  explicit EventLogSource(const std::string& name);

  // Reports message `id` with the strings (the value, as "%d" or for a drive id above 8 as
  // "Ch %d Tg %d") and `text`. Returns ReportEvent's result, or 0 when the source is disabled
  // or cannot be opened.
  int Report(uint32_t id, uint8_t value, const std::string& text) const;

  bool enabled() const { return enabled_ != 0; }
  const std::string& name() const { return name_; }

private:
  std::string name_;
  int32_t enabled_ = 0;
};

// The program's one source, Logs().ProgramEventLog, disabled until StartProgramEventLog
// registers it under "Keystage"; start-up calls that before anything else runs.
EventLogSource& ProgramEventLog();
void StartProgramEventLog();
