/*
 * These functions answer which logical drive or array holds a drive, and use those answers to
 * choose what is copied between two configuration images. Lookups, replacements and copies share
 * the small capped-count helpers, so they walk the nested tables within the same bounds. One
 * membership test, a hot spare or a referenced drive, selects device entries in both copy
 * directions. No state is kept here: results depend on the arguments, and changes go straight into
 * the image or table passed in.
 */
#include "shell/adapter_panel/array_bookkeeping.h"

#include <algorithm>

namespace {

// The stored count is capped for the walk but not corrected in the image: a count of 12 visits
// entries 0 to 7 and stays 12.
int LogicalDrives(const ConfigImage& image) { return std::min<int>(image.logicalDriveCount, kMaxLogicalDrives); }
int Columns(const LogicalDriveEntry& drive) { return std::min<int>(drive.columns, kMaxColumns); }
int SpanLevels(const SpanEntry& span) { return std::min<int>(span.spanLevels, kMaxSpanLevels); }
int Arrays(const ArrayTable& table) { return std::min<int>(static_cast<int>(table.count), kMaxArrays); }
int Members(const ArrayRecord& array) { return std::min<int>(static_cast<int>(array.memberCount), kMaxColumns); }

bool Is(const DriveReference& drive, int channel, int target) {
  return drive.channel == channel && drive.target == target;
}

// Counts repeats too: a drive named in two span levels or columns adds 2, since each match adds 1.
int References(const LogicalDriveEntry& drive, int channel, int target) {
  int count = 0;
  for (int c = 0; c < Columns(drive); ++c) {
    const SpanEntry& span = drive.spans[static_cast<size_t>(c)];
    for (int d = 0; d < SpanLevels(span); ++d) count += Is(span.drives[static_cast<size_t>(d)], channel, target);
  }
  return count;
}

int FindUser(const ConfigImage& image, int channel, int target) {
  for (int i = 0; i < LogicalDrives(image); ++i)
    if (References(image.logicalDrives[static_cast<size_t>(i)], channel, target) > 0) return i;
  return -1;
}

// Two channels give 2 * 16 = 32 entries, indices 0 to 31; a negative channel count gives 0, so the
// loops do nothing.
int DeviceCount(int channelCount) { return std::clamp(channelCount, 0, kMaxChannels) * kTargetsPerChannel; }

}  // namespace

int FindLogicalDriveOfDrive(const ConfigImage& image, int channel, int target) { return FindUser(image, channel, target); }

int CountDriveReferences(const ConfigImage& image, int channel, int target) {
  int count = 0;
  for (int i = 0; i < LogicalDrives(image); ++i)
    count += References(image.logicalDrives[static_cast<size_t>(i)], channel, target);
  return count;
}

int FindArrayOfDrive(const ArrayTable& table, int channel, int target) {
  for (int a = 0; a < Arrays(table); ++a) {
    const ArrayRecord& array = table.arrays[static_cast<size_t>(a)];
    for (int m = 0; m < Members(array); ++m)
      if (array.channel[static_cast<size_t>(m)] == static_cast<uint32_t>(channel) &&
          array.target[static_cast<size_t>(m)] == static_cast<uint32_t>(target))
        return a;
  }
  return -1;
}

int ReplaceDriveInLogicalDrive(ConfigImage& image, int logicalDrive, int channel, int target, int newChannel,
                               int newTarget) {
  // The check is against capacity, not the image's logical-drive count, so an entry past that
  // count can still be rewritten.
  if (logicalDrive < 0 || logicalDrive >= kMaxLogicalDrives) return 1;
  LogicalDriveEntry& drive = image.logicalDrives[static_cast<size_t>(logicalDrive)];
  for (int c = 0; c < Columns(drive); ++c) {
    SpanEntry& span = drive.spans[static_cast<size_t>(c)];
    for (int d = 0; d < SpanLevels(span); ++d) {
      DriveReference& reference = span.drives[static_cast<size_t>(d)];
      if (Is(reference, channel, target)) {
        // Returning after the first match leaves further references to the old drive in place;
        // replacing them all takes repeated calls until 1 comes back.
        reference.channel = static_cast<uint8_t>(newChannel);
        reference.target = static_cast<uint8_t>(newTarget);
        return 0;
      }
    }
  }
  return 1;
}

int ReplaceDriveInArray(ArrayTable& table, int array, int channel, int target, int newChannel, int newTarget) {
  if (array < 0 || array >= kMaxArrays) return 1;
  ArrayRecord& record = table.arrays[static_cast<size_t>(array)];
  for (int m = 0; m < Members(record); ++m) {
    if (record.channel[static_cast<size_t>(m)] == static_cast<uint32_t>(channel) &&
        record.target[static_cast<size_t>(m)] == static_cast<uint32_t>(target)) {
      record.channel[static_cast<size_t>(m)] = static_cast<uint32_t>(newChannel);
      record.target[static_cast<size_t>(m)] = static_cast<uint32_t>(newTarget);
      return 0;
    }
  }
  return 1;
}

bool DeviceCarriedByConfiguration(const ConfigImage& image, int index) {
  if (index < 0 || index >= kImageDeviceCount) return false;
  // A hot spare qualifies by its state alone, without any logical drive referring to it.
  if (image.devices[static_cast<size_t>(index)].state == DEV_HOTSPARE) return true;
  // Index 35 splits into channel 35 / 16 = 2 and target 35 % 16 = 3.
  return FindUser(image, index / kTargetsPerChannel, index % kTargetsPerChannel) >= 0;
}

void CopySnapshot(ConfigImage& adapterImage, ConfigImage& displayImage, int channelCount) {
  for (int i = 0; i < DeviceCount(channelCount); ++i) {
    if (!DeviceCarriedByConfiguration(adapterImage, i)) continue;
    // This is a reference, so setting the kind alters the adapter image itself; doing it before
    // the copy gives both images the same kind.
    DeviceEntry& entry = adapterImage.devices[static_cast<size_t>(i)];
    entry.kind = DEV_KIND_DISK;
    displayImage.devices[static_cast<size_t>(i)] = entry;
  }
  displayImage.logicalDriveCount = adapterImage.logicalDriveCount;
  // Display entries at or past the new count are not cleared, so readers must respect the count.
  for (int i = 0; i < LogicalDrives(adapterImage); ++i)
    displayImage.logicalDrives[static_cast<size_t>(i)] = adapterImage.logicalDrives[static_cast<size_t>(i)];
}

void CommitDisplayImage(const ConfigImage& displayImage, ConfigImage& adapterImage, int mode, int channelCount) {
  if (mode != 0 && mode != 1) return;
  if (mode == 0) {
    adapterImage.logicalDriveCount = displayImage.logicalDriveCount;
    adapterImage.logicalDrives = displayImage.logicalDrives;
  }
  // Membership is judged by the display image, so in mode 0 and mode 1 alike a device it does not
  // carry keeps its old adapter entry.
  for (int i = 0; i < DeviceCount(channelCount); ++i)
    if (DeviceCarriedByConfiguration(displayImage, i))
      adapterImage.devices[static_cast<size_t>(i)] = displayImage.devices[static_cast<size_t>(i)];
}

const char* TerminationText(int channel, uint8_t wideBits, uint8_t narrowBits) {
  // The range test comes first so that the shift never gets a negative or oversized channel; such
  // a channel reads as not terminated. With wideBits 0x04 and narrowBits 0x06, channel 2 is wide,
  // channel 1 narrow and channel 0 neither.
  bool wide = channel >= 0 && channel < 8 && ((wideBits >> channel) & 1) != 0;
  bool narrow = channel >= 0 && channel < 8 && ((narrowBits >> channel) & 1) != 0;
  if (wide) return "Wide Terminated";
  return narrow ? "Narrow Terminated" : "Not Terminated";
}
