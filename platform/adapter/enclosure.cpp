/*
 * Simulates the processor device of a drive enclosure. A SCSI command arrives at Execute, which
 * builds the page asked for from the current state and cuts it to the room the host gave. Fault
 * injection, device changes on the channel and the host's own SEND and WRITE BUFFER commands all
 * change one shared state under one lock. The page builders and fault tests take no lock
 * themselves and need it held. The constructor bounds the element counts, and the state vectors
 * keep those sizes afterwards, which lets the page builders index them without checks.
 */
#include "platform/adapter/enclosure.h"

#include <algorithm>

#include "platform/adapter/records.h"
#include "platform/base/byte_order.h"

namespace adapter {

namespace {

// Holds the status page of the largest layout the constructor accepts: 8 fans, 8 power supplies,
// 16 slot ids, door lock, speaker, 8 temperatures and 2 flag bytes make 44 bytes.
constexpr size_t kPageBytes = 100;
constexpr size_t kSimplePageBytes = 16;
constexpr uint8_t kSlotOk = 0x01;

// Temperatures are accepted from -10 to 245. With the SAF-TE offset of 10 they fill 0 to 255
// exactly; without it a temperature below zero reads as 0.
uint8_t Clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

const char* EnclosureKindName(EnclosureKind kind) {
  switch (kind) {
    case EnclosureKind::kSafte: return "safte";
    case EnclosureKind::kPaged: return "paged";
    default: return "simple";
  }
}

// Compares with the texts of EnclosureKindName, so the two directions agree. A new kind must join
// this list to be found. *kind stays untouched when the name is unknown.
bool EnclosureKindFromName(const std::string& name, EnclosureKind* kind) {
  for (EnclosureKind k : {EnclosureKind::kSimple, EnclosureKind::kSafte, EnclosureKind::kPaged}) {
    if (name == EnclosureKindName(k)) {
      *kind = k;
      return true;
    }
  }
  return false;
}

// The layout is settled first and the state sized from it afterwards; sizing earlier would leave
// vectors that do not match the bounded counts.
Enclosure::Enclosure(EnclosureKind kind, InquiryIdentity identity, EnclosureLayout layout)
    : BasicDevice(KIND_PROCESSOR, std::move(identity)), type_(kind), layout_(std::move(layout)) {
  // Replaces whatever layout was passed, because the simple status page has fixed places for six
  // slots.
  if (type_ == EnclosureKind::kSimple) {
    layout_.fans = 2;
    layout_.powerSupplies = 3;
    layout_.sensors = 1;
    layout_.slotIds.resize(6);
    for (int i = 0; i < 6; ++i) layout_.slotIds[i] = static_cast<uint8_t>(i);
  }
  // A negative count becomes 0. The upper bound of 8 lets each fan or power supply have its own
  // bit in one byte of the simple status page.
  layout_.fans = std::clamp(layout_.fans, 0, kMaximumElements);
  layout_.powerSupplies = std::clamp(layout_.powerSupplies, 0, kMaximumElements);
  layout_.sensors = std::clamp(layout_.sensors, 0, kMaximumElements);
  if (layout_.slotIds.size() > kMaximumSlots) layout_.slotIds.resize(kMaximumSlots);
  // The starting codes and 77 degrees count as no fault, so a new enclosure passes SEND
  // DIAGNOSTIC.
  state_.fans.assign(layout_.fans, 0);
  state_.powerSupplies.assign(layout_.powerSupplies, 0);
  state_.temperatures.assign(layout_.sensors, kDefaultTemperatureF);
  state_.slots.assign(layout_.slotIds.size(), 0);
  state_.insertions.assign(layout_.slotIds.size(), 0);
  present_.assign(layout_.slotIds.size(), false);
  slotOperations_.assign(layout_.slotIds.size(), 0);
}

std::vector<uint8_t> Enclosure::InquiryData() const {
  std::vector<uint8_t> d = BasicDevice::InquiryData();
  if (type_ != EnclosureKind::kSafte) return d;
  // The SAF-TE identification follows the standard data.
  d.resize(56, 0);
  // The additional length counts the bytes after byte 4: 56 - 5 = 51.
  d[4] = static_cast<uint8_t>(d.size() - 5);
  const char* saf = "SAF-TE10";
  std::copy(saf, saf + 8, d.begin() + 44);
  return d;
}

// `inserted` tells a device newly put in from one that was there already: both become present, but
// only the first raises the insertion count.
void Enclosure::ChannelDeviceChanged(int target, bool present, bool inserted) {
  std::lock_guard<std::mutex> hold(lock_);
  for (size_t k = 0; k < layout_.slotIds.size(); ++k) {
    if (layout_.slotIds[k] != target) continue;
    present_[k] = present;
    // The count stops at 0xFFFF; wrapping to 0 would make a much used slot look new.
    if (present && inserted && state_.insertions[k] != 0xFFFF) ++state_.insertions[k];
    // Only an unset status becomes ok, so a status set earlier, such as faulty, survives a
    // repeated notice that the device is present.
    if (present && state_.slots[k] == 0) state_.slots[k] = kSlotOk;
    // Clearing the status lets the next device in this slot start as ok.
    if (!present) state_.slots[k] = 0;
  }
}

// The index is checked but not the code: any byte is stored and reported as it stands, and only 1
// counts as a malfunction.
bool Enclosure::SetFan(int index, uint8_t status) {
  std::lock_guard<std::mutex> hold(lock_);
  if (index < 0 || index >= layout_.fans) return false;
  state_.fans[index] = status;
  return true;
}

bool Enclosure::SetPowerSupply(int index, uint8_t status) {
  std::lock_guard<std::mutex> hold(lock_);
  if (index < 0 || index >= layout_.powerSupplies) return false;
  state_.powerSupplies[index] = status;
  return true;
}

// The limits are those of Restore, so a temperature set here can also be loaded again from saved
// state.
bool Enclosure::SetTemperature(int index, int fahrenheit) {
  std::lock_guard<std::mutex> hold(lock_);
  if (index < 0 || index >= layout_.sensors || fahrenheit < -10 || fahrenheit > 245) return false;
  state_.temperatures[index] = fahrenheit;
  return true;
}

bool Enclosure::SetSlot(int index, uint8_t status) {
  std::lock_guard<std::mutex> hold(lock_);
  if (index < 0 || static_cast<size_t>(index) >= layout_.slotIds.size()) return false;
  state_.slots[index] = status;
  return true;
}

EnclosureState Enclosure::State() const {
  std::lock_guard<std::mutex> hold(lock_);
  return state_;
}

EnclosureLayout Enclosure::Layout() const {
  std::lock_guard<std::mutex> hold(lock_);
  return layout_;
}

std::vector<uint8_t> Enclosure::SlotOperations() const {
  std::lock_guard<std::mutex> hold(lock_);
  return slotOperations_;
}

// Every size and temperature is checked before the assignment, so a refused state changes nothing.
// The presence of devices is not part of the saved state and stays as the channel reported it.
bool Enclosure::Restore(const EnclosureState& s) {
  std::lock_guard<std::mutex> hold(lock_);
  if (s.fans.size() != state_.fans.size() || s.powerSupplies.size() != state_.powerSupplies.size() ||
      s.temperatures.size() != state_.temperatures.size() || s.slots.size() != state_.slots.size() ||
      s.insertions.size() != state_.insertions.size())
    return false;
  for (int t : s.temperatures)
    if (t < -10 || t > 245) return false;
  state_ = s;
  return true;
}

// A power supply that is merely off (0x01) or not present (0x20) is no fault, nor is a fan that is
// not installed.
bool Enclosure::Faulty() const {
  for (uint8_t f : state_.fans)
    if (f == 1) return true;
  for (uint8_t p : state_.powerSupplies)
    if (p == 0x10 || p == 0x11) return true;
  return TemperatureFlags() != 0;
}

uint16_t Enclosure::TemperatureFlags() const {
  uint16_t flags = 0;
  for (size_t i = 0; i < state_.temperatures.size(); ++i) {
    int t = state_.temperatures[i];
    // The limits themselves are in range: 113 and 32 set no flag, 114 and 31 do. Sensors at 77 and
    // 120 degrees give 0x0002.
    if (t > kTemperatureHighF || t < kTemperatureLowF) flags |= static_cast<uint16_t>(1u << i);
  }
  return flags;
}

// These counts are what a host needs to find its way through the status page, whose offsets depend
// on them.
std::vector<uint8_t> Enclosure::ConfigurationPage() const {
  std::vector<uint8_t> p(kPageBytes, 0);
  p[0] = static_cast<uint8_t>(layout_.fans);
  p[1] = static_cast<uint8_t>(layout_.powerSupplies);
  p[2] = static_cast<uint8_t>(layout_.slotIds.size());
  p[3] = 0;  // no door lock
  p[4] = static_cast<uint8_t>(layout_.sensors);
  p[5] = 1;  // an audible alarm
  return p;
}

// Fans, power supplies, the SCSI id of each slot, door lock, speaker, temperatures (each plus
// `temperatureOffset`) and the two temperature flag bytes (big-endian, bit i for sensor i).
std::vector<uint8_t> Enclosure::StatusPage(int temperatureOffset) const {
  std::vector<uint8_t> p(kPageBytes, 0);
  // Elements are packed without gaps. With 2 fans, 2 power supplies, 4 slots and 2 sensors the
  // door lock is byte 8, the speaker 9, the temperatures 10-11 and the flags 12-13.
  size_t at = 0;
  for (uint8_t f : state_.fans) p[at++] = f;
  for (uint8_t s : state_.powerSupplies) p[at++] = s;
  for (uint8_t id : layout_.slotIds) p[at++] = id;
  p[at++] = 0;                      // door lock
  p[at++] = state_.alarm ? 1 : 0;   // speaker
  for (int t : state_.temperatures) p[at++] = Clamp8(t + temperatureOffset);
  be::Put16(p.data() + at, TemperatureFlags());
  return p;
}

std::vector<uint8_t> Enclosure::UsagePage(bool shortForm) const {
  std::vector<uint8_t> p(kSimplePageBytes, 0);
  // The short fields are narrower than the counters, so larger values are held at the field's
  // maximum instead of losing their high bits.
  if (shortForm) {  // 24-bit minutes, 16-bit cycles
    be::Put24(p.data(), std::min<uint32_t>(state_.powerOnMinutes, 0xFFFFFF));
    be::Put16(p.data() + 3, static_cast<uint16_t>(std::min<uint32_t>(state_.powerCycles, 0xFFFF)));
  } else {
    be::Put32(p.data(), state_.powerOnMinutes);
    be::Put32(p.data() + 4, state_.powerCycles);
  }
  return p;
}

std::vector<uint8_t> Enclosure::InsertionPage(size_t size) const {
  std::vector<uint8_t> p(size, 0);
  // Stops before a count that would not fit whole: 16 bytes hold 8 slots, 32 bytes hold the
  // maximum of 16.
  for (size_t k = 0; k < state_.insertions.size() && 2 * k + 2 <= size; ++k)
    be::Put16(p.data() + 2 * k, state_.insertions[k]);
  return p;
}

// The simple kind's status page: byte 0 the page's form, 1-6 the slot status bytes, 7 failed
// fans (bit i), 8 failed power supplies, 9 the temperature, 10 the slots holding a device,
// 11 the temperature flag.
std::vector<uint8_t> Enclosure::SimpleStatusPage() const {
  std::vector<uint8_t> p(kSimplePageBytes, 0);
  p[0] = 1;
  for (size_t k = 0; k < 6 && k < state_.slots.size(); ++k) {
    p[1 + k] = state_.slots[k];
    // Presence has its own bit, independent of the status byte, which SetSlot can change while the
    // slot is empty.
    if (present_[k]) p[10] |= static_cast<uint8_t>(1u << k);
  }
  for (size_t i = 0; i < state_.fans.size(); ++i)
    if (state_.fans[i] == 1) p[7] |= static_cast<uint8_t>(1u << i);
  // Uses the same two codes as Faulty, so a set bit here goes with a failing SEND DIAGNOSTIC.
  for (size_t i = 0; i < state_.powerSupplies.size(); ++i)
    if (state_.powerSupplies[i] == 0x10 || state_.powerSupplies[i] == 0x11) p[8] |= static_cast<uint8_t>(1u << i);
  p[9] = state_.temperatures.empty() ? 0 : Clamp8(state_.temperatures[0]);
  p[11] = TemperatureFlags() != 0 ? 1 : 0;
  return p;
}

std::vector<uint8_t> Enclosure::SlotStatusPage() const {
  // Each slot takes four bytes, with bytes 1 and 2 left 0. WRITE BUFFER 0x10 uses the same spacing
  // for the status it sets.
  std::vector<uint8_t> p(4 * layout_.slotIds.size(), 0);
  for (size_t k = 0; k < layout_.slotIds.size(); ++k) {
    p[4 * k] = state_.slots[k];
    p[4 * k + 3] = present_[k] ? 0x01 : 0x00;  // device inserted
  }
  return p;
}

ScsiOutcome Enclosure::Answer(std::vector<uint8_t> page, uint32_t allocation, std::vector<uint8_t>* in,
                              uint32_t inLimit) {
  // The shortest of page, allocation and room wins. A host that asks for less gets the start of
  // the page, and that is a success.
  page.resize(std::min<size_t>({page.size(), static_cast<size_t>(allocation), static_cast<size_t>(inLimit)}));
  *in = std::move(page);
  return {};
}

ScsiOutcome Enclosure::Execute(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* out, uint32_t outLength,
                               std::vector<uint8_t>* in, uint32_t inLimit) {
  // CDB byte 5 is read below without another test; the ten-byte commands check their greater
  // length themselves.
  if (cdbLength < 6) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
  uint8_t op = cdb[0];
  // A lock that can be released early: the base class and Check run without it, since a thread
  // must not take this mutex twice.
  std::unique_lock<std::mutex> hold(lock_);
  switch (op) {
    case 0x1D:  // SEND DIAGNOSTIC
      if (Faulty()) {
        hold.unlock();
        return Check(SENSE_HARDWARE_ERROR, ASC_DIAGNOSTIC_FAILURE, 0x80);
      }
      return {};
    case 0x08: {  // RECEIVE
      // Leaves the switch for the base class, which answers whatever this kind does not handle
      // itself.
      if (type_ == EnclosureKind::kSafte) break;
      uint32_t allocation = be::Get24(cdb + 2);
      uint8_t page = cdb[5];
      if (type_ == EnclosureKind::kPaged) {
        switch (page) {
          case 0: return Answer(ConfigurationPage(), allocation, in, inLimit);
          case 1: return Answer(StatusPage(0), allocation, in, inLimit);
          case 2: return Answer(UsagePage(true), allocation, in, inLimit);
          case 3: return Answer(InsertionPage(32), allocation, in, inLimit);
          default: break;
        }
      } else {
        switch (page) {
          case 0: return Answer(SimpleStatusPage(), allocation, in, inLimit);
          case 1: return Answer(UsagePage(true), allocation, in, inLimit);
          case 2: return Answer(InsertionPage(kSimplePageBytes), allocation, in, inLimit);
          default: break;
        }
      }
      hold.unlock();
      return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
    }
    case 0x0A:  // SEND: byte 0 = 1 is the alarm, byte 1 not 0 sounds it
      if (type_ == EnclosureKind::kSafte) break;
      // Data that is too short or has another first byte is accepted and ignored.
      if (outLength >= 2 && out[0] == 1) state_.alarm = out[1] != 0;
      return {};
    case 0x3C: {  // READ BUFFER
      if (type_ != EnclosureKind::kSafte || cdbLength < 10) break;
      uint32_t allocation = be::Get24(cdb + 6);
      switch (cdb[2]) {
        case 0: return Answer(ConfigurationPage(), allocation, in, inLimit);
        case 1: return Answer(StatusPage(10), allocation, in, inLimit);
        case 2: return Answer(UsagePage(false), allocation, in, inLimit);
        case 3: return Answer(InsertionPage(32), allocation, in, inLimit);
        case 4: return Answer(SlotStatusPage(), allocation, in, inLimit);
        default: break;
      }
      hold.unlock();
      return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
    }
    case 0x3B: {  // WRITE BUFFER: a SAF-TE command
      if (type_ != EnclosureKind::kSafte || cdbLength < 10) break;
      if (outLength < 2) {
        hold.unlock();
        return Check(SENSE_ILLEGAL_REQUEST, ASC_PARAMETER_LIST_LENGTH);
      }
      size_t slots = layout_.slotIds.size();
      switch (out[0]) {
        case 0x10:  // write device slot status: 4 bytes per slot
          // The status is the first of each four bytes, so slot 2 takes out[9]. A short list
          // changes just the slots it reaches: 9 bytes set slots 0 and 1.
          for (size_t k = 0; k < slots && 1 + 4 * k < outLength; ++k) state_.slots[k] = out[1 + 4 * k];
          return {};
        case 0x12:  // perform slot operation: slot, operation
          // This break leaves the inner switch only, so the command ends in the illegal request
          // below.
          if (outLength < 3 || out[1] >= slots) break;
          // Recorded for SlotOperations; the slot's status does not change.
          slotOperations_[out[1]] = out[2];
          return {};
        case 0x15:  // global flags: bit 0 the alarm
          state_.alarm = (out[1] & 0x01) != 0;
          return {};
        default:
          break;
      }
      hold.unlock();
      return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
    }
    default:
      break;
  }
  hold.unlock();
  return BasicDevice::Execute(cdb, cdbLength, out, outLength, in, inLimit);
}

}  // namespace adapter
