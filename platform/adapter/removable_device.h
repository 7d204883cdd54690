// Tape and CD-ROM drives. Their media commands take time (rewind, erase, load and unload):
// OperationMilliseconds tells the firmware how long, and the command's effect happens when it
// is answered. Data written to a tape is not kept; the drive only tracks how far it reaches.
#pragma once

#include <mutex>

#include "platform/adapter/scsi_device.h"

namespace adapter {

class TapeDrive : public BasicDevice {
public:
  explicit TapeDrive(InquiryIdentity identity);
  ScsiOutcome Execute(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* out, uint32_t outLength,
                      std::vector<uint8_t>* in, uint32_t inLimit) override;
  uint32_t OperationMilliseconds(const uint8_t* cdb, uint8_t cdbLength) const override;

  static constexpr uint32_t kBlockBytes = 512;
  static constexpr uint32_t kCapacityBlocks = 8u * 1024 * 1024;  // 4 GB
  static constexpr uint32_t kRewindMsFullLength = 60000;
  static constexpr uint32_t kRewindMsMinimum = 2000;
  static constexpr uint32_t kEraseMs = 90000;
  static constexpr uint32_t kLoadMs = 10000;
  static constexpr uint32_t kUnloadMs = 5000;  // after the rewind

  bool Loaded() const;
  uint32_t Position() const;

private:
  mutable std::mutex lock_;
  bool loaded_ = true;
  uint32_t position_ = 0;  // the block under the head
  uint32_t written_ = 0;   // blocks recorded from the start
};

class CdromDrive : public BasicDevice {
public:
  explicit CdromDrive(InquiryIdentity identity);
  ScsiOutcome Execute(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* out, uint32_t outLength,
                      std::vector<uint8_t>* in, uint32_t inLimit) override;
  uint32_t OperationMilliseconds(const uint8_t* cdb, uint8_t cdbLength) const override;

  static constexpr uint32_t kBlockBytes = 2048;
  static constexpr uint32_t kCapacityBlocks = 333000;  // 650 MB
  static constexpr uint32_t kTrayMs = 3000;

  bool Loaded() const;

private:
  mutable std::mutex lock_;
  bool loaded_ = true;
};

}  // namespace adapter
