// The event poll: compares the adapter's status block with the copy the session kept from
// its previous poll and reports the first difference, one event per poll. It also reports
// long device operations finished by a worker thread (all-access session only) and changes
// of the tracked enclosures.
//
// User-interface thread only. It reads the device tables that worker threads write: a
// worker stores result and tag before it raises its adapter's finished counter (release),
// and the poll reads the counter (acquire) before it looks at them.
#pragma once

#include <cstdint>

#include "engine/transport/command_word.h"
#include "engine/events/enquiry_block.h"

// The 20-byte event: five little-endian signed 32-bit fields type, a, b, c, d.
constexpr uint32_t ADAPTER_EVENT_SIZE = 20;

enum AdapterEventType : int32_t {
  AEV_NONE = 0,
  AEV_DEVICE_STATE_CHANGED = 1,  // a channel, b slot, c high nibble, d low nibble; all 0 for a config change
  AEV_OPERATION_DONE = 2,        // a caller tag, b result
  AEV_ENCLOSURE_ALERT = 3,       // a fan bits, b power-supply bits, c temperature word, d channel
  AEV_PREDICTIVE_FAILURE = 4,
  AEV_CHECK_CONDITION = 5,
  AEV_BATTERY = 6,               // a the new battery byte
  AEV_STATUS_BIT_SET = 7,        // a the bit number (view-only sessions)
};

struct AdapterEvent {
  int32_t type = AEV_NONE;
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  int32_t d = 0;
  bool operator==(const AdapterEvent&) const = default;
};

void EncodeAdapterEvent(const AdapterEvent& event, uint8_t* out);
AdapterEvent DecodeAdapterEvent(const uint8_t* in);

// One poll of `session` on `adapter`. 0 with *length = 20 and the event written to `out`;
// CMD_NO_EVENT (156) with *length 0 when there is nothing to report (also the first poll
// after the session opened, kept alive or switched adapter, which only takes the baseline);
// 255 when OP_ENQUIRY fails (box "Enquiry Error"). REQUIRES: the session is open.
CommandResult PollAdapterEvent(uint8_t adapter, int32_t session, uint32_t* length, uint8_t* out);

// The comparison of one poll without the reads: the first difference between `current` and
// `previous`, in the adapter's order of importance. Copies into `previous` only what it
// reported. False when the blocks hold nothing to report.
bool FindEnquiryChange(const EnquiryBlock& current, EnquiryBlock& previous, bool viewOnly, AdapterEvent* event);
