/*
 * Appends lines and the configuration text to the log file and reads back its end. Each operation
 * opens the file anew through LogFilePath and closes it again. The directory and the clock are
 * shared state in Logs(), guarded by PlaceLock, and successful appends are noted in
 * LogChangedState.
 */
#include "engine/logs/log_file.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "engine/logs/log_state.h"

namespace {

// unique_ptr does not call this for a null pointer, so a failed fopen needs no special care.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File Open(const char* name, const char* mode) { return File(std::fopen(LogFilePath(name).c_str(), mode)); }

std::tm LocalNow() {
  LogClock clock;
  {
    // The clock is copied under the lock and called after its release, so a clock that itself
    // calls a function taking PlaceLock does not deadlock.
    std::lock_guard<std::mutex> hold(Logs().PlaceLock);
    clock = Logs().LineClock;
  }
  if (clock) return clock();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

void NoteAppend() {
  int32_t& state = Logs().LogChangedState;
  // The first append after 0 gives 1; further ones give 2 and stay there.
  state = state == 0 ? 1 : 2;
}

}  // namespace

void SetLogDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> hold(Logs().PlaceLock);
  Logs().LogDirectory = directory;
}

// Takes PlaceLock, which is not recursive, so it must not be called with that lock held. Without a
// directory the bare name is returned and refers to the current directory.
std::string LogFilePath(const char* fileName) {
  std::lock_guard<std::mutex> hold(Logs().PlaceLock);
  if (Logs().LogDirectory.empty()) return fileName;
  return Logs().LogDirectory + "/" + fileName;
}

void SetLogClock(LogClock clock) {
  std::lock_guard<std::mutex> hold(Logs().PlaceLock);
  Logs().LineClock = std::move(clock);
}

std::string FormatLogTime(const std::tm& time) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* day = time.tm_wday >= 0 && time.tm_wday < 7 ? kDays[time.tm_wday] : "???";
  const char* month = time.tm_mon >= 0 && time.tm_mon < 12 ? kMonths[time.tm_mon] : "???";
  char text[64];
  // The day is padded to three places and the times to two digits: day 5 at 9:07:03 gives "  5
  // 09:07:03". The newline at the end also finishes a timed log line.
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", day, month, time.tm_mday, time.tm_hour,
                time.tm_min, time.tm_sec, 1900 + time.tm_year);
  return text;
}

int AppendLogFile(const std::string& text, int timed) {
  File log = Open(kLogFileName, "a");
  if (!log) return 1;
  // Composed whole, however long the text (an adapter's or enclosure's text included).
  std::string line = timed ? text + " - " + FormatLogTime(LocalNow()) : text + "\n";
  bool written = std::fwrite(line.data(), 1, line.size(), log.get()) == line.size();
  // Buffered data may fail to reach the file only at fclose, so its result counts too. It stands
  // first in the expression so that the file is closed even after a short write.
  written = std::fclose(log.release()) == 0 && written;
  if (!written) return 1;
  NoteAppend();
  return 0;
}

int WriteLogLine(const std::string& text) { return AppendLogFile(text, 1); }

void AppendConfigTextToLog() {
  File config = Open(kConfigTextFileName, "rb");
  if (!config) return;
  // The copy goes to RAID.LOG in one write, between its asterisk lines, so that a program
  // that ends meanwhile leaves all of it or nothing.
  std::string copy = kLogAsteriskLine;
  char piece[4096];
  std::size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, config.get())) > 0) copy.append(piece, got);
  // A read error leaves the log untouched rather than adding a partial copy.
  if (std::ferror(config.get())) return;
  copy += kLogAsteriskLine;
  File log = Open(kLogFileName, "ab");
  if (!log) return;
  // Without a stdio buffer the text is not held back until fclose. This must come before the first
  // write to the stream.
  std::setvbuf(log.get(), nullptr, _IONBF, 0);
  bool written = std::fwrite(copy.data(), 1, copy.size(), log.get()) == copy.size();
  written = std::fclose(log.release()) == 0 && written;
  if (written) NoteAppend();
}

int ReadLogTail(char* buffer, std::size_t bufferSize, std::size_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  // The same name as the writers: on a case-sensitive file system "raid.log" is another file.
  File log = Open(kLogFileName, "rb");
  if (!log) return 1;
  // With no buffer to fill, the call only tells whether the log can be opened.
  if (buffer == nullptr || bufferSize == 0) return 0;
  // One byte is kept for the NUL. With a 100-byte buffer, a 250-byte log and a larger tail limit,
  // room is 99 and reading starts at 151.
  std::size_t room = bufferSize - 1 < kLogTailBytes ? bufferSize - 1 : kLogTailBytes;
  long length = 0;
  if (std::fseek(log.get(), 0, SEEK_END) == 0) length = std::ftell(log.get());
  long start = length > static_cast<long>(room) ? length - static_cast<long>(room) : 0;
  std::fseek(log.get(), start, SEEK_SET);
  std::size_t got = std::fread(buffer, 1, room, log.get());
  buffer[got] = '\0';
  if (bytesRead != nullptr) *bytesRead = got;
  return 0;
}
