#include "windows/config/configuration_reset.h"

#include <algorithm>

ConfigurationResetMarks ResetConfigurationImages(ConfigImage& adapterImage, ConfigImage& displayImage,
                                                 ArrayTable& shown, ArrayTable& edit, int channelCount,
                                                 const DeviceKindLookup& deviceKind) {
  ConfigurationResetMarks marks;
  const int devices = std::clamp(channelCount, 0, kMaxChannels) * kTargetsPerChannel;
  for (int index = 0; index < devices; ++index) {
    if (displayImage.devices[index].state == DEV_HOTSPARE) marks.hotSpares.set(index);
    for (ConfigImage* image : {&adapterImage, &displayImage}) {
      image->devices[index].flag = 1;
      image->devices[index].state = DEV_READY;
    }
  }

  const uint32_t arrays = std::min<uint32_t>(shown.count, kMaxArrays);
  for (uint32_t array = 0; array < arrays; ++array) {
    const ArrayRecord& record = shown.arrays[array];
    const uint32_t members = std::min<uint32_t>(record.memberCount, kMaxColumns);
    for (uint32_t member = 0; member < members; ++member) {
      const uint32_t channel = record.channel[member];
      const uint32_t target = record.target[member];
      if (channel >= kMaxChannels || target >= kTargetsPerChannel) continue;
      const int index = DeviceIndex(static_cast<int>(channel), static_cast<int>(target));
      if (deviceKind)
        displayImage.devices[index].kind = static_cast<uint8_t>(deviceKind(static_cast<int>(channel), static_cast<int>(target)));
      marks.arrayMembers.set(index);
    }
  }

  shown = ArrayTable{};
  edit = ArrayTable{};
  for (ConfigImage* image : {&adapterImage, &displayImage}) {
    image->logicalDrives.fill(LogicalDriveEntry{});
    image->logicalDriveCount = 0;
  }
  return marks;
}

// Not built yet: nothing is reset.
void ResetConfiguration(MainWindow* /*main*/) {}
