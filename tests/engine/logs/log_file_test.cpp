/*
 * Checks the exact bytes the log writers put into RAID.LOG, the tail reader, and LogChangedState,
 * which counts successful appends up to 2. Writers return 0 on success and 1 on failure, and a
 * failed write leaves the state as it was. The clock is fixed by the fixture, so whole files can
 * be compared.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "tests/engine/logs/log_test_support.h"

namespace {

using LogFile = ProgramDirectoryTest;

// A timed line ends in " - " and the time, which brings its own newline; an untimed one gets a
// bare newline. WriteLogLine writes the timed form.
TEST_F(LogFile, TimedAndUntimedLinesAreWrittenByteForByte) {
  const std::string longText(300, 'x');  // far beyond any fixed line buffer
  EXPECT_EQ(AppendLogFile("Rebuild Started on  CHNL 1 TARG 3.", 1), 0);
  EXPECT_EQ(Logs().LogChangedState, 1);
  EXPECT_EQ(AppendLogFile("\t0a 00 05 00 00 00 00", 0), 0);
  EXPECT_EQ(Logs().LogChangedState, 2);
  EXPECT_EQ(WriteLogLine(longText), 0);
  EXPECT_EQ(Logs().LogChangedState, 2) << "an append in state 2 keeps 2";
  EXPECT_EQ(Log(), std::string("Rebuild Started on  CHNL 1 TARG 3. - ") + kTime + "\t0a 00 05 00 00 00 00\n" +
                       longText + " - " + kTime);
}

TEST_F(LogFile, TheTimeHasTheAsctimeForm) {
  struct Case {
    int wday, mon, mday, hour, min, sec, year;
    const char* text;
  };
  // Months count from 0 and years from 1900, so month 11 is Dec and year 100 is 2000. The weekday
  // is taken from tm_wday and not worked out from the date. A one-digit day is padded with a
  // space, which keeps the length at 25.
  const Case cases[] = {
      {0, 11, 31, 23, 59, 59, 99, "Sun Dec 31 23:59:59 1999\n"},
      {6, 1, 9, 0, 0, 0, 100, "Sat Feb  9 00:00:00 2000\n"},
  };
  for (const auto& c : cases) {
    std::tm t{};
    t.tm_wday = c.wday;
    t.tm_mon = c.mon;
    t.tm_mday = c.mday;
    t.tm_hour = c.hour;
    t.tm_min = c.min;
    t.tm_sec = c.sec;
    t.tm_year = c.year;
    EXPECT_EQ(FormatLogTime(t), c.text);
    EXPECT_EQ(FormatLogTime(t).size(), 25u);
  }
}

TEST_F(LogFile, ALogThatCannotBeOpenedLosesTheLineAndKeepsTheState) {
  ASSERT_EQ(mkdir(PathOf("RAID.LOG").c_str(), 0700), 0);  // a directory in the file's place
  EXPECT_EQ(WriteLogLine("lost"), 1);
  EXPECT_EQ(AppendLogFile("lost", 0), 1);
  EXPECT_EQ(Logs().LogChangedState, 0);
  // The configuration text exists here, so it is the log that stops the copy, not a missing
  // source.
  WriteFile("RAID.CON", "config\n");
  AppendConfigTextToLog();
  EXPECT_EQ(Logs().LogChangedState, 0);
}

// A log that opens but takes no bytes (a full disk): nothing counts as appended.
TEST_F(LogFile, ALogThatCannotBeWrittenKeepsTheState) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // /dev/full can be opened but fails on writing, which separates this case from a log that cannot
  // be opened.
  ASSERT_EQ(symlink("/dev/full", PathOf("RAID.LOG").c_str()), 0);
  EXPECT_EQ(WriteLogLine("lost"), 1);
  WriteFile("RAID.CON", "config\n");
  AppendConfigTextToLog();
  EXPECT_EQ(Logs().LogChangedState, 0);
}

TEST_F(LogFile, TheConfigurationIsCopiedBetweenTwoAsteriskLines) {
  const std::string longLine = std::string(200, 'L') + "\n";  // a long line reaches the log unchanged
  const std::string config = "Logical Drive 1 : RAID 5\n" + longLine + "last line without newline";
  WriteFile("RAID.CON", config);
  WriteLogLine("!!!Writing Configuration File !!!");
  // The line above already raised the state; from 0, the final 1 shows that the whole copy counts
  // as one append.
  Logs().LogChangedState = 0;
  AppendConfigTextToLog();
  const std::string stars(45, '*');
  // The text is copied as it stands: its last line has no newline, so the closing asterisks follow
  // on the same line.
  EXPECT_EQ(Log(), std::string("!!!Writing Configuration File !!! - ") + kTime + stars + "\n" + config + stars + "\n");
  EXPECT_EQ(Logs().LogChangedState, 1);
}

TEST_F(LogFile, WithoutTheConfigurationTextNothingIsWritten) {
  AppendConfigTextToLog();
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Logs().LogChangedState, 0);
}

TEST_F(LogFile, TheTailIsTheLastEightThousandBytes) {
  struct Case {
    std::size_t logSize;
    std::size_t bufferSize;
    std::size_t expected;
  };
  const Case cases[] = {
      {5000, kLogTailBufferSize, 5000},
      {8000, kLogTailBufferSize, 8000},
      {12000, kLogTailBufferSize, 8000},
      {12000, 101, 100},  // a smaller buffer gets the last bytes that fit, and its 0
  };
  for (const auto& c : cases) {
    std::string log;
    for (std::size_t i = 0; i < c.logSize; ++i) log += static_cast<char>('a' + i % 26);
    // Appending would otherwise add to the log of the previous case and spoil its size.
    std::remove(PathOf("RAID.LOG").c_str());
    // One character is held back because the writer adds the newline as the last byte; the
    // expected text gets the same ending below.
    ASSERT_EQ(AppendLogFile(log.substr(0, log.size() - 1), 0), 0);  // written by the writer itself
    // The filler makes the terminating 0 after the data visible as something the reader wrote.
    std::vector<char> buffer(c.bufferSize, '#');
    std::size_t got = 0;
    ASSERT_EQ(ReadLogTail(buffer.data(), buffer.size(), &got), 0);
    EXPECT_EQ(got, c.expected) << c.logSize;
    log.back() = '\n';
    EXPECT_EQ(std::string(buffer.data(), got), log.substr(log.size() - c.expected)) << c.logSize;
    EXPECT_EQ(buffer[got], '\0');
  }
}

TEST_F(LogFile, ReadingAMissingLogFailsAndLeavesTheBuffer) {
  // Only the exact name RAID.LOG counts, so this lower-case file must not be picked up.
  WriteFile("raid.log", "another file on a case-sensitive system");
  char buffer[kLogTailBufferSize];
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(ReadLogTail(buffer, sizeof buffer), 1);
  EXPECT_EQ(buffer[0], '\0');
}

}  // namespace
