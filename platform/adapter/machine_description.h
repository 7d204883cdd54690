// The description of a simulated machine (machine.txt): its adapters and the devices on them,
// as readable text. The text format's words and numbers are shared with hardware.state.
//
//   adapter bus 0 slot 4 irq 11 channels 3 firmware "3.10" bios "1.41" ...
//     disk channel 0 target 0 sectors 4194304 vendor "ARRAYSIM" ... image "disks/a0-c0-t0.img"
//
// A value holds no double quote; a value with blanks is written in double quotes. Numbers are
// decimal, or hexadecimal after 0x. Disk images are files under the directory's disks/ folder.
// Every description the parser accepts is written back by the formatter to a text that
// parses to the same description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/adapter/enclosure.h"
#include "platform/adapter/firmware.h"
#include "platform/adapter/records.h"

namespace adapter {

struct DeviceDescription {
  uint8_t kind = KIND_DISK;  // KIND_DISK, KIND_TAPE, KIND_CDROM or KIND_PROCESSOR
  int channel = 0;
  int target = 0;
  uint32_t sectors = 0;      // disks
  InquiryIdentity identity;
  std::string image;         // disks: the image file, "disks/[<folder>/...]<name>" in the machine directory
  // Processors: the kind of enclosure and its elements.
  EnclosureKind enclosure = EnclosureKind::kSimple;
  EnclosureLayout layout;
};

struct AdapterDescription {
  uint32_t bus = 0;
  uint32_t slot = 0;
  uint8_t interruptLine = 11;
  AdapterIdentity identity;
  std::vector<DeviceDescription> devices;
};

struct MachineDescription {
  std::vector<AdapterDescription> adapters;
};

// Field by field.
bool SameDescription(const MachineDescription& a, const MachineDescription& b);

// One adapter, three channels: four 2 GB disks on channel 0 with an enclosure read through
// pages at target 6, three on channel 1 with a SAF-TE enclosure at target 6, a tape at target
// 2, a CD-ROM at target 4 and a simple enclosure at target 5 on channel 2.
MachineDescription DefaultMachineDescription();

// The text form of machine.txt, and its parser (false with *error naming the line).
std::string FormatMachineDescription(const MachineDescription& machine);
bool ParseMachineDescription(const std::string& text, MachineDescription* machine, std::string* error);

// An image path as the machine compares it ("disks//a.img" and "./disks/a.img" are
// "disks/a.img"); empty when the path does not name a file under disks/ (or a name in it
// starts with a dot, as the machine's temporaries do).
std::string NormalImagePath(const std::string& image);

// ---- The words and numbers of the directory's text files ----

// The words of one line, up to a '#' that starts a word; a word in double quotes may hold
// blanks. False with *error for a quote that does not end or a quote inside a word.
bool SplitWords(const std::string& line, std::vector<std::string>* words, std::string* error);
// A number of at most `limit`: decimal digits, or 0x and hexadecimal digits. Nothing else (no
// sign, no blanks, no octal).
bool ReadNumber(const std::string& text, uint64_t limit, uint64_t* out);
// Comma-separated numbers low..high (a leading '-' allowed), at most `most` of them.
bool ReadNumberList(const std::string& text, int low, int high, size_t most, std::vector<int>* out);
std::string JoinNumbers(const std::vector<int>& values);

}  // namespace adapter
