/*
 * Keeps the last known status page of one enclosure per session and channel, and turns a
 * difference in a newly read page into an event. RegisterEnclosure only marks an entry; the next
 * TrackEnclosures call allocates and reads its two pages, and later calls hand fresh status to
 * DetectEnclosureChange for comparison. The entries live in the session record, so the functions
 * that take a session number look it up first and do nothing when it is not found.
 */
#include "engine/events/enclosure_tracking.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/events/event_poll.h"
#include "engine/transport/execute_command.h"
#include "protocol/opcodes.h"
#include "engine/sessions/sessions.h"

namespace {

// Configuration page fields.
constexpr size_t CONFIG_FANS = 0;
constexpr size_t CONFIG_POWER_SUPPLIES = 1;
constexpr size_t CONFIG_SLOTS = 2;
constexpr size_t CONFIG_TEMPERATURE_SENSORS = 4;
// Fan and power-supply numbers become bits of a 32-bit event field.
constexpr size_t EVENT_FIELD_BITS = 32;

// Null covers both an unknown session and a channel out of range, so callers need one test. The
// pointer leads into the session record and must not be freed.
EnclosureEntry* FindEntry(int session, int channel) {
  SessionRecord* record = FindSession(session);
  if (record == nullptr || channel < 0 || channel >= MAX_CHANNELS) return nullptr;
  return &record->enclosures[channel];
}

// Allocates a zeroed page once and keeps it for later rereads. With nothrow, a failed allocation
// becomes false instead of an exception.
bool EnsurePage(std::unique_ptr<uint8_t[]>& page) {
  if (!page) page.reset(new (std::nothrow) uint8_t[ENCLOSURE_PAGE_SIZE]());
  return page != nullptr;
}

bool ReadPage(uint8_t adapter, uint8_t opcode, int channel, const EnclosureEntry& entry, uint8_t* page) {
  uint32_t length = ENCLOSURE_PAGE_SIZE;
  CommandResult result = ExecuteCommand(MakeCommandWord(opcode, adapter, 0, CMDFLAG_INLINE), channel, entry.target,
                                        entry.type, &length, page);
  // A successful command with any other length still counts as a failed read, because the
  // comparison relies on a full page.
  return result == CMD_OK && length == ENCLOSURE_PAGE_SIZE;
}

void Report(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace

void RegisterEnclosure(int channel, int target, uint8_t type, int session) {
  EnclosureEntry* entry = FindEntry(session, channel);
  if (entry == nullptr || target < 0 || target >= TARGETS_PER_CHANNEL ||
      (type != ENCLOSURE_SAFTE && type != ENCLOSURE_CONNER))
    return;
  entry->type = type;
  entry->target = static_cast<uint8_t>(target);
  // Page buffers left from an earlier enclosure are reused: this flag makes the next tracking
  // overwrite both before anything is compared.
  entry->reread = true;
  entry->present = true;
}

void ClearEnclosureEntries(int session) {
  SessionRecord* record = FindSession(session);
  if (record == nullptr) return;
  for (EnclosureEntry& entry : record->enclosures) entry = EnclosureEntry{};
}

void FreeEnclosureEntries(int session) {
  SessionRecord* record = FindSession(session);
  if (record == nullptr) return;
  for (EnclosureEntry& entry : record->enclosures) {
    entry.configPage.reset();
    entry.statusPage.reset();
    // DetectEnclosureChange dereferences both pages, so this flag must fall together with them;
    // TrackEnclosures then skips the entry until a reread.
    entry.pagesRead = false;
  }
}

// The event is filled in during the comparison and can carry a type even when the result is false,
// so callers may use it only on true.
bool DetectEnclosureChange(EnclosureEntry& entry, const uint8_t* newStatus, int channel, AdapterEvent* event) {
  const uint8_t* config = entry.configPage.get();
  uint8_t* stored = entry.statusPage.get();
  *event = AdapterEvent{};
  event->d = channel;
  bool changed = false;

  size_t fans = config[CONFIG_FANS];
  size_t powerSupplies = config[CONFIG_POWER_SUPPLIES];
  // Besides the device's count, the loop stops at 32 because a wider shift of 1u is undefined, and
  // at the page end. A change of fan 2 gives a = 4.
  for (size_t i = 0; i < fans && i < EVENT_FIELD_BITS && i < ENCLOSURE_PAGE_SIZE; ++i) {
    if (newStatus[i] != stored[i]) {
      event->type = AEV_ENCLOSURE_ALERT;
      event->a = static_cast<int32_t>(1u << i);  // the last changed fan wins
      changed = true;
    }
  }
  for (size_t i = 0; i < powerSupplies && i < EVENT_FIELD_BITS && fans + i < ENCLOSURE_PAGE_SIZE; ++i) {
    if (newStatus[fans + i] != stored[fans + i]) {
      event->type = AEV_ENCLOSURE_ALERT;
      event->b = static_cast<int32_t>(1u << i);
      changed = true;
    }
  }
  if (entry.type == ENCLOSURE_SAFTE) {
    // With 2 fans, 2 power supplies, 6 slots and 1 sensor the flags lie at 2 + 2 + 6 + 1 + 2 = 13
    // and at 14. Testing the second against the page size covers the first too.
    size_t first = fans + powerSupplies + config[CONFIG_SLOTS] + config[CONFIG_TEMPERATURE_SENSORS] + 2;
    size_t second = first + 1;
    if (second < ENCLOSURE_PAGE_SIZE) {
      if (newStatus[first] != stored[first]) {
        event->type = AEV_ENCLOSURE_ALERT;
        // The flag is taken as signed and moved up one byte: 0x01 gives 256 and 0xFF gives -256.
        event->c = static_cast<int32_t>(static_cast<int8_t>(newStatus[first])) * 256;
        // The whole page is taken at once, so the second flag waits for the next change.
        std::memcpy(stored, newStatus, ENCLOSURE_PAGE_SIZE);
        // A flag that falls back to zero is stored but raises no event by itself; a fan or
        // power-supply change found above still counts.
        changed = changed || newStatus[first] != 0;
      } else if (newStatus[second] != stored[second]) {
        event->type = AEV_ENCLOSURE_ALERT;
        event->c = static_cast<int8_t>(newStatus[second]);
        std::memcpy(stored, newStatus, ENCLOSURE_PAGE_SIZE);
        changed = changed || newStatus[second] != 0;
      }
    }
  }
  if (changed) std::memcpy(stored, newStatus, ENCLOSURE_PAGE_SIZE);
  return changed;
}

int TrackEnclosures(uint8_t adapter, bool start, AdapterEvent* event, int session) {
  for (int channel = 0; channel < MAX_CHANNELS; ++channel) {
    EnclosureEntry* entry = FindEntry(session, channel);
    if (entry == nullptr) return 0;
    if (!entry->present) continue;
    if (entry->reread) {
      // Cleared before the reads, so a failed read is not repeated at every poll. With pagesRead
      // false too, the channel is skipped until reread is set again.
      entry->reread = false;
      entry->pagesRead = false;
      if (!EnsurePage(entry->configPage) || !EnsurePage(entry->statusPage)) return 0;
      if (!ReadPage(adapter, PCMD_READ_ENCL_CONFIG, channel, *entry, entry->configPage.get())) {
        Report("ReadConfig Failed \n");
        return 0;
      }
      if (!ReadPage(adapter, PCMD_READ_ENCL_STATUS, channel, *entry, entry->statusPage.get())) {
        Report("ReadENCLStatus Failed \n");
        return 0;
      }
      entry->pagesRead = true;
    }
    if (!entry->pagesRead) continue;
    if (start) {
      if (!ReadPage(adapter, PCMD_READ_ENCL_STATUS, channel, *entry, entry->statusPage.get()))
        Report("ReadENCLStatus Failed \n");
      return 0;
    }
    // The new page goes into scratch because the stored one is still needed for the comparison and
    // must survive a failed read.
    uint8_t scratch[ENCLOSURE_PAGE_SIZE] = {};
    if (!ReadPage(adapter, PCMD_READ_ENCL_STATUS, channel, *entry, scratch)) {
      Report("ReadENCLStatus Failed \n");
      return 0;
    }
    AdapterEvent found;
    if (DetectEnclosureChange(*entry, scratch, channel, &found)) {
      *event = found;
      // Later channels are not read in this round. Their stored pages keep the old status, so a
      // lasting change there is found by a later call.
      return 1;
    }
  }
  return 0;
}
