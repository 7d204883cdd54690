/*
 * Runs the Win32 event log calls and checks each report at its two outputs: the log file read back
 * by ReadEventLogFile and the lines handed to a system log writer. The fixture puts the registry
 * in a scratch directory and collects the writer's lines in syslog_, which the tests compare with
 * the file. A source's registry key names its message files, and the event id picks a text from a
 * table registered for one of them. Tables and keys are therefore set up before the report that
 * needs them.
 */
#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <vector>

#include "platform/win32/event_log.h"
#include "platform/win32/kernel.h"
#include "platform/win32/registry.h"
#include "tests/support/scratch_directory.h"

namespace {

struct SyslogLine {
  int priority;
  std::string source;
  std::string text;
};

class EventLog : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = scratch_.path();
    win32::SetRegistryDirectory(dir_);
    // The writer captures this fixture, so it is valid only while the fixture lives; TearDown
    // takes it out again.
    win32::SetSystemLogWriter([this](int priority, const std::string& source, const std::string& text) {
      syslog_.push_back({priority, source, text});
    });
  }
  void TearDown() override {
    win32::SetSystemLogWriter(nullptr);
    win32::SetRegistryDirectory("");
  }
  // Registers a source as a program does: its key names the message file.
  static void RegisterSource(const char* source, const std::string& messageFile) {
    // Needs the registry directory from SetUp. An ASSERT that fails here leaves only this helper,
    // and the calling test runs on.
    HKEY key = nullptr;
    std::string path = std::string("SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\") + source;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key), ERROR_SUCCESS);
    // The size counts the terminator, as REG_SZ data does.
    ASSERT_EQ(RegSetValueExA(key, "EventMessageFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(messageFile.c_str()),
                             static_cast<DWORD>(messageFile.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  testing_support::ScratchDirectory scratch_{"evtest"};
  std::string dir_;
  std::vector<SyslogLine> syslog_;
};

TEST_F(EventLog, AReportCarriesSourceTypeAndTheTextOfTheMessageTable) {
  // %n adds a line break to the one already in the text, so "Alert%n\r\n" comes out with two. Only
  // the second file in the source's semicolon list has a table, so the lookup must go past the
  // first.
  win32::RegisterMessageTable("/opt/app/prog", {{0x80000010u, "Alert%n\r\nWhere : %1%n\r\nWhat  : %2\r\n\r\n"}});
  RegisterSource("Tester", "/opt/other.dll;/opt/app/prog");

  HANDLE source = RegisterEventSourceA(nullptr, "Tester");
  ASSERT_NE(source, nullptr);
  LPCSTR strings[] = {"3", "fan 100%"};
  EXPECT_TRUE(ReportEventA(source, EVENTLOG_WARNING_TYPE, 0, 0x80000010u, nullptr, 2, 0, strings, nullptr));
  EXPECT_TRUE(DeregisterEventSource(source));

  auto events = win32::ReadEventLogFile();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].source, "Tester");
  EXPECT_EQ(events[0].type, "warning");
  EXPECT_EQ(events[0].id, 0x80000010u);
  // The percent sign inside the second string stays as it is: inserted text is not scanned for
  // inserts again.
  EXPECT_EQ(events[0].message, "Alert\r\n\r\nWhere : 3\r\n\r\nWhat  : fan 100%\r\n\r\n");
  EXPECT_EQ(events[0].time.size(), 19u);

  ASSERT_EQ(syslog_.size(), 1u);
  EXPECT_EQ(syslog_[0].priority, LOG_WARNING);
  EXPECT_EQ(syslog_[0].source, "Tester");
  // The system log takes one line: a run of line breaks becomes one blank and those at the end go,
  // while the two blanks after "What" stay.
  EXPECT_EQ(syslog_[0].text, "Event 0x80000010: Alert Where : 3 What  : fan 100%");
}

TEST_F(EventLog, MessageInsertsFollowTheMessageCompilerForm) {
  struct Case {
    const char* format;
    const char* expected;
  };
  // With the inserts X and Y, "%12" asks for insert twelve, not insert one followed by a 2, and an
  // insert that is not there stays as written. %0 ends the text.
  const Case cases[] = {
      {"a%1b%2c", "aXbYc"},
      {"%1!s! and %2", "X and Y"},
      {"100%% sure%0 cut here", "100% sure"},
      {"%3 missing", "%3 missing"},
      {"tab%there%n", "tab\there\r\n"},
      {"%12", "%12"},
      {"trailing %", "trailing %"},
  };
  DWORD id = 1;
  std::map<DWORD, std::string> table;
  for (const auto& c : cases) table[id++] = c.format;
  win32::RegisterMessageTable("/opt/app/formats", table);
  id = 1;
  for (const auto& c : cases) {
    std::string text;
    ASSERT_TRUE(win32::FormatEventMessage("/opt/app/formats", id++, {"X", "Y"}, &text)) << c.format;
    EXPECT_EQ(text, c.expected) << c.format;
  }
  std::string text;
  EXPECT_FALSE(win32::FormatEventMessage("/opt/app/formats", 999, {}, &text));
  EXPECT_FALSE(win32::FormatEventMessage("/opt/app/none", 1, {}, &text));
}

TEST_F(EventLog, AnUnknownMessageStillRecordsTheStrings) {
  HANDLE source = RegisterEventSourceA("", "Unregistered");
  ASSERT_NE(source, nullptr);
  LPCSTR strings[] = {"one", "two"};
  EXPECT_TRUE(ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, 0x4000007Au, nullptr, 2, 0, strings, nullptr));
  DeregisterEventSource(source);
  auto events = win32::ReadEventLogFile();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "information");
  // The id shown is the low 16 bits of the event id: 0x4000007A gives 0x7A, which is 122.
  EXPECT_EQ(events[0].message,
            "The description for Event ID 122 from source Unregistered cannot be found. The following information "
            "is part of the event: one, two");
  EXPECT_EQ(syslog_.at(0).priority, LOG_INFO);
}

TEST_F(EventLog, BadHandlesAndRemoteServersFail) {
  EXPECT_EQ(RegisterEventSourceA("\\\\far", "Tester"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(RegisterEventSourceA(nullptr, ""), nullptr);
  HANDLE source = RegisterEventSourceA(nullptr, "Tester");
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(DeregisterEventSource(source));
  // The first call ended the handle, so a second one and a later report both fail.
  EXPECT_FALSE(DeregisterEventSource(source));
  EXPECT_FALSE(ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(win32::ReadEventLogFile().empty());
  EXPECT_TRUE(syslog_.empty());
}

}  // namespace
