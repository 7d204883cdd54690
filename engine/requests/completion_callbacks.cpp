/*
 * Ends queued requests by storing the outcome, applying the answer to the configuration image, the
 * user interface or the log, and releasing what the request owns. Callbacks whose caller waits in
 * RunRequestSync leave the block alive, because the caller reads the status after they return. The
 * others free it as their last step, after its pointers have been used.
 */
#include "engine/requests/completion_callbacks.h"

#include <string>

#include "engine/config/config_image.h"
#include "engine/requests/engine_user_interface.h"
#include "engine/logs/log_file.h"
#include "engine/logs/operation_notices.h"
#include "platform/base/byte_order.h"

namespace {

// Replacing REQUEST_PENDING here is what lets the loop in RunRequestSync end.
void Store(int32_t status, RequestBlock* block) {
  if (block != nullptr) block->status = status;
}

// The device callbacks' context is the ConfigImage they update.
ConfigImage* ContextImage(const RequestBlock* block) { return RequestBlockView(block).Context<ConfigImage>(); }

// Null for a missing image or an index outside the image, so a bad `arg` changes no entry.
DeviceEntry* ImageEntry(const RequestBlock* block, int32_t index) {
  ConfigImage* image = ContextImage(block);
  if (image == nullptr || index < 0 || index >= kImageDeviceCount) return nullptr;
  return &image->devices[index];
}

// `arg` is channel * 16 + target, with the channel counted from 0 but shown from 1: 37 gives "CHNL
// 3 TARG 5".
std::string DeviceText(int32_t arg) {
  return "CHNL " + std::to_string(arg / 16 + 1) + " TARG " + std::to_string(arg % 16);
}

// The shared end of rewind, erase and eject; they differ only in the notice posted on failure.
int FinishDeviceOperation(int32_t status, int32_t arg, RequestBlock* block, int notice) {
  Store(status, block);
  EngineUserInterface* ui = EngineUi();
  // Done on success and failure alike, and before the block that holds both pointers is freed.
  if (ui != nullptr && block != nullptr) ui->RestoreDeviceAfterOperation(block->item, block->extra);
  // Unlike the log text, the event carries the channel counted from 0.
  if (status != 0 && ui != nullptr) ui->PostProgramEvent(notice, arg / 16, arg % 16);
  FreeRequestBlock(block);
  return 0;
}

}  // namespace

int StoreRequestStatus(int32_t status, int32_t, RequestBlock* block) {
  Store(status, block);
  return 0;
}

int StoreReadConfigStatus(int32_t status, int32_t, RequestBlock* block) {
  Store(status, block);
  return 0;
}

int StoreWriteConfigStatus(int32_t status, int32_t, RequestBlock* block) {
  Store(status, block);
  return 0;
}

// A failed request, a bad index or missing data leaves the entry's old kind. Neither the block nor
// its data is freed here.
int StoreDeviceKindResult(int32_t status, int32_t arg, RequestBlock* block) {
  Store(status, block);
  DeviceEntry* entry = ImageEntry(block, arg);
  const uint8_t* data = RequestBlockView(block).Bytes();
  if (status == 0 && entry != nullptr && data != nullptr) entry->kind = data[0];
  return 0;
}

int StoreDeviceSizeResult(int32_t status, int32_t arg, RequestBlock* block) {
  Store(status, block);
  DeviceEntry* entry = ImageEntry(block, arg);
  if (status == 0 && entry != nullptr && block->data != nullptr) entry->size = static_cast<uint32_t>(ReadDataWord(block));
  return 0;
}

// The rows are applied whatever `status` is; each row's own status word decides what happens to
// its entry.
int StoreDeviceTableResult(int32_t status, int32_t, RequestBlock* block) {
  Store(status, block);
  if (block == nullptr) return 0;
  const uint8_t* table = RequestBlockView(block).Bytes();
  if (ConfigImage* image = ContextImage(block); table != nullptr && image != nullptr) {
    for (int i = 0; i < kImageDeviceCount; ++i) {
      // Row 17, for example, starts at byte 204, with its kind at 208 and its size at 212.
      const uint8_t* row = table + i * DEVICE_TABLE_ENTRY_SIZE;
      DeviceEntry& entry = image->devices[i];
      uint32_t rowStatus = le::Get32(row);
      if (rowStatus == 0) {
        entry.kind = row[4];
        entry.size = le::Get32(row + 8);
      } else if (rowStatus != 3) {
        entry.kind = 0;
        entry.size = 0;
      }
    }
  }
  // Nulled after the free because the waiting caller still holds the block and must not use or
  // free this buffer again.
  FreeRequestBuffer(block->data);
  block->data = nullptr;
  return 0;
}

// The log line needs only status 0; it is written even when no user interface is registered.
int FinishMakeHotspare(int32_t status, int32_t arg, RequestBlock* block) {
  Store(status, block);
  if (status == 0) {
    if (EngineUserInterface* ui = EngineUi(); ui != nullptr && block != nullptr)
      ui->ShowDeviceAsHotspare(block->item, block->owner);
    WriteLogLine("DRIVE STATE changed in " + DeviceText(arg) + " to HOTSPARE");
  }
  FreeRequestBlock(block);
  return 0;
}

// The block stays allocated for the waiting caller.
int FinishFailDrive(int32_t status, int32_t arg, RequestBlock* block) {
  Store(status, block);
  if (status == 0) WriteLogLine("DRIVE FAILED in " + DeviceText(arg));
  return 0;
}

// `data` is not freed: QueueStatisticsSample lends the main window's sample buffer there. A failed
// request delivers no sample but still frees the count byte and the block.
int DeliverStatistics(int32_t status, int32_t, RequestBlock* block) {
  Store(status, block);
  if (block == nullptr) return 0;
  EngineUserInterface* ui = EngineUi();
  const RequestBlockView view(block);
  if (status == 0 && ui != nullptr && view.Bytes() != nullptr) {
    const uint8_t* count = view.Item<uint8_t>();
    // A missing count byte is passed as 0 logical drives.
    ui->ApplyPerformanceSample(block->owner, view.Bytes(), count != nullptr ? count[0] : 0);
  }
  // The count buffer goes first, since its pointer is in the block.
  FreeRequestBuffer(block->item);
  FreeRequestBlock(block);
  return 0;
}

int FinishRewind(int32_t status, int32_t arg, RequestBlock* block) {
  return FinishDeviceOperation(status, arg, block, EV_ERR_REWIND);
}

int FinishErase(int32_t status, int32_t arg, RequestBlock* block) {
  return FinishDeviceOperation(status, arg, block, EV_ERR_ERASE);
}

int FinishEject(int32_t status, int32_t arg, RequestBlock* block) {
  return FinishDeviceOperation(status, arg, block, EV_ERR_EJECT);
}

// Stores no status, so it must not end a request that RunRequestSync waits for: the loop would
// read a freed block.
int FreeRequestRecord(int32_t, int32_t, RequestBlock* block) {
  FreeRequestBlock(block);
  return 0;
}

// `data` must be a request buffer the block owns, not a lent one.
int FreeRequestRecordAndBuffer(int32_t, int32_t, RequestBlock* block) {
  if (block != nullptr) FreeRequestBuffer(block->data);
  FreeRequestBlock(block);
  return 0;
}
