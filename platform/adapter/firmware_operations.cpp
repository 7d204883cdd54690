// The firmware's long operations: rebuild, initialize, consistency check, reconstruction and
// the timed device commands, with their background thread, progress, abort and persistence;
// and the fault-injection entry points.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <shared_mutex>
#include <sstream>

#include "platform/adapter/enclosure.h"
#include "platform/adapter/firmware.h"
#include "platform/adapter/firmware_members.h"
#include "platform/adapter/hex.h"
#include "platform/base/byte_order.h"

namespace adapter {

namespace {

// Upper bound of one chunk, in blocks. It limits how long the lock is held at a stretch by the
// background thread, and it is also the piece in which a check compares the two halves of a
// mirror.
constexpr uint32_t kChunkBlocks = 256;

void XorInto(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] ^= src[i];
}

// Compares the buffer with itself shifted by one byte: if the first byte is 0 and each byte equals
// its successor, every byte is 0. An empty buffer counts as zero, which also keeps n - 1 from
// wrapping.
bool AllZero(const uint8_t* p, size_t n) { return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0); }

// The stripe size of a reconstruction request (KB, 0 for 512 bytes) as the drive record's
// sectors (0 for 256).
bool StripeSectorsOfKilobytes(uint8_t kb, uint8_t* sectors) {
  // Two 512-byte sectors make a kilobyte, so 64 KB becomes 128 sectors. 128 KB would be 256, which
  // does not fit the record's byte and is stored as 0; GeometryOf turns that 0 back into 256.
  // Sizes that are not listed are refused and leave *sectors untouched.
  switch (kb) {
    case 0: *sectors = 1; return true;
    case 1: case 2: case 4: case 8: case 16: case 32: case 64: *sectors = static_cast<uint8_t>(2 * kb); return true;
    case 128: *sectors = 0; return true;
    default: return false;
  }
}

// The member counts a level can run with: exactly two for a mirror, three or more for the parity
// levels, and one or more for RAID 0. Both a new request and a saved reconstruction pass through
// here, so a layout that was accepted once loads again.
bool ColumnsFit(uint8_t level, int columns) {
  if (columns < 1 || columns > kMaximumColumns) return false;
  if (level == 1) return columns == 2;
  if (level == 3 || level == 5) return columns >= 3;
  return level == 0;
}

// Derives the geometry that the data path uses from the record that is stored. The two must
// describe the same layout, so code that changes members changes both or calls this again. The
// loops stop at the array limits even when the record's counts are larger.
LogicalDriveGeometry GeometryOf(const LogicalDriveRecord& r) {
  LogicalDriveGeometry g;
  g.raidLevel = r.raidLevel;
  g.columns = r.columns;
  g.spans = r.spans;
  g.stripeBlocks = r.stripeSectors == 0 ? 256u : r.stripeSectors;
  for (int s = 0; s < r.spans && s < kMaximumSpans; ++s) {
    g.span[s].startBlock = r.span[s].startBlock;
    g.span[s].sectors = r.span[s].sectors;
    for (int c = 0; c < r.columns && c < kMaximumColumns; ++c) g.span[s].member[c] = {r.span[s].channel[c], r.span[s].target[c]};
  }
  return g;
}

bool SameMember(MemberRef a, MemberRef b) { return a.channel == b.channel && a.target == b.target; }

}  // namespace

// The scalar fields are compared first, so the loops below can index both geometries with the
// counts of `a`. Column order matters: the same disks in another order are another layout. Columns
// and spans beyond the counts are ignored.
bool SameLayout(const LogicalDriveGeometry& a, const LogicalDriveGeometry& b) {
  if (a.raidLevel != b.raidLevel || a.columns != b.columns || a.spans != b.spans || a.stripeBlocks != b.stripeBlocks)
    return false;
  for (int s = 0; s < a.spans; ++s) {
    if (a.span[s].startBlock != b.span[s].startBlock || a.span[s].sectors != b.span[s].sectors) return false;
    for (int c = 0; c < a.columns; ++c)
      if (!SameMember(a.span[s].member[c], b.span[s].member[c])) return false;
  }
  return true;
}

// ---- Submitting commands ----

void Firmware::Submit(const Mailbox& m, Completion done) {
  // Three routes, from least to most exclusive: a shared transfer, a state-only command under the
  // shared lock, and everything else with the lock held alone. A transfer that TransferShared
  // declines has no status yet and falls through to the last route.
  uint8_t status;
  if ((m.opcode == OP_READ_LD || m.opcode == OP_WRITE_LD) && TransferShared(m, &status)) {
    done(status);
    return;
  }
  if (OnlyReadsState(m.opcode)) {
    {
      std::shared_lock<FirmwareLock> hold(lock_);
      status = ExecuteLocked(m);
    }
    // Called after the lock is released, as on the other routes, so the callback may submit
    // further commands without blocking on a lock its own thread holds.
    done(status);
    return;
  }
  {
    std::unique_lock<FirmwareLock> hold(lock_);
    // On true the operation owns `done` and the background thread answers later. On false `done`
    // has not been moved from, so the command can still run to its end below. Without a background
    // thread nobody would count the time down, so such a command runs at once.
    if (m.opcode == OP_PASS_THROUGH && backgroundRunning_ && StartDeviceOp(m, done)) return;
    status = ExecuteLocked(m);
    // Running a command can finish other work whose completions are queued. They are called here,
    // before this command's own answer, with the lock released for the duration.
    FlushCompletions(hold);
  }
  done(status);
}

// Turns the asynchronous Submit into a blocking call. For a timed device command the wait lasts
// until the background thread finishes it, and a pause lengthens it. Calling this for a timed
// command from a completion on the background thread would wait for that same thread and never
// return.
uint8_t Firmware::Execute(const Mailbox& m) {
  std::mutex doneLock;
  std::condition_variable doneChanged;
  bool finished = false;
  uint8_t result = 0;
  Submit(m, [&](uint8_t status) {
    // Notifying while doneLock is held keeps the waiting thread from returning, and destroying the
    // condition variable on its stack, before notify_all is done.
    std::lock_guard<std::mutex> hold(doneLock);
    result = status;
    finished = true;
    doneChanged.notify_all();
  });
  std::unique_lock<std::mutex> hold(doneLock);
  doneChanged.wait(hold, [&] { return finished; });
  return result;
}

// REQUIRES: `hold` owns the lock; it owns it again on return. In between, other threads may change
// anything, so a caller must not carry references or indexes into the firmware's containers across
// this call.
void Firmware::FlushCompletions(std::unique_lock<FirmwareLock>& hold) {
  if (readyCompletions_.empty()) return;
  std::vector<Completion> ready;
  // Taking the list out first means that completions queued while the lock is open go to a fresh
  // vector, and that no callback is called twice.
  ready.swap(readyCompletions_);
  hold.unlock();
  for (Completion& c : ready) c(0);  // each carries its own status
  hold.lock();
}

// Each check that fails returns false before anything has changed, so the caller can pass the same
// mailbox to the ordinary path, which then produces the status. Only past the last check are the
// slot, the queue and `done` touched.
bool Firmware::StartDeviceOp(const Mailbox& m, Completion& done) {
  uint8_t raw[kPassThroughSize];
  if (!dma_.Read(m.address, raw, kPassThroughSize)) return false;
  PassThroughBlock b = DecodePassThrough(raw);
  if (b.channel >= identity_.channels || b.target >= kTargets || b.cdbLength == 0 || b.cdbLength > kPassThroughCdbSize)
    return false;
  Slot& slot = At(b.channel, b.target);
  // `busy` admits one timed command per device. RemoveDevice relies on that when it stops
  // searching after the first match.
  if (!slot.device || slot.busy || !channelActive_[b.channel]) return false;
  uint32_t ms = slot.device->OperationMilliseconds(b.cdb.data(), b.cdbLength);
  // Commands that take no simulated time need no DeviceOp and run immediately.
  if (ms == 0) return false;
  if (b.cdb[0] == 0x04 && IsMember(b.channel, b.target) &&
      (slot.state == DEVSTATE_ONLINE || slot.state == DEVSTATE_REBUILD))
    return false;  // refused by the ordinary path
  auto op = std::make_unique<DeviceOp>();
  if (b.dataLength != 0) {
    if (Segments(b.dataAddress, b.scatterGatherCount, b.dataLength, &op->segments) != ST_OK) return false;
    // Data going to the device is copied from host memory now, while data coming from it is
    // scattered to the segments when the command finishes. The segment list is resolved once here
    // and kept for that.
    if (ScsiDevice::IsDataOut(b.cdb[0])) {
      op->out.resize(b.dataLength);
      if (!Gather(op->segments, op->out.data())) return false;
    }
  }
  op->channel = b.channel;
  op->target = b.target;
  op->blockAddress = m.address;
  op->block = b;
  op->remainingMs = ms;
  op->totalMs = ms;
  op->done = std::move(done);
  uint8_t kind = slot.device->Kind();
  // The names shown by Operations(). Bit 0 of byte 4 in the default case tells a load (1) from an
  // eject (0).
  switch (b.cdb[0]) {
    case 0x04: op->name = "format"; break;
    case 0x01: op->name = "rewind"; break;
    case 0x19: op->name = "erase"; break;
    default: op->name = (b.cdb[4] & 1) != 0 ? "load" : "eject"; break;
  }
  // Tape and CD-ROM devices show what they are doing in their device state while the time runs;
  // FinishDeviceOp sets them back to ready. The other operations are visible only through `busy`
  // and the operation list.
  if (kind == KIND_TAPE || kind == KIND_CDROM) {
    if (b.cdb[0] == 0x01) SetState(slot, DEVSTATE_REWINDING);
    if (b.cdb[0] == 0x1B && (b.cdb[4] & 1) == 0) SetState(slot, DEVSTATE_EJECTING);
  }
  slot.busy = true;
  deviceOps_.push_back(std::move(op));
  backgroundWake_.notify_all();
  return true;
}

// Carries out the command itself, now that its time is over, and queues the answer. With
// `deviceGone` the command is not executed and ends as aborted. REQUIRES: the lock held. The entry
// stays in deviceOps_ and the caller erases it, then calls FlushCompletions once its own changes
// are complete.
void Firmware::FinishDeviceOp(DeviceOp& op, bool deviceGone) {
  Slot& slot = At(op.channel, op.target);
  uint8_t status = ST_NO_DEVICE;
  if (!deviceGone && slot.device) {
    std::vector<uint8_t> in;
    bool dataOut = ScsiDevice::IsDataOut(op.block.cdb[0]);
    // A command that sends data expects none back, so its input limit is 0; otherwise the block's
    // data length bounds the answer.
    ScsiOutcome o = slot.device->Execute(op.block.cdb.data(), op.block.cdbLength, op.out.data(),
                                         static_cast<uint32_t>(op.out.size()), &in, dataOut ? 0 : op.block.dataLength);
    status = FinishPassThrough(op.blockAddress, op.block, o);
    if (status == ST_OK && !in.empty() && !Scatter(op.segments, in.data(), static_cast<uint32_t>(in.size())))
      status = ST_BUS_ERROR;
    slot.busy = false;
    if (slot.state == DEVSTATE_REWINDING || slot.state == DEVSTATE_EJECTING) SetState(slot, DEVSTATE_READY);
  } else if (deviceGone) {
    status = ST_OPERATION_ABORTED;
  }
  Completion done = std::move(op.done);
  // The status is bound into the callback, so the dummy argument FlushCompletions passes is
  // ignored. Calling `done` directly here would run host code under the firmware's lock.
  readyCompletions_.push_back([done, status](uint8_t) { done(status); });
}

// ---- The background thread ----

void Firmware::StartBackground() {
  // The new thread's first act is to take this lock, so it cannot look at the flags before they
  // are set. A second call while the thread runs changes nothing.
  std::lock_guard<FirmwareLock> hold(lock_);
  if (backgroundRunning_) return;
  backgroundRunning_ = true;
  stopBackground_ = false;
  backgroundThread_ = std::thread([this] { BackgroundLoop(); });
}

void Firmware::StopBackground() {
  {
    std::lock_guard<FirmwareLock> hold(lock_);
    if (!backgroundRunning_) return;
    stopBackground_ = true;
    backgroundWake_.notify_all();
  }
  // The join happens without the lock, because the loop must take the lock to see stopBackground_
  // and leave. Holding it here would block both threads for good.
  backgroundThread_.join();
  std::unique_lock<FirmwareLock> hold(lock_);
  // Cleared only after the join, with the lock held. A timed command submitted while the thread
  // was ending is therefore already in deviceOps_ and is answered by the loop below, and later
  // ones take the immediate path.
  backgroundRunning_ = false;
  for (auto& op : deviceOps_) {
    FinishDeviceOp(*op, true);
    // FinishDeviceOp leaves `busy` alone for a device that counts as gone, but here the device is
    // still in its slot and must accept commands again.
    At(op->channel, op->target).busy = false;
  }
  deviceOps_.clear();
  // PersistProgress may have skipped the latest chunks, so the final positions are written once
  // more.
  Persist();
  FlushCompletions(hold);
}

// At the default rate of 30 this gives 40960 * 30 / 100 = 12288 blocks per simulated second. A
// rate of 0 counts as 1, or 409 blocks, so that an operation still moves.
uint32_t Firmware::Speed() const {
  return kBlocksPerSecondAtFullRate * std::max<uint32_t>(rebuildRate_, 1) / 100;
}

// Timed device commands are not counted, since they wait for time and move no blocks. A halted
// reconstruction is not counted either: it stays in place until a new request, and counting it
// would keep the background loop spinning.
bool Firmware::HasBlockWork() const {
  if (!rebuilds_.empty() || (reconstruct_ && !reconstruct_->halted)) return true;
  for (const auto& op : driveOps_)
    if (op) return true;
  return false;
}

// Each pass converts elapsed real time into simulated time, counts the timed commands down by it,
// and gives the block operations credit to spend in chunks. The lock is held throughout except in
// the waits, between chunks and during completions.
void Firmware::BackgroundLoop() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<FirmwareLock> hold(lock_);
  Clock::time_point last = Clock::now();
  while (!stopBackground_) {
    bool blocks = !paused_ && HasBlockWork();
    if (!blocks && (paused_ || deviceOps_.empty())) {
      // Sleeps until there is something to move. While paused, neither kind of work wakes it.
      backgroundWake_.wait(hold, [&] { return stopBackground_ || (!paused_ && (HasBlockWork() || !deviceOps_.empty())); });
      // Restarting the clock keeps idle or paused time from being charged to the operations: a
      // two-hour pause must not finish a format at once.
      last = Clock::now();
      continue;
    }
    Clock::time_point now = Clock::now();
    double simulated = std::chrono::duration<double>(now - last).count() * timeFactor_;
    last = now;
    for (size_t i = 0; i < deviceOps_.size();) {
      // With a time factor of 10, a real pass of 10 ms takes 100 ms off the remaining time.
      deviceOps_[i]->remainingMs -= simulated * 1000.0;
      if (deviceOps_[i]->remainingMs <= 0) {
        FinishDeviceOp(*deviceOps_[i], false);
        // Erasing moves the next operation to index i, so the index advances only when nothing was
        // erased.
        deviceOps_.erase(deviceOps_.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    if (blocks) {
      // At 12288 blocks per simulated second and a time factor of 1, a pass of 10 ms earns about
      // 123 blocks. Credit is fractional, so slow rates still add up to whole blocks over several
      // passes.
      double gain = simulated * Speed();
      // Limits saved-up credit to a quarter second of real time, or one chunk if that is more; at
      // the default rate and factor 1 that is 3072 blocks. Without it, a long hold-up of this
      // thread would be followed by a burst far above the set speed.
      double cap = std::max<double>(kChunkBlocks, Speed() * timeFactor_ * 0.25);
      for (RebuildOp& op : rebuilds_) op.credit = std::min(op.credit + gain, cap);
      for (auto& op : driveOps_)
        if (op) op->credit = std::min(op->credit + gain, cap);
      if (reconstruct_) reconstruct_->credit = std::min(reconstruct_->credit + gain, cap);
      // Chunks, with the lock let go between them, for at most a slice of real time.
      Clock::time_point sliceEnd = now + std::chrono::milliseconds(20);
      // The conditions are evaluated again for every chunk because the lock was open in between: a
      // command may have paused, aborted or started an operation.
      while (!stopBackground_ && !paused_ && HasBlockWork() && Clock::now() < sliceEnd) {
        bool any = false;
        for (size_t i = 0; i < rebuilds_.size(); ++i) any = any || rebuilds_[i].credit >= 1;
        for (auto& op : driveOps_) any = any || (op && op->credit >= 1);
        any = any || (reconstruct_ && !reconstruct_->halted && reconstruct_->credit >= 1);
        // Less than one whole block of credit is left everywhere, so the rest of the slice would
        // do nothing. The fractions are kept for the next pass.
        if (!any) break;
        Advance(kChunkBlocks, true);
        FlushCompletions(hold);
        // Gives waiting commands a chance to take the lock between two chunks.
        hold.unlock();
        std::this_thread::yield();
        hold.lock();
      }
      PersistProgress();
    }
    FlushCompletions(hold);
    backgroundWake_.wait_for(hold, std::chrono::milliseconds(10), [&] { return stopBackground_; });
  }
}

// Moves every running block operation by one chunk. With `useCredit` each moves at most what it
// has earned and pays for what it moved; without it, as for StepOperations, each gets `blocks`
// regardless of rate. REQUIRES: the lock held.
void Firmware::Advance(uint32_t blocks, bool useCredit) {
  auto allowance = [&](double credit) -> uint32_t {
    if (!useCredit) return blocks;
    return credit < 1 ? 0 : static_cast<uint32_t>(std::min<double>(credit, blocks));
  };
  for (size_t i = 0; i < rebuilds_.size();) {
    size_t before = rebuilds_.size();
    uint32_t n = allowance(rebuilds_[i].credit);
    uint32_t moved = n == 0 ? 0 : StepRebuild(i, n);
    // A smaller vector means that the rebuild ended and was erased, so index i already names the
    // next one and there is no credit left to charge.
    if (rebuilds_.size() == before) {
      if (useCredit) rebuilds_[i].credit -= moved;
      ++i;
    }
  }
  for (int d = 0; d < kMaximumLogicalDrives; ++d) {
    if (!driveOps_[d]) continue;
    uint32_t n = allowance(driveOps_[d]->credit);
    uint32_t moved = n == 0 ? 0 : StepDriveOp(d, n);
    // The step may have ended the operation and emptied the optional, so it is tested again before
    // the charge; the reconstruction below needs the same test.
    if (useCredit && driveOps_[d]) driveOps_[d]->credit -= moved;
  }
  if (reconstruct_ && !reconstruct_->halted) {
    uint32_t n = allowance(reconstruct_->credit);
    uint32_t moved = n == 0 ? 0 : StepReconstruct(n);
    if (useCredit && reconstruct_) reconstruct_->credit -= moved;
  }
}

void Firmware::SetWorkDirectory(std::string directory) {
  std::lock_guard<FirmwareLock> hold(lock_);
  workDirectory_ = std::move(directory);
}

void Firmware::SetTimeFactor(double factor) {
  std::lock_guard<FirmwareLock> hold(lock_);
  // A factor of 0 or below becomes 0.001, so simulated time cannot stop or run backwards; stopping
  // it is what PauseOperations is for.
  timeFactor_ = std::clamp(factor, 0.001, 1e9);
  backgroundWake_.notify_all();
}

double Firmware::TimeFactor() const {
  std::lock_guard<FirmwareLock> hold(lock_);
  return timeFactor_;
}

void Firmware::PauseOperations(bool paused) {
  std::lock_guard<FirmwareLock> hold(lock_);
  paused_ = paused;
  backgroundWake_.notify_all();
}

bool Firmware::StepOperations(uint32_t blocks) {
  std::unique_lock<FirmwareLock> hold(lock_);
  // Splits the request into chunks: 600 blocks run as 256, 256 and 88. It ends early when nothing
  // is left to move, and it ignores a pause, so tests can pause the background thread and step by
  // hand.
  for (uint32_t done = 0; done < blocks && HasBlockWork(); done += std::min(blocks - done, kChunkBlocks))
    Advance(std::min(blocks - done, kChunkBlocks), false);
  Persist();
  FlushCompletions(hold);
  return HasBlockWork();
}

bool Firmware::OperationsRunning() const {
  std::lock_guard<FirmwareLock> hold(lock_);
  return HasBlockWork() || !deviceOps_.empty();
}

// Limits how often a moving position reaches the state file. After an interruption, a resumed
// operation repeats what it had done since the last write. Starts, ends and phase changes do not
// go through here and call Persist themselves.
void Firmware::PersistProgress() {
  auto now = std::chrono::steady_clock::now();
  if (now - lastProgressPersist_ < std::chrono::seconds(1)) return;
  lastProgressPersist_ = now;
  Persist();
}

// ---- Progress, for the progress opcodes and for show ----

namespace {
// A running operation never reports 100, even when its last block is done; 100 comes from the
// stored outcome once the operation has really ended. 50 of 200 gives 25, and 200 of 200 gives 99.
int Percent(uint64_t done, uint64_t total) {
  if (total == 0) return 99;
  return static_cast<int>(std::min<uint64_t>(99, done * 100 / total));
}
}  // namespace

uint64_t Firmware::MemberBlocks(const LogicalDrive& d, int span) const { return SpanMemberBlocks(d.geometry, span); }

// A disk may serve several spans, each of which adds its member blocks: spans of 1000 and 500
// blocks make 1500. StepRebuild walks drives and spans in this same order, so RebuildOp::done is a
// position within this sum.
uint64_t Firmware::RebuildTotal(int channel, int target) const {
  uint64_t total = 0;
  for (const LogicalDrive& d : drives_)
    for (int s = 0; s < d.geometry.spans; ++s)
      for (int c = 0; c < d.geometry.columns; ++c)
        if (SameMember(d.geometry.span[s].member[c], {static_cast<uint8_t>(channel), static_cast<uint8_t>(target)}))
          total += MemberBlocks(d, s);
  return total;
}

std::vector<OperationInfo> Firmware::Operations() const {
  std::lock_guard<FirmwareLock> hold(lock_);
  std::vector<OperationInfo> out;
  for (const RebuildOp& op : rebuilds_)
    out.push_back({"rebuild", op.channel * kTargets + op.target, Percent(op.done, RebuildTotal(op.channel, op.target))});
  for (int d = 0; d < kMaximumLogicalDrives; ++d) {
    if (!driveOps_[d] || static_cast<size_t>(d) >= drives_.size()) continue;
    uint64_t total = 0;
    for (int s = 0; s < drives_[d].geometry.spans; ++s) total += MemberBlocks(drives_[d], s);
    out.push_back({driveOps_[d]->kind == DriveOpKind::kInitialize ? "initialize" : "check", d,
                   Percent(driveOps_[d]->done, total)});
  }
  if (reconstruct_) {
    uint64_t source = drives_[reconstruct_->drive].capacity, target = reconstruct_->target.capacity;
    // Both phases share one scale. With a source of 1000 blocks and a target of 3000, block 500 of
    // phase 2 is 1500 of 4000, shown as 37 per cent.
    uint64_t done = reconstruct_->phase == 1 ? reconstruct_->position : source + reconstruct_->position;
    out.push_back({"reconstruct", reconstruct_->drive, Percent(done, source + target)});
  }
  for (const auto& op : deviceOps_)
    out.push_back({op->name, op->channel * kTargets + op->target,
                   op->totalMs == 0 ? 99 : std::clamp(static_cast<int>(100 - op->remainingMs * 100 / op->totalMs), 0, 99)});
  return out;
}

// A running operation answers with its percentage, a finished one with its stored outcome for as
// long as that is kept, and otherwise there is ST_NO_OPERATION. If the value cannot be delivered
// to the host, the delivery's status replaces the operation's.
uint8_t Firmware::Progress(const Mailbox& m) {
  auto answer32 = [&](uint8_t status, uint32_t value) {
    if (status >= 0x10) return status;  // a failure moves no host memory
    uint8_t out[4];
    le::Put32(out, value);
    uint8_t written = Answer(m.address, out, 4);
    return written == ST_OK ? status : written;
  };
  int p1 = m.parameters[0], p2 = m.parameters[1];
  switch (m.opcode) {
    case OP_REBUILD_PROGRESS: {
      if (p1 >= identity_.channels || p2 >= kTargets) return ST_INVALID_PARAMETER;
      for (const RebuildOp& op : rebuilds_)
        if (op.channel == p1 && op.target == p2) return answer32(ST_OK, Percent(op.done, RebuildTotal(p1, p2)));
      auto it = rebuildOutcomes_.find(p1 * kTargets + p2);
      if (it == rebuildOutcomes_.end()) return ST_NO_OPERATION;
      return answer32(it->second.status, it->second.value);
    }
    case OP_INITIALIZE_PROGRESS:
    case OP_CHECK_CONSISTENCY_PROGRESS: {
      if (p1 >= kMaximumLogicalDrives) return ST_INVALID_PARAMETER;
      DriveOpKind kind = m.opcode == OP_INITIALIZE_PROGRESS ? DriveOpKind::kInitialize : DriveOpKind::kCheck;
      // The kind must match: asking for the initialization while a check runs yields the outcome
      // of the last initialization, not the progress of the check.
      if (driveOps_[p1] && driveOps_[p1]->kind == kind && static_cast<size_t>(p1) < drives_.size()) {
        uint64_t total = 0;
        for (int s = 0; s < drives_[p1].geometry.spans; ++s) total += MemberBlocks(drives_[p1], s);
        return answer32(ST_OK, Percent(driveOps_[p1]->done, total));
      }
      const auto& outcome = kind == DriveOpKind::kInitialize ? initializeOutcomes_[p1] : checkOutcomes_[p1];
      if (!outcome) return ST_NO_OPERATION;
      return answer32(outcome->status, outcome->value);
    }
    default: {  // OP_RECONSTRUCTION_PROGRESS: one byte
      if (p1 >= kMaximumLogicalDrives) return ST_INVALID_PARAMETER;
      uint8_t status, value;
      if (reconstruct_ && reconstruct_->drive == p1) {
        uint64_t source = drives_[p1].capacity, target = reconstruct_->target.capacity;
        uint64_t done = reconstruct_->phase == 1 ? reconstruct_->position : source + reconstruct_->position;
        // A halted reconstruction still exists, but it is reported as failed so that the host
        // knows a new request is needed to go on.
        status = reconstruct_->halted ? ST_RECONSTRUCT_TARGET_FAILED : ST_OK;
        value = static_cast<uint8_t>(Percent(done, source + target));
      } else if (reconstructOutcomes_[p1]) {
        status = reconstructOutcomes_[p1]->status;
        value = static_cast<uint8_t>(reconstructOutcomes_[p1]->value);
      } else {
        return ST_NO_OPERATION;
      }
      if (status >= 0x10) return status;
      uint8_t written = Answer(m.address, &value, 1);
      return written == ST_OK ? status : written;
    }
  }
}

uint8_t Firmware::Abort(const Mailbox& m) {
  int p1 = m.parameters[0], p2 = m.parameters[1];
  if (m.opcode == OP_ABORT_REBUILD) {
    if (p1 >= identity_.channels || p2 >= kTargets) return ST_INVALID_PARAMETER;
    for (size_t i = 0; i < rebuilds_.size(); ++i) {
      if (rebuilds_[i].channel == p1 && rebuilds_[i].target == p2) {
        // Any status other than ST_OK makes EndRebuild set the disk to failed, since it holds only
        // part of its data. A later rebuild begins at block 0.
        EndRebuild(i, {ST_OPERATION_ABORTED, 0});
        return ST_OK;
      }
    }
    return ST_NO_OPERATION;
  }
  if (p1 >= kMaximumLogicalDrives) return ST_INVALID_PARAMETER;
  DriveOpKind kind = m.opcode == OP_ABORT_INITIALIZE ? DriveOpKind::kInitialize : DriveOpKind::kCheck;
  if (!driveOps_[p1] || driveOps_[p1]->kind != kind) return ST_NO_OPERATION;
  // Aborting does not undo anything: blocks already zeroed or repaired stay that way.
  EndDriveOp(p1, {ST_OPERATION_ABORTED, 0});
  return ST_OK;
}

// ---- Rebuild ----

bool Firmware::DiskRebuilding(int channel, int target) const {
  for (const RebuildOp& op : rebuilds_)
    if (op.channel == channel && op.target == target) return true;
  return false;
}

// A drive is busy with its own initialization or check, with its reconstruction, or with a rebuild
// of any of its members. A drive number that does not exist is not busy, so callers check the
// range themselves.
bool Firmware::DriveBusy(int drive) const {
  if (drive < 0 || static_cast<size_t>(drive) >= drives_.size()) return false;
  if (driveOps_[drive] || (reconstruct_ && reconstruct_->drive == drive)) return true;
  const LogicalDriveGeometry& g = drives_[drive].geometry;
  for (const RebuildOp& op : rebuilds_)
    for (int s = 0; s < g.spans; ++s)
      for (int c = 0; c < g.columns; ++c)
        if (g.span[s].member[c].channel == op.channel && g.span[s].member[c].target == op.target) return true;
  return false;
}

// Checks everything first and changes the slot only when nothing stands in the way, so a refusal
// leaves no trace. RebuildCanRun applies similar conditions to rebuilds resumed from the state
// file; a change here usually belongs there too.
uint8_t Firmware::StartRebuild(int channel, int target) {
  if (channel >= identity_.channels || target >= kTargets) return ST_INVALID_PARAMETER;
  Slot& slot = At(channel, target);
  if (!slot.device || slot.device->Kind() != KIND_DISK) return ST_NO_DEVICE;
  if (!IsMember(channel, target) || reconstruct_) return reconstruct_ ? ST_BUSY : ST_STATE_REFUSED;
  if (DiskRebuilding(channel, target)) return ST_BUSY;
  // DEVSTATE_REBUILD is accepted because a disk can carry that state without an operation; the
  // test above has already excluded one whose rebuild runs.
  if (slot.state != DEVSTATE_FAILED && slot.state != DEVSTATE_REBUILD) return ST_STATE_REFUSED;
  MemberRef me{static_cast<uint8_t>(channel), static_cast<uint8_t>(target)};
  for (size_t i = 0; i < drives_.size(); ++i) {
    const LogicalDriveGeometry& g = drives_[i].geometry;
    for (int s = 0; s < g.spans; ++s) {
      bool here = false;
      for (int c = 0; c < g.columns; ++c) here = here || SameMember(g.span[s].member[c], me);
      if (!here) continue;
      if (g.raidLevel == 0) return ST_STATE_REFUSED;  // nothing to rebuild from
      if (driveOps_[i]) return ST_BUSY;
      for (int c = 0; c < g.columns; ++c) {
        MemberRef o = g.span[s].member[c];
        if (SameMember(o, me)) continue;
        const Slot& other = At(o.channel, o.target);
        // The missing data is computed from the other columns of the span, so one more absent or
        // offline member makes it unrecoverable. Every span the disk serves has to pass, because
        // the one rebuild covers them all.
        if (!other.device || other.state != DEVSTATE_ONLINE) return ST_STATE_REFUSED;
      }
    }
  }
  static_cast<Disk*>(slot.device.get())->SetStopped(false);
  SetState(slot, DEVSTATE_REBUILD);
  rebuilds_.push_back({channel, target, 0, 0});
  // The outcome of an earlier rebuild must not answer a progress query for this disk any more.
  rebuildOutcomes_.erase(channel * kTargets + target);
  RecomputeDriveStates();
  Persist();
  backgroundWake_.notify_all();
  return ST_OK;
}

// Finds the span in which op.done lies, recomputes one piece of the disk from the other columns
// and writes it. The lock is held alone for the chunk, so no host write can fall between reading
// the others and writing the result.
uint32_t Firmware::StepRebuild(size_t index, uint32_t blocks) {
  RebuildOp& op = rebuilds_[index];
  MemberRef me{static_cast<uint8_t>(op.channel), static_cast<uint8_t>(op.target)};
  Slot& slot = At(op.channel, op.target);
  if (!slot.device || slot.device->Kind() != KIND_DISK || slot.state != DEVSTATE_REBUILD) {
    EndRebuild(index, {ST_OPERATION_FAILED, 0});
    return 0;
  }
  Members members(*this);
  uint64_t base = 0;
  for (const LogicalDrive& d : drives_) {
    const LogicalDriveGeometry& g = d.geometry;
    for (int s = 0; s < g.spans; ++s) {
      int column = -1;
      for (int c = 0; c < g.columns; ++c)
        if (SameMember(g.span[s].member[c], me)) column = c;
      if (column < 0) continue;
      uint64_t span = MemberBlocks(d, s);
      // With spans of 1000 and 500 blocks and 1200 done, the first span is skipped, base becomes
      // 1000 and the work goes on at offset 200 of the second.
      if (op.done >= base + span) {
        base += span;
        continue;
      }
      uint64_t offset = op.done - base;
      // A piece stops at the end of its span, because the next span has its own start block and
      // perhaps other members: at offset 200 of 500, a request for 400 blocks yields 300.
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(blocks, span - offset));
      uint32_t lba = static_cast<uint32_t>(g.span[s].startBlock + offset);
      size_t bytesN = static_cast<size_t>(n) * kBlockSize;
      std::vector<uint8_t> data(bytesN, 0), scratch(bytesN);
      for (int c = 0; c < g.columns; ++c) {
        if (c == column) continue;
        MemberRef o = g.span[s].member[c];
        if (!members.Readable(o) || !members.Read(o, lba, n, scratch.data())) {
          EndRebuild(index, {ST_OPERATION_FAILED, 0});
          return 0;
        }
        // A mirror needs just the one readable copy. At the parity levels the XOR of all columns
        // of a row is zero, so the XOR of the others equals the missing column, be it data or
        // parity: 0x0F and 0x3C give 0x33.
        if (g.raidLevel == 1) {
          data.swap(scratch);
          break;
        }
        XorInto(data.data(), scratch.data(), bytesN);
      }
      if (!members.Write(me, lba, n, data.data())) {
        EndRebuild(index, {ST_OPERATION_FAILED, 0});
        return 0;
      }
      op.done += n;
      // EndRebuild erases the entry `op` refers to, so from here on only local values such as n
      // may be used.
      if (op.done >= RebuildTotal(op.channel, op.target)) EndRebuild(index, {ST_OK, 100});
      return n;
    }
  }
  EndRebuild(index, {ST_OK, 100});  // nothing (left) to rebuild
  return 0;
}

void Firmware::EndRebuild(size_t index, Outcome outcome) {
  // Copied before the erase, since the reference would dangle. The disk then comes online on
  // success and is failed otherwise, and the drives' states are recomputed from that.
  RebuildOp op = rebuilds_[index];
  rebuilds_.erase(rebuilds_.begin() + static_cast<long>(index));
  rebuildOutcomes_[op.channel * kTargets + op.target] = outcome;
  Slot& slot = At(op.channel, op.target);
  if (slot.device && slot.state == DEVSTATE_REBUILD)
    SetState(slot, outcome.status == ST_OK ? DEVSTATE_ONLINE : DEVSTATE_FAILED);
  RecomputeDriveStates();
  Persist();
}

void Firmware::ResumeRebuilds() {
  // Runs backwards because entries are erased on the way. Together with the loops below it leaves
  // one rebuild for each member disk in the rebuild state, and none for other disks.
  for (size_t i = rebuilds_.size(); i-- > 0;) {
    const Slot& s = At(rebuilds_[i].channel, rebuilds_[i].target);
    if (!s.device || s.state != DEVSTATE_REBUILD || !IsMember(rebuilds_[i].channel, rebuilds_[i].target))
      rebuilds_.erase(rebuilds_.begin() + static_cast<long>(i));
  }
  for (int c = 0; c < kChannels; ++c) {
    for (int t = 0; t < kTargets; ++t) {
      const Slot& s = At(c, t);
      if (!s.device || s.state != DEVSTATE_REBUILD || DiskRebuilding(c, t) || !IsMember(c, t)) continue;
      uint64_t done = 0;
      auto it = storedRebuildPositions_.find(c * kTargets + t);
      // A rebuild continues at its saved position if there is one, cut to the present total, and
      // otherwise starts at block 0.
      if (it != storedRebuildPositions_.end()) done = std::min(it->second, RebuildTotal(c, t));
      rebuilds_.push_back({c, t, done, 0});
    }
  }
  // Saved positions are good for one use; kept longer, they would let a later rebuild of the same
  // disk skip blocks it has not written.
  storedRebuildPositions_.clear();
  backgroundWake_.notify_all();
}

// ---- Initialize and consistency check ----

uint8_t Firmware::StartDriveOp(int drive, DriveOpKind kind) {
  if (drive < 0 || static_cast<size_t>(drive) >= drives_.size()) return ST_INVALID_PARAMETER;
  if (DriveBusy(drive)) return ST_BUSY;
  const LogicalDrive& d = drives_[drive];
  if (d.state == LDSTATE_OFFLINE) return ST_DRIVE_OFFLINE;
  if (kind == DriveOpKind::kCheck) {
    if (d.geometry.raidLevel == 0) return ST_INVALID_PARAMETER;  // nothing to check against
    // A check reads every column and so needs an optimal drive. An initialization may run on a
    // degraded one, as StepDriveOp passes over members that cannot be written.
    if (d.state != LDSTATE_OPTIMAL) return ST_STATE_REFUSED;
  }
  DriveOp op;
  op.kind = kind;
  driveOps_[drive] = op;
  (kind == DriveOpKind::kInitialize ? initializeOutcomes_ : checkOutcomes_)[drive].reset();
  Persist();
  backgroundWake_.notify_all();
  return ST_OK;
}

// REQUIRES: an operation on this drive. Its kind is read before the reset, because it selects the
// outcome table that the progress query will look in. References to the operation are invalid
// afterwards.
void Firmware::EndDriveOp(int drive, Outcome outcome) {
  DriveOpKind kind = driveOps_[drive]->kind;
  driveOps_[drive].reset();
  (kind == DriveOpKind::kInitialize ? initializeOutcomes_ : checkOutcomes_)[drive] = outcome;
  Persist();
}

// op.done counts member blocks over the spans in order, so it advances by one for a block on every
// column at once. The first span whose end lies beyond it is the one to work on, and base is where
// that span begins.
uint32_t Firmware::StepDriveOp(int drive, uint32_t blocks) {
  DriveOp& op = *driveOps_[drive];
  const LogicalDrive& d = drives_[drive];
  const LogicalDriveGeometry& g = d.geometry;
  uint64_t base = 0;
  int span = -1;
  for (int s = 0; s < g.spans; ++s) {
    uint64_t n = MemberBlocks(d, s);
    if (op.done < base + n) {
      span = s;
      break;
    }
    base += n;
  }
  // The position is already at the end, as for a drive without member blocks; finish without
  // moving anything.
  if (span < 0) {
    Outcome end{ST_OK, 100};
    if (op.kind == DriveOpKind::kCheck && op.repaired != 0) end.status = ST_INCONSISTENCIES_REPAIRED;
    EndDriveOp(drive, end);
    return 0;
  }
  const SpanGeometry& sp = g.span[span];
  uint64_t offset = op.done - base;
  uint64_t spanBlocks = MemberBlocks(d, span);
  Members members(*this);
  uint32_t moved = 0;
  // Zeros on every member form a consistent drive at any level: mirrors are equal and the parity
  // of zero data is zero. That is why no row or column arithmetic is needed here.
  if (op.kind == DriveOpKind::kInitialize) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(blocks, spanBlocks - offset));
    int written = 0;
    for (int c = 0; c < g.columns; ++c) {
      if (!members.Writable(sp.member[c])) continue;  // a missing member gets its zeros from a rebuild
      if (!members.Zero(sp.member[c], static_cast<uint32_t>(sp.startBlock + offset), n)) {
        EndDriveOp(drive, {ST_OPERATION_FAILED, 0});
        return 0;
      }
      ++written;
    }
    // With no writable member left nothing was zeroed, so reporting progress would be false.
    if (written == 0) {
      EndDriveOp(drive, {ST_OPERATION_FAILED, 0});
      return 0;
    }
    moved = n;
  } else {
    // Row by row (a stripe unit of member blocks), so each row's parity column is known.
    uint32_t unit = g.raidLevel == 1 ? kChunkBlocks : g.stripeBlocks;
    // Works in whole rows. With a unit of 128 and a resumed offset of 200, the first piece is 128
    // - 72 = 56 blocks, and from then on pieces start on a row boundary. The last row may go past
    // `blocks`; the caller then charges more than the credit, which is earned back before the next
    // step.
    while (moved < blocks && offset < spanBlocks) {
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(unit - offset % unit, spanBlocks - offset));
      uint32_t lba = static_cast<uint32_t>(sp.startBlock + offset);
      size_t bytesN = static_cast<size_t>(n) * kBlockSize;
      std::vector<std::vector<uint8_t>> columns(g.columns, std::vector<uint8_t>(bytesN));
      for (int c = 0; c < g.columns; ++c) {
        if (!members.Readable(sp.member[c]) || !members.Read(sp.member[c], lba, n, columns[c].data())) {
          EndDriveOp(drive, {ST_OPERATION_FAILED, 0});
          return moved;
        }
      }
      if (g.raidLevel == 1) {
        // Nothing tells which half of a mirror is right, so column 0 is taken as the reference and
        // copied over column 1. `repaired` counts pieces rewritten, not blocks.
        if (columns[0] != columns[1]) {
          if (!members.Write(sp.member[1], lba, n, columns[0].data())) {
            EndDriveOp(drive, {ST_OPERATION_FAILED, 0});
            return moved;
          }
          ++op.repaired;
        }
      } else {
        // The XOR over all columns including parity is zero for a consistent row. Any other result
        // leads to a new parity computed from the data columns, which are taken as correct.
        std::vector<uint8_t> sum(columns[0]);
        for (int c = 1; c < g.columns; ++c) XorInto(sum.data(), columns[c].data(), bytesN);
        if (!AllZero(sum.data(), bytesN)) {
          // The parity column depends on the row number, offset divided by stripe size. This is
          // why a piece must not reach across two rows.
          int pc = ParityColumnOf(g, static_cast<uint32_t>(offset / g.stripeBlocks));
          std::vector<uint8_t> parity(bytesN, 0);
          for (int c = 0; c < g.columns; ++c)
            if (c != pc) XorInto(parity.data(), columns[c].data(), bytesN);
          if (!members.Write(sp.member[pc], lba, n, parity.data())) {
            EndDriveOp(drive, {ST_OPERATION_FAILED, 0});
            return moved;
          }
          ++op.repaired;
        }
      }
      offset += n;
      moved += n;
    }
  }
  // The position moves only after the whole step has succeeded; the failure paths above end the
  // operation and must not touch `op` again.
  op.done += moved;
  uint64_t total = 0;
  for (int s = 0; s < g.spans; ++s) total += MemberBlocks(d, s);
  if (op.done >= total) {
    Outcome end{ST_OK, 100};
    if (op.kind == DriveOpKind::kCheck && op.repaired != 0) end.status = ST_INCONSISTENCIES_REPAIRED;
    EndDriveOp(drive, end);
  }
  return moved;
}

// ---- Reconstruction ----

uint8_t Firmware::Reconstruct(const Mailbox& m) {
  uint8_t raw[kReconstructionRequestSize];
  if (!dma_.Read(m.address, raw, sizeof raw)) return ST_BUS_ERROR;
  ReconstructionRequest q = DecodeReconstructionRequest(raw);
  if (q.operation == RECONSTRUCT_QUERY) {
    if (!reconstruct_) return ST_NO_OPERATION;
    EncodeReconstructionRequest(reconstruct_->request, raw);
    return Answer(m.address, raw, sizeof raw);
  }
  if (q.operation > RECONSTRUCT_REMOVE || q.logicalDrive >= drives_.size() || q.driveCount > 8)
    return ST_INVALID_PARAMETER;
  int drive = q.logicalDrive;
  // A halted reconstruction is taken up again by a new request for its drive: the staging
  // image, which holds the data, is laid out into the new request's layout.
  bool retry = reconstruct_ && reconstruct_->halted && reconstruct_->drive == drive;
  if (!retry && (reconstruct_ || DriveBusy(drive))) return ST_BUSY;
  const LogicalDrive& source = drives_[drive];
  if (source.geometry.spans != 1) return ST_INVALID_PARAMETER;  // spanned drives keep their layout
  if (source.state == LDSTATE_OFFLINE) return ST_DRIVE_OFFLINE;
  // The request can leave the level as it is, but the stripe size is always taken from the
  // request.
  uint8_t level = q.raidLevel == RECONSTRUCT_LEVEL_UNCHANGED ? source.record.raidLevel : q.raidLevel;
  if (level != 0 && level != 1 && level != 3 && level != 5) return ST_INVALID_PARAMETER;
  uint8_t stripe = 0;
  if (!StripeSectorsOfKilobytes(q.stripeKilobytes, &stripe)) return ST_INVALID_PARAMETER;

  const SpanGeometry& span = source.geometry.span[0];
  std::vector<MemberRef> members(span.member.begin(), span.member.begin() + source.geometry.columns);
  std::vector<MemberRef> added, removed;
  // Each listed drive is one byte, channel in the high half and target in the low half: 0x23 is
  // channel 2, target 3.
  auto listed = [&](int i) { return MemberRef{static_cast<uint8_t>(q.drives[i] >> 4), static_cast<uint8_t>(q.drives[i] & 15)}; };
  if (q.operation == RECONSTRUCT_ADD) {
    if (q.driveCount == 0) return ST_INVALID_PARAMETER;
    for (int i = 0; i < q.driveCount; ++i) {
      MemberRef n = listed(i);
      if (n.channel >= identity_.channels || n.target == kAdapterTarget) return ST_INVALID_PARAMETER;
      const Slot& s = At(n.channel, n.target);
      if (!s.device || s.device->Kind() != KIND_DISK || !channelActive_[n.channel]) return ST_NO_DEVICE;
      if (s.state != DEVSTATE_READY || IsMember(n.channel, n.target)) return ST_STATE_REFUSED;
      // A new member holds the span at the same start block and length as the existing ones, so
      // the end of the span must lie on the disk. The sum is formed in 64 bits so that it cannot
      // wrap.
      if (static_cast<uint64_t>(span.startBlock) + span.sectors > s.device->Sectors()) return ST_INVALID_PARAMETER;
      for (const MemberRef& o : added)
        if (SameMember(o, n)) return ST_INVALID_PARAMETER;
      added.push_back(n);
      members.push_back(n);
    }
  } else if (q.operation == RECONSTRUCT_REMOVE) {
    // One disk per request, since a degraded redundant drive can do without one member only.
    if (q.driveCount != 1) return ST_INVALID_PARAMETER;
    MemberRef out = listed(0);
    auto it = std::find_if(members.begin(), members.end(), [&](MemberRef r) { return SameMember(r, out); });
    if (it == members.end()) return ST_INVALID_PARAMETER;
    removed.push_back(out);
    members.erase(it);
  }
  // Every member that stays must hold its data; a degraded drive may only lose its missing one.
  for (const MemberRef& r : members) {
    const Slot& s = At(r.channel, r.target);
    bool isNew = std::any_of(added.begin(), added.end(), [&](MemberRef a) { return SameMember(a, r); });
    if (!isNew && (!s.device || s.state != DEVSTATE_ONLINE)) return ST_STATE_REFUSED;
  }
  // Checked with the member count after the change: taking one disk from a RAID 5 of three leaves
  // two, which fits RAID 0 or 1 but no longer RAID 5.
  if (!ColumnsFit(level, static_cast<int>(members.size()))) return ST_INVALID_PARAMETER;

  auto op = std::make_unique<ReconstructOp>();
  op->drive = drive;
  op->request = q;
  op->target = source;
  LogicalDriveRecord& r = op->target.record;
  r.raidLevel = level;
  r.stripeSectors = stripe;
  r.columns = static_cast<uint8_t>(members.size());
  r.span[0].channel.fill(0);
  r.span[0].target.fill(0);
  for (size_t c = 0; c < members.size(); ++c) {
    r.span[0].channel[c] = members[c].channel;
    r.span[0].target[c] = members[c].target;
  }
  op->target.geometry = GeometryOf(r);
  if (SpanCapacity(op->target.geometry, 0) == 0) return ST_INVALID_PARAMETER;
  op->target.capacity = Capacity(op->target.geometry);
  if (op->target.capacity < source.capacity) return ST_INVALID_PARAMETER;  // the data would not fit
  if (workDirectory_.empty()) return ST_OPERATION_FAILED;
  op->stagingPath = workDirectory_ + "/reconstruct-ld" + std::to_string(drive) + ".img";
  // A retry starts directly in phase 2 at position 0 and must keep the image, as the old layout
  // may already be overwritten. A fresh start removes any leftover image of that name instead.
  if (retry) {
    op->phase = 2;  // the staging image holds every block already
  } else {
    ::unlink(op->stagingPath.c_str());
  }
  std::string why;
  op->staging = Disk::Open(op->stagingPath, op->target.capacity, {}, &why);
  if (!op->staging) {
    if (!retry) ::unlink(op->stagingPath.c_str());  // no half-made staging image stays behind
    return ST_OPERATION_FAILED;
  }
  op->added = added;
  op->removed = removed;
  // The added disks go online before the first step so that the layout's writes reach them, and so
  // that no other command finds them ready and takes them.
  for (const MemberRef& a : added) SetState(At(a.channel, a.target), DEVSTATE_ONLINE);
  // On a retry the halted operation is set aside rather than destroyed, so that it can be put back
  // if the changed state cannot be saved. In a fresh start this is null.
  replacedReconstruct_ = std::move(reconstruct_);
  reconstruct_ = std::move(op);
  reconstructOutcomes_[drive].reset();
  RecomputeDriveStates();
  Persist();
  backgroundWake_.notify_all();
  return Answer(m.address, raw, sizeof raw);
}

// Phase 1 copies the drive into the staging image in logical order; phase 2 writes the image out
// in the new layout. Old and new layouts use the same disk areas, so writing directly from one to
// the other would overwrite blocks not yet read.
uint32_t Firmware::StepReconstruct(uint32_t blocks) {
  ReconstructOp& op = *reconstruct_;
  LogicalDrive& source = drives_[op.drive];
  if (op.phase == 1) {
    if (op.position >= source.capacity) {
      op.phase = 2;
      op.position = 0;
      RecomputeDriveStates();
      // The phase change is saved before the first block of the new layout is written. If the
      // state still said phase 1, a restart would read the old layout from disks that are already
      // partly overwritten.
      Persist();
      return 0;
    }
    Members members(*this);
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(blocks, source.capacity - op.position));
    std::vector<uint8_t> data(static_cast<size_t>(n) * kBlockSize);
    uint32_t lba = static_cast<uint32_t>(op.position);
    // Nothing of the old layout is overwritten yet: a failure here leaves the drive as it was.
    if (!ReadLogical(source.geometry, members, lba, n, data.data())) {
      // Ending without adoption frees the added disks and discards the image; the drive carries on
      // in its old layout.
      EndReconstruct({ST_RECONSTRUCT_SOURCE_FAILED, 0}, false);
      return 0;
    }
    if (!op.staging->WriteBlocks(lba, n, data.data())) {
      EndReconstruct({ST_RECONSTRUCT_TARGET_FAILED, 0}, false);
      return 0;
    }
    op.position += n;
    return n;
  }
  if (op.position >= op.target.capacity) {
    EndReconstruct({ST_OK, 100}, true);
    return 0;
  }
  // Runs to the target's capacity, not the source's, so that the space gained is laid out and gets
  // valid parity too.
  uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(blocks, op.target.capacity - op.position));
  std::vector<uint8_t> data(static_cast<size_t>(n) * kBlockSize);
  uint32_t lba = static_cast<uint32_t>(op.position);
  // From here on the staging image may be the only full copy: it is never given up unless the
  // new layout holds every block.
  if (!op.staging->ReadBlocks(lba, n, data.data())) {
    HaltReconstruct();
    return 0;
  }
  // LayOutStaged has already halted the operation when it returns false. The position stays where
  // it was, so the failed piece does not count as done.
  if (!LayOutStaged(lba, n, data.data())) return 0;
  op.position += n;
  // This destroys the operation `op` refers to; only n is used afterwards.
  if (op.position >= op.target.capacity) EndReconstruct({ST_OK, 100}, true);
  return n;
}

bool Firmware::FailMembersThatMissedWrites(const Members& members) {
  bool failed = false;
  for (const MemberRef& m : members.WriteFailures()) {
    const Slot& s = At(m.channel, m.target);
    // A rebuilding member is left out: it is not yet relied on for reads.
    if (s.device && s.state == DEVSTATE_ONLINE) {
      FailLocked(m.channel, m.target);
      failed = true;
    }
  }
  if (failed) RecomputeDriveStates();
  return failed;
}

bool Firmware::LayOutStaged(uint32_t lba, uint32_t count, const uint8_t* data) {
  ReconstructOp& op = *reconstruct_;
  Members members(*this);
  // The new layout's disks may hold anything where nothing was laid out yet: each row's
  // parity comes from the row itself.
  bool placed = WriteLogical(op.target.geometry, members, lba, count, data, ParityUpdate::kFromRow);
  // Failing the members first matters, because LayoutState below then judges the layout without
  // them. A parity layout that lost one member goes on, while one that cannot spare it is offline
  // and halts.
  FailMembersThatMissedWrites(members);
  if (placed && LayoutState(op.target.geometry) != LDSTATE_OFFLINE) return true;
  HaltReconstruct();
  return false;
}

void Firmware::HaltReconstruct() {
  ReconstructOp& op = *reconstruct_;
  op.halted = true;
  // The new layout is given up: disks it added that still work are free again.
  for (const MemberRef& a : op.added) {
    Slot& s = At(a.channel, a.target);
    if (s.device && s.state == DEVSTATE_ONLINE) SetState(s, DEVSTATE_READY);
  }
  // Emptied so that a later end or retry does not set these disks back again; by then they may
  // serve another purpose.
  op.added.clear();
  RecomputeDriveStates();
  Persist();
}

void Firmware::EndReconstruct(Outcome outcome, bool adopt) {
  // The operation is taken out first, because ReplaceFailedMembers does nothing while reconstruct_
  // is set, and the drive states must be computed for the layout that now counts.
  std::unique_ptr<ReconstructOp> op = std::move(reconstruct_);
  if (adopt) {
    // Record, geometry and capacity change together; the drive's state is recomputed below. Disks
    // that are no longer part of the layout become ready and can be used elsewhere.
    drives_[op->drive].record = op->target.record;
    drives_[op->drive].geometry = op->target.geometry;
    drives_[op->drive].capacity = op->target.capacity;
    for (const MemberRef& r : op->removed) {
      Slot& s = At(r.channel, r.target);
      if (s.device && s.state == DEVSTATE_ONLINE) SetState(s, DEVSTATE_READY);
    }
    ++configChange_;
  } else {
    for (const MemberRef& a : op->added) {
      Slot& s = At(a.channel, a.target);
      if (s.device && s.state == DEVSTATE_ONLINE) SetState(s, DEVSTATE_READY);
    }
  }
  // Closes the image before its file is removed.
  op->staging.reset();
  ::unlink(op->stagingPath.c_str());
  reconstructOutcomes_[op->drive] = outcome;
  RecomputeDriveStates();
  ReplaceFailedMembers();  // a member lost while the new layout was written
  Persist();
}

// ---- Hot spares, failures and the other fault injections ----

void Firmware::ReplaceFailedMembers() {
  if (reconstruct_) return;
  bool changed = false;
  for (size_t i = 0; i < drives_.size(); ++i) {
    LogicalDriveGeometry& g = drives_[i].geometry;
    if (g.raidLevel == 0) continue;
    for (int s = 0; s < g.spans; ++s) {
      int missing = -1, count = 0;
      for (int c = 0; c < g.columns; ++c) {
        const Slot& slot = At(g.span[s].member[c].channel, g.span[s].member[c].target);
        if (!slot.device || slot.state != DEVSTATE_ONLINE) {
          ++count;
          missing = c;
        }
      }
      // With none missing there is nothing to do, and with two or more in a span the data could
      // not be rebuilt.
      if (count != 1) continue;
      MemberRef failed = g.span[s].member[missing];
      const Slot& failedSlot = At(failed.channel, failed.target);
      // The one member that is not online is already being rebuilt, so no spare is spent on it.
      if (failedSlot.device && failedSlot.state == DEVSTATE_REBUILD) continue;
      // The spare must hold every span the failed disk served, where it served it.
      uint64_t needed = 0;
      // Finds the highest end block among the failed disk's spans: spans at 0 with 1000 sectors
      // and at 1000 with 500 need a spare of at least 1500 sectors.
      for (const LogicalDrive& d : drives_)
        for (int x = 0; x < d.geometry.spans; ++x)
          for (int c = 0; c < d.geometry.columns; ++c)
            if (SameMember(d.geometry.span[x].member[c], failed))
              needed = std::max<uint64_t>(needed, static_cast<uint64_t>(d.geometry.span[x].startBlock) +
                                                      d.geometry.span[x].sectors);
      int spareChannel = -1, spareTarget = -1;
      // The first fitting spare by channel and then target is taken, even if a smaller one further
      // on would do. Spares on inactive channels are passed over.
      for (int ch = 0; ch < identity_.channels && spareChannel < 0; ++ch) {
        if (!channelActive_[ch]) continue;
        for (int t = 0; t < kTargets; ++t) {
          const Slot& cand = At(ch, t);
          if (cand.device && cand.device->Kind() == KIND_DISK && cand.state == DEVSTATE_HOTSPARE &&
              cand.device->Sectors() >= needed) {
            spareChannel = ch;
            spareTarget = t;
            break;
          }
        }
      }
      if (spareChannel < 0) continue;
      MemberRef spare{static_cast<uint8_t>(spareChannel), static_cast<uint8_t>(spareTarget)};
      // The failed disk is replaced wherever it appears, not just in this span, because the single
      // rebuild covers all of the spare's spans. Geometry and record are changed in step, as the
      // data path reads one and the state file stores the other.
      for (LogicalDrive& d : drives_) {
        for (int x = 0; x < d.geometry.spans; ++x) {
          for (int c = 0; c < d.geometry.columns; ++c) {
            if (!SameMember(d.geometry.span[x].member[c], failed)) continue;
            d.geometry.span[x].member[c] = spare;
            d.record.span[x].channel[c] = spare.channel;
            d.record.span[x].target[c] = spare.target;
          }
        }
      }
      Slot& spareSlot = At(spareChannel, spareTarget);
      spareSlot.hotSpareValue = 0;
      static_cast<Disk*>(spareSlot.device.get())->SetStopped(false);
      SetState(spareSlot, DEVSTATE_REBUILD);
      rebuilds_.push_back({spareChannel, spareTarget, 0, 0});
      rebuildOutcomes_.erase(spareChannel * kTargets + spareTarget);
      changed = true;
    }
  }
  if (changed) {
    ++configChange_;
    RecomputeDriveStates();
    backgroundWake_.notify_all();
  }
}

// A running rebuild of the disk is ended first, so that its progress query reports a failure and
// no later step writes to the disk. The caller recomputes the drive states.
void Firmware::FailLocked(int channel, int target) {
  for (size_t i = 0; i < rebuilds_.size(); ++i)
    if (rebuilds_[i].channel == channel && rebuilds_[i].target == target) EndRebuild(i, {ST_OPERATION_FAILED, 0});
  SetState(At(channel, target), DEVSTATE_FAILED);
}

bool Firmware::FailDevice(int channel, int target, std::string* error) {
  std::lock_guard<FirmwareLock> hold(lock_);
  if (channel < 0 || channel >= identity_.channels || target < 0 || target >= kTargets) {
    *error = "no channel " + std::to_string(channel) + " target " + std::to_string(target) + " on this adapter";
    return false;
  }
  Slot& slot = At(channel, target);
  if (!slot.device || slot.device->Kind() != KIND_DISK) {
    *error = "no disk at channel " + std::to_string(channel) + " target " + std::to_string(target);
    return false;
  }
  // From here to EndChange the calls to Persist only mark the state as changed. Failure, spare and
  // new rebuild are thus saved together or taken back together.
  Undo undo = BeginChange();
  FailLocked(channel, target);
  // The drive states are recomputed with the disk failed, then a spare is looked for;
  // ReplaceFailedMembers recomputes them again if it found one.
  RecomputeDriveStates();
  ReplaceFailedMembers();
  Persist();
  return EndChange(undo, error);
}

std::unique_ptr<ScsiDevice> Firmware::RemoveDevice(int channel, int target) {
  std::unique_lock<FirmwareLock> hold(lock_);
  if (channel < 0 || channel >= kChannels || target < 0 || target >= kTargets) return nullptr;
  Slot& slot = At(channel, target);
  if (!slot.device) return nullptr;
  // Whatever still works on the device is ended before the device leaves the slot: first its
  // rebuild, then its timed command, which is answered as aborted.
  for (size_t i = 0; i < rebuilds_.size(); ++i)
    if (rebuilds_[i].channel == channel && rebuilds_[i].target == target) EndRebuild(i, {ST_OPERATION_FAILED, 0});
  for (size_t i = 0; i < deviceOps_.size(); ++i) {
    if (deviceOps_[i]->channel == channel && deviceOps_[i]->target == target) {
      FinishDeviceOp(*deviceOps_[i], true);
      deviceOps_.erase(deviceOps_.begin() + static_cast<long>(i));
      break;
    }
  }
  std::unique_ptr<ScsiDevice> device = std::move(slot.device);
  slot.busy = false;
  slot.predictive = 0;
  SetState(slot, DEVSTATE_EMPTY);
  NotifyEnclosures(channel, target, false, false);
  RecomputeDriveStates();
  ReplaceFailedMembers();
  Persist();
  // Comes last because it opens the lock: by then the slot is empty, the spare is in place and the
  // state is written, so a callback sees a finished removal.
  FlushCompletions(hold);
  return device;
}

bool Firmware::InsertDevice(int channel, int target, std::unique_ptr<ScsiDevice> device, std::string* error) {
  std::lock_guard<FirmwareLock> hold(lock_);
  if (channel < 0 || channel >= identity_.channels || target < 0 || target >= kTargets || target == kAdapterTarget) {
    *error = "channel " + std::to_string(channel) + " target " + std::to_string(target) + " holds no slot";
    return false;
  }
  Slot& slot = At(channel, target);
  if (slot.device) {
    *error = "channel " + std::to_string(channel) + " target " + std::to_string(target) + " is taken";
    return false;
  }
  if (!device) {
    *error = "no device to insert";
    return false;
  }
  slot.device = std::move(device);
  slot.busy = false;
  slot.predictive = 0;
  slot.hotSpareValue = 0;
  bool disk = slot.device->Kind() == KIND_DISK;
  // A disk put in a member's place may hold anything, so it is not read until a rebuild has filled
  // it.
  SetState(slot, disk && IsMember(channel, target) ? DEVSTATE_FAILED : DEVSTATE_READY);
  // A new processor device has not seen its channel yet, so it is told about each device already
  // present. The enclosures are told of the newcomer by the call below.
  if (slot.device->Kind() == KIND_PROCESSOR)
    for (int t = 0; t < kTargets; ++t)
      if (t != target && At(channel, t).device) slot.device->ChannelDeviceChanged(t, true, false);
  NotifyEnclosures(channel, target, true, true);
  RecomputeDriveStates();
  Persist();
  return true;
}

bool Firmware::SetPredictiveFailure(int channel, int target, uint8_t value, std::string* error) {
  std::lock_guard<FirmwareLock> hold(lock_);
  if (channel < 0 || channel >= identity_.channels || target < 0 || target >= kTargets ||
      !At(channel, target).device || At(channel, target).device->Kind() != KIND_DISK) {
    *error = "no disk at channel " + std::to_string(channel) + " target " + std::to_string(target);
    return false;
  }
  if (value > 3) {
    *error = "a predictive-failure value is 0 to 3";
    return false;
  }
  Undo undo = BeginChange();
  At(channel, target).predictive = value;
  // Setting the value back to 0 is no new event and leaves the counter alone. The counter is a
  // byte and wraps from 255 to 0, so a reader should look for a change, not for a larger value.
  if (value != 0) ++predictiveCounter_;
  Persist();
  return EndChange(undo, error);
}

bool Firmware::SetBattery(uint8_t status, std::string* error) {
  std::lock_guard<FirmwareLock> hold(lock_);
  Undo undo = BeginChange();
  battery_ = status;
  Persist();
  return EndChange(undo, error);
}

bool Firmware::PostCheckCondition(int channel, int target, const std::array<uint8_t, kCheckConditionSenseBytes>& sense,
                                  std::string* error) {
  std::lock_guard<FirmwareLock> hold(lock_);
  if (channel < 0 || channel >= identity_.channels || target < 0 || target >= kTargets) {
    *error = "no channel " + std::to_string(channel) + " target " + std::to_string(target) + " on this adapter";
    return false;
  }
  Undo undo = BeginChange();
  LogCheckCondition(channel, target, sense);
  Persist();
  return EndChange(undo, error);
}

void Firmware::LogCheckCondition(int channel, int target, const std::array<uint8_t, kCheckConditionSenseBytes>& sense) {
  // head names the entry to write next, so once the ring is full the oldest entry is overwritten.
  // The counter goes on independently of head, which lets a host notice new entries even after a
  // full turn. Saving is left to the caller.
  CheckConditionEntry& e = checkConditions_.entry[checkConditions_.head % kCheckConditionEntries];
  e.channel = static_cast<uint8_t>(channel);
  e.target = static_cast<uint8_t>(target);
  e.sense = sense;
  checkConditions_.head = static_cast<uint8_t>((checkConditions_.head + 1) % kCheckConditionEntries);
  ++checkConditionCounter_;
}

uint8_t Firmware::Battery() const {
  std::lock_guard<FirmwareLock> hold(lock_);
  return battery_;
}

uint8_t Firmware::PredictiveFailure(int channel, int target) const {
  std::lock_guard<FirmwareLock> hold(lock_);
  if (channel < 0 || channel >= kChannels || target < 0 || target >= kTargets) return 0;
  return At(channel, target).predictive;
}

CheckConditionRing Firmware::CheckConditions() const {
  std::lock_guard<FirmwareLock> hold(lock_);
  return checkConditions_;
}

EnquiryBlock Firmware::Enquiry() const {
  std::lock_guard<FirmwareLock> hold(lock_);
  return EnquiryLocked();
}

// Builds the block from the current state each time. REQUIRES: the lock held, shared or alone.
EnquiryBlock Firmware::EnquiryLocked() const {
  EnquiryBlock e;
  e.logicalDrives = static_cast<uint8_t>(drives_.size());
  e.statusBitCount = static_cast<uint8_t>(drives_.size());
  for (size_t i = 0; i < drives_.size(); ++i) {
    e.logicalDriveStates[i] = drives_[i].state;
    // Bit i stands for logical drive i and is set when it is not optimal: drives 0 and 2 degraded
    // give 0x05.
    if (drives_[i].state != LDSTATE_OPTIMAL) e.statusBits |= static_cast<uint8_t>(1u << i);
  }
  e.checkConditionCounter = checkConditionCounter_;
  e.configChange = configChange_;
  e.configChangeViewOnly = configChange_;
  e.battery = battery_;
  for (int ch = 0; ch < kChannels; ++ch) {
    for (int slot = 0; slot < kSlotsPerChannel; ++slot) {
      const Slot& s = At(ch, TargetOfSlot(slot));
      // Current state in the high half, previous state in the low half, so a current 3 after a 4
      // reads 0x34. Slots and targets are numbered differently, hence TargetOfSlot for the lookup.
      e.deviceStates[ch * kSlotsPerChannel + slot] = static_cast<uint8_t>(s.state << 4 | s.previousState);
    }
  }
  e.predictiveFailureCounter = predictiveCounter_;
  return e;
}

// ---- Device, channel and alarm commands ----

uint8_t Firmware::StartDevice(const Mailbox& m) {
  int ch = m.parameters[0], tg = m.parameters[1], mode = m.parameters[2];
  if (ch >= identity_.channels || tg >= kTargets) return ST_INVALID_PARAMETER;
  Slot& slot = At(ch, tg);
  if (!slot.device || !channelActive_[ch]) return ST_NO_DEVICE;
  // Both accepted modes do the same here; the value is only checked.
  if (mode != 1 && mode != 2) return ST_INVALID_PARAMETER;
  if (slot.device->Kind() != KIND_DISK) return ST_INVALID_PARAMETER;
  static_cast<Disk*>(slot.device.get())->SetStopped(false);
  return ST_OK;
}

uint8_t Firmware::StopDevice(const Mailbox& m) {
  int ch = m.parameters[0], tg = m.parameters[1];
  if (ch >= identity_.channels || tg >= kTargets) return ST_INVALID_PARAMETER;
  Slot& slot = At(ch, tg);
  if (!slot.device || !channelActive_[ch]) return ST_NO_DEVICE;
  if (slot.device->Kind() != KIND_DISK) return ST_INVALID_PARAMETER;
  // A disk that is online or being rebuilt is in use and may not be stopped. StartRebuild and
  // ReplaceFailedMembers for their part start a stopped disk before they use it.
  if (slot.state == DEVSTATE_ONLINE || slot.state == DEVSTATE_REBUILD) return ST_STATE_REFUSED;
  static_cast<Disk*>(slot.device.get())->SetStopped(true);
  return ST_OK;
}

uint8_t Firmware::ChannelCommand(const Mailbox& m) {
  int ch = m.parameters[0];
  if (ch >= identity_.channels) return ST_INVALID_PARAMETER;
  if (m.opcode == OP_GET_CHANNEL_INFO) {
    ChannelInfo info;
    for (int c = 0; c < identity_.channels; ++c) {
      // Wide termination includes the narrow part, so it sets both bits. Channels 0, 1 and 2 set
      // to wide, narrow and none give a wide mask of 0x01 and a narrow mask of 0x03.
      if (termination_[c] == TERMINATION_WIDE) info.wideTerminated |= static_cast<uint8_t>(1u << c);
      if (termination_[c] != TERMINATION_NONE) info.narrowTerminated |= static_cast<uint8_t>(1u << c);
      info.active[c] = channelActive_[c] ? 1 : 0;
    }
    uint8_t out[kChannelInfoSize];
    EncodeChannelInfo(info, out);
    return Answer(m.address, out, kChannelInfoSize);
  }
  if (m.opcode == OP_DEACTIVATE_CHANNEL) {
    for (int t = 0; t < kTargets; ++t) {
      const Slot& s = At(ch, t);
      if (s.device && (s.state == DEVSTATE_ONLINE || s.state == DEVSTATE_REBUILD) && IsMember(ch, t))
        return ST_STATE_REFUSED;  // its logical drives would lose the member
    }
    channelActive_[ch] = false;
  } else {
    uint8_t termination = m.parameters[1];
    if (termination != TERMINATION_NONE && termination != TERMINATION_NARROW && termination != TERMINATION_WIDE)
      return ST_INVALID_PARAMETER;
    // Activating an inactive channel keeps its termination unless one is given; on an
    // active channel the value sets the termination (0 takes it off).
    if (!channelActive_[ch]) {
      channelActive_[ch] = true;
      if (termination != TERMINATION_NONE) termination_[ch] = termination;
    } else {
      termination_[ch] = termination;
    }
  }
  Persist();
  return ST_OK;
}

// The action byte is read from the mailbox address, and the resulting alarm setting is written
// back to the same byte. Setting the value it already has does not cause a write of the state.
uint8_t Firmware::AlarmControl(const Mailbox& m) {
  uint8_t action = 0;
  if (!dma_.Read(m.address, &action, 1)) return ST_BUS_ERROR;
  switch (action) {
    case 0:
    case 1:
      if (alarm_ != action) {
        alarm_ = action;
        Persist();
      }
      break;
    case 2:  // silence the sounding alarm: nothing sounds here
    case 3:  // query
      break;
    default:
      return ST_INVALID_PARAMETER;
  }
  return Answer(m.address, &alarm_, 1);
}

// ---- Persistence of the operations ----

std::string Firmware::OperationsText() const {
  std::ostringstream out;
  for (const RebuildOp& op : rebuilds_) out << "rebuild " << op.channel << " " << op.target << " " << op.done << "\n";
  for (int d = 0; d < kMaximumLogicalDrives; ++d) {
    if (!driveOps_[d]) continue;
    if (driveOps_[d]->kind == DriveOpKind::kInitialize)
      out << "initialize " << d << " " << driveOps_[d]->done << "\n";
    else
      out << "check " << d << " " << driveOps_[d]->done << " " << driveOps_[d]->repaired << "\n";
  }
  if (reconstruct_) {
    uint8_t request[kReconstructionRequestSize];
    EncodeReconstructionRequest(reconstruct_->request, request);
    // The new layout is stored as a configuration block with one drive, which lets the ordinary
    // encoder and decoder handle it. The disks added and removed are not stored; LoadOperation
    // works them out again.
    ConfigBlock c;
    c.logicalDrives = 1;
    c.drive[0] = reconstruct_->target.record;
    uint8_t block[kConfigBlockSize];
    EncodeConfig(c, block);
    out << "reconstruct " << reconstruct_->phase << " " << reconstruct_->position << " "
        << Hex(request, sizeof request) << " " << Hex(block, sizeof block) << (reconstruct_->halted ? " halted" : "")
        << "\n";
  }
  return out.str();
}

// Checks one saved line against the drives and slots, which must be loaded before it is called,
// and takes it over. `words` must not be empty. On false *why names the reason and this line has
// installed no operation.
bool Firmware::LoadOperation(const std::vector<std::string>& words, std::string* why) {
  auto number = [](const std::string& w, uint64_t limit, uint64_t* out) {
    // At most 12 digits and nothing else are let through, so stoull can neither throw nor
    // overflow.
    if (w.empty() || w.size() > 12 || w.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::stoull(w);
    return *out <= limit;
  };
  const std::string& key = words[0];
  uint64_t a = 0, b = 0, c = 0;
  if (key == "rebuild") {
    if (words.size() != 4 || !number(words[1], kChannels - 1, &a) || !number(words[2], kTargets - 1, &b) ||
        !number(words[3], 0xFFFFFFFFFFull, &c)) {
      *why = "bad rebuild line";
      return false;
    }
    // A disk that is gone is missing from its drives, and its rebuild with it.
    const Slot& s = At(static_cast<int>(a), static_cast<int>(b));
    if (s.device) {
      uint64_t total = RebuildTotal(static_cast<int>(a), static_cast<int>(b));
      if (s.state != DEVSTATE_REBUILD || total == 0) {
        *why = "rebuild of channel " + words[1] + " target " + words[2] + ", which is no rebuilding member";
        return false;
      }
      if (c >= total) {
        *why = "rebuild position " + words[3] + " is not inside the disk's " + std::to_string(total) + " member blocks";
        return false;
      }
    }
    // The position is only noted here. ResumeRebuilds creates the operation, and ignores the note
    // when the disk is absent.
    storedRebuildPositions_[static_cast<int>(a * kTargets + b)] = c;
    return true;
  }
  if (key == "initialize" || key == "check") {
    size_t want = key == "check" ? 4 : 3;
    if (words.size() != want || !number(words[1], kMaximumLogicalDrives - 1, &a) || !number(words[2], 0xFFFFFFFFFFull, &b) ||
        (want == 4 && !number(words[3], 0xFFFFFFFF, &c))) {
      *why = "bad " + key + " line";
      return false;
    }
    if (a >= drives_.size()) {
      *why = key + " of logical drive " + std::to_string(a) + ", which does not exist";
      return false;
    }
    const LogicalDrive& d = drives_[a];
    uint64_t total = 0;
    for (int s = 0; s < d.geometry.spans; ++s) total += MemberBlocks(d, s);
    // A position at the very end is refused, because the step that reaches the end also removes
    // the operation, so it is not saved in that form.
    if (b >= total) {
      *why = key + " position " + words[2] + " is not inside the drive's " + std::to_string(total) + " member blocks";
      return false;
    }
    if (key == "check" && d.geometry.raidLevel == 0) {
      *why = "check of logical drive " + words[1] + ", which is RAID 0";
      return false;
    }
    // A drive has room for one operation, so a second line would silently replace the first.
    if (driveOps_[a]) {
      *why = "a second operation on logical drive " + words[1];
      return false;
    }
    DriveOp op;
    op.kind = key == "check" ? DriveOpKind::kCheck : DriveOpKind::kInitialize;
    op.done = b;
    op.repaired = static_cast<uint32_t>(c);
    driveOps_[a] = op;
    return true;
  }
  // reconstruct <phase> <position> <request> <block> [halted]
  std::vector<uint8_t> request, block;
  // The sixth word is optional and goes with phase 2 only, since phase 1 ends on a failure instead
  // of halting.
  bool halted = words.size() == 6 && words[5] == "halted";
  if ((words.size() != 5 && !halted) || (halted && words[1] != "2") || !number(words[1], 2, &a) || a < 1 || !number(words[2], 0xFFFFFFFF, &b) ||
      !Unhex(words[3], &request) || request.size() != kReconstructionRequestSize || !Unhex(words[4], &block) ||
      block.size() != kConfigBlockSize) {
    *why = "bad reconstruct line";
    return false;
  }
  auto op = std::make_unique<ReconstructOp>();
  op->request = DecodeReconstructionRequest(request.data());
  op->drive = op->request.logicalDrive;
  if (static_cast<size_t>(op->drive) >= drives_.size() || drives_[op->drive].geometry.spans != 1) {
    *why = "reconstruction of a logical drive that cannot have one";
    return false;
  }
  LogicalDriveRecord r = DecodeConfig(block.data()).drive[0];
  // A stripe of 0 passes here, as it stands for 256 sectors.
  if (r.spans != 1 || !ColumnsFit(r.raidLevel, r.columns) || r.stripeSectors > 128) {
    *why = "the reconstruction's new layout cannot run";
    return false;
  }
  for (int col = 0; col < r.columns; ++col) {
    // The members must be in range before any of them is used as an index into the slots below.
    if (r.span[0].channel[col] >= identity_.channels || r.span[0].target[col] >= kTargets ||
        r.span[0].target[col] == kAdapterTarget) {
      *why = "the reconstruction's new layout names a member out of range";
      return false;
    }
  }
  op->target = drives_[op->drive];
  op->target.record = r;
  op->target.geometry = GeometryOf(r);
  op->target.capacity = Capacity(op->target.geometry);
  if (op->target.capacity < drives_[op->drive].capacity) {
    *why = "the reconstruction's new layout is smaller than the drive";
    return false;
  }
  // Within what the phase copies: the drive into the staging image, then that out.
  uint64_t phaseBlocks = a == 1 ? drives_[op->drive].capacity : op->target.capacity;
  // Phase 1 may stand exactly at its end, because the switch to phase 2 is a step of its own.
  // Phase 2 may not, because the step that writes the last block ends the operation.
  if (b > phaseBlocks || (a == 2 && b == phaseBlocks)) {
    *why = "reconstruction position " + words[2] + " is not inside phase " + words[1] + "'s " +
           std::to_string(phaseBlocks) + " blocks";
    return false;
  }
  // The new layout's members: each once, each a disk that holds the span, and none that
  // serves another drive (its data would be overwritten).
  const SpanGeometry& span = op->target.geometry.span[0];
  for (int col = 0; col < op->target.geometry.columns; ++col) {
    MemberRef m = span.member[col];
    for (int k = 0; k < col; ++k) {
      if (SameMember(span.member[k], m)) {
        *why = "the reconstruction's new layout names a member twice";
        return false;
      }
    }
    const Slot& s = At(m.channel, m.target);
    // An absent disk is let through: the new layout may have lost a member and still run degraded.
    if (s.device && (s.device->Kind() != KIND_DISK ||
                     static_cast<uint64_t>(span.startBlock) + span.sectors > s.device->Sectors())) {
      *why = "the reconstruction's new layout does not fit on its disks";
      return false;
    }
    for (size_t i = 0; i < drives_.size(); ++i) {
      const LogicalDriveGeometry& g = drives_[i].geometry;
      // The drive's own members are expected in the new layout, so that drive is left out of the
      // comparison.
      for (int x = 0; x < g.spans && static_cast<int>(i) != op->drive; ++x) {
        for (int c = 0; c < g.columns; ++c) {
          if (SameMember(g.span[x].member[c], m)) {
            *why = "the reconstruction's new layout takes a member of logical drive " + std::to_string(i);
            return false;
          }
        }
      }
    }
  }
  op->phase = static_cast<int>(a);
  op->position = b;
  op->halted = halted;
  op->stagingPath = workDirectory_ + "/reconstruct-ld" + std::to_string(op->drive) + ".img";
  struct stat st {};
  bool exists = !workDirectory_.empty() && ::stat(op->stagingPath.c_str(), &st) == 0;
  // In phase 2 the old layout may be partly overwritten, so without the image the data cannot be
  // completed. In phase 1 the drive itself still holds everything and the copy can begin again.
  if (op->phase == 2 && !exists) {
    *why = "the staging image " + op->stagingPath + " of the reconstruction is missing";
    return false;
  }
  if (!exists) op->position = 0;  // phase 1 starts again
  if (workDirectory_.empty()) {
    *why = "no directory for the reconstruction's staging image";
    return false;
  }
  std::string error;
  op->staging = Disk::Open(op->stagingPath, op->target.capacity, {}, &error);
  if (!op->staging) {
    *why = error;
    return false;
  }
  const SpanGeometry& was = drives_[op->drive].geometry.span[0];
  const SpanGeometry& will = op->target.geometry.span[0];
  // A member of the new layout that the old one lacks was added; the loop below finds those that
  // were removed in the same way. A halted reconstruction gets neither list, as its added disks
  // were released when it halted.
  for (int col = 0; col < op->target.geometry.columns && !op->halted; ++col) {
    bool old = false;
    for (int k = 0; k < drives_[op->drive].geometry.columns; ++k) old = old || SameMember(was.member[k], will.member[col]);
    if (!old) op->added.push_back(will.member[col]);
  }
  for (int k = 0; k < drives_[op->drive].geometry.columns && !op->halted; ++k) {
    bool stays = false;
    for (int col = 0; col < op->target.geometry.columns; ++col) stays = stays || SameMember(was.member[k], will.member[col]);
    if (!stays) op->removed.push_back(was.member[k]);
  }
  // Puts the added disks online again, as Reconstruct did when the operation began, so that the
  // new layout can be written.
  for (const MemberRef& m : op->added) {
    Slot& s = At(m.channel, m.target);
    if (s.device && s.device->Kind() == KIND_DISK) s.state = DEVSTATE_ONLINE;
  }
  // Installed only after the last check, so a refused line leaves no half-built reconstruction
  // behind.
  reconstruct_ = std::move(op);
  return true;
}

// An operation resumed from the state file runs only where its start command would start it
// now; any other ends as failed, as it would at its next step.
void Firmware::EndOperationsThatCannotRun() {
  for (int d = 0; d < kMaximumLogicalDrives; ++d) {
    if (!driveOps_[d] || static_cast<size_t>(d) >= drives_.size()) continue;
    const LogicalDrive& drive = drives_[d];
    bool held = reconstruct_ && reconstruct_->drive == d;
    const LogicalDriveGeometry& g = drive.geometry;
    // A drive operation and a rebuild on the same drive exclude each other, and of the two it is
    // the drive operation that ends. Rebuilds are judged afterwards.
    for (const RebuildOp& op : rebuilds_)
      for (int s = 0; s < g.spans; ++s)
        for (int c = 0; c < g.columns; ++c)
          held = held || SameMember(g.span[s].member[c], {static_cast<uint8_t>(op.channel), static_cast<uint8_t>(op.target)});
    bool check = driveOps_[d]->kind == DriveOpKind::kCheck;
    if (held || drive.state == LDSTATE_OFFLINE || (check && drive.state != LDSTATE_OPTIMAL))
      EndDriveOp(d, {ST_OPERATION_FAILED, 0});
  }
  // Goes backwards because EndRebuild erases the entry at i.
  for (size_t i = rebuilds_.size(); i-- > 0;)
    if (!RebuildCanRun(rebuilds_[i])) EndRebuild(i, {ST_OPERATION_FAILED, 0});
}

// Tests every span the disk serves: the level must be redundant, and all other members must be
// present and online. The slot of the disk itself is not looked at; StepRebuild does that before
// each chunk.
bool Firmware::RebuildCanRun(const RebuildOp& op) const {
  MemberRef me{static_cast<uint8_t>(op.channel), static_cast<uint8_t>(op.target)};
  for (size_t i = 0; i < drives_.size(); ++i) {
    const LogicalDriveGeometry& g = drives_[i].geometry;
    for (int s = 0; s < g.spans; ++s) {
      bool here = false;
      for (int c = 0; c < g.columns; ++c) here = here || SameMember(g.span[s].member[c], me);
      if (!here) continue;
      // Nothing to rebuild from, or the drive is held by its reconstruction.
      if (g.raidLevel == 0 || (reconstruct_ && reconstruct_->drive == static_cast<int>(i))) return false;
      for (int c = 0; c < g.columns; ++c) {
        MemberRef o = g.span[s].member[c];
        if (SameMember(o, me)) continue;
        const Slot& other = At(o.channel, o.target);
        if (!other.device || other.state != DEVSTATE_ONLINE) return false;
      }
    }
  }
  return true;
}

}  // namespace adapter
