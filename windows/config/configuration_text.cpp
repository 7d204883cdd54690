/*
 * Renders the logical drives of a configuration image as lines of text and delivers them as one
 * string, to a file or to a list in a window. One function builds the lines and all three outputs
 * take them from it, so the wording is the same everywhere. Codes without a known text come out as
 * a question mark instead of stopping the report. The file and list paths return 0 on success and
 * 1 on failure.
 */
#include "windows/config/configuration_text.h"

#include <algorithm>
#include <cstdio>

#include "engine/config/config_arithmetic.h"
#include "engine/logs/log_file.h"
#include "platform/kit/controls.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"

namespace {

constexpr int MSG_UNABLE_TO_PRINT = 27;  // "Unable to print"

constexpr const char* kUnknown = "?";

// Each label is the name padded with blanks to 21 characters, then ':'.
std::string Label(const char* name) {
  // resize both pads and cuts, so every label is 22 characters with its colon and the values line
  // up; a name over 21 characters would lose its end.
  std::string label(name);
  label.resize(21, ' ');
  return label + ':';
}

const char* StateText(uint8_t state) {
  switch (state) {
    case LD_OPTIMAL: return "Optimal ";
    case LD_DEGRADED: return "Degraded ";
    case LD_FAILED: return "Dead ";
    default: return kUnknown;
  }
}

char RaidLevelCharacter(uint8_t level) {
  // The character is the level's own number, which works for one-digit levels only; a new level
  // needs its case here or prints as '?'.
  switch (level) {
    case kRaid0:
    case kRaid1:
    case kRaid3:
    case kRaid5: return static_cast<char>('0' + level);
    default: return '?';
  }
}

const char* ReadPolicyText(uint8_t policy) {
  switch (policy) {
    case kReadAhead: return "Read Ahead";
    case kNoReadAhead: return "No Read Ahead";
    case kAdaptiveReadAhead: return "Adaptive Read Ahead";
    default: return kUnknown;
  }
}

const char* CachePolicyText(uint8_t policy) {
  switch (policy) {
    case kDirectIo: return "Direct I/O";
    case kCachedIo: return "Caching I/O";
    default: return kUnknown;
  }
}

// Code 1 is 512 bytes; codes 2 to 9 are 1K to 128K.
std::string StripeSizeText(uint8_t code) {
  if (code == 1) return "512 Bytes";
  // The exponent is the code less 2: code 2 gives 1K, code 7 gives 32K and code 9 gives 128K.
  if (code >= 2 && code <= 9) return std::to_string(1u << (code - 2)) + "K Bytes";
  return kUnknown;
}

void AddLogicalDrive(std::vector<std::string>& lines, int index, const LogicalDriveEntry& entry) {
  lines.push_back(" ");
  lines.push_back("Logical Drive " + std::to_string(index + 1));
  lines.push_back(Label("State") + " " + StateText(entry.state) + " ");
  lines.push_back(Label("RAID TYPE") + " " + RaidLevelCharacter(entry.raidLevel) + " ");
  lines.push_back(Label("Write Policy") + " " + (entry.writePolicy ? "Write Back" : "Write Thru") + " ");
  lines.push_back(Label("Read Policy") + " " + ReadPolicyText(entry.readPolicy) + " ");
  lines.push_back(Label("Cache Policy") + " " + CachePolicyText(entry.cachePolicy) + " ");
  lines.push_back(Label("Stripe Size") + " " + StripeSizeText(entry.stripeCode));
  lines.push_back(Label("No. of Stripes") + " " + std::to_string(entry.columns) + " ");
  lines.push_back(Label("Size") + " " + std::to_string(LogicalDriveSizeMB(entry)) + "MB ");
  lines.push_back("Component Physical Drives : ");
  lines.push_back(" ");

  const int columns = std::min<int>(entry.columns, kMaxColumns);
  // Grouped by level first, then by column: two columns with two levels give RANK 0 with both
  // first drives, then RANK 1 with both second drives.
  for (int level = 0; level < kMaxSpanLevels; ++level) {
    for (int column = 0; column < columns; ++column) {
      const SpanEntry& span = entry.spans[column];
      // Ends the row at the first column without a drive at this level. If that is column 0, the
      // level gets no RANK heading either.
      if (span.spanLevels <= level) break;
      if (column == 0) lines.push_back("RANK " + std::to_string(level) + " ");
      const DriveReference& drive = span.drives[level];
      // Channels are shown counted from 1, targets as stored.
      lines.push_back("        CHANNEL : " + std::to_string(drive.channel + 1) +
                      ", TARGET : " + std::to_string(drive.target) + " ");
    }
  }
}

int WriteFile(const std::vector<std::string>& lines) {
  // Written beside it and then put in its place: a program that ends in the middle of the
  // write leaves the previous RAID.CON whole, never a part of the new one.
  const std::string path = LogFilePath(kConfigTextFileName);
  const std::string temporary = path + ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) {
    ShowMessageRow(MSG_UNABLE_TO_PRINT, EV_CANCEL);
    return 1;
  }
  // The leading empty line matches the newline ConfigurationText starts with, so file and string
  // hold the same text.
  bool written = std::fputc('\n', file) != EOF;
  for (const std::string& line : lines) {
    if (!written) break;
    written = std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fputc('\n', file) != EOF;
  }
  // Buffered text may reach the disk only at the close, so a full disk can show up here first and
  // counts as a failed write.
  if (std::fclose(file) != 0) written = false;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    if (written) ShowMessageRow(MSG_UNABLE_TO_PRINT, EV_CANCEL);
    return 1;
  }
  return 0;
}

int FillList(const std::vector<std::string>& lines, const char* listName, UI_WINDOW_OBJECT* window) {
  auto* list = Child<UIW_WINDOW>(window, listName);
  if (list == nullptr) return 1;
  for (const std::string& line : lines)
    list->Add(new UIW_BUTTON(0, 0, static_cast<int>(line.size()), line.c_str()));
  list->Event(UI_EVENT(KE_REDISPLAY));
  return 0;
}

}  // namespace

std::vector<std::string> ConfigurationTextLines(const ConfigImage& image) {
  std::vector<std::string> lines;
  const int count = image.logicalDriveCount;
  // Only one character is built for the count, so a count above the maximum prints '?'; the loop
  // below still lists the drives the image has room for.
  const char digit = count <= kMaxLogicalDrives ? static_cast<char>('0' + count) : '?';
  lines.push_back(std::string("Number Of Logical Drives: ") + digit + ". ");
  for (int i = 0; i < std::min(count, kMaxLogicalDrives); ++i) AddLogicalDrive(lines, i, image.logicalDrives[i]);
  return lines;
}

std::string ConfigurationText(const ConfigImage& image) {
  std::string text = "\n";
  for (const std::string& line : ConfigurationTextLines(image)) text += line + "\n";
  return text;
}

// A null list name selects the file, and the window is then not used.
int WriteConfigurationText(const ConfigImage& image, const char* listName, UI_WINDOW_OBJECT* window) {
  std::vector<std::string> lines = ConfigurationTextLines(image);
  return listName == nullptr ? WriteFile(lines) : FillList(lines, listName, window);
}
