/*
 * Lets a person change and inspect the simulated hardware of a running machine through short text
 * commands, and carries those commands over a Unix-domain socket. SendControl joins the words into
 * one line and connects; the server's loop thread gathers the line, splits it again and hands it
 * to MachineControl::Execute. Execute takes the machine's control lock, parses the words and calls
 * the method for the command, which works on the firmware and, for some changes, on the machine's
 * description and pulled flags. A result word and a text travel back the same way. The methods
 * other than Execute take no lock themselves, so a direct caller has to hold it. Stop ends the
 * loop thread before it closes the descriptors which that thread polls.
 */
#include "platform/adapter/control.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/adapter/enclosure.h"
#include "platform/adapter/machine.h"

namespace adapter {

namespace fs = std::filesystem;

namespace {

// Bounds a request that has no newline yet. The loop reads at most 512 bytes at a time and checks
// after each read, so a request can grow to 4608 bytes before it is turned away.
constexpr size_t kMaximumCommandBytes = 4096;
// One limit for the whole answer, not for each read: SendControl fixes the deadline once and polls
// with what is left of it.
constexpr int kAnswerWaitMs = 60000;

// MSG_NOSIGNAL: a peer that hung up is an error here, never a SIGPIPE that ends the process.
bool SendAll(int fd, const std::string& text) {
  // send may take only part of the text, so the loop goes on from the first unsent byte: of 100
  // bytes with 60 taken, the next call offers the 40 from offset 60. A signal before any byte was
  // taken is no failure and is tried again.
  for (size_t done = 0; done < text.size();) {
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Where(int channel, int target) {
  return "channel " + std::to_string(channel) + " target " + std::to_string(target);
}

// The last case also catches any state byte that has no name here, so an unlisted state shows as
// "empty".
const char* StateName(uint8_t s) {
  switch (s) {
    case DEVSTATE_READY: return "ready";
    case DEVSTATE_EJECTING: return "ejecting";
    case DEVSTATE_REWINDING: return "rewinding";
    case DEVSTATE_ONLINE: return "online";
    case DEVSTATE_FAILED: return "failed";
    case DEVSTATE_REBUILD: return "rebuilding";
    case DEVSTATE_HOTSPARE: return "hot spare";
    default: return "empty";
  }
}

const char* KindText(uint8_t k) {
  switch (k) {
    case KIND_DISK: return "disk";
    case KIND_TAPE: return "tape";
    case KIND_CDROM: return "cdrom";
    case KIND_PROCESSOR: return "processor";
    default: return "?";
  }
}

// Decimal, or hexadecimal after 0x (a leading 0 is no octal); a '-' only where low < 0.
bool ParseNumber(const std::string& text, long low, long high, long* out) {
  // The minus sign is stripped only where the range reaches below zero; otherwise the text goes to
  // ReadNumber with the sign still in it.
  bool negative = !text.empty() && text[0] == '-' && low < 0;
  uint64_t magnitude = 0;
  // The limit is that of the magnitude on the side in question: for the range -10 to 245, "-7" is
  // read against 10 and "200" against 245. A negative high, as with the adapter range 0 to -1 of a
  // machine without adapters, becomes 0 to keep the unsigned limit from turning huge.
  if (!ReadNumber(negative ? text.substr(1) : text, static_cast<uint64_t>(negative ? -low : std::max(high, 0l)),
                  &magnitude))
    return false;
  long v = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
  // Still needed after the limit above: with high at -1 the text "0" passes the limit 0 and is
  // refused here. *out is written only on success, so a caller's default survives a failed parse.
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// A word a command accepts and the byte it stands for. The tables below serve both ParseState and
// the usage text from Names, so a new entry is accepted and listed at once.
struct Named {
  const char* name;
  int value;
};
const Named kFanStates[] = {{"ok", 0}, {"failed", 1}, {"absent", 2}, {"unknown", 0x80}};
const Named kSupplyStates[] = {{"on", 0x00},        {"off", 0x01},    {"failed-on", 0x10}, {"failed-off", 0x11},
                               {"absent", 0x20},    {"present", 0x21}, {"unknown", 0x80}};
const Named kSlotStates[] = {{"empty", 0}, {"ok", 1}, {"faulty", 2}, {"rebuilding", 4}};

// Looks for an exact, case-sensitive name first, then for a number, which lets a user set status
// bytes that have no name. With kFanStates, "absent" gives 2, and so does "2" or "0x2"; "256"
// fails.
template <size_t N>
bool ParseState(const std::string& text, const Named (&names)[N], int* out) {
  for (const Named& n : names) {
    if (text == n.name) {
      *out = n.value;
      return true;
    }
  }
  long v = 0;
  if (!ParseNumber(text, 0, 255, &v)) return false;
  *out = static_cast<int>(v);
  return true;
}

// Builds the list for a usage message; for kFanStates it gives "ok, failed, absent, unknown or a
// number 0-255".
template <size_t N>
std::string Names(const Named (&names)[N]) {
  std::string out;
  for (const Named& n : names) out += std::string(out.empty() ? "" : ", ") + n.name;
  return out + " or a number 0-255";
}

// Null stands for a missing adapter, an empty slot and a device of another kind alike. The check
// of the kind is what permits the static_cast, so the two must stay together.
Enclosure* EnclosureOf(Machine& m, size_t adapter, int channel, int target) {
  if (adapter >= m.AdapterCount()) return nullptr;
  ScsiDevice* d = m.Adapter(adapter).firmware().Device(channel, target);
  return d != nullptr && d->Kind() == KIND_PROCESSOR ? static_cast<Enclosure*>(d) : nullptr;
}

}  // namespace

const char* ControlCommandHelp() {
  return "Commands (CH channel 0-2, TG target 0-15):\n"
         "  show                           the machine: devices and their states, logical drives,\n"
         "                                 long operations in progress, battery, time factor\n"
         "  fail CH TG                     the disk breaks; a hot spare takes over a redundant drive's member\n"
         "  pull CH TG                     takes the device out of its slot\n"
         "  insert CH TG                   puts the device that was pulled there back, data and all\n"
         "  insert CH TG new [SECTORS]     puts a new blank disk there (default: the size of the old one)\n"
         "  bad-blocks CH TG FIRST COUNT   the disk's blocks FIRST..FIRST+COUNT-1 give media errors\n"
         "  bad-blocks CH TG clear         no bad blocks any more\n"
         "  corrupt CH TG BLOCK            the disk's block BLOCK (from 0) silently changes (every bit\n"
         "                                 flipped), with no error: a stale parity or a stray write\n"
         "  predict CH TG VALUE            the disk's predictive-failure value 0-3 (above 0: a new warning)\n"
         "  fan CH TG INDEX STATE          an enclosure fan: ok, failed, absent, unknown or 0-255\n"
         "  power-supply CH TG INDEX STATE an enclosure power supply: on, off, failed-on, failed-off,\n"
         "                                 absent, present, unknown or 0-255\n"
         "  temperature CH TG INDEX DEG    an enclosure sensor's temperature in degrees Fahrenheit\n"
         "                                 (out of range above 113 or below 32)\n"
         "  slot CH TG INDEX STATE         an enclosure slot: empty, ok, faulty, rebuilding or 0-255\n"
         "  battery BYTE                   the adapter's battery status byte (bit 0 module missing, 1 low\n"
         "                                 voltage, 2 temperature, 3 pack missing, 4-5 charge, 6 life low)\n"
         "  check-condition CH TG KEY ASC [ASCQ]\n"
         "                                 the adapter logs a check condition of that device\n"
         "  time-factor FACTOR             simulated seconds per real second (0.001 to 1e9): long\n"
         "                                 operations and device commands run that much faster\n"
         "Numbers are decimal (a leading 0 too) or hexadecimal after 0x. INDEX counts from 0.\n";
}

// Called after a change has taken effect. A false result therefore means that the change is in
// force but could not be recorded; nothing is rolled back.
bool MachineControl::Save(std::string* error) { return machine_.SaveHardwareState(error); }

// Checks only the adapter index, which Adapter() is about to be called with; the firmware judges
// the slot and fills in the error.
bool MachineControl::FailDisk(size_t adapter, int channel, int target, std::string* error) {
  if (adapter >= machine_.AdapterCount()) {
    *error = "no adapter " + std::to_string(adapter);
    return false;
  }
  return machine_.Adapter(adapter).firmware().FailDevice(channel, target, error);
}

// Takes the device out of the firmware but leaves its entry in the machine's description.
// InsertDevice later rebuilds the same device from that entry, and the pulled flag is what tells
// it that this is allowed.
bool MachineControl::PullDevice(size_t adapter, int channel, int target, std::string* error) {
  if (adapter >= machine_.AdapterCount()) {
    *error = "no adapter " + std::to_string(adapter);
    return false;
  }
  Firmware& f = machine_.Adapter(adapter).firmware();
  if (f.Device(channel, target) == nullptr) {
    *error = "no device at " + Where(channel, target);
    return false;
  }
  f.RemoveDevice(channel, target);
  machine_.SetPulled(adapter, channel, target, true);
  return Save(error);
}

// Two separate paths. Without newDisk the pulled device is built again from its description, image
// included. With newDisk a fresh image is made, the description is switched to it, the firmware
// gets the disk, and only then is the old image deleted. Each step that fails undoes the ones
// before it. sectors 0 asks for a default size.
bool MachineControl::InsertDevice(size_t adapter, int channel, int target, bool newDisk, uint32_t sectors,
                                  std::string* error) {
  if (adapter >= machine_.AdapterCount()) {
    *error = "no adapter " + std::to_string(adapter);
    return false;
  }
  Firmware& f = machine_.Adapter(adapter).firmware();
  // Execute checks against the fixed limits kChannels and kTargets; this checks against the
  // channels this adapter really has, and keeps the adapter's own target free. It also guards
  // callers that do not come through Execute.
  if (channel < 0 || channel >= f.Identity().channels || target < 0 || target >= kTargets || target == kAdapterTarget) {
    *error = Where(channel, target) + " holds no slot";
    return false;
  }
  if (f.Device(channel, target) != nullptr) {
    *error = Where(channel, target) + " is taken; pull its device first";
    return false;
  }
  // Two copies: one to edit, and one kept unchanged to put back if the firmware refuses the disk
  // after the new description has been stored.
  const MachineDescription before = machine_.Description();
  MachineDescription description = before;
  auto& devices = description.adapters[adapter].devices;
  auto it = std::find_if(devices.begin(), devices.end(),
                         [&](const DeviceDescription& d) { return d.channel == channel && d.target == target; });
  if (!newDisk) {
    // An entry alone is not enough. The flag shows that the slot is empty because its device was
    // pulled.
    if (it == devices.end() || !machine_.Pulled(adapter, channel, target)) {
      *error = "nothing was pulled at " + Where(channel, target) + "; insert a new disk with 'insert " +
               std::to_string(channel) + " " + std::to_string(target) + " new [SECTORS]'";
      return false;
    }
    std::unique_ptr<ScsiDevice> device = BuildDevice(machine_.Directory(), *it, error);
    if (!device || !f.InsertDevice(channel, target, std::move(device), error)) return false;
    machine_.SetPulled(adapter, channel, target, false);
    return Save(error);
  }
  DeviceDescription d;
  d.kind = KIND_DISK;
  d.channel = channel;
  d.target = target;
  d.identity = {"ARRAYSIM", "SIMDISK", "1.00"};
  d.sectors = sectors;
  // Stays empty unless the slot's entry is a disk, so replacing a tape, for example, deletes no
  // file at the end. The path must be copied here because the entry is overwritten further down.
  std::string oldImage;
  if (it != devices.end()) {
    if (it->kind == KIND_DISK) {
      // The size comes from the first source that gives one: the command, the disk that was here,
      // the largest disk described for this adapter, then a fixed value. A new disk in place of
      // one of 100000 sectors thus gets 100000 even if its neighbours are larger.
      if (d.sectors == 0) d.sectors = it->sectors;
      d.identity = it->identity;
      oldImage = it->image;
    }
  }
  if (d.sectors == 0)
    for (const DeviceDescription& o : devices)
      if (o.kind == KIND_DISK) d.sectors = std::max(d.sectors, o.sectors);
  if (d.sectors == 0) d.sectors = 4194304;
  // A name no entry of the directory has (a link included) and no other disk uses.
  auto taken = [&](const std::string& image) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(fs::path(machine_.Directory()) / image, ec))) return true;
    for (const AdapterDescription& a : description.adapters)
      for (const DeviceDescription& o : a.devices)
        if (o.kind == KIND_DISK && NormalImagePath(o.image) == image) return true;
    return false;
  };
  // Counts up until a name is free: for adapter 0, channel 1, target 5 it tries
  // disks/a0-c1-t5-1.img, then disks/a0-c1-t5-2.img. The old disk's entry is still in the
  // description at this point, so its image counts as taken and the new disk cannot share the file
  // that is removed below.
  for (int n = 1;; ++n) {
    d.image = "disks/a" + std::to_string(adapter) + "-c" + std::to_string(channel) + "-t" + std::to_string(target) +
              "-" + std::to_string(n) + ".img";
    if (!taken(d.image)) break;
  }
  // Built before the description is touched, so a failure here leaves the machine described as it
  // was.
  std::unique_ptr<ScsiDevice> device = BuildDevice(machine_.Directory(), d, error);
  if (!device) return false;
  // The iterator must not be used past this point, since push_back may move the vector's storage.
  if (it != devices.end())
    *it = d;
  else
    devices.push_back(d);
  // The new description is stored before the firmware gets the disk. If it cannot be stored, the
  // device object is destroyed first and its new image removed after it.
  if (!machine_.UpdateDescription(description, error)) {
    device.reset();
    std::error_code ec;
    fs::remove(fs::path(machine_.Directory()) / d.image, ec);
    return false;
  }
  // The description already names the new disk, so a refusal has to put the earlier one back
  // before the new image is removed; otherwise it would point at a file that is gone. The error of
  // the refusal is kept and that of the rollback dropped.
  if (!f.InsertDevice(channel, target, std::move(device), error)) {
    std::string ignored;
    machine_.UpdateDescription(before, &ignored);
    std::error_code ec;
    fs::remove(fs::path(machine_.Directory()) / d.image, ec);
    return false;
  }
  machine_.SetPulled(adapter, channel, target, false);
  // Left until the new disk is in the description and in the firmware: up to here a failure can
  // still fall back on the old image. A failure to delete it is ignored, as the exchange itself
  // has succeeded.
  if (!oldImage.empty()) {
    std::error_code ec;
    fs::remove(fs::path(machine_.Directory()) / oldImage, ec);  // the old disk left the machine
  }
  return Save(error);
}

bool MachineControl::AddBadBlocks(size_t adapter, int channel, int target, uint32_t first, uint32_t count,
                                  std::string* error) {
  ScsiDevice* d = adapter < machine_.AdapterCount() ? machine_.Adapter(adapter).firmware().Device(channel, target)
                                                    : nullptr;
  if (d == nullptr || d->Kind() != KIND_DISK) {
    *error = "no disk at " + Where(channel, target);
    return false;
  }
  // The sum is made in 64 bits. With first 0xFFFFFFFF and count 1, a 32-bit sum would wrap to 0
  // and pass; here it is 0x100000000 and is refused. A range that ends exactly at the last block
  // is allowed.
  if (count == 0 || static_cast<uint64_t>(first) + count > d->Sectors()) {
    *error = "the blocks must lie inside the disk's " + std::to_string(d->Sectors()) + " blocks";
    return false;
  }
  static_cast<Disk*>(d)->AddBadBlocks(first, count);
  return Save(error);
}

bool MachineControl::ClearBadBlocks(size_t adapter, int channel, int target, std::string* error) {
  ScsiDevice* d = adapter < machine_.AdapterCount() ? machine_.Adapter(adapter).firmware().Device(channel, target)
                                                    : nullptr;
  if (d == nullptr || d->Kind() != KIND_DISK) {
    *error = "no disk at " + Where(channel, target);
    return false;
  }
  static_cast<Disk*>(d)->ClearBadBlocks();
  return Save(error);
}

// Reads one block, inverts every bit and writes it back through the disk's own calls, so later
// reads succeed with wrong data. Doing it twice restores the block: 0x0F becomes 0xF0, then 0x0F
// again.
bool MachineControl::CorruptBlock(size_t adapter, int channel, int target, uint32_t block, std::string* error) {
  ScsiDevice* d = adapter < machine_.AdapterCount() ? machine_.Adapter(adapter).firmware().Device(channel, target)
                                                    : nullptr;
  if (d == nullptr || d->Kind() != KIND_DISK) {
    *error = "no disk at " + Where(channel, target);
    return false;
  }
  if (block >= d->Sectors()) {
    *error = "block " + std::to_string(block) + " is past the disk's " + std::to_string(d->Sectors()) + " blocks";
    return false;
  }
  auto* disk = static_cast<Disk*>(d);
  for (auto [first, count] : disk->BadBlocks()) {
    // Subtracting instead of adding first and count avoids overflow, and the test before it keeps
    // the difference from wrapping. For a range of 8 blocks from 100, block 107 gives 7 and is
    // inside, block 108 gives 8 and is not.
    if (block >= first && block - first < count) {
      *error = "block " + std::to_string(block) + " is a bad block; it holds nothing to change";
      return false;
    }
  }
  uint8_t contents[kBlockSize];
  if (!disk->ReadBlocks(block, 1, contents)) {
    *error = "block " + std::to_string(block) + " of " + Where(channel, target) + " cannot be read";
    return false;
  }
  for (uint8_t& byte : contents) byte = static_cast<uint8_t>(~byte);
  if (!disk->WriteBlocks(block, 1, contents)) {
    *error = "block " + std::to_string(block) + " of " + Where(channel, target) + " cannot be written";
    return false;
  }
  return true;
}

bool MachineControl::SetPredictiveFailure(size_t adapter, int channel, int target, uint8_t value, std::string* error) {
  if (adapter >= machine_.AdapterCount()) {
    *error = "no adapter " + std::to_string(adapter);
    return false;
  }
  return machine_.Adapter(adapter).firmware().SetPredictiveFailure(channel, target, value, error);
}

// Sets one element through the enclosure's own setter, which reports a refusal only as false. The
// cause is worked out afterwards from the index and the count of such elements in the layout.
bool MachineControl::SetEnclosureElement(size_t adapter, int channel, int target, Element element, int index,
                                         int value, std::string* error) {
  Enclosure* e = EnclosureOf(machine_, adapter, channel, target);
  if (e == nullptr) {
    *error = "no enclosure processor at " + Where(channel, target);
    return false;
  }
  EnclosureLayout layout = e->Layout();
  const char* what = "";
  int count = 0;
  bool ok = false;
  switch (element) {
    case Element::kFan:
      what = "fan", count = layout.fans;
      // The range is tested before the cast, because 256 cut down to a byte would become 0, which
      // is a valid state of its own.
      ok = value >= 0 && value <= 255 && e->SetFan(index, static_cast<uint8_t>(value));
      break;
    case Element::kPowerSupply:
      what = "power supply", count = layout.powerSupplies;
      ok = value >= 0 && value <= 255 && e->SetPowerSupply(index, static_cast<uint8_t>(value));
      break;
    case Element::kTemperature:
      what = "temperature sensor", count = layout.sensors;
      // Takes the value uncut, since temperatures may be negative; the range is left to the
      // setter.
      ok = e->SetTemperature(index, value);
      break;
    case Element::kSlot:
      what = "slot", count = static_cast<int>(layout.slotIds.size());
      ok = value >= 0 && value <= 255 && e->SetSlot(index, static_cast<uint8_t>(value));
      break;
  }
  if (!ok) {
    // The index is blamed first. If it is in range, the value is taken to be the cause, so a
    // setter that gains another reason to refuse needs its own message here.
    if (index < 0 || index >= count)
      *error = std::string("the enclosure has no ") + what + " " + std::to_string(index) + " (it has " +
               std::to_string(count) + ", counted from 0)";
    else
      *error = element == Element::kTemperature ? "a temperature is -10 to 245 degrees" : "a state is 0 to 255";
    return false;
  }
  return Save(error);
}

bool MachineControl::SetBattery(size_t adapter, uint8_t status, std::string* error) {
  if (adapter >= machine_.AdapterCount()) {
    *error = "no adapter " + std::to_string(adapter);
    return false;
  }
  return machine_.Adapter(adapter).firmware().SetBattery(status, error);
}

bool MachineControl::PostCheckCondition(size_t adapter, int channel, int target, uint8_t key, uint8_t asc,
                                        uint8_t ascq, std::string* error) {
  if (adapter >= machine_.AdapterCount()) {
    *error = "no adapter " + std::to_string(adapter);
    return false;
  }
  if (key > 15) {
    *error = "a sense key is 0 to 15";
    return false;
  }
  if (machine_.Adapter(adapter).firmware().Device(channel, target) == nullptr) {
    *error = "no device at " + Where(channel, target);
    return false;
  }
  // Fixed-format SCSI sense data for a current error (0x70). The key sits in the low half of byte
  // 2, which is why it may not exceed 15. Byte 7 counts the bytes that follow it, so 10 stands for
  // bytes 8 to 17; the additional code and its qualifier are bytes 12 and 13. The rest stays zero.
  std::array<uint8_t, kCheckConditionSenseBytes> sense{};
  sense[0] = 0x70;
  sense[2] = key;
  sense[7] = 10;
  sense[12] = asc;
  sense[13] = ascq;
  return machine_.Adapter(adapter).firmware().PostCheckCondition(channel, target, sense, error);
}

bool MachineControl::SetTimeFactor(double factor, std::string* error) {
  // Written as a negated range so that NaN, which strtod accepts as text, is refused too: each
  // comparison with NaN is false.
  if (!(factor >= 0.001 && factor <= 1e9)) {
    *error = "the time factor is 0.001 to 1e9";
    return false;
  }
  // Applies to the whole machine: an adapter chosen with the "adapter" prefix makes no difference
  // to this command.
  for (size_t a = 0; a < machine_.AdapterCount(); ++a) machine_.Adapter(a).firmware().SetTimeFactor(factor);
  return Save(error);
}

std::string MachineControl::Show() {
  std::ostringstream out;
  out << "machine " << machine_.Directory() << "\n";
  for (size_t a = 0; a < machine_.AdapterCount(); ++a) {
    Firmware& f = machine_.Adapter(a).firmware();
    out << "adapter " << a << ": firmware " << f.Identity().firmwareVersion << ", " << static_cast<int>(f.Identity().channels)
        << " channels, rebuild rate " << static_cast<int>(f.RebuildRate()) << ", battery 0x" << std::hex
        << static_cast<int>(f.Battery()) << std::dec << ", time factor " << f.TimeFactor() << "\n";
    // Goes through every slot rather than a list of devices, because a pulled device is absent
    // from the firmware and would otherwise not be shown. A slot that is merely empty prints
    // nothing.
    for (int c = 0; c < f.Identity().channels; ++c) {
      for (int t = 0; t < kTargets; ++t) {
        ScsiDevice* d = f.Device(c, t);
        if (d == nullptr) {
          if (machine_.Pulled(a, c, t)) out << "  " << Where(c, t) << ": pulled\n";
          continue;
        }
        out << "  " << Where(c, t) << ": " << KindText(d->Kind()) << ", " << StateName(f.DeviceState(c, t));
        if (d->Kind() == KIND_DISK) {
          auto* disk = static_cast<Disk*>(d);
          out << ", " << d->Sectors() << " sectors, media errors " << disk->MediaErrors();
          if (f.PredictiveFailure(c, t) != 0) out << ", predictive failure " << static_cast<int>(f.PredictiveFailure(c, t));
          for (auto [first, count] : disk->BadBlocks()) out << ", bad blocks " << first << "+" << count;
        } else if (Enclosure* e = EnclosureOf(machine_, a, c, t)) {
          EnclosureState st = e->State();
          // Joins values with commas and gives "-" for an empty list. The cast to int matters for
          // byte-sized values, so that each goes through as a number.
          auto list = [](const auto& v) {
            std::string s;
            for (auto x : v) s += (s.empty() ? "" : ",") + std::to_string(static_cast<int>(x));
            return s.empty() ? std::string("-") : s;
          };
          out << ", " << EnclosureKindName(e->Type()) << " enclosure: fans " << list(st.fans) << ", power supplies "
              << list(st.powerSupplies) << ", temperatures " << list(st.temperatures) << " F, slots " << list(st.slots)
              << ", alarm " << (st.alarm ? "on" : "off");
        }
        out << "\n";
      }
    }
    ConfigBlock config = f.Configuration();
    for (int i = 0; i < config.logicalDrives; ++i) {
      const LogicalDriveRecord& r = config.drive[i];
      // States other than optimal and degraded all show as "offline" below.
      uint8_t s = f.LogicalDriveState(i);
      out << "  logical drive " << i << ": RAID " << static_cast<int>(r.raidLevel) << ", " << static_cast<int>(r.columns)
          << " columns x " << static_cast<int>(r.spans) << " spans, "
          << (s == LDSTATE_OPTIMAL ? "optimal" : s == LDSTATE_DEGRADED ? "degraded" : "offline") << ", "
          << f.LogicalDriveCapacity(i) << " sectors\n";
    }
    for (const OperationInfo& op : f.Operations()) {
      out << "  " << op.kind << " of ";
      // The subject's meaning depends on the kind of operation. For these three it is a logical
      // drive number; otherwise it packs a slot as channel * kTargets + target, so with 16 targets
      // 18 is channel 1 target 2. A new kind that works on logical drives has to be added here.
      if (op.kind == "initialize" || op.kind == "check" || op.kind == "reconstruct")
        out << "logical drive " << op.subject;
      else
        out << Where(op.subject / kTargets, op.subject % kTargets);
      out << ": " << op.percent << "%\n";
    }
  }
  return out.str();
}

// Runs one command from its words. kUsage means that the words make no valid command, kRefused
// that a well-formed one could not be carried out. The lock is held from parsing to the end, so
// commands from different threads do not mix; what is called from here must not take it again, as
// a std::mutex is not recursive.
CommandResult MachineControl::Execute(const std::vector<std::string>& input, std::string* reply) {
  std::lock_guard<std::mutex> hold(machine_.ControlLock());
  std::vector<std::string> w = input;
  size_t adapter = 0;
  long v = 0;
  // An optional prefix: "adapter 1 fail 0 3" becomes "fail 0 3" with adapter 1. Without it adapter
  // 0 is meant. The words are copied above because the prefix is erased here.
  if (w.size() >= 2 && w[0] == "adapter") {
    if (!ParseNumber(w[1], 0, static_cast<long>(machine_.AdapterCount()) - 1, &v)) {
      *reply = "no adapter " + w[1] + " (the machine has " + std::to_string(machine_.AdapterCount()) + ")";
      return CommandResult::kRefused;
    }
    adapter = static_cast<size_t>(v);
    w.erase(w.begin(), w.begin() + 2);
  }
  if (w.empty()) {
    *reply = "no command given; arraysim --help lists the commands";
    return CommandResult::kUsage;
  }
  // A reference into w, so w must not be changed from here on.
  const std::string& command = w[0];
  auto usage = [&](const char* form) {
    *reply = std::string("usage: ") + form;
    return CommandResult::kUsage;
  };
  long ch = 0, tg = 0;
  // Parses the slot shared by most commands into ch and tg, and has to run before they are used.
  // In the conditions below the size checks come first, which keeps w[3] and later words from
  // being read when they are absent.
  auto device = [&]() {
    return w.size() >= 3 && ParseNumber(w[1], 0, kChannels - 1, &ch) && ParseNumber(w[2], 0, kTargets - 1, &tg);
  };
  std::string error;
  bool ok = false;
  if (command == "show") {
    if (w.size() != 1) return usage("show");
    *reply = Show();
    return CommandResult::kDone;
  } else if (command == "fail") {
    if (w.size() != 3 || !device()) return usage("fail CH TG");
    ok = FailDisk(adapter, ch, tg, &error);
  } else if (command == "pull") {
    if (w.size() != 3 || !device()) return usage("pull CH TG");
    ok = PullDevice(adapter, ch, tg, &error);
  } else if (command == "insert") {
    long sectors = 0;
    // Three words put the pulled device back, four ask for a new disk of default size, five give
    // the size. Explicit sizes start at 64, so 0 is free to mean "not given".
    if (w.size() < 3 || w.size() > 5 || !device() || (w.size() >= 4 && w[3] != "new") ||
        (w.size() == 5 && !ParseNumber(w[4], 64, 0xFFFFFFFFl, &sectors)))
      return usage("insert CH TG [new [SECTORS]]");
    ok = InsertDevice(adapter, ch, tg, w.size() >= 4, static_cast<uint32_t>(sectors), &error);
  } else if (command == "bad-blocks") {
    long first = 0, count = 0;
    // Tried first because "clear" stands where the other form has a number. Anything else falls to
    // the second form and its usage text.
    if (w.size() == 4 && device() && w[3] == "clear") {
      ok = ClearBadBlocks(adapter, ch, tg, &error);
    } else {
      if (w.size() != 5 || !device() || !ParseNumber(w[3], 0, 0xFFFFFFFFl, &first) ||
          !ParseNumber(w[4], 1, 0xFFFFFFFFl, &count))
        return usage("bad-blocks CH TG FIRST COUNT | bad-blocks CH TG clear");
      ok = AddBadBlocks(adapter, ch, tg, static_cast<uint32_t>(first), static_cast<uint32_t>(count), &error);
    }
  } else if (command == "corrupt") {
    long block = 0;
    if (w.size() != 4 || !device() || !ParseNumber(w[3], 0, 0xFFFFFFFFl, &block)) return usage("corrupt CH TG BLOCK");
    ok = CorruptBlock(adapter, ch, tg, static_cast<uint32_t>(block), &error);
  } else if (command == "predict") {
    if (w.size() != 4 || !device() || !ParseNumber(w[3], 0, 3, &v)) return usage("predict CH TG VALUE (0-3)");
    ok = SetPredictiveFailure(adapter, ch, tg, static_cast<uint8_t>(v), &error);
  } else if (command == "fan" || command == "power-supply" || command == "temperature" || command == "slot") {
    long index = 0;
    int value = 0;
    Element element = command == "fan"            ? Element::kFan
                      : command == "power-supply" ? Element::kPowerSupply
                      : command == "temperature"  ? Element::kTemperature
                                                  : Element::kSlot;
    // Parsing goes in two stages, since the last word means something different for each element.
    // This index limit is only a rough one; SetEnclosureElement compares it with the real layout.
    bool parsed = w.size() == 5 && device() && ParseNumber(w[3], 0, 255, &index);
    if (parsed) {
      if (element == Element::kFan) parsed = ParseState(w[4], kFanStates, &value);
      else if (element == Element::kPowerSupply) parsed = ParseState(w[4], kSupplyStates, &value);
      else if (element == Element::kSlot) parsed = ParseState(w[4], kSlotStates, &value);
      else if ((parsed = ParseNumber(w[4], -10, 245, &v))) value = static_cast<int>(v);
    }
    if (!parsed) {
      std::string form = command + " CH TG INDEX " +
                         (element == Element::kFan           ? "STATE (" + Names(kFanStates) + ")"
                          : element == Element::kPowerSupply ? "STATE (" + Names(kSupplyStates) + ")"
                          : element == Element::kSlot        ? "STATE (" + Names(kSlotStates) + ")"
                                                             : std::string("DEGREES (-10 to 245 Fahrenheit)"));
      // form outlives the call, and usage copies the text into the reply, so the temporary pointer
      // is enough.
      return usage(form.c_str());
    }
    ok = SetEnclosureElement(adapter, ch, tg, element, static_cast<int>(index), value, &error);
  } else if (command == "battery") {
    if (w.size() != 2 || !ParseNumber(w[1], 0, 255, &v)) return usage("battery BYTE (0-255)");
    ok = SetBattery(adapter, static_cast<uint8_t>(v), &error);
  } else if (command == "check-condition") {
    long key = 0, asc = 0, ascq = 0;
    if ((w.size() != 5 && w.size() != 6) || !device() || !ParseNumber(w[3], 0, 15, &key) ||
        !ParseNumber(w[4], 0, 255, &asc) || (w.size() == 6 && !ParseNumber(w[5], 0, 255, &ascq)))
      return usage("check-condition CH TG KEY ASC [ASCQ]");
    ok = PostCheckCondition(adapter, ch, tg, static_cast<uint8_t>(key), static_cast<uint8_t>(asc),
                            static_cast<uint8_t>(ascq), &error);
  } else if (command == "time-factor") {
    char* end = nullptr;
    // strtod leaves end at the first character it did not use, so "2.5x" is a usage error while
    // "1e3" passes. A number out of range, such as 0, is well formed and is refused by
    // SetTimeFactor instead.
    double f = w.size() == 2 ? std::strtod(w[1].c_str(), &end) : 0;
    if (w.size() != 2 || end == nullptr || *end != '\0') return usage("time-factor FACTOR");
    ok = SetTimeFactor(f, &error);
  } else {
    *reply = "unknown command \"" + command + "\"; arraysim --help lists the commands";
    return CommandResult::kUsage;
  }
  *reply = ok ? "" : error;
  return ok ? CommandResult::kDone : CommandResult::kRefused;
}

// ---- The control socket ----
//
// A client sends one line, the command's words; the answer is "ok", "error" or "usage" on a
// line of its own, then the reply text.

namespace {

// These words are what SendControl compares when it turns an answer back into a result, so both
// sides have to change together.
const char* ResultWord(CommandResult r) {
  switch (r) {
    case CommandResult::kDone: return "ok";
    case CommandResult::kRefused: return "error";
    default: return "usage";
  }
}

// One client of the server loop. It goes one way through two phases: gathering the request, then
// sending the answer, after which it is closed. The single deadline is set on accept and covers
// both.
struct Connection {
  int fd = -1;
  std::chrono::steady_clock::time_point deadline;
  std::string request;
  std::string answer;  // once set, the connection only sends
  size_t sent = 0;
  bool answering = false;
};

}  // namespace

bool ControlServer::Start(std::string* error) {
  path_ = (fs::path(machine_.Directory()) / "control.sock").string();
  sockaddr_un address{};
  // The comparison includes equality because sun_path must also hold the ending zero, which the
  // memcpy below copies with the path.
  if (path_.size() >= sizeof address.sun_path) {
    *error = "the machine directory's path is too long for its control socket";
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listenFd_ < 0 || wakeFd_ < 0) {
    *error = std::string("cannot make the control socket: ") + std::strerror(errno);
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    // Stop takes a negative descriptor to mean that nothing is running, so each failed start has
    // to leave both at -1.
    listenFd_ = wakeFd_ = -1;
    return false;
  }
  ::unlink(path_.c_str());  // left by a machine that ended without cleaning up (we hold the lock)
  // Only the owner may connect: the socket is made with no rights for others.
  mode_t old = ::umask(0077);
  // bind is the call that creates the socket file, so the narrowed umask has to be in force around
  // it. It also fails on a path that exists, hence the unlink before it.
  int bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::umask(old);
  if (bound != 0 || ::listen(listenFd_, static_cast<int>(kMaximumConnections)) != 0) {
    *error = std::string("cannot listen on ") + path_ + ": " + std::strerror(errno);
    ::close(listenFd_);
    ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
    return false;
  }
  // Started last, when both descriptors are final, as the loop reads them without a lock.
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void ControlServer::Stop() {
  // Makes Stop harmless after a failed start, before any start, or when called again.
  if (listenFd_ < 0) return;
  // An eventfd takes writes of exactly eight bytes. The write makes it readable, which ends the
  // loop's poll. The join then waits for a command in progress, so the caller must not hold the
  // machine's control lock here: a command waiting for it would never finish. Only after the join
  // may the descriptors be closed, since the loop still polls them until then.
  uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
  ::close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
  ::unlink(path_.c_str());
}

// Serves all clients on one thread with non-blocking sockets. Commands run on this thread as well,
// so while one runs the other clients wait.
void ControlServer::Loop() {
  using Clock = std::chrono::steady_clock;
  std::vector<Connection> connections;
  auto close = [&](size_t i) {
    ::close(connections[i].fd);
    connections.erase(connections.begin() + static_cast<long>(i));
  };
  auto answer = [](Connection& c, const std::string& text) {
    c.answer = text;
    c.sent = 0;
    c.answering = true;
  };
  for (;;) {
    std::vector<pollfd> polls;
    // Fixed places: 0 is the wake descriptor, 1 the listener, and 2 + i belongs to connections[i].
    // The scan below relies on this, which is why new connections are added only after it.
    polls.push_back({wakeFd_, POLLIN, 0});
    bool accepting = connections.size() < kMaximumConnections;
    // poll skips an entry with descriptor -1. With the table full, new clients wait in the listen
    // queue instead of waking the loop again and again.
    polls.push_back({accepting ? listenFd_ : -1, POLLIN, 0});
    Clock::time_point now = Clock::now();
    int wait = -1;
    for (const Connection& c : connections) {
      polls.push_back({c.fd, static_cast<short>(c.answering ? POLLOUT : POLLIN), 0});
      // The cast cuts off fractions, so 0.4 ms left would become 0 and make the loop spin until
      // the deadline; the added 1 makes it wait slightly past it. Deadlines already gone are
      // raised to 0, because a negative wait would mean forever.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count() + 1;
      wait = wait < 0 ? static_cast<int>(std::max<long>(left, 0)) : std::min(wait, static_cast<int>(std::max<long>(left, 0)));
    }
    int ready = ::poll(polls.data(), polls.size(), wait);
    // After a signal the revents are still the zeros they were set to, so the pass goes on and
    // only looks at the deadlines.
    if (ready < 0 && errno != EINTR) break;
    if (polls[0].revents != 0) break;  // Stop
    now = Clock::now();
    // From the last, so that closing one keeps the places of those before it.
    for (size_t i = connections.size(); i-- > 0;) {
      Connection& c = connections[i];
      short events = polls[2 + i].revents;
      if (!c.answering && (events & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buffer[512];
        ssize_t n = ::read(c.fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
          close(i);  // the client hung up before its command was whole
          continue;
        }
        c.request.append(buffer, static_cast<size_t>(n));
        size_t end = c.request.find('\n');
        // The first newline ends the command, and bytes after it are ignored. Runs of blanks
        // separate words just as one blank does, so a word can be neither empty nor contain a
        // blank; SendControl refuses such words beforehand.
        if (end != std::string::npos) {
          std::vector<std::string> words;
          std::istringstream in(c.request.substr(0, end));
          for (std::string word; in >> word;) words.push_back(word);
          std::string reply;
          CommandResult result = MachineControl(machine_).Execute(words, &reply);
          answer(c, std::string(ResultWord(result)) + "\n" + reply);
        } else if (c.request.size() > kMaximumCommandBytes) {
          answer(c, "usage\nthe command is longer than " + std::to_string(kMaximumCommandBytes) + " bytes\n");
        }
      } else if (c.answering && (events & (POLLOUT | POLLHUP | POLLERR)) != 0) {
        ssize_t n = ::send(c.fd, c.answer.data() + c.sent, c.answer.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // Either the peer is gone or the last byte has been sent. For an answer of 10000 bytes, a
        // send of 6000 leaves sent at 6000 and the connection open, and 4000 more close it.
        // Closing is also how the client learns that the answer is complete.
        if (n <= 0 || (c.sent += static_cast<size_t>(n)) == c.answer.size()) {
          close(i);
          // c refers to an erased element after close, so the rest of this pass must be skipped.
          continue;
        }
      }
      if (now >= connections[i].deadline) {
        // A client that is already being answered gets no message, as the text would land in the
        // middle of its answer.
        if (!connections[i].answering) {
          const char late[] = "error\nthe command did not arrive whole in time\n";
          (void)!::send(connections[i].fd, late, sizeof late - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        close(i);
      }
    }
    if (accepting && (polls[1].revents & POLLIN) != 0) {
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      Connection c;
      c.fd = fd;
      c.deadline = Clock::now() + std::chrono::milliseconds(kConnectionDeadlineMs);
      ucred peer{};
      socklen_t length = sizeof peer;
      // The kernel reports the user of the connecting process, a second check besides the file's
      // rights. A refused client starts out in the answering phase, so its request is never read
      // or run.
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
        answer(c, "error\nonly the machine's owner may control it\n");
      connections.push_back(std::move(c));
    }
  }
  // On the way out the remaining clients are simply cut off; they see the end of the stream,
  // perhaps before a whole answer.
  for (Connection& c : connections) ::close(c.fd);
}

// The client side of the exchange. When *reached stays false no machine was listening or the
// socket could not be used, and *reply is left untouched, so the caller has to look at *reached
// first. Once it is true, each return sets *reply.
CommandResult SendControl(const std::string& directory, const std::vector<std::string>& words, std::string* reply,
                          bool* reached) {
  *reached = false;
  std::string path = (fs::path(directory) / "control.sock").string();
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return CommandResult::kRefused;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return CommandResult::kRefused;
  // Fails for a missing socket file and also for one left behind with no listener, so both count
  // as not reached.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return CommandResult::kRefused;
  }
  *reached = true;
  std::string line;
  for (const std::string& w : words) {
    // The server splits the line at blanks, so "0 1" given as one word would arrive as two, and an
    // empty word would vanish and shift those after it.
    if (w.empty() || w.find_first_of(" \t\r\n") != std::string::npos) {
      ::close(fd);
      *reply = "a word of the command holds a blank";
      return CommandResult::kUsage;
    }
    line += (line.empty() ? "" : " ") + w;
  }
  line += "\n";
  if (!SendAll(fd, line)) {
    ::close(fd);
    *reply = "the machine closed its control socket";
    return CommandResult::kRefused;
  }
  // A machine that stops answering (stopped, or stuck) must not hang the caller.
  std::string answer;
  char buffer[4096];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  for (;;) {
    // Worked out anew each round, so an answer that trickles in cannot stretch the wait. With
    // nothing left poll is not called, and the 0 counts as a timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      ::close(fd);
      *reply = "the machine did not answer in time";
      return CommandResult::kRefused;
    }
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The end of the stream marks the end of the answer. A read error ends the loop too, and what
    // has arrived by then is judged below.
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  // "error\nno disk at channel 0 target 3" splits into the result word and the text after the
  // newline. The text may have further lines, as that of "show" does, so only the first newline
  // counts.
  size_t end = answer.find('\n');
  if (end == std::string::npos) {
    *reply = "the machine gave no answer";
    return CommandResult::kRefused;
  }
  *reply = answer.substr(end + 1);
  std::string word = answer.substr(0, end);
  // Any word other than "ok" and "usage" counts as a refusal, so an unexpected answer is not taken
  // for success.
  return word == "ok" ? CommandResult::kDone : word == "usage" ? CommandResult::kUsage : CommandResult::kRefused;
}

}  // namespace adapter
