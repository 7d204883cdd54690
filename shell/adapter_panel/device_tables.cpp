/*
 * Turns kind and state numbers into display and log names by indexing fixed tables, after a range
 * check that settles what an unknown number reads as. The results are string literals: they last
 * as long as the program and must not be freed.
 */
#include "shell/adapter_panel/device_tables.h"

#include "engine/config/config_image.h"

namespace {

// The position is the kind's number, so the order must follow the DEV_KIND constants. With the
// size fixed, a forgotten name would compile and leave a null pointer at the end.
constexpr const char* kKindCaptions[DEVICE_KIND_NAMES] = {"EMPTY", "READY", "TAPE", "CDROM", "ADAPTER", "PROCESSOR"};
constexpr const char* kKindBitmaps[DEVICE_KIND_NAMES] = {"EMPTY", "RDY", "TAPE", "CDROM", "ADAPTER", "PROCESSOR"};
// Each suffix brings its own hyphen, because SetLabel appends it directly: "A1-2" and "-Onln" give
// "A1-2-Onln".
constexpr const char* kStateSuffixes[DEVICE_STATE_NAMES] = {"-Emty",    "-Rdy",    "-Onln", "-Fail",
                                                            "-HSpr",    "-Rebuild", "-Format", "-Diag",
                                                            "-Rwnd",    "-Eject",  "-Erase"};
constexpr const char* kStateNames[DEVICE_STATE_NAMES] = {"Empty",  "Ready",       "Online", "Failed",
                                                         "Hot Spare", "Rebuild", "Format", "Diagnostics",
                                                         "Rewind", "Eject",       "Erase"};
constexpr const char* kStateLogNames[DEVICE_STATE_NAMES] = {"EMPTY",  "READY", "ONLINE", "FAILED", "HOTSPARE", "REBUILD",
                                                            "FORMAT", "DIAG",  "REWIND", "EJECT",  "ERASE"};

bool KnownKind(int kind) { return kind >= 0 && kind < DEVICE_KIND_NAMES; }
bool KnownState(int state) { return state >= 0 && state < DEVICE_STATE_NAMES; }

}  // namespace

const char* DeviceKindCaption(int kind) { return kKindCaptions[KnownKind(kind) ? kind : DEV_KIND_EMPTY]; }
const char* DeviceKindBitmap(int kind) { return kKindBitmaps[KnownKind(kind) ? kind : DEV_KIND_EMPTY]; }
const char* DeviceStateSuffix(int state) { return KnownState(state) ? kStateSuffixes[state] : ""; }
const char* DeviceStateName(int state) { return KnownState(state) ? kStateNames[state] : "Unknown"; }

// Clamps instead of falling back to a neutral text: 25 reads "ERASE" and -1 reads "EMPTY".
const char* DeviceStateLogName(int state) {
  if (state < 0) state = 0;
  if (state >= DEVICE_STATE_NAMES) state = DEVICE_STATE_NAMES - 1;
  return kStateLogNames[state];
}

uint8_t DeviceKindOfPeripheralType(int32_t peripheralType) {
  switch (peripheralType) {
    case 0:
      return DEV_KIND_DISK;
    case 1:
      return DEV_KIND_TAPE;
    case 3:
      return DEV_KIND_PROCESSOR;
    case 5:
      return DEV_KIND_CDROM;
    // A type without a case, such as 4, becomes an empty target, and RowValue then gives its row
    // 0.
    default:
      return DEV_KIND_EMPTY;
  }
}
