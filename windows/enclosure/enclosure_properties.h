// The enclosure processor's identification window "RAIDSCRN.DAT~CONNER_PROPERTY": product,
// vendor and firmware of the processor at (channel, target), and the insertion count of the
// slot chosen in INSERT_DRIVE_LIST.
#pragma once

#include <cstddef>
#include <cstdint>

class AdapterWindow;

// Modal.
void ShowEnclosureProperties(AdapterWindow* panel, int channel, int target);

// The insertion count of `slot` in the 84-byte identification answer: the 16-bit count at
// 52 + 2 x slot; -1 for a slot at or past the answer's number of counts (byte 48, at most 16).
int EnclosureInsertionCount(const uint8_t* answer, std::size_t size, int slot);
