// The completion callbacks that end most requests, called as callback(status, arg, block) by
// the dispatcher. Every callback but the two that only free stores the status it receives in
// the block's `status` first. "The caller waits" means the queuing side waits for that status
// (RunRequestSync) and frees the block itself; the others free the block (and what the table
// below names) before they return.
#pragma once

#include <cstdint>

#include "engine/requests/request_block.h"

// Waits: login, logout, start device, spin up/down, make online, change policy, rebuild rate,
// device info, clear config, adapter list and inquiry, channel info and count, enclosure reads.
int StoreRequestStatus(int32_t status, int32_t arg, RequestBlock* block);
int StoreReadConfigStatus(int32_t status, int32_t arg, RequestBlock* block);
int StoreWriteConfigStatus(int32_t status, int32_t arg, RequestBlock* block);
// REQ_GET_DEVICE_KIND, waits: on status 0 the kind of DeviceEntry[arg] of the ConfigImage at
// `context` = the first byte of `data`.
int StoreDeviceKindResult(int32_t status, int32_t arg, RequestBlock* block);
// REQ_GET_DEVICE_SIZE, waits: on status 0 the size of DeviceEntry[arg] of the image at
// `context` = the data word.
int StoreDeviceSizeResult(int32_t status, int32_t arg, RequestBlock* block);
// REQ_GET_DEVICE_TABLE, waits: each of the 48 12-byte entries at `data` (status u32, kind u8,
// 3 unused, size u32) updates DeviceEntry[index] of the image at `context`: status 0 copies
// kind and size, 3 keeps the entry, any other clears them. Then `data` is freed (and nulled).
int StoreDeviceTableResult(int32_t status, int32_t arg, RequestBlock* block);
// REQ_MAKE_HOTSPARE: only on status 0 the device item at `item` is shown as a hot spare (the
// user interface) and "DRIVE STATE changed in CHNL %d TARG %d to HOTSPARE" is logged. Frees
// the block.
int FinishMakeHotspare(int32_t status, int32_t arg, RequestBlock* block);
// REQ_FAIL_DRIVE, waits: on status 0 "DRIVE FAILED in CHNL %d TARG %d" is logged.
int FinishFailDrive(int32_t status, int32_t arg, RequestBlock* block);
// REQ_DRIVER_STATISTICS: on status 0 the sample at `data` goes to the monitor window at
// `owner` with the count byte at `item`. Frees `item` and the block.
int DeliverStatistics(int32_t status, int32_t arg, RequestBlock* block);
// REQ_REWIND, REQ_ERASE, REQ_EJECT: the item at `item` and the row at `extra` are restored;
// a failure posts the outcome notice 27514, 27515 or 27516 (channel, target). Frees the block.
int FinishRewind(int32_t status, int32_t arg, RequestBlock* block);
int FinishErase(int32_t status, int32_t arg, RequestBlock* block);
int FinishEject(int32_t status, int32_t arg, RequestBlock* block);
// Frees the block; and `data` first.
int FreeRequestRecord(int32_t status, int32_t arg, RequestBlock* block);
int FreeRequestRecordAndBuffer(int32_t status, int32_t arg, RequestBlock* block);

constexpr uint32_t DEVICE_TABLE_ENTRY_SIZE = 12;
constexpr uint32_t DEVICE_TABLE_SIZE = 48 * DEVICE_TABLE_ENTRY_SIZE;
