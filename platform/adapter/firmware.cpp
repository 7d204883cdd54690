/*
 * Runs the commands of a simulated RAID adapter. Mailboxes go through ExecuteLocked and
 * RunCommand, while logical drive transfers can also take TransferShared, which lets them run side
 * by side under a shared lock. Slots, logical drives and running operations form one state behind
 * lock_. A configuration, from the host or from saved text, must pass Plan, which only checks it,
 * before Adopt installs it. A command that changes saved state runs between BeginChange and
 * EndChange: either the new state is written once at the end, or the old state comes back.
 */
#include "platform/adapter/firmware.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <thread>

#include "platform/adapter/firmware_members.h"
#include "platform/adapter/hex.h"
#include "platform/base/byte_order.h"

namespace adapter {

namespace {

// The record keeps the stripe in one byte, which cannot hold 256, so 0 stands for it.
uint32_t StripeBlocks(uint8_t stripeSectors) { return stripeSectors == 0 ? 256u : stripeSectors; }

bool ValidStripe(uint8_t s) {
  return s == 0 || s == 1 || s == 2 || s == 4 || s == 8 || s == 16 || s == 32 || s == 64 || s == 128;
}

// A version text in the inquiry's 4-character field: cut, or padded with blanks.
std::array<char, 4> VersionField(const std::string& s) {
  // There is no terminating zero: "AB" becomes "AB" and two blanks, "12345" becomes "1234".
  std::array<char, 4> out{' ', ' ', ' ', ' '};
  for (size_t i = 0; i < 4 && i < s.size(); ++i) out[i] = s[i];
  return out;
}

}  // namespace

Firmware::Firmware(AdapterIdentity identity, scsiport::DmaSpace& dma) : identity_(std::move(identity)), dma_(dma) {
  // Bounded once here, so that a channel checked against identity_.channels is also a valid index
  // into the arrays of kChannels entries.
  identity_.channels = std::clamp<uint8_t>(identity_.channels, 1, kChannels);
}

void Firmware::AttachDevice(int channel, int target, std::unique_ptr<ScsiDevice> device) {
  std::lock_guard<FirmwareLock> hold(lock_);
  // A position out of range, or the adapter's own target, is ignored, and the device passed in is
  // destroyed on return.
  if (channel < 0 || channel >= kChannels || target < 0 || target >= kTargets || target == kAdapterTarget) return;
  Slot& s = At(channel, target);
  s.device = std::move(device);
  s.state = s.previousState = s.device ? DEVSTATE_READY : DEVSTATE_EMPTY;
  if (!s.device) return;
  // Notices go both ways: a new enclosure first learns of the devices already on its channel, then
  // the channel's other enclosures learn of the new device. `inserted` is false in both, so
  // attaching does not raise insertion counts.
  if (s.device->Kind() == KIND_PROCESSOR) {
    for (int t = 0; t < kTargets; ++t)
      if (t != target && At(channel, t).device) s.device->ChannelDeviceChanged(t, true, false);
  }
  NotifyEnclosures(channel, target, true, false);
}

void Firmware::NotifyEnclosures(int channel, int target, bool present, bool inserted) {
  for (int t = 0; t < kTargets; ++t) {
    Slot& s = At(channel, t);
    if (t != target && s.device && s.device->Kind() == KIND_PROCESSOR)
      s.device->ChannelDeviceChanged(target, present, inserted);
  }
}

// Until a writer is set, WriteState counts every save as a success, so changes stay in memory
// only.
void Firmware::SetStateWriter(StateWriter writer) {
  std::lock_guard<FirmwareLock> hold(lock_);
  writer_ = std::move(writer);
}

// ---- Persisted state ----
//
//   # comment
//   version 1
//   rebuild-rate <0-100>
//   config <2872 hex digits: the configuration block>
//   hotspare <channel> <target> <value>
//   battery <status byte>
//   alarm <0 disabled, 1 enabled>
//   channel <channel> <active 0/1> <termination 0, 2, 3>
//   predictive <channel> <target> <value 1-3>
//   predictive-counter <n>
//   check-conditions <counter> <162 hex digits: the ring>
//   rebuild <channel> <target> <member blocks done>
//   initialize <drive> <member blocks done>
//   check <drive> <member blocks done> <repaired>
//   reconstruct <phase> <blocks done> <32 hex digits: the request> <2872 hex digits: a
//               configuration block whose drive 0 is the layout being built> [halted: phase 2
//               stopped, the staging image alone holds the drive]
//
// Unknown keys are skipped, so that later firmware may add its own lines.

std::string Firmware::StateText() const {
  std::lock_guard<FirmwareLock> hold(lock_);
  return StateTextLocked();
}

// Builds the whole text anew from the live state; needs lock_ held. Hot spare and predictive lines
// appear only for values other than 0, and LoadState touches only the slots that such lines name.
std::string Firmware::StateTextLocked() const {
  std::ostringstream out;
  out << "# firmware state of this adapter; replaced whole on every change\n";
  out << "version 1\n";
  out << "rebuild-rate " << static_cast<int>(rebuildRate_) << "\n";
  uint8_t block[kConfigBlockSize];
  // The block carries the drives and the device states. What it has no place for, such as hot
  // spare values and the battery, gets lines of its own.
  EncodeConfig(ConfigurationLocked(), block);
  out << "config " << Hex(block, kConfigBlockSize) << "\n";
  for (int c = 0; c < kChannels; ++c)
    for (int t = 0; t < kTargets; ++t)
      if (At(c, t).hotSpareValue != 0) out << "hotspare " << c << " " << t << " " << At(c, t).hotSpareValue << "\n";
  out << "battery " << static_cast<int>(battery_) << "\n";
  out << "alarm " << static_cast<int>(alarm_) << "\n";
  for (int c = 0; c < kChannels; ++c)
    out << "channel " << c << " " << (channelActive_[c] ? 1 : 0) << " " << static_cast<int>(termination_[c]) << "\n";
  for (int c = 0; c < kChannels; ++c)
    for (int t = 0; t < kTargets; ++t)
      if (At(c, t).predictive != 0) out << "predictive " << c << " " << t << " " << static_cast<int>(At(c, t).predictive) << "\n";
  out << "predictive-counter " << static_cast<int>(predictiveCounter_) << "\n";
  uint8_t ring[kCheckConditionRingSize];
  EncodeCheckConditionRing(checkConditions_, ring);
  out << "check-conditions " << static_cast<int>(checkConditionCounter_) << " " << Hex(ring, sizeof ring) << "\n";
  out << OperationsText();
  return out.str();
}

// Parses every line into locals and applies them after the last one, so a malformed line or a
// refused configuration leaves the drives and settings as they were. Operation lines refer to
// drives, so they are examined only after the drives have been adopted.
bool Firmware::LoadState(const std::string& text, std::string* error) {
  std::lock_guard<FirmwareLock> hold(lock_);
  // A load writes nothing: the file it came from stays as it is.
  deferPersist_ = true;
  // The destructor clears both flags on every way out, the failing ones included. A write wanted
  // during the load is dropped, not made up for later.
  struct Resume {
    Firmware& f;
    ~Resume() { f.deferPersist_ = f.persistWanted_ = false; }
  } resume{*this};
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  bool versionSeen = false;
  // These defaults apply when the text has no line for the key.
  int rate = kDefaultRebuildRate;
  std::vector<uint8_t> block;
  std::vector<std::array<uint32_t, 3>> spares;
  int battery = identity_.battery, alarm = 1, predictiveCounter = 0, checkCounter = 0;
  std::vector<std::array<int, 3>> channels, predictive;
  CheckConditionRing checkRing;
  std::vector<std::pair<int, std::vector<std::string>>> operations;
  // Reads lineNumber by reference, so the message names the line being parsed at the moment of the
  // call.
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    std::istringstream words(line);
    std::string key;
    if (!(words >> key) || key[0] == '#') continue;
    if (key == "version") {
      int v = 0;
      if (!(words >> v) || v != 1) return fail("unknown state version");
      versionSeen = true;
    } else if (key == "rebuild-rate") {
      if (!(words >> rate) || rate < 0 || rate > 100) return fail("rebuild rate must be 0 to 100");
    } else if (key == "config") {
      std::string hex;
      if (!(words >> hex) || !Unhex(hex, &block) || block.size() != kConfigBlockSize)
        return fail("configuration must be " + std::to_string(kConfigBlockSize) + " bytes of hex");
    } else if (key == "hotspare") {
      uint32_t c, t, v;
      if (!(words >> c >> t >> v) || c >= kChannels || t >= kTargets) return fail("bad hot spare line");
      spares.push_back({c, t, v});
    } else if (key == "battery" || key == "alarm" || key == "predictive-counter") {
      int v = 0;
      if (!(words >> v) || v < 0 || v > 255 || (key == "alarm" && v > 1)) return fail("bad " + key + " line");
      if (key == "battery") battery = v;
      else if (key == "alarm") alarm = v;
      else predictiveCounter = v;
    } else if (key == "channel") {
      int c, active, term;
      if (!(words >> c >> active >> term) || c < 0 || c >= kChannels || active < 0 || active > 1 ||
          (term != TERMINATION_NONE && term != TERMINATION_NARROW && term != TERMINATION_WIDE))
        return fail("bad channel line");
      channels.push_back({c, active, term});
    } else if (key == "predictive") {
      int c, t, v;
      if (!(words >> c >> t >> v) || c < 0 || c >= kChannels || t < 0 || t >= kTargets || v < 0 || v > 3)
        return fail("bad predictive line");
      predictive.push_back({c, t, v});
    } else if (key == "check-conditions") {
      int counter;
      std::string hex;
      std::vector<uint8_t> ring;
      // The ring's size and its first byte are checked before decoding; a first byte not below the
      // number of entries is refused.
      if (!(words >> counter >> hex) || counter < 0 || counter > 255 || !Unhex(hex, &ring) ||
          ring.size() != kCheckConditionRingSize || ring[0] >= kCheckConditionEntries)
        return fail("bad check-conditions line");
      checkCounter = counter;
      checkRing = DecodeCheckConditionRing(ring.data());
    } else if (key == "rebuild" || key == "initialize" || key == "check" || key == "reconstruct") {
      std::vector<std::string> all{key};
      for (std::string w; words >> w;) all.push_back(w);
      // Kept with its line number, because an error in it can come up only after parsing is over.
      operations.push_back({lineNumber, all});
    }
  }
  // The version may stand on any line, so its absence is known only here. An empty text fails too.
  if (!versionSeen) return fail("no version line");
  // Text without a config line leaves the present drives alone.
  if (!block.empty()) {
    ConfigBlock c = DecodeConfig(block.data());
    std::vector<LogicalDrive> drives;
    std::array<uint8_t, kChannels * kTargets> states{};
    std::string why;
    // The true relaxes the rules for stored drives: a disk that has gone since is then a missing
    // member, not an error.
    if (!Plan(c, true, &drives, &states, &why)) {
      *error = "stored configuration: " + why;
      return false;
    }
    Adopt(std::move(drives), states, c);
  }
  rebuildRate_ = static_cast<uint8_t>(rate);
  for (auto& s : spares) At(s[0], s[1]).hotSpareValue = s[2];
  battery_ = static_cast<uint8_t>(battery);
  alarm_ = static_cast<uint8_t>(alarm);
  predictiveCounter_ = static_cast<uint8_t>(predictiveCounter);
  for (auto& c : channels) {
    channelActive_[c[0]] = c[1] != 0;
    termination_[c[0]] = static_cast<uint8_t>(c[2]);
  }
  for (auto& p : predictive) At(p[0], p[1]).predictive = static_cast<uint8_t>(p[2]);
  checkConditionCounter_ = static_cast<uint8_t>(checkCounter);
  checkConditions_ = checkRing;
  for (auto& [number, words] : operations) {
    std::string why;
    if (!LoadOperation(words, &why)) {
      // Goes back to the operation's own line, since by now lineNumber is that of the last line in
      // the text.
      lineNumber = number;
      return fail(why);
    }
  }
  ResumeRebuilds();
  RecomputeDriveStates();
  EndOperationsThatCannotRun();
  // Computed a second time because the states depend on reconstruct_, which ending an operation
  // may have changed.
  RecomputeDriveStates();
  // Loading is no transition: current and previous state are made equal, as AttachDevice does.
  for (Slot& s : slots_) s.previousState = s.state;
  return true;
}

// Inside a change or a load this only notes that a write is wanted, so several calls in one
// command cost one write. Outside them it writes at once, and a failure shows only in LastError.
void Firmware::Persist() {
  if (deferPersist_) {
    persistWanted_ = true;
    return;
  }
  WriteState(nullptr);
}

// The writer gets the complete text, never a difference. On failure the reason stays in
// stateError_ for LastError, whether or not the caller passed `error`.
bool Firmware::WriteState(std::string* error) {
  if (!writer_) return true;
  std::string why;
  if (writer_(StateTextLocked(), &why)) return true;
  stateError_ = "the state could not be saved: " + why;
  if (error != nullptr) *error = stateError_;
  return false;
}

// Copies what a command may change and makes Persist wait. A new field that commands change must
// be added to this copy and to the restoring half of EndChange, or a failed save would leave it
// changed. Needs lock_ held from here until EndChange returns.
Firmware::Undo Firmware::BeginChange() {
  Undo u;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    u.slots[i] = {s.state, s.previousState, s.adapterByteA, s.adapterByteB, s.hotSpareValue, s.predictive};
  }
  u.drives = drives_;
  u.rebuildRate = rebuildRate_;
  u.configChange = configChange_;
  u.battery = battery_;
  u.predictiveCounter = predictiveCounter_;
  u.checkConditionCounter = checkConditionCounter_;
  u.alarm = alarm_;
  u.checkConditions = checkConditions_;
  u.channelActive = channelActive_;
  u.termination = termination_;
  u.rebuilds = rebuilds_;
  u.driveOps = driveOps_;
  u.rebuildOutcomes = rebuildOutcomes_;
  u.initializeOutcomes = initializeOutcomes_;
  u.checkOutcomes = checkOutcomes_;
  u.reconstructOutcomes = reconstructOutcomes_;
  // Just the address, for comparison: the operation stays owned by reconstruct_, and a different
  // pointer later means that a new one was started.
  u.reconstruct = reconstruct_.get();
  deferPersist_ = true;
  persistWanted_ = false;
  return u;
}

// Writes only if Persist was called in between. A command refused before that point costs no write
// and counts as ended well, so its own status reaches the host.
bool Firmware::EndChange(Undo& u, std::string* error) {
  deferPersist_ = false;
  bool wanted = persistWanted_;
  persistWanted_ = false;
  if (!wanted || WriteState(error)) {
    // With the new state saved, a reconstruction that was displaced is no longer needed for going
    // back.
    replacedReconstruct_.reset();
    return true;
  }
  // Restores the fields of each slot but not its device, which the saved copy does not hold.
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    const SavedSlot& v = u.slots[i];
    s.state = v.state, s.previousState = v.previousState, s.adapterByteA = v.adapterByteA, s.adapterByteB = v.adapterByteB;
    s.hotSpareValue = v.hotSpareValue, s.predictive = v.predictive;
  }
  drives_ = std::move(u.drives);
  rebuildRate_ = u.rebuildRate;
  configChange_ = u.configChange;
  battery_ = u.battery;
  predictiveCounter_ = u.predictiveCounter;
  checkConditionCounter_ = u.checkConditionCounter;
  alarm_ = u.alarm;
  checkConditions_ = u.checkConditions;
  channelActive_ = u.channelActive;
  termination_ = u.termination;
  rebuilds_ = std::move(u.rebuilds);
  driveOps_ = u.driveOps;
  rebuildOutcomes_ = std::move(u.rebuildOutcomes);
  initializeOutcomes_ = u.initializeOutcomes;
  checkOutcomes_ = u.checkOutcomes;
  reconstructOutcomes_ = u.reconstructOutcomes;
  if (reconstruct_.get() != u.reconstruct) {
    // The change started a reconstruction: a new staging image goes; a halted reconstruction
    // it took over comes back with its own.
    if (reconstruct_ && !replacedReconstruct_) ::unlink(reconstruct_->stagingPath.c_str());
    // Null if no reconstruction stood before, so this also removes the one the change started.
    reconstruct_ = std::move(replacedReconstruct_);
  }
  replacedReconstruct_.reset();
  return false;
}

std::string Firmware::LastError() const {
  std::lock_guard<FirmwareLock> hold(lock_);
  return stateError_;
}

// ---- Inspection ----

ConfigBlock Firmware::Configuration() const {
  std::lock_guard<FirmwareLock> hold(lock_);
  return ConfigurationLocked();
}

// Puts the block together from the live state each time, so it cannot lag behind it. Needs lock_
// held.
ConfigBlock Firmware::ConfigurationLocked() const {
  ConfigBlock c;
  c.logicalDrives = static_cast<uint8_t>(drives_.size());
  for (size_t i = 0; i < drives_.size(); ++i) {
    c.drive[i] = drives_[i].record;
    // The record still has the state it was configured with; the current one replaces it in the
    // answer.
    c.drive[i].state = drives_[i].state;
  }
  for (int ch = 0; ch < kChannels; ++ch) {
    for (int slot = 0; slot < kSlotsPerChannel; ++slot) {
      // The block is indexed by slot, not by target. TargetOfSlot translates; in the other
      // direction SlotOfTarget gives a negative number for a target without an entry.
      const Slot& s = At(ch, TargetOfSlot(slot));
      DeviceRecord& d = c.device[ch * kSlotsPerChannel + slot];
      d.kind = s.device ? s.device->Kind() : KIND_EMPTY;
      d.state = s.state;
      d.adapterByteA = s.adapterByteA;
      d.adapterByteB = s.adapterByteB;
      d.sectors = s.device ? s.device->Sectors() : 0;
    }
  }
  return c;
}

// A position outside the adapter reads as empty.
uint8_t Firmware::DeviceState(int channel, int target) const {
  std::lock_guard<FirmwareLock> hold(lock_);
  if (channel < 0 || channel >= kChannels || target < 0 || target >= kTargets) return DEVSTATE_EMPTY;
  return At(channel, target).state;
}

uint8_t Firmware::LogicalDriveState(int drive) const {
  std::lock_guard<FirmwareLock> hold(lock_);
  // An unknown drive number reads as offline, and in LogicalDriveCapacity as 0 blocks.
  return drive >= 0 && static_cast<size_t>(drive) < drives_.size() ? drives_[drive].state : LDSTATE_OFFLINE;
}

uint32_t Firmware::LogicalDriveCapacity(int drive) const {
  std::lock_guard<FirmwareLock> hold(lock_);
  return drive >= 0 && static_cast<size_t>(drive) < drives_.size() ? drives_[drive].capacity : 0;
}

int Firmware::LogicalDriveCount() const {
  std::lock_guard<FirmwareLock> hold(lock_);
  return static_cast<int>(drives_.size());
}

ScsiDevice* Firmware::Device(int channel, int target) const {
  std::lock_guard<FirmwareLock> hold(lock_);
  if (channel < 0 || channel >= kChannels || target < 0 || target >= kTargets) return nullptr;
  // The slot keeps ownership, and the lock is gone on return: the pointer is good only until
  // AttachDevice puts something else there.
  return At(channel, target).device.get();
}

uint8_t Firmware::RebuildRate() const {
  std::lock_guard<FirmwareLock> hold(lock_);
  return rebuildRate_;
}

// ---- Configuration ----

bool Firmware::IsMember(int channel, int target) const {
  // Disks that a reconstruction adds count as members before any drive's layout names them, so
  // that SetDeviceState refuses to make hot spares of them.
  if (reconstruct_) {
    for (const MemberRef& m : reconstruct_->added)
      if (m.channel == channel && m.target == target) return true;
  }
  for (const LogicalDrive& d : drives_)
    for (int s = 0; s < d.geometry.spans; ++s)
      for (int c = 0; c < d.geometry.columns; ++c)
        if (d.geometry.span[s].member[c].channel == channel && d.geometry.span[s].member[c].target == target) return true;
  return false;
}

// Checks a configuration and works out the drives and device states it would give, without
// changing the firmware. The results are complete only when it returns true; after a refusal
// `drives` may hold the first few. `fromStateFile` admits two things a host may not ask for: a
// member without a disk and a rebuilding member of a RAID 0 drive.
bool Firmware::Plan(const ConfigBlock& c, bool fromStateFile, std::vector<LogicalDrive>* drives,
                    std::array<uint8_t, kChannels * kTargets>* states, std::string* why) const {
  if (c.logicalDrives > kMaximumLogicalDrives) {
    *why = "more than 8 logical drives";
    return false;
  }
  std::array<bool, kChannels * kTargets> member{};
  // Members of a drive without redundancy: nothing could rebuild them.
  std::array<bool, kChannels * kTargets> plainMember{};
  // One member's stretch of a disk; `end` is the first block after it.
  struct Extent {
    int index;
    uint64_t start, end;
  };
  std::vector<Extent> extents;
  for (int i = 0; i < c.logicalDrives; ++i) {
    const LogicalDriveRecord& r = c.drive[i];
    std::string name = "logical drive " + std::to_string(i) + ": ";
    if (r.raidLevel != 0 && r.raidLevel != 1 && r.raidLevel != 3 && r.raidLevel != 5) {
      *why = name + "RAID level " + std::to_string(r.raidLevel) + " is not 0, 1, 3 or 5";
      return false;
    }
    if (r.columns < 1 || r.columns > kMaximumColumns || r.spans < 1 || r.spans > kMaximumSpans) {
      *why = name + "needs 1 to 8 columns and 1 to 4 spans";
      return false;
    }
    // Mirroring takes exactly two columns and parity at least three; RAID 0 may have any number
    // from 1 to 8.
    if ((r.raidLevel == 1 && r.columns != 2) || ((r.raidLevel == 3 || r.raidLevel == 5) && r.columns < 3)) {
      *why = name + "RAID " + std::to_string(r.raidLevel) + " cannot run on " + std::to_string(r.columns) + " columns";
      return false;
    }
    if (!ValidStripe(r.stripeSectors) || r.readPolicy > 2 || r.writePolicy > 1 || r.cache > 1) {
      *why = name + "stripe size or policy out of range";
      return false;
    }
    LogicalDrive d;
    d.record = r;
    d.geometry.raidLevel = r.raidLevel;
    d.geometry.columns = r.columns;
    d.geometry.spans = r.spans;
    d.geometry.stripeBlocks = StripeBlocks(r.stripeSectors);
    for (int s = 0; s < r.spans; ++s) {
      const SpanRecord& sp = r.span[s];
      d.geometry.span[s].startBlock = sp.startBlock;
      d.geometry.span[s].sectors = sp.sectors;
      for (int col = 0; col < r.columns; ++col) {
        int ch = sp.channel[col], tg = sp.target[col];
        if (ch >= identity_.channels || tg >= kTargets || tg == kAdapterTarget) {
          *why = name + "member at channel " + std::to_string(ch) + " target " + std::to_string(tg) + " is out of range";
          return false;
        }
        const Slot& slot = At(ch, tg);
        bool disk = slot.device && slot.device->Kind() == KIND_DISK;
        // A stored drive may have lost a member since (the disk is gone): it is then missing.
        if (!disk && !fromStateFile) {
          *why = name + "channel " + std::to_string(ch) + " target " + std::to_string(tg) + " holds no disk";
          return false;
        }
        // Added in 64 bits: start 0xFFFFFFF0 with 0x20 sectors ends at 0x100000010, which 32 bits
        // would turn into 0x10 and let pass.
        uint64_t end = static_cast<uint64_t>(sp.startBlock) + sp.sectors;
        // A missing disk has no size to compare with, so for it only an empty span is refused.
        if (sp.sectors == 0 || (disk && end > slot.device->Sectors())) {
          *why = name + "span " + std::to_string(s) + " does not fit on its disks";
          return false;
        }
        // Spans that merely touch are allowed: blocks 0-999 and a span from 1000 do not collide.
        // As each member is added before the next column is checked, this also refuses a disk
        // named twice in one span.
        for (const Extent& e : extents) {
          if (e.index == ch * kTargets + tg && sp.startBlock < e.end && e.start < end) {
            *why = name + "overlaps another span on channel " + std::to_string(ch) + " target " + std::to_string(tg);
            return false;
          }
        }
        extents.push_back({ch * kTargets + tg, sp.startBlock, end});
        member[ch * kTargets + tg] = true;
        if (r.raidLevel == 0) plainMember[ch * kTargets + tg] = true;
        d.geometry.span[s].member[col] = {static_cast<uint8_t>(ch), static_cast<uint8_t>(tg)};
      }
      // Checked once all members of the span are in place.
      if (SpanCapacity(d.geometry, s) == 0) {
        *why = name + "span " + std::to_string(s) + " is smaller than one stripe";
        return false;
      }
    }
    d.capacity = Capacity(d.geometry);
    drives->push_back(d);
  }
  // Device states: members are online unless the block says failed or rebuilding;
  // other disks are ready, hot spares or failed. Devices that are not disks stay ready.
  for (int ch = 0; ch < kChannels; ++ch) {
    for (int tg = 0; tg < kTargets; ++tg) {
      const Slot& slot = At(ch, tg);
      uint8_t& out = (*states)[ch * kTargets + tg];
      if (!slot.device) {
        out = DEVSTATE_EMPTY;
        continue;
      }
      int s = SlotOfTarget(tg);
      // A target without an entry in the block, or on a channel the adapter does not have, keeps
      // the state it has now.
      uint8_t asked = s < 0 || ch >= identity_.channels ? slot.state : c.device[ch * kSlotsPerChannel + s].state;
      // DEVSTATE_EMPTY is the highest code accepted.
      if (asked > DEVSTATE_EMPTY) {
        *why = "channel " + std::to_string(ch) + " target " + std::to_string(tg) + ": device state " +
               std::to_string(asked) + " is unknown";
        return false;
      }
      if (slot.device->Kind() != KIND_DISK) {
        out = slot.state;
      } else if (member[ch * kTargets + tg] && asked == DEVSTATE_REBUILD && plainMember[ch * kTargets + tg] &&
                 !fromStateFile) {
        *why = "channel " + std::to_string(ch) + " target " + std::to_string(tg) +
               " cannot be rebuilt: it is a member of a RAID 0 drive";
        return false;
      } else if (member[ch * kTargets + tg]) {
        // Other requests do not count for a member: one marked ready or hot spare in the block
        // still comes online.
        out = asked == DEVSTATE_FAILED || asked == DEVSTATE_REBUILD ? asked : DEVSTATE_ONLINE;
      } else {
        // A disk dropped from its drive but still marked online or rebuilding in the block becomes
        // ready.
        out = asked == DEVSTATE_HOTSPARE || asked == DEVSTATE_FAILED ? asked : DEVSTATE_READY;
      }
    }
  }
  return true;
}

// Installs what Plan has accepted and checks nothing itself, so it must get the drives, states and
// block of one successful Plan. Needs lock_ held.
void Firmware::Adopt(std::vector<LogicalDrive> drives, const std::array<uint8_t, kChannels * kTargets>& states,
                     const ConfigBlock& c) {
  drives_ = std::move(drives);
  for (int ch = 0; ch < kChannels; ++ch) {
    for (int tg = 0; tg < kTargets; ++tg) {
      Slot& slot = At(ch, tg);
      SetState(slot, states[ch * kTargets + tg]);
      int s = SlotOfTarget(tg);
      // The two adapter bytes are taken over only where a device and an entry in the block exist.
      if (s >= 0 && slot.device) {
        slot.adapterByteA = c.device[ch * kSlotsPerChannel + s].adapterByteA;
        slot.adapterByteB = c.device[ch * kSlotsPerChannel + s].adapterByteB;
      }
    }
  }
  RecomputeDriveStates();
}

void Firmware::SetState(Slot& slot, uint8_t state) {
  // Without this return, setting the same state twice would overwrite previousState and lose the
  // last state that differed.
  if (slot.state == state) return;
  slot.previousState = slot.state;
  slot.state = state;
}

// The worst span decides. RAID 5 over two spans with one member out in each has worst = 1 and is
// degraded; two out in one span make it offline. RAID 0 is offline with the first member out. A
// rebuilding disk counts as out, since its contents are not complete.
uint8_t Firmware::LayoutState(const LogicalDriveGeometry& g) const {
  int worst = 0;  // members not online in the worst span
  for (int s = 0; s < g.spans; ++s) {
    int missing = 0;
    for (int c = 0; c < g.columns; ++c) {
      MemberRef m = g.span[s].member[c];
      const Slot& slot = At(m.channel, m.target);
      if (!slot.device || slot.state != DEVSTATE_ONLINE) ++missing;
    }
    worst = std::max(worst, missing);
  }
  if (worst == 0) return LDSTATE_OPTIMAL;
  return g.raidLevel != 0 && worst == 1 ? LDSTATE_DEGRADED : LDSTATE_OFFLINE;
}

void Firmware::RecomputeDriveStates() {
  for (size_t i = 0; i < drives_.size(); ++i) {
    LogicalDrive& d = drives_[i];
    d.state = LayoutState(d.geometry);
    // Once the staging image is the master copy the drive stands on the new layout; a
    // halted reconstruction leaves it standing on the staging image alone, never failed.
    if (reconstruct_ && static_cast<size_t>(reconstruct_->drive) == i && reconstruct_->phase == 2) {
      d.state = reconstruct_->halted ? LDSTATE_DEGRADED : LayoutState(reconstruct_->target.geometry);
      // The staging image can still serve every block, so the drive must not read as offline:
      // ReadWrite would turn its transfers away.
      if (d.state == LDSTATE_OFFLINE) d.state = LDSTATE_DEGRADED;
    }
  }
}

// ---- Commands ----

namespace {

// The mailbox commands that change what the state file keeps.
bool ChangesState(uint8_t opcode) {
  // A new command that changes saved state belongs in this list. Left out, it would run without
  // BeginChange, and a failed write could not be undone.
  switch (opcode) {
    case OP_SET_DEVICE_STATE:
    case OP_WRITE_CONFIG:
    case OP_SET_REBUILD_RATE:
    case OP_START_REBUILD:
    case OP_INITIALIZE:
    case OP_CHECK_CONSISTENCY:
    case OP_ABORT_REBUILD:
    case OP_ABORT_INITIALIZE:
    case OP_ABORT_CHECK_CONSISTENCY:
    case OP_RECONSTRUCT:
    case OP_ACTIVATE_CHANNEL:
    case OP_DEACTIVATE_CHANNEL:
    case OP_ALARM_CONTROL:
      return true;
    default:
      return false;
  }
}

}  // namespace

// A command whose new state cannot be written is undone and answers ST_STATE_NOT_SAVED: the
// host never hears "done" of a change that a restart would lose.
uint8_t Firmware::ExecuteLocked(const Mailbox& m) {
  if (!ChangesState(m.opcode)) return RunCommand(m);
  Undo undo = BeginChange();
  uint8_t status = RunCommand(m);
  std::string error;
  // When the save succeeds, or none was wanted, the command's own status goes out, be it good or
  // bad. The error text is not lost, as WriteState keeps it for LastError.
  return EndChange(undo, &error) ? status : ST_STATE_NOT_SAVED;
}

// Carries out one mailbox with lock_ held. Queries encode their answer into a local buffer and
// copy it to host memory in one piece; longer commands have methods of their own.
uint8_t Firmware::RunCommand(const Mailbox& m) {
  switch (m.opcode) {
    case OP_READ_LD:
    case OP_WRITE_LD: {
      // The exclusive lock keeps other transfers out, so the last argument of ReadWrite turns its
      // range locks off.
      Members members(*this);
      uint8_t status = ReadWrite(m, m.opcode == OP_WRITE_LD, members, false);
      // A member that missed its part of a write holds stale data: it fails, so that reads
      // rebuild that part from the others instead of returning what it still has.
      FailMembersThatMissedWrites(members);
      return status;
    }
    case OP_PASS_THROUGH:
      return PassThrough(m);
    case OP_ENQUIRY: {
      uint8_t out[kEnquirySize];
      EncodeEnquiry(EnquiryLocked(), out);
      return Answer(m.address, out, kEnquirySize);
    }
    case OP_ADAPTER_INQUIRY: {
      AdapterInfo info;
      info.maximumCommands = kMaximumCommandIds;
      info.rebuildRate = rebuildRate_;
      info.channels = identity_.channels;
      info.firmwareVersion = VersionField(identity_.firmwareVersion);
      info.biosVersion = VersionField(identity_.biosVersion);
      info.cacheMegabytes = identity_.cacheMegabytes;
      info.battery = battery_;
      info.logicalDrives = static_cast<uint8_t>(drives_.size());
      for (size_t i = 0; i < drives_.size(); ++i) {
        info.sizes[i] = drives_[i].capacity;
        // State in the high four bits, RAID level in the low four: state 2 and level 5 give 0x25.
        info.levelAndState[i] = static_cast<uint8_t>(drives_[i].state << 4 | (drives_[i].record.raidLevel & 0x0F));
      }
      uint8_t out[kAdapterInfoSize];
      EncodeAdapterInfo(info, out);
      return Answer(m.address, out, kAdapterInfoSize);
    }
    case OP_SET_DEVICE_STATE:
      return SetDeviceState(m);
    case OP_READ_CONFIG: {
      uint8_t out[kConfigBlockSize];
      EncodeConfig(ConfigurationLocked(), out);
      return Answer(m.address, out, kConfigBlockSize);
    }
    case OP_WRITE_CONFIG:
      return WriteConfig(m);
    case OP_FLUSH_CACHE:
      return ST_OK;  // writes go through to the disks
    case OP_START_REBUILD:
      return StartRebuild(m.parameters[0], m.parameters[1]);
    case OP_INITIALIZE:
      return StartDriveOp(m.parameters[0], DriveOpKind::kInitialize);
    case OP_CHECK_CONSISTENCY:
      return StartDriveOp(m.parameters[0], DriveOpKind::kCheck);
    case OP_REBUILD_PROGRESS:
    case OP_INITIALIZE_PROGRESS:
    case OP_CHECK_CONSISTENCY_PROGRESS:
    case OP_RECONSTRUCTION_PROGRESS:
      return Progress(m);
    case OP_ABORT_REBUILD:
    case OP_ABORT_INITIALIZE:
    case OP_ABORT_CHECK_CONSISTENCY:
      return Abort(m);
    case OP_RECONSTRUCT:
      return Reconstruct(m);
    case OP_START_DEVICE:
      return StartDevice(m);
    case OP_STOP_DEVICE:
      return StopDevice(m);
    case OP_GET_CHANNEL_INFO:
    case OP_ACTIVATE_CHANNEL:
    case OP_DEACTIVATE_CHANNEL:
      return ChannelCommand(m);
    case OP_ALARM_CONTROL:
      return AlarmControl(m);
    case OP_READ_CHECK_CONDITIONS: {
      uint8_t out[kCheckConditionRingSize];
      EncodeCheckConditionRing(checkConditions_, out);
      return Answer(m.address, out, kCheckConditionRingSize);
    }
    case OP_READ_PREDICTIVE_FAILURE: {
      if (m.parameters[0] != 1) return ST_INVALID_PARAMETER;
      uint8_t out[kPredictiveFailureSize] = {};
      for (int ch = 0; ch < kChannels; ++ch) {
        uint32_t word = 0;
        // Two bits for each target, target 0 lowest: value 3 on target 5 gives 0x0C00.
        for (int t = 0; t < kTargets; ++t) word |= static_cast<uint32_t>(At(ch, t).predictive & 3) << (2 * t);
        le::Put32(out + 4 * ch, word);
      }
      return Answer(m.address, out, kPredictiveFailureSize);
    }
    case OP_GET_REBUILD_RATE:
      return Answer(m.address, &rebuildRate_, 1);
    case OP_SET_REBUILD_RATE: {
      uint8_t rate = 0;
      if (!dma_.Read(m.address, &rate, 1)) return ST_BUS_ERROR;
      // Checked in a local first, so a refused rate never reaches rebuildRate_.
      if (rate > 100) return ST_INVALID_PARAMETER;
      rebuildRate_ = rate;
      Persist();
      // Wakes what sleeps on this condition now, instead of leaving the new rate to its next
      // wake-up.
      backgroundWake_.notify_all();
      return ST_OK;
    }
    case OP_GET_CAPACITY_FLAG: {
      // Another parameter is no error here: the answer is 0 with ST_OK.
      uint8_t answer = m.parameters[0] == 1 ? identity_.capacityFlag : 0;
      return Answer(m.address, &answer, 1);
    }
    case OP_STARTUP_SIZE_QUERY: {
      uint8_t answer = m.parameters[0] == 1 ? identity_.startupSizeMask : 0;
      return Answer(m.address, &answer, 1);
    }
    case OP_GET_ERROR_COUNTS: {
      int ch = m.parameters[0], tg = m.parameters[1];
      if (ch >= identity_.channels || tg >= kTargets) return ST_INVALID_PARAMETER;
      const Slot& s = At(ch, tg);
      if (!s.device) return ST_NO_DEVICE;
      uint8_t counts[2] = {0, 0};
      // Other devices have no such counters and answer 0 and 0. The cast below relies on this
      // test.
      if (s.device->Kind() == KIND_DISK) {
        auto* d = static_cast<Disk*>(s.device.get());
        // Held at 255, because plain narrowing would report 300 errors as 44.
        counts[0] = static_cast<uint8_t>(std::min<uint32_t>(d->MediaErrors(), 255));
        counts[1] = static_cast<uint8_t>(std::min<uint32_t>(d->OtherErrors(), 255));
      }
      return Answer(m.address, counts, 2);
    }
    default:
      return ST_INVALID_OPCODE;
  }
}

uint8_t Firmware::Answer(uint32_t address, const uint8_t* data, uint32_t length) {
  return dma_.Write(address, data, length) ? ST_OK : ST_BUS_ERROR;
}

// Turns the mailbox address into a list of host memory pieces. With count 0 the address is the
// data itself; otherwise it points to `count` elements of 8 bytes, address then length,
// little-endian. The lengths must add up to exactly expectedBytes, which lets Gather and Scatter
// run without further size checks.
uint8_t Firmware::Segments(uint32_t address, uint8_t count, uint32_t expectedBytes,
                           std::vector<std::pair<uint32_t, uint32_t>>* out) {
  out->clear();
  if (count == 0) {
    out->push_back({address, expectedBytes});
  } else {
    if (count > kMaximumScatterGather) return ST_BAD_SCATTER_GATHER;
    uint8_t list[kMaximumScatterGather * kScatterGatherElementSize];
    if (!dma_.Read(address, list, count * kScatterGatherElementSize)) return ST_BUS_ERROR;
    // Summed in 64 bits: pieces of 0x80000000 and 0x80000200 bytes would come to 0x200 in 32 bits
    // and could match a small transfer.
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
      uint32_t a = le::Get32(list + 8 * i), n = le::Get32(list + 8 * i + 4);
      if (n == 0) return ST_BAD_SCATTER_GATHER;
      total += n;
      out->push_back({a, n});
    }
    if (total != expectedBytes) return ST_BAD_SCATTER_GATHER;
  }
  // Every piece must be reachable before any byte moves.
  for (auto& [a, n] : *out)
    if (!dma_.Reachable(a, n)) return ST_BUS_ERROR;
  return ST_OK;
}

// `out` must have room for the sum of the pieces, which Segments has made equal to the length the
// caller asked for.
bool Firmware::Gather(const std::vector<std::pair<uint32_t, uint32_t>>& segments, uint8_t* out) {
  for (auto& [a, n] : segments) {
    if (!dma_.Read(a, out, n)) return false;
    out += n;
  }
  return true;
}

bool Firmware::Scatter(const std::vector<std::pair<uint32_t, uint32_t>>& segments, const uint8_t* in,
                       uint32_t length) {
  for (auto& [a, n] : segments) {
    // A short answer fills the pieces in order and leaves the rest of host memory alone: 36 bytes
    // into pieces of 32 and 64 write 32, then 4.
    uint32_t k = std::min(n, length);
    if (k == 0) break;
    if (!dma_.Write(a, in, k)) return false;
    in += k;
    length -= k;
  }
  return true;
}

// Moves blocks between host memory and a logical drive. The caller holds lock_, shared or
// exclusive, and says so in `shared`. All refusals come before the range lock is taken, so an
// early return cannot leave a range held.
uint8_t Firmware::ReadWrite(const Mailbox& m, bool write, Members& members, bool shared) {
  if (m.logicalDrive >= drives_.size() || m.blockCount == 0) return ST_INVALID_PARAMETER;
  LogicalDrive& d = drives_[m.logicalDrive];
  // Added in 64 bits, so a start near the 32-bit limit cannot wrap around to a valid block.
  if (static_cast<uint64_t>(m.startBlock) + m.blockCount > d.capacity) return ST_OUT_OF_RANGE;
  uint32_t length = static_cast<uint32_t>(m.blockCount) * kBlockSize;
  std::vector<std::pair<uint32_t, uint32_t>> segments;
  uint8_t status = Segments(m.address, m.scatterGatherCount, length, &segments);
  if (status != ST_OK) return status;
  if (d.state == LDSTATE_OFFLINE) return ST_DRIVE_OFFLINE;
  // Each thread keeps its own buffer: transfers run side by side.
  thread_local std::vector<uint8_t> buffer;
  // The buffer only grows, so later transfers of the same size or less allocate nothing.
  if (buffer.size() < length) buffer.resize(length);
  // RAID 3 and 5 change a row's parity with any block of it: the range covers whole rows.
  uint64_t first = m.startBlock, end = first + m.blockCount;
  if (d.geometry.raidLevel == 3 || d.geometry.raidLevel == 5) {
    // With 128-block stripes on 4 data columns a row is 512 blocks, so a write of blocks 600-609
    // locks 512-1023. Two writers in one row would otherwise each work out parity without the
    // other's data. Only the lock is widened, not the transfer.
    uint64_t row = static_cast<uint64_t>(d.geometry.stripeBlocks) * DataColumns(d.geometry);
    first = first / row * row;
    end = (end + row - 1) / row * row;
  }
  RangeLocks& ranges = rangeLocks_[m.logicalDrive];
  // Reads may share a range; a write holds it alone.
  if (shared) ranges.Lock(first, end, write);
  if (write) {
    // The host data is fetched completely first, so a bus error leaves the disks unwritten.
    status = !Gather(segments, buffer.data())                                                   ? ST_BUS_ERROR
             : WriteLogicalDrive(m.logicalDrive, m.startBlock, m.blockCount, buffer.data(), members) ? ST_OK
                                                                                                : ST_MEDIA_ERROR;
  } else {
    status = !ReadLogicalDrive(m.logicalDrive, m.startBlock, m.blockCount, buffer.data(), members) ? ST_MEDIA_ERROR
             : Scatter(segments, buffer.data(), length)                                            ? ST_OK
                                                                                                   : ST_BUS_ERROR;
  }
  if (shared) ranges.Unlock(first, end, write);
  return status;
}

// Runs a transfer beside others under the shared lock. False means that the drive is under
// reconstruction: nothing was moved and *status was not set.
bool Firmware::TransferShared(const Mailbox& m, uint8_t* status) {
  Members members(*this, true);
  {
    std::shared_lock<FirmwareLock> hold(lock_);
    if (reconstruct_ && reconstruct_->drive == m.logicalDrive) return false;
    *status = ReadWrite(m, m.opcode == OP_WRITE_LD, members, true);
  }
  // The shared hold has ended with the block above. Asking for the exclusive lock while still
  // holding it would wait forever, because lock() waits until no shared holder is left.
  if (members.HasDeferred()) {
    // Before the command is answered: no later read may see a member that missed a write.
    std::unique_lock<FirmwareLock> hold(lock_);
    members.ApplyDeferred();
    FailMembersThatMissedWrites(members);
    FlushCompletions(hold);
  }
  return true;
}

bool Firmware::OnlyReadsState(uint8_t opcode) {
  // An opcode missing here yields false, as do the progress queries and OP_GET_CHANNEL_INFO.
  switch (opcode) {
    case OP_ENQUIRY:
    case OP_ADAPTER_INQUIRY:
    case OP_READ_CONFIG:
    case OP_READ_CHECK_CONDITIONS:
    case OP_READ_PREDICTIVE_FAILURE:
    case OP_GET_REBUILD_RATE:
    case OP_GET_CAPACITY_FLAG:
    case OP_STARTUP_SIZE_QUERY:
    case OP_GET_ERROR_COUNTS:
      return true;
    default:
      return false;
  }
}

// Registering as a waiter before waiting keeps new shared holders out, so a steady stream of
// transfers cannot starve a command. It also means that a thread must not take the shared lock
// twice: with an exclusive waiter in between, both would wait forever.
void FirmwareLock::lock() {
  std::unique_lock<scsiport::AdaptiveMutex> hold(lock_);
  ++exclusiveWaiting_;
  exclusiveWake_.wait(hold, [&] { return !exclusive_ && shared_ == 0; });
  --exclusiveWaiting_;
  exclusive_ = true;
}

void FirmwareLock::unlock() {
  std::lock_guard<scsiport::AdaptiveMutex> hold(lock_);
  exclusive_ = false;
  // The next exclusive waiter goes first. Shared waiters are woken only when there is none, as
  // they could not proceed before it anyway.
  if (exclusiveWaiting_ > 0) exclusiveWake_.notify_one();
  else sharedWake_.notify_all();
}

void FirmwareLock::lock_shared() {
  std::unique_lock<scsiport::AdaptiveMutex> hold(lock_);
  sharedWake_.wait(hold, [&] { return !exclusive_ && exclusiveWaiting_ == 0; });
  ++shared_;
}

void FirmwareLock::unlock_shared() {
  std::lock_guard<scsiport::AdaptiveMutex> hold(lock_);
  // Only the last shared holder to leave can make room for an exclusive one.
  if (--shared_ == 0 && exclusiveWaiting_ > 0) exclusiveWake_.notify_one();
}

// Waits until no conflicting range is held, then records this one. Ranges run from `first` up to
// but not including `end`, and two overlapping ranges conflict when at least one of them is
// exclusive.
void RangeLocks::Lock(uint64_t first, uint64_t end, bool exclusive) {
  // Reads held_, so it must be called with the mutex held.
  auto free = [&] {
    for (const Held& h : held_)
      if (h.first < end && first < h.end && (exclusive || h.exclusive)) return false;
    return true;
  };
  // The holder is usually done within tens of microseconds: look again for that long before
  // sleeping, since a sleeper is woken only much later on a busy machine.
  auto spinEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
  std::unique_lock<scsiport::AdaptiveMutex> hold(lock_);
  while (!free() && std::chrono::steady_clock::now() < spinEnd) {
    // The mutex must be free while this thread yields, or the holder could not get into Unlock.
    hold.unlock();
    std::this_thread::yield();
    hold.lock();
  }
  if (!free()) {
    // Counted under the mutex, so Unlock sees every sleeper and can skip the wake-up when there is
    // none.
    ++sleepers_;
    released_.wait(hold, free);
    --sleepers_;
  }
  // Recorded in the same hold of the mutex as the last check, so no other thread can take the
  // range in between.
  held_.push_back({first, end, exclusive});
}

// Needs the same three values as Lock. Equal entries of several readers are interchangeable, so
// removing the first match is enough.
void RangeLocks::Unlock(uint64_t first, uint64_t end, bool exclusive) {
  std::lock_guard<scsiport::AdaptiveMutex> hold(lock_);
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->first == first && it->end == end && it->exclusive == exclusive) {
      held_.erase(it);
      break;
    }
  }
  // Wakes all of them, since each waits for its own range and a single one woken might still be
  // blocked.
  if (sleepers_ > 0) released_.notify_all();
}

// Sends a host's raw SCSI command to one device: read the block, check it, fetch outgoing data,
// execute, copy back incoming data, then write the block back with its status. Refusals before
// execution leave the host's block unchanged.
uint8_t Firmware::PassThrough(const Mailbox& m) {
  uint8_t raw[kPassThroughSize];
  if (!dma_.Read(m.address, raw, kPassThroughSize)) return ST_BUS_ERROR;
  PassThroughBlock b = DecodePassThrough(raw);
  if (b.channel >= identity_.channels || b.target >= kTargets) return ST_INVALID_PARAMETER;
  if (b.cdbLength == 0 || b.cdbLength > kPassThroughCdbSize) return ST_INVALID_PARAMETER;
  Slot& slot = At(b.channel, b.target);
  // Devices on a deactivated channel answer as if absent.
  if (!slot.device || !channelActive_[b.channel]) return ST_NO_DEVICE;
  // The data of a member belongs to its logical drive: no format while it serves one.
  if (b.cdb[0] == 0x04 && IsMember(b.channel, b.target) &&
      (slot.state == DEVSTATE_ONLINE || slot.state == DEVSTATE_REBUILD))
    return ST_STATE_REFUSED;

  std::vector<std::pair<uint32_t, uint32_t>> segments;
  // Without data the address and list are not looked at, so they may hold anything.
  if (b.dataLength != 0) {
    uint8_t status = Segments(b.dataAddress, b.scatterGatherCount, b.dataLength, &segments);
    if (status != ST_OK) return status;
  }
  // The direction follows from the SCSI opcode, not from a field in the block.
  bool dataOut = ScsiDevice::IsDataOut(b.cdb[0]);
  std::vector<uint8_t> out;
  if (dataOut && b.dataLength != 0) {
    out.resize(b.dataLength);
    if (!Gather(segments, out.data())) return ST_BUS_ERROR;
  }
  std::vector<uint8_t> in;
  ScsiOutcome o;
  // INQUIRY (0x12) and REQUEST SENSE (0x03) still reach a busy device.
  if (slot.busy && b.cdb[0] != 0x12 && b.cdb[0] != 0x03) {
    // A timed command runs: the device answers NOT READY, operation in progress.
    o.status = 0x02;
    o.sense[0] = 0x70;
    o.sense[2] = SENSE_NOT_READY;
    // The additional sense length counts the bytes after byte 7.
    o.sense[7] = kSenseSize - 8;
    o.sense[12] = ASC_NOT_READY;
    o.sense[13] = 0x07;
  } else {
    o = slot.device->Execute(b.cdb.data(), b.cdbLength, out.data(), static_cast<uint32_t>(out.size()), &in,
                             dataOut ? 0 : b.dataLength);
  }
  // The device was given dataLength as its limit, and the pieces add up to the same number, so its
  // answer fits them.
  if (!dataOut && !in.empty() && !Scatter(segments, in.data(), static_cast<uint32_t>(in.size()))) return ST_BUS_ERROR;
  return FinishPassThrough(m.address, b, o);
}

// Writes the SCSI status, and sense data if the host asked for it, into the block in host memory.
// The block goes back for a failed command too, since that is where the host finds the reason.
uint8_t Firmware::FinishPassThrough(uint32_t address, PassThroughBlock& b, const ScsiOutcome& o) {
  uint8_t raw[kPassThroughSize];
  b.scsiStatus = o.status;
  if (o.status == 0x02 && (b.flags & PT_FLAG_RETURN_SENSE) != 0) {
    // The smallest of what the host wants, what the block holds and what the device supplies; the
    // rest of the field is zero.
    size_t n = std::min<size_t>({b.senseLength, kPassThroughSenseSize, kSenseSize});
    b.sense.fill(0);
    std::copy_n(o.sense.begin(), n, b.sense.begin());
  }
  EncodePassThrough(b, raw);
  if (!dma_.Write(address, raw, kPassThroughSize)) return ST_BUS_ERROR;
  // A status other than good (0x00) and CHECK CONDITION (0x02), such as busy, becomes ST_ERROR.
  if (o.status == 0x00) return ST_OK;
  return o.status == 0x02 ? ST_CHECK_CONDITION : ST_ERROR;
}

uint8_t Firmware::SetDeviceState(const Mailbox& m) {
  int ch = m.parameters[0], tg = m.parameters[1], state = m.parameters[2];
  if (ch >= identity_.channels || tg >= kTargets) return ST_INVALID_PARAMETER;
  Slot& slot = At(ch, tg);
  if (!slot.device || slot.device->Kind() != KIND_DISK) return ST_NO_DEVICE;
  bool member = IsMember(ch, tg);
  // While a reconstruction runs, its members can only be failed; one that has halted does not
  // block other changes.
  if (reconstruct_ && !reconstruct_->halted && member && state != DEVSTATE_FAILED) return ST_BUSY;
  switch (state) {
    case DEVSTATE_ONLINE:
      if (!member) return ST_STATE_REFUSED;
      // A member set online by hand needs no rebuild, so one still running ends with the aborted
      // outcome.
      for (size_t i = 0; i < rebuilds_.size(); ++i)
        if (rebuilds_[i].channel == ch && rebuilds_[i].target == tg) EndRebuild(i, {ST_OPERATION_ABORTED, 0});
      SetState(slot, DEVSTATE_ONLINE);
      break;
    case DEVSTATE_FAILED:
      FailLocked(ch, tg);
      break;
    case DEVSTATE_HOTSPARE:
      // A spare must be free to take over for a failed disk, so a member cannot be one.
      if (member) return ST_STATE_REFUSED;
      SetState(slot, DEVSTATE_HOTSPARE);
      slot.hotSpareValue = m.address;  // the four data bytes ride in the address field
      break;
    default:
      return ST_INVALID_PARAMETER;
  }
  // The drive states depend on the slot just changed, so they are brought up to date before failed
  // members are replaced.
  RecomputeDriveStates();
  ReplaceFailedMembers();
  // Under ExecuteLocked this marks the change as wanting a write; without it EndChange would
  // report success with nothing saved.
  Persist();
  return ST_OK;
}

// Replaces the whole configuration. Nothing changes until Plan has accepted the block and no
// running operation stands in the way.
uint8_t Firmware::WriteConfig(const Mailbox& m) {
  uint8_t raw[kConfigBlockSize];
  if (!dma_.Read(m.address, raw, kConfigBlockSize)) return ST_BUS_ERROR;
  ConfigBlock c = DecodeConfig(raw);
  std::vector<LogicalDrive> drives;
  std::array<uint8_t, kChannels * kTargets> states{};
  std::string why;
  if (!Plan(c, false, &drives, &states, &why)) {
    // The host gets only a status code; the reason can be read with LastError.
    stateError_ = "configuration refused: " + why;
    return ST_CONFIG_REFUSED;
  }
  // A drive whose operation runs keeps its layout; a reconstruction holds every drive.
  if (reconstruct_) return ST_BUSY;
  // A busy drive must reappear under its own number with the same layout. While drive 1 is being
  // checked, for example, a configuration with a single drive is answered ST_BUSY.
  for (size_t i = 0; i < drives_.size(); ++i) {
    if (!DriveBusy(static_cast<int>(i))) continue;
    if (i >= drives.size() || !SameLayout(drives_[i].geometry, drives[i].geometry)) return ST_BUSY;
  }
  Adopt(std::move(drives), states, c);
  // Rebuilds of disks that are no members any more end.
  for (size_t i = rebuilds_.size(); i-- > 0;)
    if (!IsMember(rebuilds_[i].channel, rebuilds_[i].target)) EndRebuild(i, {ST_OPERATION_ABORTED, 0});
  ResumeRebuilds();
  // Counts accepted configurations only, as every refusal has returned above.
  ++configChange_;
  ReplaceFailedMembers();
  Persist();
  return ST_OK;
}

// Host transfers; during a reconstruction they follow its copy (firmware_operations.cpp).
bool Firmware::ReadLogicalDrive(int drive, uint32_t lba, uint32_t count, uint8_t* out, Members& members) {
  if (reconstruct_ && reconstruct_->drive == drive && reconstruct_->phase == 2)
    return reconstruct_->staging->ReadBlocks(lba, count, out);  // it holds every block now
  // During the first phase of a reconstruction reads still come from the old layout, which stays
  // complete.
  return ReadLogical(drives_[drive].geometry, members, lba, count, out);
}

bool Firmware::WriteLogicalDrive(int drive, uint32_t lba, uint32_t count, const uint8_t* in, Members& members) {
  if (reconstruct_ && reconstruct_->drive == drive) {
    ReconstructOp& op = *reconstruct_;
    // Example: with the position at 1000, a write of 20 blocks at 990 gives copied = 1000 and
    // before = 10; one at 1200 gives 0, and 8 blocks at 100 give 8.
    uint64_t copied = std::min<uint64_t>(op.position, static_cast<uint64_t>(lba) + count);
    uint32_t before = copied > lba ? static_cast<uint32_t>(copied - lba) : 0;  // blocks below the position
    if (op.phase == 1) {
      // The drive stays the master copy; what was already staged follows the write.
      bool kept = WriteLogical(drives_[drive].geometry, members, lba, count, in);
      FailMembersThatMissedWrites(members);
      if (!kept) return false;
      // Only the part below the position goes to the staging image as well. The copy has yet to
      // reach the blocks above it and will pick up the new data there.
      return before == 0 || op.staging->WriteBlocks(lba, before, in);
    }
    // The staging image is the master copy; what was already laid out follows the write
    // (a halted reconstruction lays out nothing more).
    if (!op.staging->WriteBlocks(lba, count, in)) return false;
    // Again only the part already laid out is written to the new layout; the rest follows from the
    // staging image, which holds it by now.
    if (before != 0 && !op.halted) LayOutStaged(lba, before, in);
    return true;
  }
  return WriteLogical(drives_[drive].geometry, members, lba, count, in);
}

}  // namespace adapter
