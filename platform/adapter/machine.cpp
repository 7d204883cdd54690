#include "platform/adapter/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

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
  auto other = [&](uint8_t kind, int channel, int target, InquiryIdentity identity) {
    DeviceDescription d;
    d.kind = kind;
    d.channel = channel;
    d.target = target;
    d.identity = std::move(identity);
    a.devices.push_back(d);
  };
  for (int t = 0; t < 4; ++t) disk(0, t);
  for (int t = 0; t < 3; ++t) disk(1, t);
  other(KIND_PROCESSOR, 1, 6, {"ARRAYSIM", "SIMENCLOSURE", "1.00"});
  other(KIND_TAPE, 2, 2, {"ARRAYSIM", "SIMTAPE 4G", "1.00"});
  other(KIND_CDROM, 2, 4, {"ARRAYSIM", "SIMCDROM", "1.00"});
  m.adapters.push_back(a);
  return m;
}

std::string FormatMachineDescription(const MachineDescription& machine) {
  std::ostringstream out;
  out << "# Simulated machine. One line per adapter, then one line per device on it.\n"
         "# adapter: PCI bus, slot and interrupt line; what its inquiry reports.\n"
         "# device: kind (disk, tape, cdrom, processor), channel, target (0-15, not 7),\n"
         "#         disks: size in 512-byte sectors and the image file in this directory.\n";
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
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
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

std::unique_ptr<Machine> Machine::Open(const std::string& directory, std::string* error) {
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

  uint32_t buses = 1;
  for (const AdapterDescription& a : m->description_.adapters) buses = std::max(buses, a.bus + 1);
  m->pci_ = std::make_unique<scsiport::PciSystem>(buses);
  std::error_code ec;
  fs::create_directories(dir / "disks", ec);

  for (size_t i = 0; i < m->description_.adapters.size(); ++i) {
    const AdapterDescription& a = m->description_.adapters[i];
    auto adapter = std::make_unique<SimulatedAdapter>(a.identity, m->pci_->Dma());
    for (const DeviceDescription& d : a.devices) {
      std::unique_ptr<ScsiDevice> device;
      if (d.kind == KIND_DISK) {
        fs::path image = dir / d.image;
        fs::create_directories(image.parent_path(), ec);
        device = Disk::Open(image.string(), d.sectors, d.identity, error);
        if (!device) return nullptr;
      } else {
        device = std::make_unique<BasicDevice>(d.kind, d.identity);
      }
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
    adapter->firmware().SetStateWriter(
        [statePath](const std::string& t, std::string* e) { return ReplaceFileAtomically(statePath, t, e); });
    m->pci_->Plug(a.bus, a.slot, a.interruptLine, adapter.get());
    m->adapters_.push_back(std::move(adapter));
  }
  for (auto& adapter : m->adapters_) adapter->Start();
  return m;
}

Machine::~Machine() { Shutdown(); }

void Machine::Shutdown() {
  for (auto& adapter : adapters_) adapter->Stop();
}

}  // namespace adapter
