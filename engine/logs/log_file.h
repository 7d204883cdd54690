// RAID.LOG, the program's one text log, and the configuration copy kept in it.
//
// RAID.LOG grammar (text, appended only, created when missing):
//   timed line    <text> " - " <asctime form: "Www Mmm dd hh:mm:ss yyyy\n">
//   untimed line  <text> "\n"
//   config copy   45 '*' "\n", RAID.CON byte for byte, 45 '*' "\n"
// The file is opened and closed for every line; no handle stays open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

constexpr const char* kLogFileName = "RAID.LOG";
constexpr const char* kConfigTextFileName = "RAID.CON";
constexpr std::size_t kLogTailBytes = 8000;
// The buffer the log view gives: the tail and its terminating 0.
constexpr std::size_t kLogTailBufferSize = kLogTailBytes + 1;
constexpr const char* kLogAsteriskLine = "*********************************************\n";

// The directory holding RAID.LOG and RAID.CON: empty (the default) is the current directory,
// which start-up makes the program's own.
void SetLogDirectory(const std::string& directory);
std::string LogFilePath(const char* fileName);

// The local time of a timed line; null restores the real local time.
using LogClock = std::function<std::tm()>;
void SetLogClock(LogClock clock);
// The 25 characters of asctime: "Wed Jan  3 04:05:06 2024\n".
std::string FormatLogTime(const std::tm& time);

// Appends `text` as a timed line (timed != 0) or an untimed one. Returns 0 when written, 1
// when RAID.LOG could not be opened or written (the line is lost and Logs().LogChangedState
// stays).
// Any length of text is written whole.
int AppendLogFile(const std::string& text, int timed);
// A timed line.
int WriteLogLine(const std::string& text);
// Copies RAID.CON into RAID.LOG between two asterisk lines; nothing is written when either
// file cannot be opened, and a copy that could not be written whole leaves LogChangedState.
void AppendConfigTextToLog();
// Reads at most the last 8000 bytes of RAID.LOG (and never more than bufferSize - 1) into
// `buffer` and ends them with a 0. Returns 0, or 1 when the log cannot be opened (the buffer
// is left as it was). `bytesRead`, when given, gets the count.
int ReadLogTail(char* buffer, std::size_t bufferSize, std::size_t* bytesRead = nullptr);
