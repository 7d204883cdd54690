// The adapter's firmware: the device table of its channels, the logical drives, the mailbox
// commands and the long operations (rebuild, initialize, consistency check, reconstruction,
// and the timed device commands: format, rewind, erase, load and unload). SimulatedAdapter
// (adapter.h) takes mailboxes off the doorbell and submits them here, several at once; the
// long operations run on the firmware's background thread (StartBackground), a chunk at a
// time, at a speed set by the rebuild rate and the time factor.
//
// Thread safety: every public method may be called from any thread. Logical-drive reads and
// writes and the commands that only read the firmware's state run side by side under the
// shared lock (transfers also hold the range of the drive they move, so that overlapping ones
// take turns and a RAID 3/5 row is changed by one write at a time); every other command holds
// the lock alone for its whole length, so it sees and leaves a consistent state. The
// background thread takes the lock for one chunk at a time, so commands interleave with the
// operations.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/adapter/raid.h"
#include "platform/adapter/records.h"
#include "platform/adapter/scsi_device.h"
#include "platform/scsiport/adaptive_mutex.h"
#include "platform/scsiport/pci_bus.h"

namespace adapter {

// The firmware's lock. Host transfers hold it shared, so that they run side by side; every
// other command, the operations' chunks and the inspection calls hold it exclusive. An
// exclusive holder that waits keeps new shared holders out, so a stream of transfers cannot
// starve it.
class FirmwareLock {
public:
  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

private:
  scsiport::AdaptiveMutex lock_;
  std::condition_variable_any sharedWake_, exclusiveWake_;
  int shared_ = 0;
  int exclusiveWaiting_ = 0;
  bool exclusive_ = false;
};

// Ranges of a logical drive held by the transfers running on it: a write holds its range
// alone, reads share theirs.
class RangeLocks {
public:
  void Lock(uint64_t first, uint64_t end, bool exclusive);
  void Unlock(uint64_t first, uint64_t end, bool exclusive);

private:
  struct Held {
    uint64_t first, end;
    bool exclusive;
  };
  scsiport::AdaptiveMutex lock_;
  std::condition_variable_any released_;
  std::vector<Held> held_;
  int sleepers_ = 0;
};

// Whether two logical drives lay their data out the same way on the same members.
bool SameLayout(const LogicalDriveGeometry& a, const LogicalDriveGeometry& b);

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
// Blocks a long operation moves per second of simulated time at a rebuild rate of 100; the
// rate scales it (1 to 100 per cent), the time factor speeds the simulated clock up.
constexpr uint32_t kBlocksPerSecondAtFullRate = 40960;

// One long operation, for the machine's show command and for tests.
struct OperationInfo {
  std::string kind;   // "rebuild", "initialize", "check", "reconstruct" or a device command
  int subject = 0;    // channel*16+target for rebuilds and device commands, else the logical drive
  int percent = 0;
};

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

  // Runs one mailbox command and returns its completion status; a timed device command
  // returns once it has finished.
  uint8_t Execute(const Mailbox& mailbox);
  // Runs one mailbox command and hands its status to `done`: at once (on the calling thread)
  // for most commands, from the background thread when a timed device command finishes.
  using Completion = std::function<void(uint8_t status)>;
  void Submit(const Mailbox& mailbox, Completion done);

  // ---- Background operations ----
  void StartBackground();
  void StopBackground();  // timed device commands still running are answered ST_OPERATION_ABORTED
  // Where reconstructions keep their staging image (the machine directory).
  void SetWorkDirectory(std::string directory);
  // Simulated seconds per real second (at least 0.001). Also speeds up device commands.
  void SetTimeFactor(double factor);
  double TimeFactor() const;
  // While paused the background thread moves no operation (and the clock of the timed device
  // commands stands still); StepOperations moves each running
  // rebuild, initialization, check and reconstruction by `blocks` blocks on the calling
  // thread (tests). Both return whether one of them is still running.
  void PauseOperations(bool paused);
  bool StepOperations(uint32_t blocks);
  bool OperationsRunning() const;
  std::vector<OperationInfo> Operations() const;

  // ---- Fault injection (MachineControl, control.h) ----
  // Fails a disk as if it had broken: a member of a redundant drive is replaced by a hot
  // spare when one fits. False with *error when there is no disk there.
  bool FailDevice(int channel, int target, std::string* error);
  // Takes the device out of its slot (null when there is none); the slot is empty then.
  std::unique_ptr<ScsiDevice> RemoveDevice(int channel, int target);
  // Puts a device into an empty slot. A disk in the place of a member is failed (it waits
  // for a rebuild), any other disk ready. False with *error when the slot is taken.
  bool InsertDevice(int channel, int target, std::unique_ptr<ScsiDevice> device, std::string* error);
  // Predictive-failure value 0-3 of a disk; a value above 0 counts as a new predictive failure.
  bool SetPredictiveFailure(int channel, int target, uint8_t value, std::string* error);
  bool SetBattery(uint8_t status, std::string* error = nullptr);
  // Logs a check condition in the ring (sense: fixed format, bytes 0-13).
  bool PostCheckCondition(int channel, int target, const std::array<uint8_t, kCheckConditionSenseBytes>& sense,
                          std::string* error);
  // FailDevice, SetPredictiveFailure, SetBattery and PostCheckCondition change nothing and
  // answer false when the new state cannot be written; so do the mailbox commands that change
  // the state (ST_STATE_NOT_SAVED).

  // Inspection, for tests and the machine's control interface.
  ConfigBlock Configuration() const;
  uint8_t DeviceState(int channel, int target) const;
  uint8_t LogicalDriveState(int drive) const;
  uint32_t LogicalDriveCapacity(int drive) const;
  int LogicalDriveCount() const;
  ScsiDevice* Device(int channel, int target) const;
  uint8_t RebuildRate() const;
  uint8_t Battery() const;
  uint8_t PredictiveFailure(int channel, int target) const;
  CheckConditionRing CheckConditions() const;
  EnquiryBlock Enquiry() const;
  const AdapterIdentity& Identity() const { return identity_; }
  // Why the last configuration was refused, or the state could not be written (empty: none).
  std::string LastError() const;

private:
  struct Slot {
    std::unique_ptr<ScsiDevice> device;
    uint8_t state = DEVSTATE_EMPTY;
    uint8_t previousState = DEVSTATE_EMPTY;
    uint8_t adapterByteA = 0;  // bytes 2 and 3 of the device entry, kept as written
    uint8_t adapterByteB = 0;
    uint32_t hotSpareValue = 0;
    uint8_t predictive = 0;
    bool busy = false;  // a timed device command runs
  };
  // How a finished operation answers its progress query until the next one starts.
  struct Outcome {
    uint8_t status = ST_OK;
    uint32_t value = 100;
  };
  struct RebuildOp {
    int channel = 0, target = 0;
    uint64_t done = 0;
    double credit = 0;
  };
  enum class DriveOpKind { kInitialize, kCheck };
  struct DriveOp {
    DriveOpKind kind = DriveOpKind::kInitialize;
    uint64_t done = 0;  // member blocks, over the spans in order
    uint32_t repaired = 0;
    double credit = 0;
  };
  struct LogicalDrive {
    LogicalDriveRecord record;
    LogicalDriveGeometry geometry;
    uint32_t capacity = 0;
    uint8_t state = LDSTATE_OPTIMAL;
  };
  struct ReconstructOp {
    int drive = 0;
    ReconstructionRequest request;
    LogicalDrive target;
    int phase = 1;          // 1: the drive into the staging image; 2: the staging image out
    uint64_t position = 0;  // logical blocks done in this phase
    std::unique_ptr<Disk> staging;
    std::string stagingPath;
    std::vector<MemberRef> added, removed;
    double credit = 0;
    // Phase 2 stopped because the new layout could not hold the data: the staging image
    // alone holds it, and serves the drive, until a new request lays it out.
    bool halted = false;
  };
  struct DeviceOp {
    int channel = 0, target = 0;
    uint32_t blockAddress = 0;
    PassThroughBlock block;
    std::vector<std::pair<uint32_t, uint32_t>> segments;
    std::vector<uint8_t> out;
    double remainingMs = 0;
    Completion done;
    std::string name;
    uint32_t totalMs = 0;
  };
  class Members;
  friend class Members;

  uint8_t ExecuteLocked(const Mailbox& m);
  uint8_t RunCommand(const Mailbox& m);
  // A logical-drive transfer. `shared`: under the shared lock, holding its range of the drive;
  // else under the lock alone. What goes wrong with a member is noted in `members`.
  uint8_t ReadWrite(const Mailbox& m, bool write, Members& members, bool shared);
  // Runs a transfer under the shared lock and then applies what it noted (check conditions,
  // members that missed a write) under the lock alone; false when the transfer needs the lock
  // alone (its drive is being reconstructed).
  bool TransferShared(const Mailbox& m, uint8_t* status);
  static bool OnlyReadsState(uint8_t opcode);
  uint8_t PassThrough(const Mailbox& m);
  uint8_t FinishPassThrough(uint32_t address, PassThroughBlock& block, const ScsiOutcome& outcome);
  // A pass-through whose command takes time becomes a DeviceOp (true; `done` is taken).
  bool StartDeviceOp(const Mailbox& m, Completion& done);
  void FinishDeviceOp(DeviceOp& op, bool deviceGone);
  void FailLocked(int channel, int target);
  EnquiryBlock EnquiryLocked() const;
  std::string OperationsText() const;
  void FlushCompletions(std::unique_lock<FirmwareLock>& hold);
  void Advance(uint32_t blocks, bool useCredit);
  uint8_t SetDeviceState(const Mailbox& m);
  uint8_t WriteConfig(const Mailbox& m);
  uint8_t Answer(uint32_t address, const uint8_t* data, uint32_t length);
  uint8_t Progress(const Mailbox& m);
  uint8_t Abort(const Mailbox& m);
  uint8_t StartRebuild(int channel, int target);
  uint8_t StartDriveOp(int drive, DriveOpKind kind);
  uint8_t Reconstruct(const Mailbox& m);
  uint8_t StartDevice(const Mailbox& m);
  uint8_t StopDevice(const Mailbox& m);
  uint8_t ChannelCommand(const Mailbox& m);
  uint8_t AlarmControl(const Mailbox& m);

  // Long operations, one chunk at a time. REQUIRES: lock_ held.
  bool HasBlockWork() const;
  // Each moves its operation by at most `blocks` blocks and returns how many it moved; an
  // operation that ends is removed.
  uint32_t StepRebuild(size_t index, uint32_t blocks);
  uint32_t StepDriveOp(int drive, uint32_t blocks);
  uint32_t StepReconstruct(uint32_t blocks);
  void EndDriveOp(int drive, Outcome outcome);
  uint64_t MemberBlocks(const LogicalDrive& d, int span) const;
  uint64_t RebuildTotal(int channel, int target) const;
  uint32_t Speed() const;  // blocks per simulated second
  void BackgroundLoop();
  void EndRebuild(size_t index, Outcome outcome);
  void EndReconstruct(Outcome outcome, bool adopt);
  // Writes staged blocks into the new layout. A member whose write fails is failed, as when
  // a redundant layout goes on degraded; false (and the reconstruction halted) once the new
  // layout cannot hold the data.
  bool LayOutStaged(uint32_t lba, uint32_t count, const uint8_t* data);
  // Fails every online member whose write failed through `members` (its copy of the data is
  // stale); true when one was failed. REQUIRES: the lock held.
  bool FailMembersThatMissedWrites(const Members& members);
  void HaltReconstruct();
  uint8_t LayoutState(const LogicalDriveGeometry& g) const;
  bool DriveBusy(int drive) const;
  bool DiskRebuilding(int channel, int target) const;
  void ReplaceFailedMembers();  // hot spares take the place of failed members
  void LogCheckCondition(int channel, int target, const std::array<uint8_t, kCheckConditionSenseBytes>& sense);
  void NotifyEnclosures(int channel, int target, bool present, bool inserted);
  void PersistProgress();  // at most about once a second
  bool LoadOperation(const std::vector<std::string>& words, std::string* why);
  void ResumeRebuilds();
  bool ReadLogicalDrive(int drive, uint32_t lba, uint32_t count, uint8_t* out, Members& members);
  // The caller fails the members whose writes failed (FailMembersThatMissedWrites).
  bool WriteLogicalDrive(int drive, uint32_t lba, uint32_t count, const uint8_t* in, Members& members);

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
  bool IsMember(int channel, int target) const;  // of a drive, or of the reconstruction's target
  void SetState(Slot& slot, uint8_t state);
  ConfigBlock ConfigurationLocked() const;
  std::string StateTextLocked() const;
  // Writes the state, at once or, during a change (BeginChange), once at its end.
  void Persist();
  bool WriteState(std::string* error);

  // What a change may touch of the saved state, to undo the change when the state it leaves
  // cannot be written. Between BeginChange and EndChange, Persist only marks the state to be
  // written; EndChange writes it once, and undoes the change (false, *error) when it cannot.
  struct SavedSlot {
    uint8_t state, previousState, adapterByteA, adapterByteB;
    uint32_t hotSpareValue;
    uint8_t predictive;
  };
  struct Undo {
    std::array<SavedSlot, kChannels * kTargets> slots;
    std::vector<LogicalDrive> drives;
    uint8_t rebuildRate, configChange, battery, predictiveCounter, checkConditionCounter, alarm;
    CheckConditionRing checkConditions;
    std::array<bool, kChannels> channelActive;
    std::array<uint8_t, kChannels> termination;
    std::vector<RebuildOp> rebuilds;
    std::array<std::optional<DriveOp>, kMaximumLogicalDrives> driveOps;
    std::map<int, Outcome> rebuildOutcomes;
    std::array<std::optional<Outcome>, kMaximumLogicalDrives> initializeOutcomes, checkOutcomes, reconstructOutcomes;
    const ReconstructOp* reconstruct;
  };
  Undo BeginChange();
  bool EndChange(Undo& undo, std::string* error);
  // At load: operations whose start conditions no longer hold end as failed.
  void EndOperationsThatCannotRun();
  bool RebuildCanRun(const RebuildOp& op) const;
  Slot& At(int channel, int target) { return slots_[channel * kTargets + target]; }
  const Slot& At(int channel, int target) const { return slots_[channel * kTargets + target]; }

  AdapterIdentity identity_;
  scsiport::DmaSpace& dma_;
  mutable FirmwareLock lock_;
  std::array<Slot, kChannels * kTargets> slots_;
  std::vector<LogicalDrive> drives_;
  uint8_t rebuildRate_ = kDefaultRebuildRate;
  uint8_t configChange_ = 0;
  uint8_t battery_ = 0;
  uint8_t predictiveCounter_ = 0;
  uint8_t checkConditionCounter_ = 0;
  CheckConditionRing checkConditions_;
  uint8_t alarm_ = 1;  // 0 disabled, 1 enabled
  std::array<bool, kChannels> channelActive_{true, true, true};
  std::array<uint8_t, kChannels> termination_{TERMINATION_WIDE, TERMINATION_WIDE, TERMINATION_WIDE};
  StateWriter writer_;
  std::string stateError_;
  std::array<RangeLocks, kMaximumLogicalDrives> rangeLocks_;  // held by shared transfers only
  bool deferPersist_ = false;
  bool persistWanted_ = false;
  // A halted reconstruction a new request took over, until the change is saved.
  std::unique_ptr<ReconstructOp> replacedReconstruct_;

  std::vector<RebuildOp> rebuilds_;
  std::array<std::optional<DriveOp>, kMaximumLogicalDrives> driveOps_;
  std::unique_ptr<ReconstructOp> reconstruct_;
  std::vector<std::unique_ptr<DeviceOp>> deviceOps_;
  std::map<int, Outcome> rebuildOutcomes_;
  std::map<int, uint64_t> storedRebuildPositions_;  // from the state file, until resumed
  std::array<std::optional<Outcome>, kMaximumLogicalDrives> initializeOutcomes_, checkOutcomes_,
      reconstructOutcomes_;
  std::string workDirectory_;
  double timeFactor_ = 1.0;
  bool paused_ = false;
  bool backgroundRunning_ = false;
  bool stopBackground_ = false;
  std::condition_variable_any backgroundWake_;
  std::thread backgroundThread_;
  std::chrono::steady_clock::time_point lastProgressPersist_{};
  std::vector<Completion> readyCompletions_;  // to call once the lock is released
};

}  // namespace adapter
