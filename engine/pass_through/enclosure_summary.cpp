/*
 * Condenses three device pages and the INQUIRY data into one fixed 84-byte answer.
 * RunEnclosureStatus picks the CDBs by enclosure type, copies each page out of the packet, fetches
 * the INQUIRY into the session cache if it is not there yet, then has BuildEnclosureSummary fill
 * the struct and EncodeEnclosureSummary write it back into the same packet. DecodeEnclosureSummary
 * is the inverse of the encoder. The pages are big-endian and the answer little-endian, so both
 * layouts must be kept apart.
 */
#include "engine/pass_through/enclosure_summary.h"

#include <algorithm>
#include <cstring>

#include "engine/pass_through/device_command.h"
#include "engine/pass_through/device_op_tables.h"
#include "engine/sessions/session_state.h"
#include "platform/base/byte_order.h"

namespace {

constexpr uint32_t SMALL_PAGE_SIZE = 16;
constexpr uint32_t SAFTE_CONFIG_PAGE_SIZE = 64;
constexpr uint32_t INSERTION_PAGE_SIZE = 32;
constexpr uint32_t LARGEST_PAGE_SIZE = SAFTE_CONFIG_PAGE_SIZE;

}  // namespace

void EncodeEnclosureSummary(const EnclosureSummary& s, uint8_t out[ENCLOSURE_SUMMARY_SIZE]) {
  // Clearing first gives the reserved bytes and the unused count entries their zero.
  std::memset(out, 0, ENCLOSURE_SUMMARY_SIZE);
  le::Put32(out + 0, s.firstUsage);
  le::Put32(out + 4, s.secondUsage);
  std::memcpy(out + 8, s.statusBytes, 6);
  out[14] = s.statusHeader;
  out[15] = s.fanBits;
  out[16] = s.powerSupplyBits;
  std::memcpy(out + 20, s.product, 16);
  std::memcpy(out + 36, s.vendor, 8);
  std::memcpy(out + 44, s.revision, 4);
  // At 16 counts the last one ends at 52 + 2 * 16 = 84, exactly the end of the answer.
  uint8_t n = std::min<uint8_t>(s.countCount, ENCLOSURE_SUMMARY_MAX_COUNTS);
  out[48] = n;
  for (uint32_t i = 0; i < n; ++i) le::Put16(out + 52 + 2 * i, s.counts[i]);
}

bool DecodeEnclosureSummary(const uint8_t* in, size_t size, EnclosureSummary* s) {
  if (size < ENCLOSURE_SUMMARY_SIZE) return false;
  *s = EnclosureSummary{};
  s->firstUsage = le::Get32(in + 0);
  s->secondUsage = le::Get32(in + 4);
  std::memcpy(s->statusBytes, in + 8, 6);
  s->statusHeader = in[14];
  s->fanBits = in[15];
  s->powerSupplyBits = in[16];
  std::memcpy(s->product, in + 20, 16);
  std::memcpy(s->vendor, in + 36, 8);
  std::memcpy(s->revision, in + 44, 4);
  s->countCount = std::min<uint8_t>(in[48], ENCLOSURE_SUMMARY_MAX_COUNTS);
  for (uint32_t i = 0; i < s->countCount; ++i) s->counts[i] = le::Get16(in + 52 + 2 * i);
  return true;
}

EnclosureSummary BuildEnclosureSummary(int32_t type, const EnclosurePages& pages, const uint8_t* inquiry) {
  EnclosureSummary s;
  uint32_t wanted = 0;
  if (type == ENCLOSURE_TYPE_PROCESSOR || type == ENCLOSURE_TYPE_CONNER) {
    s.firstUsage = be::Get24(pages.first);
    s.secondUsage = be::Get16(pages.first + 3);
    if (type == ENCLOSURE_TYPE_PROCESSOR) {
      uint8_t valid = pages.second[10];
      // Byte 10 is a mask over the six status bytes: with 0x05 only page bytes 1 and 3 are kept,
      // as status bytes 0 and 2, and the other four become 0.
      for (int i = 0; i < 6; ++i) s.statusBytes[i] = (valid >> i) & 1 ? pages.second[1 + i] : 0;
      s.statusHeader = pages.second[0];
      s.fanBits = pages.second[7];
      s.powerSupplyBits = pages.second[8];
      wanted = 6;
    } else {
      s.statusHeader = 2;
      wanted = pages.second[2];
    }
  } else {
    s.firstUsage = be::Get32(pages.first);
    s.secondUsage = be::Get32(pages.first + 4);
    s.statusHeader = 2;
    wanted = pages.second[2];  // the number of device slots
  }
  // The enclosure names the number of counts; never more than its page and the answer hold.
  uint32_t n = std::min<uint32_t>({wanted, ENCLOSURE_SUMMARY_MAX_COUNTS, static_cast<uint32_t>(pages.thirdSize / 2)});
  // The limit of 16 makes the cast lossless. A page claiming 20 slots with 32 bytes of third page
  // gives min(20, 16, 16) = 16; type 1 with its 16-byte page gives min(6, 16, 8) = 6.
  s.countCount = static_cast<uint8_t>(n);
  for (uint32_t i = 0; i < n; ++i) s.counts[i] = be::Get16(pages.third + 2 * i);
  std::memcpy(s.product, inquiry + 16, 16);
  std::memcpy(s.vendor, inquiry + 8, 8);
  std::memcpy(s.revision, inquiry + 32, 4);
  return s;
}

CommandResult RunEnclosureStatus(uint8_t adapter, HANDLE port, IoctlPacket& packet, uint8_t channel,
                                 uint8_t target, int32_t type, uint32_t* length) {
  *length = 0;
  // The packet's data area receives each page and later the answer, so it must hold the larger of
  // the two.
  if (adapter >= MAX_ADAPTERS || channel >= MAX_CHANNELS ||
      packet.dataCapacity() < std::max(ENCLOSURE_SUMMARY_SIZE, LARGEST_PAGE_SIZE))
    return CMD_FAILED;
  DeviceCommand device(port, packet, channel, target);

  uint8_t first[SMALL_PAGE_SIZE] = {};
  uint8_t second[SAFTE_CONFIG_PAGE_SIZE] = {};
  uint8_t third[INSERTION_PAGE_SIZE] = {};
  struct PageRead {
    Cdb cdb;
    uint8_t* page;
    uint32_t size;
    bool resultCounts;
  };
  // These READ BUFFER requests serve each type other than 1 and 3. Only the configuration page
  // must succeed here, because it supplies the slot count; a failed usage or insertion page does
  // not stop the command.
  PageRead reads[3] = {
      {Cdb{0x3C, 0x01, 0x02, 0, 0, 0, 0, 0, 0x10, 0}, first, SMALL_PAGE_SIZE, false},
      {Cdb{0x3C, 0x01, 0x00, 0, 0, 0, 0, 0, 0x40, 0}, second, SAFTE_CONFIG_PAGE_SIZE, true},
      {Cdb{0x3C, 0x01, 0x03, 0, 0, 0, 0, 0, 0x20, 0}, third, INSERTION_PAGE_SIZE, false},
  };
  uint32_t thirdSize = INSERTION_PAGE_SIZE;
  if (type == ENCLOSURE_TYPE_PROCESSOR) {
    reads[0] = {Cdb{0x08, 0, 0, 0, 0x10, 0x01}, first, SMALL_PAGE_SIZE, true};
    reads[1] = {Cdb{0x08, 0, 0, 0, 0x10, 0x00}, second, SMALL_PAGE_SIZE, true};
    reads[2] = {Cdb{0x08, 0, 0, 0, 0x10, 0x02}, third, SMALL_PAGE_SIZE, true};
    thirdSize = SMALL_PAGE_SIZE;
  } else if (type == ENCLOSURE_TYPE_CONNER) {
    reads[0] = {Cdb{0x08, 0, 0, 0, 0x10, 0x02}, first, SMALL_PAGE_SIZE, true};
    reads[1] = {Cdb{0x08, 0, 0, 0, 0x10, 0x00}, second, SMALL_PAGE_SIZE, true};
    reads[2] = {Cdb{0x08, 0, 0, 0, 0x20, 0x03}, third, INSERTION_PAGE_SIZE, true};
  }

  CommandResult result = CMD_OK;
  for (const PageRead& read : reads) {
    // Each read lands in the same packet buffer, so its page has to be copied out before the next
    // read replaces it.
    CommandResult r = device.Read(read.cdb, read.size);
    // A page whose result does not count is taken as it came back.
    std::memcpy(read.page, device.data(), read.size);
    if (r != CMD_OK && read.resultCounts) {
      result = r;
      break;
    }
  }

  // The cache entry is chosen by adapter and channel, without the target. It is marked read only
  // after a good INQUIRY, so a failed one is tried again on the next call.
  EnclosureInquiry& cache = Sessions().EnclosureInquiries[adapter][channel];
  if (result == CMD_OK && !cache.read) {
    result = device.Read(Cdb{0x12, 0, 0, 0, 0x24, 0}, INQUIRY_DATA_SIZE);
    if (result == CMD_OK) {
      std::memcpy(cache.data, device.data(), INQUIRY_DATA_SIZE);
      cache.read = true;
    }
  }

  uint8_t* answer = device.data();
  if (result != CMD_OK) {
    std::memset(answer, 0, ENCLOSURE_SUMMARY_SIZE);
  } else {
    EnclosureSummary summary = BuildEnclosureSummary(type, EnclosurePages{first, second, third, thirdSize}, cache.data);
    EncodeEnclosureSummary(summary, answer);
  }
  *length = ENCLOSURE_SUMMARY_SIZE;
  return result;
}
