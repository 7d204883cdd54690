// The adapter panel of the main window: a combo box of the adapters of the current server
// ("Adapter_%d"), which holds what the views know about the adapter in use:
//
//   the adapter image   what the adapter holds: read with REQ_READ_CONFIG, sent by a
//                       configuration write;
//   the display image   what the windows show and edit; the channel views, the drive graphics
//                       and every configuration window read and change this copy only;
//   the shown array table (the arrays the views show and label, rebuilt from the display image
//   by every scan and refresh) and the edit array table (what the array and logical-drive
//   windows change; a copy of the shown table after every scan or refresh);
//   the eight logical-drive icons (children of the main window) and one DeviceItemList of 16
//   items per channel.
//
// It runs the adapter scan at server opening, the device scan, the re-reads that follow
// adapter notifications, the adapter change and the array bookkeeping that moves edits from
// the display image into the adapter image.
//
// Reading and writing the adapter runs nested event loops. While a scan, re-read or commit is
// under way (Busy), a re-read asked for from inside it (a notification taken meanwhile) waits
// until it has ended and then runs once; an adapter change asked for meanwhile is refused. The
// images, the array tables, the icons and the items are the panel's for its whole life: a
// re-read refreshes the items in place, so that no caller or request that holds one is left
// with a freed one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/config/array_table.h"
#include "engine/config/config_image.h"
#include "engine/requests/adapter_queries.h"
#include "platform/kit/controls.h"
#include "shell/adapter_panel/device_item.h"
#include "shell/adapter_panel/panel_host.h"

class LogicalDriveButton;

constexpr int ADAPTER_NAME_SIZE = 20;
// Where the logical-drive icons stand (mini-cells of the main window).
constexpr int LOGICAL_DRIVE_ICON_LEFT = 125;
constexpr int LOGICAL_DRIVE_ICON_STEP = 57;
constexpr int LOGICAL_DRIVE_ICON_TOP = 30;

// Modes of Reread.
constexpr int REREAD_FULL = 0;
constexpr int REREAD_QUICK = 1;
constexpr int REREAD_NOTIFIED = 2;  // a full re-read titled "READING BY NOTIFICATION"

// Modes of CommitArrays.
constexpr int COMMIT_ALL = 0;        // before a configuration write
constexpr int COMMIT_DEVICES = 1;    // the device entries only
constexpr int COMMIT_LABELS = 3;     // labels the members; the adapter image is not touched

class AdapterWindow : public UIW_COMBO_BOX {
public:
  // The combo box (41, 0, 27 wide, list 4 high) with a "dummyWhite" placeholder item and a
  // scroll bar; the 8 logical-drive icons are made and added to the host's window.
  explicit AdapterWindow(AdapterPanelHost* host);
  // Takes the icons out of the host's window and deletes them, with everything else it holds.
  ~AdapterWindow() override;

  // The adapter scan at server opening, for the `adapterCount` adapters the server reported:
  // the items "Adapter_1" .., the rebuild rate, the configuration read into both images, the
  // device scan, the channel lists and the icons. A failed rebuild-rate read shows " !!! Error
  // in System !!!" / "   Failed to Configure. " and leaves an empty panel (zeroed images and
  // tables, no items); a failed configuration read shows "   Failed to Read.      " and ends
  // the program through the host's Shutdown.
  void Scan(int adapterCount);
  // EV_DEVICE_SCAN, EV_DEVICE_REFRESH and EV_ADAPTER_CHOSEN; on a mouse move the object hint
  // "RAID Adapter". Everything else goes to the kit's combo box.
  EVENT_TYPE Event(const UI_EVENT& event) override;

  // The re-read of the adapter: REREAD_FULL (and REREAD_NOTIFIED) reads the configuration
  // again, copies it whole over the display image and scans every device; REREAD_QUICK takes
  // only the logical drives and the drives they use into the display image. Logs drives that
  // started rebuilding and every drive whose state changed (unless SuppressStateLog). A read
  // that fails shows its message once and leaves the images and views as they were.
  void Reread(int mode);
  // Moves the edit array table into the shown one, labels the array members, and moves the
  // display image's configuration into the adapter image (COMMIT_ALL, COMMIT_DEVICES).
  // Returns 0.
  int CommitArrays(int mode);
  // The reconstruction query (REQ_RECONSTRUCT kind 4) for firmware that knows it: the firmware
  // version's third and fourth characters read as a number of 65 or more.
  void CheckAdapter();
  // The channel lists and headers of the main window made again for ChannelCount channels.
  int BuildChannelViews();
  // Takes the icons out of the main window and deletes the adapter items (server switch).
  void RemoveLogicalDriveIcons();
  // Reads the kind of one target and, for a disk, starts it and reads its size into the
  // display image. 0 read, 1 failed.
  int ReadDevice(RequestBlock* block, uint8_t* kindBuffer, uint8_t* sizeBuffer, int channel, int target);
  // The quick refresh's copy of the adapter image into the display image. Returns 0.
  int CopySnapshot();
  // The termination text of `channel` from the adapter's bytes (wide bits, narrow bits), at
  // most `size` - 1 characters.
  void TerminationText(int channel, const uint8_t* bytes, char* text, size_t size) const;
  // flags[c] = 1 for every channel with a device at targets 8-15; others are left as given.
  void FindWideChannels(int32_t flags[3]) const;
  int IsArrayInUse(int array);  // 1 when a logical drive of the display image uses the shown array (windows/properties)

  // Counts.
  bool HasArrays() const { return arrayCount_ != 0; }
  int UpdateCounts();
  int ArrayCount() const { return arrayCount_; }
  // The array creation window sets the count of the arrays it leaves in the edit table.
  void SetArrayCount(int count) { arrayCount_ = count < 0 ? 0 : count > kMaxArrays ? kMaxArrays : count; }
  int LogicalDriveCount() const { return logicalDriveCount_; }
  void SetLogicalDriveCount(int count) { logicalDriveCount_ = count; }

  // The array-bookkeeping finders and replacers on the panel's images and tables.
  int FindLogicalDriveOfDrive(int channel, int target) const;
  int FindAdapterLogicalDriveOfDrive(int channel, int target) const;
  int CountDriveReferences(int channel, int target) const;
  int FindArrayOfDrive(int channel, int target) const;
  int ReplaceDriveInLogicalDrive(int logicalDrive, int channel, int target, int newChannel, int newTarget);
  int ReplaceDriveInArray(int array, int channel, int target, int newChannel, int newTarget);

  // What the panel holds.
  ConfigImage& AdapterImage() { return adapterImage_; }
  ConfigImage& DisplayImage() { return displayImage_; }
  const ConfigImage& DisplayImage() const { return displayImage_; }
  ArrayTable& ShownArrays() { return shownArrays_; }
  ArrayTable& EditArrays() { return editArrays_; }
  const char* AdapterName() const { return adapterName_; }
  int AdapterIndex() const { return adapterIndex_; }
  int AdapterCount() const { return adapterCount_; }
  AdapterInquiryRecord& Inquiry() { return inquiry_; }
  // The device list of a channel in use, or null (no such channel, or none scanned yet).
  DeviceItemList* DeviceList(int channel) const;
  // The item of a target of a channel in use, or null.
  DeviceItem* Item(int channel, int target) const;
  LogicalDriveButton* Icon(int slot) const;
  AdapterPanelHost* Host() const { return host_; }
  // A scan, re-read or commit is under way.
  bool Busy() const { return busy_ != 0; }

  // Hover rectangle of the object hint.
  RECT hoverRect{};

private:
  class Guard;
  friend class Guard;

  void RereadNow(int mode);
  void DeviceScan();
  void RefreshItems();
  void ChangeAdapter(UI_WINDOW_OBJECT* chosen);
  void ShowObjectHint(const UI_EVENT& event);
  void ClearContents();
  void ClearAdapterItems();
  void RestoreAdapterItem();
  // Runs the request and waits for it (the kit's loop turns meanwhile). `pollNow` sends
  // EV_POLL_NOW to the poll device first. 0 when the request ended with status 0.
  int Wait(RequestBlock* block, int32_t code, int32_t arg, RequestCallback callback, bool pollNow = false);
  // The 72-byte inquiry of one device into `buffer` (zeroed first).
  void ReadDeviceInfoInto(int index, uint8_t* buffer);
  void RunDeferredReread();

  AdapterPanelHost* host_;
  int32_t logicalDriveCount_ = 0;
  int32_t arrayCount_ = 0;
  int32_t adapterIndex_ = 0;
  int32_t adapterCount_ = 0;
  char adapterName_[ADAPTER_NAME_SIZE] = {};
  AdapterInquiryRecord inquiry_{};
  std::array<LogicalDriveButton*, kMaxLogicalDrives> icons_{};
  ConfigImage adapterImage_{};
  ConfigImage displayImage_{};
  std::array<std::unique_ptr<DeviceItemList>, kMaxChannels> deviceLists_;
  ArrayTable shownArrays_{};
  ArrayTable editArrays_{};
  int busy_ = 0;
  int deferredReread_ = -1;  // the re-read asked for while busy, or -1
  bool draining_ = false;    // the deferred re-reads are being run
};

// The left edge of the channel view of `channel` for `channelCount` channels: 245 for one;
// 144, 365 for two; 24, 245, 468 for three.
int ChannelViewLeft(int channelCount, int channel);
// The first device index from `index` on, below channelCount*16, whose state in `image` is
// DEV_REBUILD; -1 when none.
int NextRebuildingDevice(const ConfigImage& image, int index, int channelCount);
