/*
 * Checks how an event source registers itself in the registry and what its reports look like in
 * the event log. A source has to be enabled by a successful registration before Report writes
 * anything; then a report goes both to the event log file and to the system log. The fixture puts
 * the registry and the logs into a scratch directory and captures the system log text.
 */
#include <cstring>

#include "engine/engine_state.h"
#include "engine/logs/event_log_source.h"
#include "platform/win32/kernel.h"
#include "tests/engine/logs/log_test_support.h"

namespace {

using EventLogSourceTest = ProgramDirectoryTest;

// Gives "" if the value cannot be read. The size goes in as the room in the buffer and comes back
// as the stored length, which the caller checks as well.
std::string QueryText(HKEY key, const char* name, DWORD* type, DWORD* size) {
  char buffer[4096] = {};
  *size = sizeof buffer;
  if (RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(buffer), size) != ERROR_SUCCESS) return "";
  return std::string(buffer);
}

TEST_F(EventLogSourceTest, RegistrationNamesTheProgramAsMessageFile) {
  EXPECT_FALSE(ProgramEventLog().enabled()) << "nothing registers before start-up asks";
  EXPECT_FALSE(ProgramEventLog().Report(kEventEnclosureAlert, 0, "early"));
  HKEY key = nullptr;
  // The key must be absent before the start, or finding it afterwards would prove nothing.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kEventSourcesKey) + "Keystage").c_str(), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);

  StartProgramEventLog();
  EXPECT_TRUE(ProgramEventLog().enabled());
  EXPECT_EQ(ProgramEventLog().name(), "Keystage");
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kEventSourcesKey) + "Keystage").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char program[4096] = {};
  GetModuleFileNameA(nullptr, program, sizeof program);
  DWORD type = 0, size = 0;
  EXPECT_EQ(QueryText(key, "EventMessageFile", &type, &size), program);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, std::strlen(program) + 1) << "with its terminating NUL";
  DWORD types = 0;
  // The string query left its own length here, so the size is set again for the DWORD.
  size = sizeof types;
  ASSERT_EQ(RegQueryValueExA(key, "TypesSupported", nullptr, &type, reinterpret_cast<BYTE*>(&types), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(types, 2u);
  RegCloseKey(key);
  ResetEngineStateForTest();
}

// Drive value 8 is printed as it is, while 9 and 0x23 turn into channel and target. Both fit a
// count from 8 with 16 targets to a channel: 9 - 8 = 1 gives Ch 1 Tg 1, and 35 - 8 = 27 = 16 + 11
// gives Ch 2 Tg 11. The two adapter ids show the number in the message and not the text.
TEST_F(EventLogSourceTest, ReportsCarryTheTypeAndStringsOfTheirId) {
  struct Case {
    uint32_t id;
    uint8_t value;
    const char* type;
    const char* message;
  };
  const Case cases[] = {
      {kEventEnclosureAlert, 1, "warning", "Keystage Enclosure Alert\r\n\r\nChannel  : 1\r\n\r\nMessage  : T\r\n\r\n"},
      {kEventBatteryWarning, 0, "warning",
       "Keystage Battery Backup Alert\r\n\r\nAdapterNo  : 0\r\n\r\nMessage  : T\r\n\r\n"},
      {kEventBatteryInformation, 5, "information",
       "Keystage Battery Backup Alert\r\n\r\nAdapterNo  : 5\r\n\r\nMessage  : T\r\n\r\n"},
      {kEventDriveError, 0x23, "error", "Drive    : Ch 2 Tg 11\r\n\r\nMessage  : T\r\n\r\n"},
      {kEventDriveInformation, 8, "information", "Drive    : 8\r\n\r\nMessage  : T\r\n\r\n"},
      {kEventDriveInformation, 9, "information", "Drive    : Ch 1 Tg 1\r\n\r\nMessage  : T\r\n\r\n"},
      {kEventAdapterError, 4, "warning", "Message  : 4\r\n\r\n"},
      {kEventAdapterInformation, 4, "warning", "Message  : 4\r\n\r\n"},
  };
  EventLogSource source(kEventSourceName);
  for (const auto& c : cases) EXPECT_EQ(source.Report(c.id, c.value, "T"), 1);
  auto events = win32::ReadEventLogFile();
  // Fatal on a mismatch, because the loop below uses the same index for events and cases.
  ASSERT_EQ(events.size(), std::size(cases));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].source, "Keystage");
    EXPECT_EQ(events[i].id, cases[i].id);
    EXPECT_EQ(events[i].type, cases[i].type) << std::hex << cases[i].id;
    EXPECT_EQ(events[i].message, cases[i].message) << std::hex << cases[i].id;
  }
  EXPECT_EQ(syslog_.size(), std::size(cases)) << "every report also reaches the system log";
}

TEST_F(EventLogSourceTest, AFailedRegistrationLeavesTheSourceSilent) {
  // A plain file stands where the registry's parent directory should be, so the registry cannot be
  // created under it.
  WriteFile("plain", "not a directory");
  win32::SetRegistryDirectory(PathOf("plain") + "/registry");
  EventLogSource source(kEventSourceName);
  EXPECT_FALSE(source.enabled());
  EXPECT_EQ(source.Report(kEventEnclosureAlert, 1, "alert"), 0);
  EXPECT_TRUE(syslog_.empty());

  win32::SetRegistryDirectory(PathOf("registry"));
  // Names are cut to 127 characters, and the shortened name still registers.
  EventLogSource longName(std::string(200, 'n'));
  EXPECT_TRUE(longName.enabled());
  EXPECT_EQ(longName.name(), std::string(127, 'n'));
}

}  // namespace
