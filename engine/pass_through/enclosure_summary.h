// The enclosure identification answer of PCMD_ENCLOSURE_STATUS, and the enclosure kinds that
// PCMD_IDENTIFY_DEVICE tells apart. Little-endian, 84 bytes:
//
//   0  first usage value (uint32)
//   4  second usage value (uint32)
//   8  status bytes (6): each kept only where the enclosure marks it valid, else 0
//   14 status header (1): 2 unless the enclosure's page supplies it
//   15 fan bits (1): bit i set = fan i failed
//   16 power-supply bits (1)
//   17 reserved (3): 0
//   20 product identification (16), 36 vendor identification (8), 44 product revision (4)
//   48 number n of counts (1), at most 16
//   49 reserved (3): 0
//   52 counts (n x uint16): for a SAF-TE enclosure one insertion count per slot
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/transport/command_word.h"
#include "protocol/ioctl_packet.h"
#include "platform/win32/win32_types.h"

// Byte 38 of the identification answer, and p3 of the enclosure commands.
constexpr int32_t ENCLOSURE_TYPE_NONE = 0;       // not a processor device
constexpr int32_t ENCLOSURE_TYPE_PROCESSOR = 1;  // another processor device, read through its vendor pages
constexpr int32_t ENCLOSURE_TYPE_SAFTE = 2;      // SAF-TE, read through READ/WRITE BUFFER
constexpr int32_t ENCLOSURE_TYPE_CONNER = 3;     // INQUIRY vendor "CONNER  ", read through RECEIVE

constexpr uint32_t ENCLOSURE_SUMMARY_SIZE = 84;
constexpr uint32_t ENCLOSURE_SUMMARY_MAX_COUNTS = 16;
constexpr uint32_t INQUIRY_DATA_SIZE = 36;

// The INQUIRY answer of one channel's enclosure processor, kept once read (Sessions()).
struct EnclosureInquiry {
  bool read = false;
  uint8_t data[INQUIRY_DATA_SIZE] = {};
};

struct EnclosureSummary {
  uint32_t firstUsage = 0;
  uint32_t secondUsage = 0;
  uint8_t statusBytes[6] = {};
  uint8_t statusHeader = 0;
  uint8_t fanBits = 0;
  uint8_t powerSupplyBits = 0;
  uint8_t product[16] = {};
  uint8_t vendor[8] = {};
  uint8_t revision[4] = {};
  uint8_t countCount = 0;
  uint16_t counts[ENCLOSURE_SUMMARY_MAX_COUNTS] = {};
};

void EncodeEnclosureSummary(const EnclosureSummary& summary, uint8_t out[ENCLOSURE_SUMMARY_SIZE]);
// False when fewer than 84 bytes are given; a count number above 16 is cut to 16.
bool DecodeEnclosureSummary(const uint8_t* in, size_t size, EnclosureSummary* summary);

// The three pages an enclosure answers, as read for its type (sizes in bytes).
struct EnclosurePages {
  const uint8_t* first;  // 16: the usage page (SAF-TE) or the first vendor page
  const uint8_t* second;  // SAF-TE: the 64-byte configuration page; else 16
  const uint8_t* third;   // SAF-TE: the 32-byte insertion page; type 1: 16; type 3: 32
  size_t thirdSize;
};

// Builds the summary of an enclosure of `type` from its pages and its 36-byte INQUIRY data.
// Counts are cut to what the third page and the summary hold.
EnclosureSummary BuildEnclosureSummary(int32_t type, const EnclosurePages& pages, const uint8_t* inquiry);

// PCMD_ENCLOSURE_STATUS of the device at channel/target (checked by the caller) on `port`:
// reads the pages and, once per adapter and channel, the enclosure's INQUIRY; answers 84 bytes
// in packet.data(), zero on failure. *length = 84.
CommandResult RunEnclosureStatus(uint8_t adapter, HANDLE port, IoctlPacket& packet, uint8_t channel,
                                 uint8_t target, int32_t type, uint32_t* length);
