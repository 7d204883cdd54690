// The devices on the adapter's channels, as SCSI targets. A disk keeps its blocks in a sparse
// image file (a 2 GB disk costs nothing until written); tapes and CD-ROMs are in
// removable_device.h, enclosure processors in enclosure.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace adapter {

constexpr size_t kSenseSize = 18;  // fixed-format sense data

// SCSI sense keys and the additional sense codes this machine reports.
constexpr uint8_t SENSE_NO_SENSE = 0x0;
constexpr uint8_t SENSE_NOT_READY = 0x2;
constexpr uint8_t SENSE_MEDIUM_ERROR = 0x3;
constexpr uint8_t SENSE_HARDWARE_ERROR = 0x4;
constexpr uint8_t SENSE_ILLEGAL_REQUEST = 0x5;
constexpr uint8_t SENSE_BLANK_CHECK = 0x8;
constexpr uint8_t ASC_NOT_READY = 0x04;           // ASCQ 0x02 stopped, 0x04 formatting, 0x07 in progress
constexpr uint8_t ASC_MEDIUM_NOT_PRESENT = 0x3A;
constexpr uint8_t ASC_DIAGNOSTIC_FAILURE = 0x40;
constexpr uint8_t ASC_WRITE_ERROR = 0x0C;
constexpr uint8_t ASC_UNRECOVERED_READ_ERROR = 0x11;
constexpr uint8_t ASC_PARAMETER_LIST_LENGTH = 0x1A;
constexpr uint8_t ASC_INVALID_OPCODE = 0x20;
constexpr uint8_t ASC_LBA_OUT_OF_RANGE = 0x21;
constexpr uint8_t ASC_INVALID_FIELD_IN_CDB = 0x24;

struct ScsiOutcome {
  uint8_t status = 0;  // SCSI status: 0 GOOD, 2 CHECK CONDITION
  std::array<uint8_t, kSenseSize> sense{};  // valid with CHECK CONDITION
};

struct InquiryIdentity {
  std::string vendor;    // 8 characters, blank padded
  std::string product;   // 16
  std::string revision;  // 4
};

class ScsiDevice {
public:
  virtual ~ScsiDevice() = default;
  virtual uint8_t Kind() const = 0;  // KIND_* of records.h
  virtual uint32_t Sectors() const { return 0; }
  // Runs one CDB. `out` holds the data sent with a data-out command; `in` receives the data
  // of a data-in command, at most `inLimit` bytes.
  virtual ScsiOutcome Execute(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* out, uint32_t outLength,
                              std::vector<uint8_t>* in, uint32_t inLimit) = 0;
  // Whether a CDB moves data from the host to the device.
  static bool IsDataOut(uint8_t opcode);
  // How long the command takes at the simulated speed (0: at once). The firmware answers a
  // long command when that time has passed and runs Execute then.
  virtual uint32_t OperationMilliseconds(const uint8_t* cdb, uint8_t cdbLength) const {
    (void)cdb, (void)cdbLength;
    return 0;
  }
  // Another device on the same channel came or went (enclosures count their slots).
  virtual void ChannelDeviceChanged(int target, bool present, bool inserted) {
    (void)target, (void)present, (void)inserted;
  }
};

// A device that answers INQUIRY, TEST UNIT READY and REQUEST SENSE and refuses the rest; the
// stand-in for tapes, CD-ROMs and processors until they have their own models.
class BasicDevice : public ScsiDevice {
public:
  BasicDevice(uint8_t kind, InquiryIdentity identity);
  uint8_t Kind() const override { return kind_; }
  ScsiOutcome Execute(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* out, uint32_t outLength,
                      std::vector<uint8_t>* in, uint32_t inLimit) override;

protected:
  // The standard 36-byte INQUIRY answer; devices that say more answer longer.
  virtual std::vector<uint8_t> InquiryData() const;
  ScsiOutcome Check(uint8_t key, uint8_t asc, uint8_t ascq = 0);
  uint8_t peripheralType_;
  bool removable_;

private:
  uint8_t kind_;
  InquiryIdentity identity_;
  std::mutex senseLock_;
  std::array<uint8_t, kSenseSize> lastSense_{};
};

// A direct-access disk of 512-byte blocks on an image file.
class Disk : public BasicDevice {
public:
  // Opens the image, creating it sparse, or growing it, to `sectors` blocks. Null with
  // *error set when the file cannot be used (also a symbolic link or not a regular file).
  static std::unique_ptr<Disk> Open(const std::string& path, uint32_t sectors, InquiryIdentity identity,
                                    std::string* error);
  // A disk on an image its caller opened and checked (of at least `sectors` blocks); the disk
  // owns the descriptor.
  static std::unique_ptr<Disk> FromDescriptor(int fd, uint32_t sectors, InquiryIdentity identity);
  ~Disk() override;
  uint32_t Sectors() const override { return sectors_; }
  ScsiOutcome Execute(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* out, uint32_t outLength,
                      std::vector<uint8_t>* in, uint32_t inLimit) override;

  // Block access for the firmware's logical drives; false on an I/O failure or a range past
  // the end (counted as a media error or another error).
  // Blocks that are all zero are punched out of the image, so that it stays sparse.
  bool ReadBlocks(uint32_t lba, uint32_t count, uint8_t* out);
  bool WriteBlocks(uint32_t lba, uint32_t count, const uint8_t* in);
  bool ZeroBlocks(uint32_t lba, uint32_t count);
  uint32_t MediaErrors() const;
  uint32_t OtherErrors() const;

  // Fault injection: blocks that can be neither read nor written (each attempt counts as a
  // media error) until cleared or the disk is formatted.
  void AddBadBlocks(uint32_t first, uint32_t count);
  void ClearBadBlocks();
  std::vector<std::pair<uint32_t, uint32_t>> BadBlocks() const;  // {first, count}
  // A stopped (spun down) disk answers NOT READY to TEST UNIT READY.
  void SetStopped(bool stopped);
  bool Stopped() const;
  // FORMAT UNIT: every block zero, the bad blocks reassigned.
  bool Format();
  // A format runs at this many blocks a second of simulated time.
  static constexpr uint32_t kFormatBlocksPerSecond = 81920;
  uint32_t OperationMilliseconds(const uint8_t* cdb, uint8_t cdbLength) const override;

private:
  Disk(int fd, uint32_t sectors, InquiryIdentity identity);
  bool Bad(uint32_t lba, uint32_t count) const;  // REQUIRES: countLock_ held
  // Inside the disk and clear of bad blocks; counts the error when not.
  bool Reachable(uint32_t lba, uint32_t count);
  int fd_;
  uint32_t sectors_;
  mutable std::mutex countLock_;
  uint32_t mediaErrors_ = 0;
  uint32_t otherErrors_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> bad_;
  bool stopped_ = false;
};

}  // namespace adapter
