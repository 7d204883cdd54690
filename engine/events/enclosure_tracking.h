// Tracking of the enclosures found on the channels: each session follows one enclosure per
// channel and the event poll reports changes of its fan, power-supply and temperature status.
//
// A tracked enclosure's pages are read with PCMD_READ_ENCL_CONFIG and PCMD_READ_ENCL_STATUS
// (100 bytes each). Configuration page: byte 0 fans F, byte 1 power supplies P, byte 2 device
// slots S, byte 4 temperature sensors T. Status page: F fan bytes from offset 0, then P
// power-supply bytes; for a SAF-TE enclosure the two temperature flag bytes at F+P+S+T+2 and
// F+P+S+T+3 (after the slot bytes, one door-lock byte, one speaker byte and T temperature
// bytes). Counts from the device are bounded by the page; a field beyond it is not read.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

struct AdapterEvent;

constexpr uint8_t ENCLOSURE_NONE = 0;
constexpr uint8_t ENCLOSURE_SAFTE = 2;
constexpr uint8_t ENCLOSURE_CONNER = 3;  // INQUIRY vendor "CONNER  "
constexpr uint32_t ENCLOSURE_PAGE_SIZE = 100;

struct EnclosureEntry {
  uint8_t type = ENCLOSURE_NONE;
  uint8_t target = 0;
  bool reread = false;     // read both pages at the next tracking
  bool present = false;
  bool pagesRead = false;  // both pages read at least once
  // Created on first use; ENCLOSURE_PAGE_SIZE bytes each.
  std::unique_ptr<uint8_t[]> configPage;
  std::unique_ptr<uint8_t[]> statusPage;
};

// Follows the enclosure of `type` (2 or 3) at channel/target for `session`; its pages are read
// at the next tracking. Ignored for a channel, target, type or session out of range or a
// session not open.
void RegisterEnclosure(int channel, int target, uint8_t type, int session);

// Sets the session's three entries to type 0, target 0, flags 0, no page buffers.
void ClearEnclosureEntries(int session);
// Releases the session's page buffers (session close and expiry).
void FreeEnclosureEntries(int session);

// One round of tracking on `adapter` for `session`, channels 0-2 in order. With `start` set
// it only takes the first present enclosure's baseline. Returns 1 when it wrote an enclosure
// event into `event`, else 0. A failed page read writes "ReadConfig Failed \n" or
// "ReadENCLStatus Failed \n" to standard output and ends the round with 0.
int TrackEnclosures(uint8_t adapter, bool start, AdapterEvent* event, int session);

// Compares a newly read status page with the entry's stored one (the comparison step of the
// tracking, without the reads). Returns true and fills `event` (type AEV_ENCLOSURE_ALERT, d =
// channel) when a fan, power-supply or nonzero temperature flag changed; stores the new page
// when it changed or when a temperature flag differed. REQUIRES: the entry's pages were read.
bool DetectEnclosureChange(EnclosureEntry& entry, const uint8_t* newStatus, int channel, AdapterEvent* event);
