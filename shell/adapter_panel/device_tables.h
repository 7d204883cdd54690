// The names the views give device kinds and states: the row caption and bitmap of each kind,
// the caption suffix and the window name of each state, and the state names RAID.LOG uses.
// Kinds and states come from the adapter, so every lookup is bounded.
#pragma once

#include <cstdint>

constexpr int DEVICE_KIND_NAMES = 6;    // DEV_KIND_EMPTY .. DEV_KIND_PROCESSOR
constexpr int DEVICE_STATE_NAMES = 11;  // DEV_EMPTY .. DEV_ERASE

// "EMPTY", "READY", "TAPE", "CDROM", "ADAPTER", "PROCESSOR"; a kind the system does not know
// reads as an empty target.
const char* DeviceKindCaption(int kind);
// "EMPTY", "RDY", "TAPE", "CDROM", "ADAPTER", "PROCESSOR"; unknown kinds as empty.
const char* DeviceKindBitmap(int kind);
// "-Emty", "-Rdy", "-Onln", ... "-Erase"; "" for a state the system does not know.
const char* DeviceStateSuffix(int state);
// "Empty", "Ready", "Online", ... "Erase"; "Unknown" for a state the system does not know.
const char* DeviceStateName(int state);
// "EMPTY", "READY", "ONLINE", ... "ERASE"; states above 10 read as the last, below 0 as the first.
const char* DeviceStateLogName(int state);
// The caption text of a disk: captions built from it carry no state suffix.
constexpr const char* DISK_CAPTION = "READY";

// The kind the adapter's answer to a device-kind request names: the SCSI peripheral device
// type 0 disk, 1 tape, 3 processor, 5 CD-ROM; anything else is an empty target.
uint8_t DeviceKindOfPeripheralType(int32_t peripheralType);
