// The firmware's one view of the member disks, shared by the host transfers (firmware.cpp) and
// the long operations (firmware_operations.cpp): which members may be read and written, and the
// check condition logged for every media error met on one. REQUIRES: the firmware's lock held
// (shared is enough for a deferred view).
#pragma once

#include <array>
#include <vector>

#include "platform/adapter/firmware.h"
#include "platform/base/byte_order.h"

namespace adapter {

inline std::array<uint8_t, kCheckConditionSenseBytes> MediumErrorSense(uint8_t asc, uint32_t lba) {
  std::array<uint8_t, kCheckConditionSenseBytes> sense{};
  sense[0] = 0xF0;  // current error, information valid
  sense[2] = SENSE_MEDIUM_ERROR;
  be::Put32(sense.data() + 3, lba);
  sense[7] = kSenseSize - 8;
  sense[12] = asc;
  return sense;
}

class Firmware::Members : public MemberDisks {
public:
  // `deferred`: the check conditions of media errors are noted instead of logged, for a
  // transfer that runs under the shared lock; ApplyDeferred logs them once the lock is held
  // alone.
  explicit Members(Firmware& f, bool deferred = false) : f_(f), deferred_(deferred) {}
  // Readable: online; Writable: online or being rebuilt.
  bool Readable(MemberRef m) override {
    const Slot* s = SlotOf(m);
    return s != nullptr && s->state == DEVSTATE_ONLINE;
  }
  bool Writable(MemberRef m) override {
    const Slot* s = SlotOf(m);
    return s != nullptr && (s->state == DEVSTATE_ONLINE || s->state == DEVSTATE_REBUILD);
  }
  bool Read(MemberRef m, uint32_t lba, uint32_t count, uint8_t* out) override {
    Disk* d = DiskOf(m);
    if (d == nullptr) return false;
    if (d->ReadBlocks(lba, count, out)) return true;
    Log(m, MediumErrorSense(ASC_UNRECOVERED_READ_ERROR, lba));
    return false;
  }
  bool Write(MemberRef m, uint32_t lba, uint32_t count, const uint8_t* in) override {
    Disk* d = DiskOf(m);
    if (d == nullptr) return false;
    if (d->WriteBlocks(lba, count, in)) return true;
    WriteFailed(m, lba);
    return false;
  }
  bool Zero(MemberRef m, uint32_t lba, uint32_t count) {
    Disk* d = DiskOf(m);
    if (d == nullptr) return false;
    if (d->ZeroBlocks(lba, count)) return true;
    WriteFailed(m, lba);
    return false;
  }
  // The members whose writes failed through this view, each once.
  const std::vector<MemberRef>& WriteFailures() const { return writeFailures_; }
  bool HasDeferred() const { return !deferredLog_.empty() || !writeFailures_.empty(); }
  // REQUIRES: the lock held alone.
  void ApplyDeferred() {
    for (const auto& [m, sense] : deferredLog_) f_.LogCheckCondition(m.channel, m.target, sense);
    deferredLog_.clear();
  }

private:
  void Log(MemberRef m, const std::array<uint8_t, kCheckConditionSenseBytes>& sense) {
    if (deferred_) deferredLog_.push_back({m, sense});
    else f_.LogCheckCondition(m.channel, m.target, sense);
  }
  void WriteFailed(MemberRef m, uint32_t lba) {
    Log(m, MediumErrorSense(ASC_WRITE_ERROR, lba));
    for (const MemberRef& o : writeFailures_)
      if (o.channel == m.channel && o.target == m.target) return;
    writeFailures_.push_back(m);
  }
  const Slot* SlotOf(MemberRef m) const {
    if (m.channel >= kChannels || m.target >= kTargets) return nullptr;
    const Slot& s = f_.At(m.channel, m.target);
    return s.device && s.device->Kind() == KIND_DISK ? &s : nullptr;
  }
  Disk* DiskOf(MemberRef m) const {
    const Slot* s = SlotOf(m);
    return s == nullptr ? nullptr : static_cast<Disk*>(s->device.get());
  }
  Firmware& f_;
  bool deferred_;
  std::vector<std::pair<MemberRef, std::array<uint8_t, kCheckConditionSenseBytes>>> deferredLog_;
  std::vector<MemberRef> writeFailures_;
};

}  // namespace adapter
