// The adapter's firmware: the device table of its channels, the logical drives, and the
// mailbox commands. It owns no thread: SimulatedAdapter (adapter.h) takes mailboxes off the
// doorbell and runs them here one at a time.
//
// Thread safety: every public method may be called from any thread; each holds the firmware's
// lock for its whole length, so a command sees and leaves a consistent state.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/adapter/raid.h"
#include "platform/adapter/records.h"
#include "platform/adapter/scsi_device.h"
#include "platform/scsiport/pci_bus.h"

namespace adapter {

// What the adapter reports of itself, from the machine description.
struct AdapterIdentity {
  std::string firmwareVersion = "3.10";  // 4 characters
  std::string biosVersion = "1.41";
  uint8_t cacheMegabytes = 16;
  uint8_t channels = 3;
  uint8_t battery = 0;
  // Answer of the start-up size query (bit i: the host sizes logical drive i itself).
  uint8_t startupSizeMask = 0;
  // Answer of OP_GET_CAPACITY_FLAG.
  uint8_t capacityFlag = 0;
};

constexpr uint8_t kDefaultRebuildRate = 30;

class Firmware {
public:
  // Persists the state text; false with *error when it could not be written.
  using StateWriter = std::function<bool(const std::string& text, std::string* error)>;

  Firmware(AdapterIdentity identity, scsiport::DmaSpace& dma);

  // Set-up, before commands run. `device` may be null (no device).
  void AttachDevice(int channel, int target, std::unique_ptr<ScsiDevice> device);
  void SetStateWriter(StateWriter writer);
  // Restores the persisted state; false with *error when the text is not a state this
  // firmware can run (the firmware then keeps its empty configuration).
  bool LoadState(const std::string& text, std::string* error);
  std::string StateText() const;

  // Runs one mailbox command and returns its completion status.
  uint8_t Execute(const Mailbox& mailbox);

  // Inspection, for tests and the machine's control interface.
  ConfigBlock Configuration() const;
  uint8_t DeviceState(int channel, int target) const;
  uint8_t LogicalDriveState(int drive) const;
  uint32_t LogicalDriveCapacity(int drive) const;
  int LogicalDriveCount() const;
  ScsiDevice* Device(int channel, int target) const;
  uint8_t RebuildRate() const;
  const AdapterIdentity& Identity() const { return identity_; }
  // Why the last configuration was refused, or the state could not be written (empty: none).
  std::string LastError() const;

private:
  struct Slot {
    std::unique_ptr<ScsiDevice> device;
    uint8_t state = DEVSTATE_EMPTY;
    uint8_t previousState = DEVSTATE_EMPTY;
    uint8_t a = 0;
    uint8_t b = 0;
    uint32_t hotSpareValue = 0;
  };
  struct LogicalDrive {
    LogicalDriveRecord record;
    LogicalDriveGeometry geometry;
    uint32_t capacity = 0;
    uint8_t state = LDSTATE_OPTIMAL;
  };
  class Members;

  uint8_t ReadWrite(const Mailbox& m, bool write);
  uint8_t PassThrough(const Mailbox& m);
  uint8_t SetDeviceState(const Mailbox& m);
  uint8_t WriteConfig(const Mailbox& m);
  uint8_t Answer(uint32_t address, const uint8_t* data, uint32_t length);

  // Reads the data segments of a command: one piece, or a list of at most 16 at `address`.
  uint8_t Segments(uint32_t address, uint8_t count, uint32_t expectedBytes,
                   std::vector<std::pair<uint32_t, uint32_t>>* out);
  bool Gather(const std::vector<std::pair<uint32_t, uint32_t>>& segments, uint8_t* out);
  bool Scatter(const std::vector<std::pair<uint32_t, uint32_t>>& segments, const uint8_t* in, uint32_t length);

  // Checks a configuration block and builds the drives and device states it describes.
  bool Plan(const ConfigBlock& c, bool fromStateFile, std::vector<LogicalDrive>* drives,
            std::array<uint8_t, kChannels * kTargets>* states, std::string* why) const;
  void Adopt(std::vector<LogicalDrive> drives, const std::array<uint8_t, kChannels * kTargets>& states,
             const ConfigBlock& c);
  void RecomputeDriveStates();
  bool IsMember(int channel, int target) const;
  void SetState(Slot& slot, uint8_t state);
  ConfigBlock ConfigurationLocked() const;
  std::string StateTextLocked() const;
  void Persist();
  Slot& At(int channel, int target) { return slots_[channel * kTargets + target]; }
  const Slot& At(int channel, int target) const { return slots_[channel * kTargets + target]; }

  AdapterIdentity identity_;
  scsiport::DmaSpace& dma_;
  mutable std::mutex lock_;
  std::array<Slot, kChannels * kTargets> slots_;
  std::vector<LogicalDrive> drives_;
  uint8_t rebuildRate_ = kDefaultRebuildRate;
  uint8_t configChange_ = 0;
  StateWriter writer_;
  std::string stateError_;
  std::vector<uint8_t> buffer_;  // data of the command running
};

}  // namespace adapter
