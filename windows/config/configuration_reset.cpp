/*
 * Empties the configuration in memory, then asks the adapter to clear its own, and finally reloads
 * what the adapter holds. The first function changes only the images and tables and returns marks
 * of the devices affected; the second uses those marks for labels and bitmaps, redraws the views,
 * runs the clear request and rereads. The marks are needed because the states and arrays they come
 * from are gone once the first function returns.
 */
#include "windows/config/configuration_reset.h"

#include <algorithm>

#include "engine/requests/completion_callbacks.h"
#include "engine/requests/dispatcher_state.h"
#include "engine/requests/event_loop/run_request_sync.h"
#include "engine/requests/request_codes.h"
#include "platform/kit/window_manager.h"
#include "shell/adapter_panel/adapter_window.h"
#include "shell/adapter_panel/channel_lists.h"
#include "shell/adapter_panel/device_tables.h"
#include "shell/dialogs/dialog_layer.h"
#include "shell/dialogs/message_table.h"
#include "shell/event_codes.h"
#include "shell/graphics/logical_drive_button.h"
#include "shell/main_window/main_window.h"

ConfigurationResetMarks ResetConfigurationImages(ConfigImage& adapterImage, ConfigImage& displayImage,
                                                 ArrayTable& shown, ArrayTable& edit, int channelCount,
                                                 const DeviceKindLookup& deviceKind) {
  ConfigurationResetMarks marks;
  const int devices = std::clamp(channelCount, 0, kMaxChannels) * kTargetsPerChannel;
  for (int index = 0; index < devices; ++index) {
    // Noted before the loop below overwrites the state; afterwards a hot spare looks like any
    // other ready device.
    if (displayImage.devices[index].state == DEV_HOTSPARE) marks.hotSpares.set(index);
    for (ConfigImage* image : {&adapterImage, &displayImage}) {
      image->devices[index].flag = 1;
      image->devices[index].state = DEV_READY;
    }
  }

  // Must run before the tables are cleared below, since the members are read from the shown table.
  const uint32_t arrays = std::min<uint32_t>(shown.count, kMaxArrays);
  for (uint32_t array = 0; array < arrays; ++array) {
    const ArrayRecord& record = shown.arrays[array];
    const uint32_t members = std::min<uint32_t>(record.memberCount, kMaxColumns);
    for (uint32_t member = 0; member < members; ++member) {
      const uint32_t channel = record.channel[member];
      const uint32_t target = record.target[member];
      // A target of 16 on channel 0 would give index 16, which is channel 1 target 0; such members
      // are skipped.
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

void ResetConfiguration(MainWindow* main) {
  AdapterWindow* panel = main != nullptr ? main->Panel() : nullptr;
  if (panel == nullptr) return;
  const int channels = std::clamp<int>(Dispatcher().ChannelCount, 0, kMaxChannels);
  ConfigurationResetMarks marks =
      ResetConfigurationImages(panel->AdapterImage(), panel->DisplayImage(), panel->ShownArrays(), panel->EditArrays(),
                               channels, [panel](int channel, int target) {
                                 DeviceItem* item = panel->Item(channel, target);
                                 return item != nullptr ? item->kind : DEV_KIND_EMPTY;
                               });
  for (int index = 0; index < kImageDeviceCount; ++index) {
    DeviceItem* item = panel->Item(index / kTargetsPerChannel, index % kTargetsPerChannel);
    if (item == nullptr) continue;
    // Both groups get their caption back from the item's kind; only array members also get the
    // bitmap reset.
    if (marks.hotSpares.test(static_cast<size_t>(index)) || marks.arrayMembers.test(static_cast<size_t>(index)))
      item->SetLabel(DeviceKindCaption(item->kind));
    if (marks.arrayMembers.test(static_cast<size_t>(index))) item->SetBitmapName(DeviceKindBitmap(item->kind));
  }
  for (int d = 0; d < kMaxLogicalDrives; ++d)
    if (LogicalDriveButton* icon = panel->Icon(d)) {
      // Words left set would let UpdateLogicalDriveMenu offer to abort an initialize or check on a
      // drive that is gone.
      icon->checkWord = 0;
      icon->initializeWord = 0;
      icon->reconstructionWord = 0;
    }
  panel->UpdateCounts();
  ShowLogicalDriveIcons(panel, 0);
  main->UpdateChannelIcons(main, 0);
  RefreshChannelLists(panel, 0, nullptr, ChannelItemCallback, CHANNEL_LIST_MAIN);

  RequestBlock* block = NewRequestBlock();
  block->owner = WindowManager::Current();
  block->status = REQUEST_PENDING;
  // The request runs to its end inside this function, so its code is set for that time only and
  // the earlier value is put back, whether the request succeeds or fails.
  const int32_t pendingBefore = main->pendingRequest;
  main->pendingRequest = REQ_CLEAR_CONFIG;
  // No queue counts as a failure: nothing is sent, the message is shown and the reread still runs.
  const int failed =
      main->Queue() != nullptr ? RunRequestSync(block, REQ_CLEAR_CONFIG, main->Queue(), main->currentServer, StoreRequestStatus) : 1;
  main->pendingRequest = pendingBefore;
  // Freed only after the synchronous call has returned, since the request is given the block to
  // work on.
  FreeRequestBlock(block);
  if (failed != 0)
    ShowMessage(nullptr, MessageTable[MSG_ERROR_IN_SYSTEM].text, MessageTable[MSG_FAILED_TO_READ].kind, EV_OK, 0, 1,
                nullptr, MessageTable[MSG_FAILED_TO_READ].text);
  // What the adapter now holds, cleared or not, and the device states it reports: a failed
  // clear must not leave the views showing an empty adapter.
  panel->Reread(REREAD_FULL);
}
