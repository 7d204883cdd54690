/*
 * Finds adapters by calling the miniport once or more per PCI bus, then carries SRBs to them and
 * interrupts back. A request goes from Execute to Run, which queues it; DispatchLocked hands it to
 * HwStartIo, and Complete marks it done for the waiting caller. Two locks carry the state: the
 * miniport lock covers the records and their queues, the completion lock covers the hand-over
 * between Complete and the waiter, and it is taken second when both are needed. Interrupts only
 * try the miniport lock, so each release of it must look for a pending one. Shutdown sets
 * stopping_, which turns away later requests and passes.
 */
#include "platform/scsiport/port.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/base/byte_order.h"
#include "platform/scsiport/port_core.h"
#include "platform/win32/kernel.h"

namespace scsiport {

namespace {

// Ends the search on a bus even when HwFindAdapter keeps asking to be called again.
constexpr int kMaximumFindCallsPerBus = 256;
// HwInterrupt calls in one go while the line stays up; past it the port pauses briefly.
constexpr int kMaximumInterruptCalls = 64;
// How long a caller looks for its completion before it sleeps.
constexpr int kCompletionSpinUs = 30;

// The device "\\.\scsiN:" of one adapter.
class PortDevice : public win32::Device {
public:
  PortDevice(std::weak_ptr<PortCore> core, size_t adapter) : core_(std::move(core)), adapter_(adapter) {}
  // The weak pointer lets an open device outlive the port. Locking it keeps the core alive until
  // this call returns; once the core is gone the call fails.
  DWORD Control(DWORD code, const BYTE* in, DWORD inLength, BYTE* out, DWORD outLength, DWORD* returned) override {
    std::shared_ptr<PortCore> core = core_.lock();
    if (!core) return ERROR_GEN_FAILURE;
    return core->MiniportIoctl(adapter_, code, in, inLength, out, outLength, returned);
  }

private:
  std::weak_ptr<PortCore> core_;
  size_t adapter_;
};

}  // namespace

AdapterRecord::~AdapterRecord() {
  // Unmap before freeing: while the mapping stands, the device can still reach this memory.
  uncachedMap.reset();
  std::free(uncached);
  for (void* w : windows) std::free(w);
}

AdapterRecord* AdapterRecord::FromExtension(PVOID extension) {
  if (extension == nullptr) return nullptr;
  // Initialize puts a 16-byte header before the extension: the magic at 0 and the record's address
  // at 8. The pointer must therefore be one with 16 readable bytes in front of it; a wrong magic
  // gives null.
  UCHAR* header = static_cast<UCHAR*>(extension) - 16;
  uint64_t magic;
  std::memcpy(&magic, header, sizeof magic);
  if (magic != kMagic) return nullptr;
  AdapterRecord* record;
  std::memcpy(&record, header + 8, sizeof record);
  return record;
}

namespace {
// The port whose miniport lock this thread holds (one at a time).
thread_local const PortCore* heldPort = nullptr;
}  // namespace

// The const accessors take the lock too; the port behind them is never a const object.
PortCore::MiniportHold::MiniportHold(const PortCore& core)
    : core_(const_cast<PortCore&>(core)), outer_(heldPort) {
  core_.miniportLock_.lock();
  // Set only once the lock is owned. outer_ keeps what the thread held before, so a hold on a
  // second port can nest inside one on the first.
  heldPort = &core_;
}

PortCore::MiniportHold::~MiniportHold() {
  heldPort = outer_;
  core_.miniportLock_.unlock();
  // Must follow the unlock and the reset of heldPort, since ServiceInterrupts does nothing while
  // this thread counts as holder. It picks up interrupts whose threads found the lock taken.
  core_.ServiceInterrupts();
}

bool PortCore::HeldByThisThread() const { return heldPort == this; }

PortCore::PortCore(PciSystem& system, PortOptions options) : system_(system), options_(options) {
  driverObject_.core = this;
  // Started in the body, when the locks and flags RetryLoop uses are already constructed.
  retryThread_ = std::thread([this] { RetryLoop(); });
}

PortCore::~PortCore() { Shutdown(); }

ULONG PortCore::Attach(PDRIVER_ENTRY entry) {
  if (entry == nullptr) return STATUS_INVALID_PARAMETER;
  static char registryPath[] = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\arraydrv";
  // The entry runs without the miniport lock, because Initialize takes it itself.
  return entry(&driverObject_, registryPath);
}

ULONG PortCore::Initialize(PHW_INITIALIZATION_DATA data, PVOID context) {
  if (data == nullptr || data->HwInitializationDataSize < sizeof(HW_INITIALIZATION_DATA)) return STATUS_REVISION_MISMATCH;
  if (data->HwFindAdapter == nullptr || data->HwInitialize == nullptr || data->HwStartIo == nullptr ||
      data->HwInterrupt == nullptr)
    return STATUS_INVALID_PARAMETER;
  if (data->AdapterInterfaceType != PCIBus) return STATUS_NO_SUCH_DEVICE;

  MiniportHold hold(*this);
  if (stopping_) return STATUS_NO_SUCH_DEVICE;
  // The copy lets the caller's structure go away after this call; later calls into the miniport go
  // through hw_.
  hwCopy_ = *data;
  hw_ = &hwCopy_;
  hwContext_ = context;
  size_t before = usable_.size();

  for (uint32_t bus = 0; bus < system_.BusCount(); ++bus) {
    for (int call = 0; call < kMaximumFindCallsPerBus; ++call) {
      auto record = std::make_unique<AdapterRecord>();
      record->core = this;
      size_t size = std::max<size_t>(hw_->DeviceExtensionSize, 1);
      // Zeroed, with the header in front: a 100-byte extension takes a 116-byte block and starts
      // at byte 16.
      record->extensionBlock.reset(new UCHAR[16 + size]());
      std::memcpy(record->extensionBlock.get(), &AdapterRecord::kMagic, 8);
      AdapterRecord* self = record.get();
      std::memcpy(record->extensionBlock.get() + 8, &self, sizeof self);
      record->extension = record->extensionBlock.get() + 16;
      // At least one entry, so that ranges[0] exists even when the miniport declares no ranges.
      record->ranges.assign(std::max<ULONG>(hw_->NumberOfAccessRanges, 1), ACCESS_RANGE{});
      record->bus = bus;

      PORT_CONFIGURATION_INFORMATION& c = record->config;
      c.Length = sizeof c;
      c.SystemIoBusNumber = bus;
      c.AdapterInterfaceType = PCIBus;
      c.InterruptMode = LevelSensitive;
      c.MaximumTransferLength = SP_UNINITIALIZED_VALUE;
      c.NumberOfPhysicalBreaks = SP_UNINITIALIZED_VALUE;
      c.DmaChannel = SP_UNINITIALIZED_VALUE;
      c.DmaPort = SP_UNINITIALIZED_VALUE;
      c.NumberOfAccessRanges = hw_->NumberOfAccessRanges;
      c.AccessRanges = reinterpret_cast<ACCESS_RANGE(*)[]>(record->ranges.data());
      std::memset(c.InitiatorBusId, 0xFF, sizeof c.InitiatorBusId);
      c.MapBuffers = hw_->MapBuffers;
      c.NeedPhysicalAddresses = hw_->NeedPhysicalAddresses;
      c.TaggedQueuing = hw_->TaggedQueuing;
      c.AutoRequestSense = hw_->AutoRequestSense;
      c.MultipleRequestPerLu = hw_->MultipleRequestPerLu;
      c.ReceiveEvent = hw_->ReceiveEvent;
      c.MaximumNumberOfTargets = 16;

      BOOLEAN again = FALSE;
      record->finding = true;
      ULONG found = hw_->HwFindAdapter(record->extension, hwContext_, nullptr, nullptr, &c, &again);
      record->finding = false;

      if (found == SP_RETURN_FOUND) {
        // When the call left no function in the record, the first access range it reported
        // identifies the function by its BAR address.
        if (record->function == nullptr && c.NumberOfAccessRanges > 0) {
          const ACCESS_RANGE& r = record->ranges[0];
          record->function = system_.FunctionAtAddress(bus, r.RangeStart.u.LowPart, r.RangeLength, &record->slot);
        }
        bool claimed = false;
        // Only usable records count, so a function whose HwInitialize failed earlier may be tried
        // again.
        for (auto& other : records_) claimed = claimed || (other->usable && other->function == record->function);
        if (record->function != nullptr && !claimed) {
          uint8_t line = 0;
          record->function->ReadConfig(kPciInterruptLineOffset, &line, 1);
          if (c.InterruptMode == LevelSensitive && c.BusInterruptLevel == line) {
            // Connected before HwInitialize, which may already raise the line. Such an interrupt
            // stays pending, because this thread holds the miniport, and is run after the release,
            // when the record is usable.
            record->function->ConnectInterrupt([this] { RaiseInterrupt(); });
            record->interruptConnected = true;
          }
          BOOLEAN started = hw_->HwInitialize(record->extension);
          if (started) {
            record->usable = true;
            char name[32];
            // Numbered by usable adapters, not by slot: with firstPortNumber 2 and one adapter
            // already usable, the next is scsi3.
            std::snprintf(name, sizeof name, "\\\\.\\scsi%u:",
                          static_cast<unsigned>(options_.firstPortNumber + usable_.size()));
            record->deviceName = name;
            // The index passed here is the place the record takes in usable_ just below. An IOCTL
            // arriving before that finds no adapter and fails.
            record->registered =
                win32::RegisterDevice(name, std::make_shared<PortDevice>(weak_from_this(), usable_.size()));
            std::lock_guard<std::mutex> list(listLock_);
            usable_.push_back(record.get());
          } else if (record->interruptConnected) {
            record->function->ConnectInterrupt(nullptr);
            record->interruptConnected = false;
          }
          DispatchLocked(*record);
          // Kept even when HwInitialize failed, so the extension the miniport has seen stays valid
          // as long as the core.
          records_.push_back(std::move(record));
        }
      }
      if (!again) break;
    }
  }
  return usable_.size() > before ? STATUS_SUCCESS : STATUS_NO_SUCH_DEVICE;
}

size_t PortCore::AdapterCount() const {
  std::lock_guard<std::mutex> list(listLock_);
  return usable_.size();
}

std::string PortCore::DeviceName(size_t adapter) const {
  std::lock_guard<std::mutex> list(listLock_);
  return adapter < usable_.size() ? usable_[adapter]->deviceName : std::string();
}

size_t PortCore::QueuedRequests(size_t adapter) const {
  // The queue belongs to the miniport lock. usable_ changes only under that lock as well, so
  // listLock_ is not needed here.
  MiniportHold hold(*this);
  return adapter < usable_.size() ? usable_[adapter]->queue.size() : 0;
}

AdapterRecord* PortCore::UsableAdapter(size_t index) const {
  std::lock_guard<std::mutex> list(listLock_);
  // The pointer stays good after the lock is dropped, because records are never removed while the
  // core lives.
  return index < usable_.size() && !stopping_ ? usable_[index] : nullptr;
}

void PortCore::DispatchLocked(AdapterRecord& record) {
  while (!stopping_ && record.usable && record.ready && !record.queue.empty()) {
    std::shared_ptr<Request> request = std::move(record.queue.front());
    record.queue.pop_front();
    // Cleared before HwStartIo, so that a call for the next request made from inside it is not
    // overwritten. The loop then sees ready set and goes on.
    record.ready = false;
    SCSI_REQUEST_BLOCK* srb = &request->srb;
    // Entered in active before HwStartIo, because the miniport may complete the SRB inside that
    // call and Complete looks it up here. The raw srb was taken first, as request is moved away.
    record.active.emplace(srb, std::move(request));
    hw_->HwStartIo(record.extension, srb);
  }
}

void PortCore::Complete(AdapterRecord& record, SCSI_REQUEST_BLOCK* srb) {
  auto it = record.active.find(srb);
  if (it == record.active.end()) return;  // not ours, or completed twice
  // Holds the request alive past the erase, since the caller may have given up its own reference.
  std::shared_ptr<Request> request = std::move(it->second);
  record.active.erase(it);
  // Run sets sleeping and tests done under this same lock, so a completion cannot slip between its
  // test and its sleep. An abandoned request has no waiter left, so its mappings are dropped here.
  std::lock_guard<AdaptiveMutex> hold(completionLock_);
  request->done = true;
  if (request->abandoned) {
    request->dataMap.reset();
    request->extensionMap.reset();
  }
  // A caller still spinning sees `done` by itself; only a sleeping one is woken.
  if (request->sleeping) request->completed.notify_one();
}

// Queues the request, waits for it, then settles who releases its mappings. *failure is written
// only when the result is false.
bool PortCore::Run(AdapterRecord& record, const std::shared_ptr<Request>& request, uint32_t waitMs, UCHAR* failure) {
  {
    // The loan is paid after the miniport lock is let go: the adapter may run the command on
    // this thread, which would otherwise only wait for it.
    ThreadLoan loan(record.function);
    MiniportHold hold(*this);
    if (stopping_) {
      *failure = SRB_STATUS_BUS_RESET;
      return false;
    }
    // Counted under the miniport lock, after the stopping_ test. Shutdown sets stopping_ under
    // that lock, so it either sees this request in the count or has it refused above.
    inFlight_.fetch_add(1);
    record.queue.push_back(request);
    DispatchLocked(record);
  }
  // The release of the miniport and the paid loan may already have completed the request by now.
  bool done;
  {
    // Another thread often completes the request within microseconds (its interrupt pass
    // took this one's batch): look for that a little before going to sleep.
    auto spinEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(kCompletionSpinUs);
    while (!request->done.load() && !stopping_ && std::chrono::steady_clock::now() < spinEnd) CpuRelax();
    done = request->done.load();
    if (!done) {
      std::unique_lock<AdaptiveMutex> wait(completionLock_);
      request->sleeping = true;
      request->completed.wait_for(wait, std::chrono::milliseconds(waitMs), [&] { return request->done || stopping_; });
      request->sleeping = false;
      done = request->done;
    }
  }
  if (!done) {
    // Not started yet: take it back. Started: it stays with the miniport, which may still
    // complete it; its buffers live on in the request.
    MiniportHold hold(*this);
    // Found in the queue means HwStartIo never saw it. Not found means it is active, or was
    // completed since the wait ended.
    auto it = std::find(record.queue.begin(), record.queue.end(), request);
    if (it != record.queue.end()) record.queue.erase(it);
    *failure = stopping_ ? SRB_STATUS_BUS_RESET : SRB_STATUS_TIMEOUT;
  }
  if (done) {
    // Completed: the miniport has let it go and touches its mappings no more.
    request->dataMap.reset();
    request->extensionMap.reset();
  } else {
    // Complete may run at this very moment. If it came first, done is set and the mappings go
    // here; otherwise abandoned tells it to drop them. The caller gets a failure either way.
    std::lock_guard<AdaptiveMutex> count(completionLock_);
    if (request->done) {
      request->dataMap.reset();
      request->extensionMap.reset();
    } else {
      request->abandoned = true;
    }
  }
  // fetch_sub returns the old count, so 1 means this was the last request. Notifying under the
  // lock keeps Shutdown from missing it between its test and its sleep.
  if (inFlight_.fetch_sub(1) == 1) {
    std::lock_guard<AdaptiveMutex> count(completionLock_);
    completed_.notify_all();
  }
  return done;
}

ScsiResult PortCore::Execute(size_t adapter, ScsiRequest in) {
  ScsiResult result;
  AdapterRecord* record = UsableAdapter(adapter);
  if (record == nullptr) {
    result.srbStatus = SRB_STATUS_NO_HBA;
    return result;
  }
  auto request = std::make_shared<Request>();
  SCSI_REQUEST_BLOCK& srb = request->srb;
  srb.Length = sizeof srb;
  srb.Function = in.function;
  srb.PathId = in.pathId;
  srb.TargetId = in.targetId;
  srb.Lun = in.lun;
  srb.QueueTag = SP_UNTAGGED;
  // A CDB longer than srb.Cdb is cut to fit.
  srb.CdbLength = static_cast<UCHAR>(std::min<size_t>(in.cdb.size(), sizeof srb.Cdb));
  std::copy_n(in.cdb.begin(), srb.CdbLength, srb.Cdb);
  srb.SrbFlags = in.srbFlags;
  srb.TimeOutValue = in.timeoutSeconds;
  request->data = std::move(in.data);
  if (!request->data.empty()) {
    // The SRB and the mapping point into this vector, so it must not be resized or moved until the
    // request has completed.
    srb.DataBuffer = request->data.data();
    srb.DataTransferLength = static_cast<ULONG>(request->data.size());
    // IOCTL packets lie in one contiguous piece; other data buffers are scattered page by page.
    request->dataMap = in.function == SRB_FUNCTION_IO_CONTROL
                           ? system_.Dma().MapContiguous(request->data.data(), srb.DataTransferLength)
                           : system_.Dma().MapScattered(request->data.data(), srb.DataTransferLength);
    // The result still holds its default, SRB_STATUS_ERROR; nothing was queued.
    if (!request->dataMap) return result;
  }
  if (in.senseLength != 0) {
    request->sense.assign(in.senseLength, 0);
    srb.SenseInfoBuffer = request->sense.data();
    srb.SenseInfoBufferLength = in.senseLength;
  }
  // hw_ is set by now, because an adapter becomes usable only inside Initialize.
  if (hw_->SrbExtensionSize != 0) {
    request->extension.assign(hw_->SrbExtensionSize, 0);
    srb.SrbExtension = request->extension.data();
    request->extensionMap = system_.Dma().MapContiguous(request->extension.data(), hw_->SrbExtensionSize);
    if (!request->extensionMap) return result;
  }
  uint32_t waitMs = options_.maximumRequestWaitMs;
  // The shorter limit wins: with 60000 ms allowed, 10 s gives 10000 and 90 s stays 60000. Zero
  // leaves the option alone. The 64-bit product cannot overflow.
  if (in.timeoutSeconds != 0) waitMs = static_cast<uint32_t>(std::min<uint64_t>(waitMs, in.timeoutSeconds * 1000ull));

  UCHAR failure = SRB_STATUS_ERROR;
  // No data goes back after a failure: the miniport may still own the buffers.
  if (!Run(*record, request, waitMs, &failure)) {
    result.srbStatus = failure;
    return result;
  }
  result.srbStatus = srb.SrbStatus;
  result.scsiStatus = srb.ScsiStatus;
  // Completed: the miniport and the device are done with the buffers, which go to the caller.
  size_t length = std::min<size_t>(srb.DataTransferLength, request->data.size());
  // length was worked out before the move, which empties the source. The miniport can shorten the
  // answer but not stretch it: 4096 bytes sent with DataTransferLength 512 afterwards return 512.
  result.data = std::move(request->data);
  result.data.resize(length);
  length = std::min<size_t>(srb.SenseInfoBufferLength, request->sense.size());
  result.sense = std::move(request->sense);
  result.sense.resize(length);
  return result;
}

DWORD PortCore::MiniportIoctl(size_t adapter, DWORD code, const BYTE* in, DWORD inLength, BYTE* out, DWORD outLength,
                              DWORD* returned) {
  if (code != IOCTL_SCSI_MINIPORT) return ERROR_INVALID_FUNCTION;
  if (inLength < SRB_IO_CONTROL_SIZE) return ERROR_INVALID_PARAMETER;
  // Widened to 64 bits so the sum below cannot wrap: 28 + 0xFFFFFFFF would become 27 in 32 bits
  // and pass the size checks.
  uint64_t headerLength = le::Get32(in);
  uint64_t length = le::Get32(in + 24);
  // One buffer serves both directions, so the packet must fit the input and the output alike.
  if (headerLength < SRB_IO_CONTROL_SIZE || headerLength + length > inLength || headerLength + length > outLength)
    return ERROR_INVALID_PARAMETER;
  ScsiRequest request;
  request.function = SRB_FUNCTION_IO_CONTROL;
  request.srbFlags = SRB_FLAGS_DATA_IN | SRB_FLAGS_DATA_OUT;
  request.data.assign(in, in + inLength);
  // Room for a longer answer: 64 bytes in and 100 out add 36 zero bytes.
  if (outLength > inLength) request.data.resize(outLength, 0);
  request.timeoutSeconds = le::Get32(in + 12);
  ScsiResult result = Execute(adapter, std::move(request));
  if (SRB_STATUS(result.srbStatus) == SRB_STATUS_NO_HBA) return ERROR_GEN_FAILURE;
  // SRB_STATUS masks off the flag bits, so a status carrying flags still compares equal. A timeout
  // also ends here.
  if (SRB_STATUS(result.srbStatus) != SRB_STATUS_SUCCESS) return ERROR_IO_DEVICE;
  size_t n = std::min<size_t>(outLength, result.data.size());
  std::copy_n(result.data.begin(), n, out);
  *returned = static_cast<DWORD>(n);
  return ERROR_SUCCESS;
}

void PortCore::RaiseInterrupt() {
  // Set before any test of the lock, so whoever holds the miniport finds it on release.
  irqPending_.store(true);
  // Raised from inside the miniport (a register write let the device go on): the pass that
  // runs now, or the holder's release, takes it.
  if (HeldByThisThread()) return;
  ServiceInterrupts();
}

void PortCore::ServiceInterrupts() {
  // Whoever finds the interrupt pending and the miniport free runs it. A thread that finds the
  // miniport taken leaves it pending: the holder looks again after letting the lock go.
  while (irqPending_.load() && !HeldByThisThread()) {
    // Never waits. That lets ConnectInterrupt(nullptr), which waits for running callbacks, be
    // called with the miniport lock held.
    if (!miniportLock_.try_lock()) return;
    // Done by hand rather than with MiniportHold, whose destructor would call this method again.
    const PortCore* outer = heldPort;
    heldPort = this;
    InterruptPassLocked();
    heldPort = outer;
    // An interrupt raised before this unlock fails its own try_lock; the loop's next test of
    // irqPending_ catches it.
    miniportLock_.unlock();
  }
}

void PortCore::InterruptPassLocked() {
  // Cleared before the lines are read: a line that goes up during the pass sets it again and gets
  // another pass.
  irqPending_.store(false);
  if (stopping_) return;
  bool unclaimed = false;
  for (auto& record : records_) {
    if (!record->usable || !record->interruptConnected) continue;
    int calls = 0;
    // The line is level-triggered, so it is served until it drops, the miniport disowns it, or the
    // call limit is reached.
    while (record->function->InterruptAsserted() && calls < kMaximumInterruptCalls) {
      ++calls;
      if (!hw_->HwInterrupt(record->extension)) break;
    }
    // Read afresh after the loop, so it covers both a disowned interrupt and one cut off by the
    // limit.
    if (record->function->InterruptAsserted()) unclaimed = true;
    // HwInterrupt may have made the adapter ready for its next request.
    DispatchLocked(*record);
  }
  if (unclaimed) {
    std::lock_guard<std::mutex> hold(retryLock_);
    retryPending_ = true;
    retryWake_.notify_one();
  }
}

void PortCore::RetryLoop() {
  std::unique_lock<std::mutex> wait(retryLock_);
  for (;;) {
    retryWake_.wait(wait, [&] { return retryPending_ || retryStop_; });
    if (retryStop_) return;
    // A line that stays up with nobody claiming it: look again shortly, never spin.
    if (retryWake_.wait_for(wait, std::chrono::milliseconds(1), [&] { return retryStop_; })) return;
    // Cleared before the pass, which sets it again if a line is still up and so earns another
    // round.
    retryPending_ = false;
    // InterruptPassLocked locks retryLock_ itself, on this thread; keeping it here would deadlock.
    wait.unlock();
    irqPending_.store(true);
    ServiceInterrupts();
    wait.lock();
  }
}

void PortCore::Shutdown() {
  std::vector<AdapterRecord*> records;
  {
    MiniportHold hold(*this);
    // An earlier call has already joined the retry thread. Port's destructor and PortCore's both
    // come through here.
    if (stopping_ && !retryThread_.joinable()) return;
    // Set under the miniport lock, so no miniport call is in progress on another thread and later
    // ones are refused.
    stopping_ = true;
    for (auto& record : records_) {
      if (record->registered) win32::UnregisterDevice(record->deviceName);
      record->registered = false;
      if (record->interruptConnected) record->function->ConnectInterrupt(nullptr);
      record->interruptConnected = false;
      records.push_back(record.get());
    }
  }
  {
    std::lock_guard<std::mutex> hold(retryLock_);
    retryStop_ = true;
    retryWake_.notify_all();
  }
  // Joined with retryLock_ free, since the thread needs it to wake from its wait and return.
  if (retryThread_.joinable()) retryThread_.join();
  {
    MiniportHold hold(*this);
    // Taken so that a waiter which tested stopping_ too early is already asleep when the notify
    // comes. The miniport lock guards the two containers walked here.
    std::unique_lock<AdaptiveMutex> wake(completionLock_);
    for (AdapterRecord* record : records) {
      for (auto& [srb, request] : record->active) request->completed.notify_all();
      for (auto& request : record->queue) request->completed.notify_all();
    }
  }
  {
    // The miniport lock is not held during this wait, because callers leaving Run without a
    // completion need it.
    std::unique_lock<AdaptiveMutex> wait(completionLock_);
    // Waiters wake at once (stopping_ is set); the bound only guards against a stuck caller.
    completed_.wait_for(wait, std::chrono::seconds(10), [&] { return inFlight_ == 0; });
  }
  MiniportHold hold(*this);
  std::lock_guard<AdaptiveMutex> count(completionLock_);
  for (AdapterRecord* record : records) {
    for (auto& [srb, request] : record->active) {
      // Requests the miniport never completed are still here. Once unmapped, a late device access
      // to their buffers becomes a bus error.
      request->dataMap.reset();
      request->extensionMap.reset();
    }
    for (auto& request : record->queue) {
      request->dataMap.reset();
      request->extensionMap.reset();
    }
    // Only the mapping goes; the memory itself is freed with the record.
    record->uncachedMap.reset();
  }
}

// The core must be owned by a shared_ptr, because Initialize calls weak_from_this.
Port::Port(PciSystem& system, PortOptions options) : core_(std::make_shared<PortCore>(system, options)) {}
// Explicit, because an IOCTL in progress may hold another reference and keep the core alive past
// this point.
Port::~Port() { core_->Shutdown(); }
ULONG Port::Attach(PDRIVER_ENTRY entry) { return core_->Attach(entry); }
size_t Port::AdapterCount() const { return core_->AdapterCount(); }
std::string Port::DeviceName(size_t adapter) const { return core_->DeviceName(adapter); }
ScsiResult Port::Execute(size_t adapter, ScsiRequest request) { return core_->Execute(adapter, std::move(request)); }
size_t Port::QueuedRequests(size_t adapter) const { return core_->QueuedRequests(adapter); }
void Port::Shutdown() { core_->Shutdown(); }

}  // namespace scsiport
