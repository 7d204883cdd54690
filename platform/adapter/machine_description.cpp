/*
 * Turns a simulated machine's hardware description into readable text and back, compares two
 * descriptions, and supplies the default machine. The formatter writes one line per adapter
 * followed by the lines of its devices, and the parser attaches each device line to the nearest
 * adapter line above it. Both use the same key words and the same quoting, so the two must change
 * together. Parsing splits a line into words, reads the words after the first as key and value
 * pairs, and then checks the finished device against its adapter and the devices before it.
 * Nothing here touches the disk: image paths are judged as text alone.
 */
#include "platform/adapter/machine_description.h"

#include <filesystem>
#include <set>
#include <sstream>

namespace adapter {

namespace {

// 4194304 sectors of 512 bytes are 2147483648 bytes, which is 2 GB.
constexpr uint32_t kTwoGigabytes = 4194304;  // sectors
// The largest 64-bit value, 18446744073709551615, has 20 decimal digits. Leading zeros count
// towards this limit too.
constexpr size_t kMaximumNumberDigits = 20;

// The names are the first words of device lines. "?" is not a name that KindFromName accepts, so a
// line written with it would not parse.
const char* KindName(uint8_t kind) {
  switch (kind) {
    case KIND_DISK: return "disk";
    case KIND_TAPE: return "tape";
    case KIND_CDROM: return "cdrom";
    case KIND_PROCESSOR: return "processor";
    default: return "?";
  }
}

// Searches through KindName, so a name is spelled in one place only. A new kind has to be added to
// this list as well as to the switch. *kind is untouched when the name is unknown.
bool KindFromName(const std::string& name, uint8_t* kind) {
  for (uint8_t k : {KIND_DISK, KIND_TAPE, KIND_CDROM, KIND_PROCESSOR}) {
    if (name == KindName(k)) {
      *kind = k;
      return true;
    }
  }
  return false;
}

// Nothing is escaped, because SplitWords knows no escapes: s must hold no double quote, or the
// word would end there when read back.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The path is relative to the machine directory: adapter 0, channel 1, target 2 gives
// disks/a0-c1-t2.img.
std::string ImageName(size_t adapterIndex, int channel, int target) {
  return "disks/a" + std::to_string(adapterIndex) + "-c" + std::to_string(channel) + "-t" + std::to_string(target) +
         ".img";
}

bool SameIdentity(const InquiryIdentity& a, const InquiryIdentity& b) {
  return a.vendor == b.vendor && a.product == b.product && a.revision == b.revision;
}

bool SameLayout(const EnclosureLayout& a, const EnclosureLayout& b) {
  return a.fans == b.fans && a.powerSupplies == b.powerSupplies && a.sensors == b.sensors && a.slotIds == b.slotIds;
}

// Compares the image as it is spelled, so disks/a.img and disks/./a.img count as different here
// although the parser treats them as one file.
bool SameDevice(const DeviceDescription& a, const DeviceDescription& b) {
  return a.kind == b.kind && a.channel == b.channel && a.target == b.target && a.sectors == b.sectors &&
         SameIdentity(a.identity, b.identity) && a.image == b.image && a.enclosure == b.enclosure &&
         SameLayout(a.layout, b.layout);
}

// The device counts are compared before the loop, which indexes both lists by the same i.
bool SameAdapter(const AdapterDescription& a, const AdapterDescription& b) {
  const AdapterIdentity &x = a.identity, &y = b.identity;
  if (a.bus != b.bus || a.slot != b.slot || a.interruptLine != b.interruptLine ||
      x.firmwareVersion != y.firmwareVersion || x.biosVersion != y.biosVersion ||
      x.cacheMegabytes != y.cacheMegabytes || x.channels != y.channels || x.battery != y.battery ||
      x.startupSizeMask != y.startupSizeMask || x.capacityFlag != y.capacityFlag ||
      a.devices.size() != b.devices.size())
    return false;
  for (size_t i = 0; i < a.devices.size(); ++i)
    if (!SameDevice(a.devices[i], b.devices[i])) return false;
  return true;
}

}  // namespace

// Order matters: the same adapters or devices listed in another order make a different
// description.
bool SameDescription(const MachineDescription& a, const MachineDescription& b) {
  if (a.adapters.size() != b.adapters.size()) return false;
  for (size_t i = 0; i < a.adapters.size(); ++i)
    if (!SameAdapter(a.adapters[i], b.adapters[i])) return false;
  return true;
}

// Splits a line at blanks, tabs and carriage returns, so lines with CRLF endings read the same. On
// failure *words holds the words found before the bad one.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error) {
  words->clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '#') {
      // A # starts a comment only where a word could begin: a#b is one word, and a # inside quotes
      // is kept.
      break;
    } else if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) {
        *error = "a quoted word does not end";
        return false;
      }
      // The quotes are dropped and the word may be empty, which is how an empty value is written.
      // Blanks inside the quotes stay.
      words->push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = line.find_first_of(" \t\r", i);
      // The last word may run to the end of the line with no blank after it.
      if (end == std::string::npos) end = line.size();
      // A quote inside a word could not be written back: the word would end there.
      if (line.find('"', i) < end) {
        *error = "a word holds a double quote";
        return false;
      }
      words->push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

// Reads decimal, or hex after 0x, with no sign or blanks allowed. A leading zero does not mean
// octal: 010 is ten. A bare 0x is taken as decimal and fails at the x. *out is written only on
// success.
bool ReadNumber(const std::string& text, uint64_t limit, uint64_t* out) {
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.size() > kMaximumNumberDigits) return false;
  uint64_t value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    uint64_t base = hex ? 16 : 10;
    // Tests before multiplying, since unsigned arithmetic would wrap silently. With value
    // 1844674407370955161 a next digit of 5 just fits, while 6 lowers the quotient to
    // 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / base) return false;
    value = value * base + static_cast<uint64_t>(d);
  }
  if (value > limit) return false;
  *out = value;
  return true;
}

std::string JoinNumbers(const std::vector<int>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + std::to_string(values[i]);
  return out;
}

// Reads what JoinNumbers writes. Empty text is a valid empty list, but an empty part as in 1,,2
// fails because ReadNumber refuses it. On failure *out may hold the numbers before the bad one.
bool ReadNumberList(const std::string& text, int low, int high, size_t most, std::vector<int>* out) {
  out->clear();
  if (text.empty()) return true;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    uint64_t v = 0;
    bool negative = !part.empty() && part[0] == '-';
    // The cap of 1000000 applies to the number without its sign, so the casts to int and the
    // negation below cannot overflow.
    if (!ReadNumber(negative ? part.substr(1) : part, 1000000, &v)) return false;
    int value = negative ? -static_cast<int>(v) : static_cast<int>(v);
    if (value < low || value > high || out->size() >= most) return false;
    out->push_back(value);
  }
  return true;
}

// Gives one spelling for each accepted path, or an empty string for a refused one:
// disks//x/./b.img becomes disks/x/b.img. Symbolic links are not resolved, as only the text is
// examined.
std::string NormalImagePath(const std::string& image) {
  if (image.empty() || image[0] == '/') return "";
  std::filesystem::path p(image);
  // Looked for before normalizing, which would fold disks/x/../y into disks/y and hide the step
  // upwards.
  for (const auto& part : p)
    if (part == "..") return "";
  std::filesystem::path normal = p.lexically_normal();
  auto it = normal.begin();
  if (it == normal.end() || *it != "disks") return "";
  std::string out = "disks";
  int names = 0;
  for (++it; it != normal.end(); ++it) {
    // A trailing slash leaves an empty last part after normalizing, so disks/x/ is refused as a
    // directory.
    std::string name = it->string();
    // Names starting with a dot are the machine's own temporaries.
    if (name.empty() || name[0] == '.') return "";
    out += "/" + name;
    ++names;
  }
  // The bare directory disks names no file and is refused.
  return names == 0 ? "" : out;
}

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
    // The 0 is the index of the only adapter in this description.
    d.image = ImageName(0, channel, target);
    a.devices.push_back(d);
  };
  // The reference returned points into a.devices, and the next device added may move that storage.
  // Finish setting up one device before adding another.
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
  // Channel 1 has disks at targets 0 to 2 only, so the slot for id 3 starts without a disk.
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
         "#         disks: size in 512-byte sectors and the image file in disks/;\n"
         "#         processors: the enclosure kind (simple, safte, paged) and, but for simple,\n"
         "#         its fans, power supplies, temperature sensors and the SCSI id in each slot.\n";
  for (const AdapterDescription& a : machine.adapters) {
    const AdapterIdentity& id = a.identity;
    // The one-byte fields are cast to int because a stream would print them as characters instead
    // of numbers.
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
        // A simple enclosure has no elements of its own, but keeps what its line gave.
        if (d.enclosure != EnclosureKind::kSimple || !SameLayout(d.layout, EnclosureLayout{})) {
          std::vector<int> ids(d.layout.slotIds.begin(), d.layout.slotIds.end());
          // The slot list is quoted so that an empty one is still written as a word. Without it
          // the key slots would have no value and the parser would refuse the line.
          out << " fans " << d.layout.fans << " power-supplies " << d.layout.powerSupplies << " sensors "
              << d.layout.sensors << " slots " << Quoted(JoinNumbers(ids));
        }
      }
      out << "\n";
    }
  }
  return out.str();
}

// Builds into a local description and hands it over only at the end, so *machine is unchanged on
// failure. Keys left out keep the defaults of their structures, and a repeated key takes its last
// value. Text without any adapter line succeeds with no adapters.
bool ParseMachineDescription(const std::string& text, MachineDescription* machine, std::string* error) {
  MachineDescription m;
  std::istringstream in(text);
  std::string line;
  // Blank and comment lines are counted too, so the number in an error matches what an editor
  // shows.
  int number = 0;
  std::vector<std::string> words;
  auto fail = [&](const std::string& why) {
    *error = "machine.txt line " + std::to_string(number) + ": " + why;
    return false;
  };
  std::set<std::pair<uint32_t, uint32_t>> slots;
  // Declared outside the loop because an image must be unique across the whole machine, not just
  // on one adapter.
  std::set<std::string> images;
  while (std::getline(in, line)) {
    ++number;
    std::string why;
    if (!SplitWords(line, &words, &why)) return fail(why);
    if (words.empty()) continue;
    // The kind word plus pairs makes an odd count: disk channel 0 target 1 is five words. This
    // also keeps words[i + 1] in range below.
    if (words.size() % 2 != 1) return fail("every key needs a value");
    const std::string& what = words[0];
    if (what == "adapter") {
      AdapterDescription a;
      for (size_t i = 1; i < words.size(); i += 2) {
        const std::string& key = words[i];
        const std::string& value = words[i + 1];
        uint64_t v = 0;
        // Runs only for the key that matched. A value out of range makes its condition false, so
        // it falls through to the same error as an unknown key.
        auto num = [&](uint64_t limit) { return ReadNumber(value, limit, &v); };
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
    // The adapter's own line has been read in full by now, so its channel count is known for the
    // check below.
    AdapterDescription& a = m.adapters.back();
    // Channel 0 and target 0 are legal values, so presence is recorded separately.
    bool channelSeen = false, targetSeen = false;
    for (size_t i = 1; i < words.size(); i += 2) {
      const std::string& key = words[i];
      const std::string& value = words[i + 1];
      uint64_t v = 0;
      if (key == "channel" && ReadNumber(value, 2, &v)) d.channel = static_cast<int>(v), channelSeen = true;
      else if (key == "target" && ReadNumber(value, 15, &v)) d.target = static_cast<int>(v), targetSeen = true;
      else if (key == "sectors" && d.kind == KIND_DISK && ReadNumber(value, 0xFFFFFFFFu, &v) && v > 0)
        d.sectors = static_cast<uint32_t>(v);
      else if (key == "vendor" && value.size() <= 8) d.identity.vendor = value;
      else if (key == "product" && value.size() <= 16) d.identity.product = value;
      else if (key == "revision" && value.size() <= 4) d.identity.revision = value;
      else if (key == "image" && d.kind == KIND_DISK) {
        if (NormalImagePath(value).empty())
          return fail("bad device field \"image " + value +
                      "\": an image is a file under disks/, and no name in its path starts with a dot");
        // Kept as written, so saving the description again preserves the spelling; the normal form
        // is used only for comparing.
        d.image = value;
      }
      else if (key == "enclosure" && d.kind == KIND_PROCESSOR && EnclosureKindFromName(value, &d.enclosure)) {}
      else if (key == "fans" && d.kind == KIND_PROCESSOR && ReadNumber(value, Enclosure::kMaximumElements, &v))
        d.layout.fans = static_cast<int>(v);
      else if (key == "power-supplies" && d.kind == KIND_PROCESSOR && ReadNumber(value, Enclosure::kMaximumElements, &v))
        d.layout.powerSupplies = static_cast<int>(v);
      else if (key == "sensors" && d.kind == KIND_PROCESSOR && ReadNumber(value, Enclosure::kMaximumElements, &v))
        d.layout.sensors = static_cast<int>(v);
      else if (key == "slots" && d.kind == KIND_PROCESSOR) {
        std::vector<int> ids;
        if (!ReadNumberList(value, 0, 15, Enclosure::kMaximumSlots, &ids)) return fail("slots are SCSI ids 0-15, at most 16");
        d.layout.slotIds.assign(ids.begin(), ids.end());
      }
      else return fail("bad device field \"" + key + " " + value + "\"");
    }
    if (!channelSeen || !targetSeen) return fail("a device needs its channel and target");
    if (d.target == kAdapterTarget) return fail("target 7 is the adapter's own");
    if (d.channel >= a.identity.channels) return fail("channel beyond the adapter's channels");
    // A given sector count is never zero, so zero here means the line left it out.
    if (d.kind == KIND_DISK && (d.sectors == 0 || d.image.empty())) return fail("a disk needs sectors and an image");
    // Compared in normal form, so disks/a.img and disks/./a.img clash. Two disks on one file would
    // overwrite each other's blocks.
    if (d.kind == KIND_DISK && !images.insert(NormalImagePath(d.image)).second)
      return fail("two disks share the image " + NormalImagePath(d.image));
    // Only this adapter's devices are searched; another adapter may use the same channel and
    // target.
    for (const DeviceDescription& o : a.devices)
      if (o.channel == d.channel && o.target == d.target) return fail("two devices at one channel and target");
    a.devices.push_back(d);
  }
  *machine = std::move(m);
  return true;
}

}  // namespace adapter
