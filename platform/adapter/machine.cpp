#include "platform/adapter/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/adapter/control.h"
#include "platform/adapter/removable_device.h"

namespace adapter {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTwoGigabytes = 4194304;  // sectors

const char* KindName(uint8_t kind) {
  switch (kind) {
    case KIND_DISK: return "disk";
    case KIND_TAPE: return "tape";
    case KIND_CDROM: return "cdrom";
    case KIND_PROCESSOR: return "processor";
    default: return "?";
  }
}

bool KindFromName(const std::string& name, uint8_t* kind) {
  for (uint8_t k : {KIND_DISK, KIND_TAPE, KIND_CDROM, KIND_PROCESSOR}) {
    if (name == KindName(k)) {
      *kind = k;
      return true;
    }
  }
  return false;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Words of one line; a word in double quotes may hold blanks (and no quote).
bool Split(const std::string& line, std::vector<std::string>* words, std::string* error) {
  words->clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '#') {
      break;
    } else if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) {
        *error = "a quoted word does not end";
        return false;
      }
      words->push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = line.find_first_of(" \t\r", i);
      if (end == std::string::npos) end = line.size();
      words->push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

bool Number(const std::string& text, uint64_t limit, uint64_t* out) {
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || text[0] == '-' || v > limit) return false;
  *out = v;
  return true;
}

// An image path stays inside the machine directory.
bool SafeImagePath(const std::string& p) {
  if (p.empty() || p[0] == '/') return false;
  for (const auto& part : fs::path(p)) {
    if (part == "..") return false;
  }
  return true;
}

std::string JoinNumbers(const std::vector<int>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + std::to_string(values[i]);
  return out;
}

bool SplitNumbers(const std::string& text, int low, int high, size_t most, std::vector<int>* out) {
  out->clear();
  if (text.empty()) return true;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    uint64_t v = 0;
    bool negative = !part.empty() && part[0] == '-';
    if (!Number(negative ? part.substr(1) : part, 1000000, &v)) return false;
    int value = negative ? -static_cast<int>(v) : static_cast<int>(v);
    if (value < low || value > high || out->size() >= most) return false;
    out->push_back(value);
  }
  return true;
}

std::string ImageName(size_t adapterIndex, int channel, int target) {
  return "disks/a" + std::to_string(adapterIndex) + "-c" + std::to_string(channel) + "-t" + std::to_string(target) +
         ".img";
}

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

}  // namespace

MachineDescription DefaultMachineDescription() {
  MachineDescription m;
  AdapterDescription a;
  a.bus = 0;
  a.slot = 4;
  a.interruptLine = 11;
  auto disk = [&](int channel, int target) {
    DeviceDescription d;
    d.kind = KIND_DISK;
    d.channel = channel;
    d.target = target;
    d.sectors = kTwoGigabytes;
    d.identity = {"ARRAYSIM", "SIMDISK 2G", "1.00"};
    d.image = ImageName(0, channel, target);
    a.devices.push_back(d);
  };
  auto other = [&](uint8_t kind, int channel, int target, InquiryIdentity identity) -> DeviceDescription& {
    DeviceDescription d;
    d.kind = kind;
    d.channel = channel;
    d.target = target;
    d.identity = std::move(identity);
    a.devices.push_back(d);
    return a.devices.back();
  };
  for (int t = 0; t < 4; ++t) disk(0, t);
  for (int t = 0; t < 3; ++t) disk(1, t);
  DeviceDescription& paged = other(KIND_PROCESSOR, 0, 6, {"CONNER  ", "SIMENCLOSURE-P", "1.00"});
  paged.enclosure = EnclosureKind::kPaged;
  paged.layout = {2, 2, 2, {0, 1, 2, 3}};
  DeviceDescription& safte = other(KIND_PROCESSOR, 1, 6, {"ARRAYSIM", "SIMENCLOSURE-S", "1.00"});
  safte.enclosure = EnclosureKind::kSafte;
  safte.layout = {3, 2, 2, {0, 1, 2, 3}};
  other(KIND_TAPE, 2, 2, {"ARRAYSIM", "SIMTAPE 4G", "1.00"});
  other(KIND_CDROM, 2, 4, {"ARRAYSIM", "SIMCDROM", "1.00"});
  other(KIND_PROCESSOR, 2, 5, {"ARRAYSIM", "SIMENCLOSURE", "1.00"});
  m.adapters.push_back(a);
  return m;
}

std::string FormatMachineDescription(const MachineDescription& machine) {
  std::ostringstream out;
  out << "# Simulated machine. One line per adapter, then one line per device on it.\n"
         "# adapter: PCI bus, slot and interrupt line; what its inquiry reports.\n"
         "# device: kind (disk, tape, cdrom, processor), channel, target (0-15, not 7),\n"
         "#         disks: size in 512-byte sectors and the image file in this directory;\n"
         "#         processors: the enclosure kind (simple, safte, paged) and, but for simple,\n"
         "#         its fans, power supplies, temperature sensors and the SCSI id in each slot.\n";
  for (const AdapterDescription& a : machine.adapters) {
    const AdapterIdentity& id = a.identity;
    out << "adapter bus " << a.bus << " slot " << a.slot << " irq " << static_cast<int>(a.interruptLine)
        << " channels " << static_cast<int>(id.channels) << " firmware " << Quoted(id.firmwareVersion) << " bios "
        << Quoted(id.biosVersion) << " cache-mb " << static_cast<int>(id.cacheMegabytes) << " battery "
        << static_cast<int>(id.battery) << " startup-mask " << static_cast<int>(id.startupSizeMask)
        << " capacity-flag " << static_cast<int>(id.capacityFlag) << "\n";
    for (const DeviceDescription& d : a.devices) {
      out << "  " << KindName(d.kind) << " channel " << d.channel << " target " << d.target;
      if (d.kind == KIND_DISK) out << " sectors " << d.sectors;
      out << " vendor " << Quoted(d.identity.vendor) << " product " << Quoted(d.identity.product) << " revision "
          << Quoted(d.identity.revision);
      if (d.kind == KIND_DISK) out << " image " << Quoted(d.image);
      if (d.kind == KIND_PROCESSOR) {
        out << " enclosure " << EnclosureKindName(d.enclosure);
        if (d.enclosure != EnclosureKind::kSimple) {
          std::vector<int> ids(d.layout.slotIds.begin(), d.layout.slotIds.end());
          out << " fans " << d.layout.fans << " power-supplies " << d.layout.powerSupplies << " sensors "
              << d.layout.sensors << " slots " << Quoted(JoinNumbers(ids));
        }
      }
      out << "\n";
    }
  }
  return out.str();
}

bool ParseMachineDescription(const std::string& text, MachineDescription* machine, std::string* error) {
  MachineDescription m;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  std::vector<std::string> words;
  auto fail = [&](const std::string& why) {
    *error = "machine.txt line " + std::to_string(number) + ": " + why;
    return false;
  };
  std::set<std::pair<uint32_t, uint32_t>> slots;
  while (std::getline(in, line)) {
    ++number;
    std::string why;
    if (!Split(line, &words, &why)) return fail(why);
    if (words.empty()) continue;
    if (words.size() % 2 != 1) return fail("every key needs a value");
    const std::string& what = words[0];
    if (what == "adapter") {
      AdapterDescription a;
      for (size_t i = 1; i < words.size(); i += 2) {
        const std::string& key = words[i];
        const std::string& value = words[i + 1];
        uint64_t v = 0;
        auto num = [&](uint64_t limit) { return Number(value, limit, &v); };
        if (key == "bus" && num(7)) a.bus = static_cast<uint32_t>(v);
        else if (key == "slot" && num(31)) a.slot = static_cast<uint32_t>(v);
        else if (key == "irq" && num(255)) a.interruptLine = static_cast<uint8_t>(v);
        else if (key == "channels" && num(3) && v >= 1) a.identity.channels = static_cast<uint8_t>(v);
        else if (key == "firmware" && value.size() <= 4) a.identity.firmwareVersion = value;
        else if (key == "bios" && value.size() <= 4) a.identity.biosVersion = value;
        else if (key == "cache-mb" && num(255)) a.identity.cacheMegabytes = static_cast<uint8_t>(v);
        else if (key == "battery" && num(255)) a.identity.battery = static_cast<uint8_t>(v);
        else if (key == "startup-mask" && num(255)) a.identity.startupSizeMask = static_cast<uint8_t>(v);
        else if (key == "capacity-flag" && num(255)) a.identity.capacityFlag = static_cast<uint8_t>(v);
        else return fail("bad adapter field \"" + key + " " + value + "\"");
      }
      if (!slots.insert({a.bus, a.slot}).second) return fail("two adapters in one slot");
      m.adapters.push_back(a);
      continue;
    }
    DeviceDescription d;
    if (!KindFromName(what, &d.kind)) return fail("unknown line \"" + what + "\"");
    if (m.adapters.empty()) return fail("a device before any adapter");
    AdapterDescription& a = m.adapters.back();
    bool channelSeen = false, targetSeen = false;
    for (size_t i = 1; i < words.size(); i += 2) {
      const std::string& key = words[i];
      const std::string& value = words[i + 1];
      uint64_t v = 0;
      if (key == "channel" && Number(value, 2, &v)) d.channel = static_cast<int>(v), channelSeen = true;
      else if (key == "target" && Number(value, 15, &v)) d.target = static_cast<int>(v), targetSeen = true;
      else if (key == "sectors" && d.kind == KIND_DISK && Number(value, 0xFFFFFFFFu, &v) && v > 0)
        d.sectors = static_cast<uint32_t>(v);
      else if (key == "vendor" && value.size() <= 8) d.identity.vendor = value;
      else if (key == "product" && value.size() <= 16) d.identity.product = value;
      else if (key == "revision" && value.size() <= 4) d.identity.revision = value;
      else if (key == "image" && d.kind == KIND_DISK && SafeImagePath(value)) d.image = value;
      else if (key == "enclosure" && d.kind == KIND_PROCESSOR && EnclosureKindFromName(value, &d.enclosure)) {}
      else if (key == "fans" && d.kind == KIND_PROCESSOR && Number(value, Enclosure::kMaximumElements, &v))
        d.layout.fans = static_cast<int>(v);
      else if (key == "power-supplies" && d.kind == KIND_PROCESSOR && Number(value, Enclosure::kMaximumElements, &v))
        d.layout.powerSupplies = static_cast<int>(v);
      else if (key == "sensors" && d.kind == KIND_PROCESSOR && Number(value, Enclosure::kMaximumElements, &v))
        d.layout.sensors = static_cast<int>(v);
      else if (key == "slots" && d.kind == KIND_PROCESSOR) {
        std::vector<int> ids;
        if (!SplitNumbers(value, 0, 15, Enclosure::kMaximumSlots, &ids)) return fail("slots are SCSI ids 0-15, at most 16");
        d.layout.slotIds.assign(ids.begin(), ids.end());
      }
      else return fail("bad device field \"" + key + " " + value + "\"");
    }
    if (!channelSeen || !targetSeen) return fail("a device needs its channel and target");
    if (d.target == kAdapterTarget) return fail("target 7 is the adapter's own");
    if (d.channel >= a.identity.channels) return fail("channel beyond the adapter's channels");
    if (d.kind == KIND_DISK && (d.sectors == 0 || d.image.empty())) return fail("a disk needs sectors and an image");
    for (const DeviceDescription& o : a.devices)
      if (o.channel == d.channel && o.target == d.target) return fail("two devices at one channel and target");
    a.devices.push_back(d);
  }
  *machine = std::move(m);
  return true;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  std::string temporary = path + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = "cannot write " + temporary + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  bool synced = ::fsync(fd) == 0;
  bool closed = ::close(fd) == 0;  // closed whether or not the sync worked
  if (!synced || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot replace " + path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  int dir = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::string Machine::DefaultDirectory() {
  if (const char* set = std::getenv("ARRAYMGR_MACHINE"); set != nullptr && *set != '\0') return set;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/')
    return std::string(state) + "/arraymgr/machine";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.local/state/arraymgr/machine";
}

bool Machine::Create(const std::string& directory, const MachineDescription& machine, std::string* error) {
  std::error_code ec;
  fs::create_directories(fs::path(directory) / "disks", ec);
  if (ec) {
    *error = "cannot create " + directory + ": " + ec.message();
    return false;
  }
  std::string path = (fs::path(directory) / "machine.txt").string();
  if (fs::exists(path)) {
    *error = directory + " already holds a machine";
    return false;
  }
  return ReplaceFileAtomically(path, FormatMachineDescription(machine), error);
}

std::unique_ptr<ScsiDevice> BuildDevice(const std::string& directory, const DeviceDescription& d, std::string* error) {
  switch (d.kind) {
    case KIND_DISK: {
      fs::path image = fs::path(directory) / d.image;
      std::error_code ec;
      fs::create_directories(image.parent_path(), ec);
      return Disk::Open(image.string(), d.sectors, d.identity, error);
    }
    case KIND_TAPE: return std::make_unique<TapeDrive>(d.identity);
    case KIND_CDROM: return std::make_unique<CdromDrive>(d.identity);
    case KIND_PROCESSOR: return std::make_unique<Enclosure>(d.enclosure, d.identity, d.layout);
    default:
      *error = "unknown device kind";
      return nullptr;
  }
}

std::unique_ptr<Machine> Machine::Open(const std::string& directory, std::string* error) {
  return Open(directory, error, MachineOptions{});
}

// ---- hardware.state ----
//
//   version 1
//   time-factor <simulated seconds per second>
//   pulled <adapter> <channel> <target>
//   bad-blocks <adapter> <channel> <target> <first> <count>
//   enclosure <adapter> <channel> <target> fans <list> power-supplies <list> temperatures <list>
//             slots <list> insertions <list> alarm <0/1> cycles <n> minutes <n>
//
// Lists are comma-separated numbers (an empty list is "-").

namespace {

std::string List(const std::vector<int>& v) { return v.empty() ? "-" : JoinNumbers(v); }

template <typename T>
std::vector<int> Ints(const std::vector<T>& v) {
  return std::vector<int>(v.begin(), v.end());
}

Enclosure* EnclosureAt(Firmware& f, int channel, int target) {
  ScsiDevice* d = f.Device(channel, target);
  return d != nullptr && d->Kind() == KIND_PROCESSOR ? static_cast<Enclosure*>(d) : nullptr;
}

}  // namespace

bool Machine::SaveHardwareState(std::string* error) {
  std::ostringstream out;
  out << "# what has happened to this machine's hardware; replaced whole on every change\n";
  out << "version 1\n";
  if (!adapters_.empty()) out << "time-factor " << adapters_[0]->firmware().TimeFactor() << "\n";
  for (const auto& [a, c, t] : pulled_) out << "pulled " << a << " " << c << " " << t << "\n";
  for (size_t a = 0; a < adapters_.size(); ++a) {
    Firmware& f = adapters_[a]->firmware();
    for (int c = 0; c < kChannels; ++c) {
      for (int t = 0; t < kTargets; ++t) {
        ScsiDevice* d = f.Device(c, t);
        if (d == nullptr) continue;
        if (d->Kind() == KIND_DISK) {
          for (auto [first, count] : static_cast<Disk*>(d)->BadBlocks())
            out << "bad-blocks " << a << " " << c << " " << t << " " << first << " " << count << "\n";
        } else if (Enclosure* e = EnclosureAt(f, c, t)) {
          EnclosureState st = e->State();
          out << "enclosure " << a << " " << c << " " << t << " fans " << List(Ints(st.fans)) << " power-supplies "
              << List(Ints(st.powerSupplies)) << " temperatures " << List(st.temperatures) << " slots "
              << List(Ints(st.slots)) << " insertions " << List(Ints(st.insertions)) << " alarm " << (st.alarm ? 1 : 0)
              << " cycles " << st.powerCycles << " minutes " << st.powerOnMinutes << "\n";
        }
      }
    }
  }
  return ReplaceFileAtomically((fs::path(directory_) / "hardware.state").string(), out.str(), error);
}

bool Machine::LoadHardwareState(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool version = false;
  std::vector<std::string> words;
  auto fail = [&](const std::string& why) {
    *error = (fs::path(directory_) / "hardware.state").string() + " line " + std::to_string(number) + ": " + why;
    return false;
  };
  // First pass: what must be known before the devices are built.
  struct Later {
    int line;
    std::vector<std::string> words;
  };
  std::vector<Later> later;
  while (std::getline(in, line)) {
    ++number;
    std::string why;
    if (!Split(line, &words, &why)) return fail(why);
    if (words.empty()) continue;
    uint64_t a = 0, c = 0, t = 0;
    auto where = [&]() {
      return words.size() >= 4 && !description_.adapters.empty() &&
             Number(words[1], description_.adapters.size() - 1, &a) && Number(words[2], 2, &c) &&
             Number(words[3], 15, &t);
    };
    if (words[0] == "version") {
      if (words.size() != 2 || words[1] != "1") return fail("unknown version");
      version = true;
    } else if (words[0] == "time-factor") {
      char* end = nullptr;
      double f = words.size() == 2 ? std::strtod(words[1].c_str(), &end) : 0;
      if (words.size() != 2 || end == nullptr || *end != '\0' || !(f >= 0.001 && f <= 1e9)) return fail("bad time factor");
      later.push_back({number, words});
    } else if (words[0] == "pulled") {
      if (words.size() != 4 || !where()) return fail("bad pulled line");
      pulled_.insert({static_cast<size_t>(a), static_cast<int>(c), static_cast<int>(t)});
    } else if (words[0] == "bad-blocks" || words[0] == "enclosure") {
      if (!where()) return fail("bad " + words[0] + " line");
      later.push_back({number, words});
    }  // unknown keys are skipped
  }
  if (!version && !text.empty()) {
    number = 0;
    return fail("no version line");
  }
  hardwareLater_.clear();
  for (Later& l : later) hardwareLater_.push_back({l.line, std::move(l.words)});
  return true;
}

bool Machine::ApplyHardwareState(std::string* error) {
  auto fail = [&](int line, const std::string& why) {
    *error = (fs::path(directory_) / "hardware.state").string() + " line " + std::to_string(line) + ": " + why;
    return false;
  };
  for (auto& [line, words] : hardwareLater_) {
    if (words[0] == "time-factor") {
      double f = std::strtod(words[1].c_str(), nullptr);
      for (auto& a : adapters_) a->firmware().SetTimeFactor(f);
      continue;
    }
    uint64_t a = 0, c = 0, t = 0;
    Number(words[1], 255, &a);
    Number(words[2], 2, &c);
    Number(words[3], 15, &t);
    Firmware& f = adapters_[a]->firmware();
    ScsiDevice* d = f.Device(static_cast<int>(c), static_cast<int>(t));
    if (words[0] == "bad-blocks") {
      uint64_t first = 0, count = 0;
      if (words.size() != 6 || !Number(words[4], 0xFFFFFFFFu, &first) || !Number(words[5], 0xFFFFFFFFu, &count))
        return fail(line, "bad bad-blocks line");
      if (d == nullptr || d->Kind() != KIND_DISK) return fail(line, "bad blocks on a device that is not a disk");
      static_cast<Disk*>(d)->AddBadBlocks(static_cast<uint32_t>(first), static_cast<uint32_t>(count));
      continue;
    }
    Enclosure* e = EnclosureAt(f, static_cast<int>(c), static_cast<int>(t));
    if (e == nullptr) return fail(line, "no enclosure there");
    EnclosureState st = e->State();
    if (words.size() % 2 != 0) return fail(line, "every key needs a value");
    for (size_t i = 4; i + 1 < words.size(); i += 2) {
      const std::string& key = words[i];
      std::string value = words[i + 1] == "-" ? "" : words[i + 1];
      std::vector<int> v;
      uint64_t n = 0;
      bool ok = true;
      if (key == "fans" && (ok = SplitNumbers(value, 0, 255, 16, &v))) st.fans.assign(v.begin(), v.end());
      else if (key == "power-supplies" && (ok = SplitNumbers(value, 0, 255, 16, &v))) st.powerSupplies.assign(v.begin(), v.end());
      else if (key == "temperatures" && (ok = SplitNumbers(value, -10, 245, 16, &v))) st.temperatures = v;
      else if (key == "slots" && (ok = SplitNumbers(value, 0, 255, 16, &v))) st.slots.assign(v.begin(), v.end());
      else if (key == "insertions" && (ok = SplitNumbers(value, 0, 65535, 16, &v))) st.insertions.assign(v.begin(), v.end());
      else if (key == "alarm" && (ok = Number(value, 1, &n))) st.alarm = n != 0;
      else if (key == "cycles" && (ok = Number(value, 0xFFFFFFFFu, &n))) st.powerCycles = static_cast<uint32_t>(n);
      else if (key == "minutes" && (ok = Number(value, 0xFFFFFFFFu, &n))) st.powerOnMinutes = static_cast<uint32_t>(n);
      else ok = false;
      if (!ok) return fail(line, "bad enclosure field \"" + key + " " + words[i + 1] + "\"");
    }
    if (!e->Restore(st)) return fail(line, "the enclosure has other elements than the saved state");
  }
  hardwareLater_.clear();
  return true;
}

std::unique_ptr<Machine> Machine::Open(const std::string& directory, std::string* error, MachineOptions options) {
  fs::path dir(directory);
  std::string text;
  if (!ReadFile((dir / "machine.txt").string(), &text)) {
    if (fs::exists(dir / "machine.txt")) {
      *error = "cannot read " + (dir / "machine.txt").string();
      return nullptr;
    }
    if (!Create(directory, DefaultMachineDescription(), error)) return nullptr;
    if (!ReadFile((dir / "machine.txt").string(), &text)) {
      *error = "cannot read " + (dir / "machine.txt").string();
      return nullptr;
    }
  }
  std::unique_ptr<Machine> m(new Machine);
  m->directory_ = directory;
  if (!ParseMachineDescription(text, &m->description_, error)) return nullptr;

  // One process runs a machine at a time.
  m->lockFd_ = ::open((dir / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m->lockFd_ < 0 || ::flock(m->lockFd_, LOCK_EX | LOCK_NB) != 0) {
    *error = directory + " is in use by another process (or its lock file cannot be opened)";
    return nullptr;
  }
  std::string hardware;
  if (ReadFile((dir / "hardware.state").string(), &hardware) && !m->LoadHardwareState(hardware, error)) return nullptr;

  uint32_t buses = 1;
  for (const AdapterDescription& a : m->description_.adapters) buses = std::max(buses, a.bus + 1);
  m->pci_ = std::make_unique<scsiport::PciSystem>(buses);
  std::error_code ec;
  fs::create_directories(dir / "disks", ec);

  for (size_t i = 0; i < m->description_.adapters.size(); ++i) {
    const AdapterDescription& a = m->description_.adapters[i];
    auto adapter = std::make_unique<SimulatedAdapter>(a.identity, m->pci_->Dma());
    adapter->firmware().SetWorkDirectory(directory);
    for (const DeviceDescription& d : a.devices) {
      if (m->Pulled(i, d.channel, d.target)) continue;
      std::unique_ptr<ScsiDevice> device = BuildDevice(directory, d, error);
      if (!device) return nullptr;
      adapter->firmware().AttachDevice(d.channel, d.target, std::move(device));
    }
    std::string statePath = (dir / ("adapter" + std::to_string(i) + ".state")).string();
    std::string state;
    if (ReadFile(statePath, &state)) {
      std::string why;
      if (!adapter->firmware().LoadState(state, &why)) {
        *error = statePath + " " + why;
        return nullptr;
      }
    }
    m->adapters_.push_back(std::move(adapter));
  }
  if (!m->ApplyHardwareState(error)) return nullptr;
  // Every start is a power cycle of the enclosures.
  for (auto& adapter : m->adapters_) {
    for (int c = 0; c < kChannels; ++c) {
      for (int t = 0; t < kTargets; ++t) {
        if (Enclosure* e = EnclosureAt(adapter->firmware(), c, t)) {
          EnclosureState st = e->State();
          ++st.powerCycles;
          e->Restore(st);
        }
      }
    }
  }
  for (size_t i = 0; i < m->adapters_.size(); ++i) {
    const AdapterDescription& a = m->description_.adapters[i];
    std::string statePath = (dir / ("adapter" + std::to_string(i) + ".state")).string();
    m->adapters_[i]->firmware().SetStateWriter(
        [statePath](const std::string& t, std::string* e) { return ReplaceFileAtomically(statePath, t, e); });
    m->pci_->Plug(a.bus, a.slot, a.interruptLine, m->adapters_[i].get());
  }
  for (auto& adapter : m->adapters_) {
    if (options.operationsPaused) adapter->firmware().PauseOperations(true);
    adapter->Start();
  }
  if (!m->SaveHardwareState(error)) return nullptr;
  if (options.controlServer) {
    m->server_ = std::make_unique<ControlServer>(*m);
    std::string why;
    if (!m->server_->Start(&why)) m->server_.reset();  // arraysim then reports that it cannot reach it
  }
  return m;
}

Machine::~Machine() {
  server_.reset();
  Shutdown();
  if (lockFd_ >= 0) ::close(lockFd_);
}

void Machine::Shutdown() {
  if (server_) server_->Stop();
  for (auto& adapter : adapters_) adapter->Stop();
}

bool Machine::Pulled(size_t adapter, int channel, int target) const {
  return pulled_.count({adapter, channel, target}) != 0;
}

void Machine::SetPulled(size_t adapter, int channel, int target, bool pulled) {
  if (pulled)
    pulled_.insert({adapter, channel, target});
  else
    pulled_.erase({adapter, channel, target});
}

bool Machine::UpdateDescription(const MachineDescription& description, std::string* error) {
  if (!ReplaceFileAtomically((fs::path(directory_) / "machine.txt").string(), FormatMachineDescription(description),
                             error))
    return false;
  description_ = description;
  return true;
}

}  // namespace adapter
