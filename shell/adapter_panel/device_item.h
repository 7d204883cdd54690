// The device model behind the channel views: one DeviceItem per target of a channel, kept in
// the channel's DeviceItemList in target order. An item points at its target's entry in the
// adapter panel's display image and carries what the views need beyond it: the row caption,
// the bitmap name, the flags of running operations and the state saved when one started.
//
// Items live as long as their panel: a re-read refreshes them in place (Refresh), so that the
// requests in flight and the callers up the stack that hold an item keep a valid one.
#pragma once

#include <cstdint>
#include <string>

#include "engine/config/config_image.h"
#include "engine/requests/request_block.h"
#include "platform/kit/object_list.h"

class AdapterWindow;

class DeviceItem : public ListElement {
public:
  // Flags 0; the saved state is the entry's state; the caption is made from `text`
  // (SetLabel); the bitmap name is copied. `entry` is not owned.
  DeviceItem(DeviceEntry* entry, int channel, int target, int kind, const char* text, const char* bitmapName,
             AdapterWindow* owner);

  // The caption from `text` and the entry's current state s, target t:
  //   s READY                "(t)<text>"
  //   s HOTSPARE             "(t)HOTSP"
  //   s REBUILD or FORMAT    "(t)<suffix>"            (3)-Rebuild
  //   any other state        "(t)<text><suffix>"      (3)A1-2-Onln, (5)TAPE-Rwnd
  //                          but "(t)<text>" when the text is the disk caption "READY"
  // The caption is at most 63 characters. Returns 0.
  int SetLabel(const char* text);
  // Returns 0.
  int SetBitmapName(const char* name);
  // The state the end of an operation puts back (an operation stores it when it starts).
  void SaveState(int32_t state) { savedState = state; }
  // Makes the item stand for what the display image now holds for its target: kind, caption
  // from `text`, bitmap. The flags and the saved state of an operation in progress stay; an
  // idle item saves the entry's state again.
  void Refresh(int kind, const char* text, const char* bitmapName);
  // Clears every operation flag, unless a request of the item is still in flight.
  void ResetFlags();
  // Rebuild, monitor pending, format or diagnostics running.
  bool Busy() const;
  bool OperationRunning() const;

  const char* Caption() const { return caption.c_str(); }
  const char* BitmapName() const { return bitmapName.c_str(); }
  int Channel() const { return channel; }
  int Target() const { return target; }
  int DeviceIndexOf() const { return DeviceIndex(channel, target); }

  int32_t savedState;
  AdapterWindow* owner;
  DeviceEntry* entry;
  int32_t channel;
  int32_t target;
  int32_t rebuildRunning = 0;
  int32_t formatRunning = 0;
  int32_t diagnosticsRunning = 0;
  int32_t kind;
  int32_t tapeOperationRunning = 0;
  // A rebuild found running whose progress monitor is not open yet.
  int32_t monitorPending = 0;
  std::string caption;
  std::string bitmapName;
  RequestBlock* progressRequest = nullptr;  // not owned
};

const char* GetDeviceItemCaption(const DeviceItem* item);
int32_t GetDeviceItemState(const DeviceItem* item);

// The 16 items of one channel, item t for target t. Deleting the list deletes its items.
class DeviceItemList : public ObjectList {
public:
  DeviceItemList(int channel, AdapterWindow* owner) : channel(channel), owner(owner) {}

  // The item of `target`, or null when the list does not hold one.
  DeviceItem* Item(int target) const;

  int32_t channel;
  AdapterWindow* owner;
};

// Caption buffer of SetLabel, the terminating 0 included.
constexpr std::size_t DEVICE_CAPTION_SIZE = 64;
