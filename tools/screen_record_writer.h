// Encodes the model of shell/screen_records.h and shell/screen_bitmap.h back into the bytes of
// screen-file objects, field for field in the order the reader takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/screen_file/screen_bitmap.h"
#include "shell/screen_file/screen_records.h"

// Appends the record of `rec`'s class (its display metrics only when hasDisplayMetrics, which
// only a top-level window record may carry). An item without an inner record gets an empty
// pop-up menu; a system button writes its menu unless bit 0 of its flags is set. False when a
// field cannot be written (a string longer than its field or 32767, a text over its maximum
// length, more than 32767 children, metrics below the top level).
bool EncodeScreenRecord(const ScreenObjectRecord& rec, std::vector<uint8_t>& out, std::string* why = nullptr);
std::vector<uint8_t> EncodeScreenBitmap(const ScreenBitmap& bitmap);
// A string as the reader takes it; 16-bit characters when `wide`.
void EncodeScreenString(std::string_view s, std::vector<uint8_t>& out, bool wide = false);
