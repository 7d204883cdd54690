/*
 * Answers SCSI commands for simulated devices and keeps a disk's blocks in a file. Disk::Execute
 * decodes the CDB, checks its range against the disk and the caller's buffers, then moves the data
 * through ReadBlocks or WriteBlocks; opcodes it does not handle fall through to
 * BasicDevice::Execute. Refusals are built by Check, which returns the sense data and also keeps
 * it for a later REQUEST SENSE. The block functions can be called without a CDB and then report
 * failure by a bool and the error counters. senseLock_ guards the kept sense, countLock_ the
 * counters, bad ranges and stopped flag; neither is held during file I/O.
 */
#include "platform/adapter/scsi_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/adapter/records.h"
#include "platform/base/byte_order.h"

namespace adapter {

namespace {

// Fills exactly `width` bytes and adds no terminator: "AB" in a field of 4 becomes "AB" and two
// blanks, and longer text is cut. `out` must already reach at + width.
void PutPadded(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) out[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

uint8_t PeripheralTypeOf(uint8_t kind) {
  switch (kind) {
    case KIND_DISK: return 0x00;
    case KIND_TAPE: return 0x01;
    case KIND_PROCESSOR: return 0x03;
    case KIND_CDROM: return 0x05;
    default: return 0x1F;
  }
}

}  // namespace

// Judged by opcode alone. An opcode missing from the list counts as not data-out, so a new command
// that takes host data has to be added here as well as to Execute.
bool ScsiDevice::IsDataOut(uint8_t opcode) {
  switch (opcode) {
    case 0x04:  // FORMAT UNIT (parameter list)
    case 0x0A:  // WRITE(6), SEND
    case 0x15:  // MODE SELECT(6)
    case 0x1D:  // SEND DIAGNOSTIC
    case 0x2A:  // WRITE(10)
    case 0x2E:  // WRITE AND VERIFY(10)
    case 0x3B:  // WRITE BUFFER
    case 0x55:  // MODE SELECT(10)
      return true;
    default:
      return false;
  }
}

// The initializers read the parameter `kind`, not kind_, because members are set in declaration
// order and kind_ comes after the first two.
BasicDevice::BasicDevice(uint8_t kind, InquiryIdentity identity)
    : peripheralType_(PeripheralTypeOf(kind)),
      removable_(kind == KIND_TAPE || kind == KIND_CDROM),
      kind_(kind),
      identity_(std::move(identity)) {}

std::vector<uint8_t> BasicDevice::InquiryData() const {
  std::vector<uint8_t> d(36, 0);
  d[0] = peripheralType_;
  d[1] = removable_ ? 0x80 : 0x00;
  d[2] = 0x02;  // SCSI-2
  d[3] = 0x02;  // response data format
  // Counts the bytes that follow byte 4: 36 - 5 = 31. It has to change if the answer grows.
  d[4] = 31;    // additional length
  d[7] = 0x32;  // synchronous, linked, tagged queueing... as disks of the day answered
  PutPadded(d, 8, identity_.vendor, 8);
  PutPadded(d, 16, identity_.product, 16);
  PutPadded(d, 32, identity_.revision, 4);
  return d;
}

// Byte 7 counts the bytes after itself, 18 - 8 = 10. The sense is stored under senseLock_, so a
// REQUEST SENSE on another thread sees the whole record or none of it.
ScsiOutcome BasicDevice::Check(uint8_t key, uint8_t asc, uint8_t ascq) {
  ScsiOutcome o;
  o.status = 0x02;
  o.sense[0] = 0x70;
  o.sense[2] = key;
  o.sense[7] = kSenseSize - 8;
  o.sense[12] = asc;
  o.sense[13] = ascq;
  std::lock_guard<std::mutex> hold(senseLock_);
  lastSense_ = o.sense;
  return o;
}

ScsiOutcome BasicDevice::Execute(const uint8_t* cdb, uint8_t cdbLength, const uint8_t*, uint32_t,
                                 std::vector<uint8_t>* in, uint32_t inLimit) {
  if (cdbLength < 6) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
  switch (cdb[0]) {
    case 0x00:  // TEST UNIT READY
      return {};
    case 0x03: {  // REQUEST SENSE
      // Copied and cleared under one lock, so an error is reported once; a second REQUEST SENSE
      // finds zeros.
      std::array<uint8_t, kSenseSize> sense;
      {
        std::lock_guard<std::mutex> hold(senseLock_);
        sense = lastSense_;
        lastSense_.fill(0);
      }
      // Nothing pending: supply the header bytes so that the answer is still valid fixed-format
      // sense, with key 0 (no sense).
      if (sense[0] == 0) {
        sense[0] = 0x70;
        sense[7] = kSenseSize - 8;
      }
      // The allocation length in cdb[4] shortens the answer without an error: 8 gives the first 8
      // bytes, 0 gives none.
      uint32_t n = std::min<uint32_t>({cdb[4], static_cast<uint32_t>(kSenseSize), inLimit});
      in->assign(sense.begin(), sense.begin() + n);
      return {};
    }
    case 0x12: {  // INQUIRY
      // Bit 0 of byte 1 asks for a vital product data page and byte 2 names the page; only the
      // standard answer exists here.
      if ((cdb[1] & 0x01) != 0 || cdb[2] != 0) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
      std::vector<uint8_t> data = InquiryData();
      uint32_t n = std::min<uint32_t>({cdb[4], static_cast<uint32_t>(data.size()), inLimit});
      in->assign(data.begin(), data.begin() + n);
      return {};
    }
    default:
      return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_OPCODE);
  }
}

std::unique_ptr<Disk> Disk::Open(const std::string& path, uint32_t sectors, InquiryIdentity identity,
                                 std::string* error) {
  // O_NOFOLLOW makes a symbolic link fail to open. O_NONBLOCK keeps the open from waiting on a
  // special file, whose type can only be checked afterwards.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot open disk image " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  // Widened before multiplying: 8,388,608 sectors of 512 bytes are 2^32, which would wrap to 0 in
  // 32 bits.
  off_t want = static_cast<off_t>(sectors) * kBlockSize;
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = "disk image " + path + " is not a regular file";
    ::close(fd);
    return nullptr;
  }
  // An fstat failure passes the test above and is reported here with its errno. The file is only
  // ever grown, never cut, and the added part is a hole that reads as zeros.
  if (::fstat(fd, &st) != 0 || (st.st_size < want && ::ftruncate(fd, want) != 0)) {
    *error = "cannot size disk image " + path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Disk>(new Disk(fd, sectors, std::move(identity)));
}

std::unique_ptr<Disk> Disk::FromDescriptor(int fd, uint32_t sectors, InquiryIdentity identity) {
  return std::unique_ptr<Disk>(new Disk(fd, sectors, std::move(identity)));
}

Disk::Disk(int fd, uint32_t sectors, InquiryIdentity identity)
    : BasicDevice(KIND_DISK, std::move(identity)), fd_(fd), sectors_(sectors) {}

Disk::~Disk() { ::close(fd_); }

// Two half-open ranges overlap when each starts before the other ends. With bad blocks 100 to 109,
// a request for 105 to 114 matches and one starting at 110 does not. The 64-bit sums keep a range
// near the top of the address space from wrapping.
bool Disk::Bad(uint32_t lba, uint32_t count) const {
  for (auto& [first, n] : bad_)
    if (lba < static_cast<uint64_t>(first) + n && first < static_cast<uint64_t>(lba) + count) return true;
  return false;
}

void Disk::AddBadBlocks(uint32_t first, uint32_t count) {
  std::lock_guard<std::mutex> hold(countLock_);
  if (count != 0) bad_.push_back({first, count});
}

void Disk::ClearBadBlocks() {
  std::lock_guard<std::mutex> hold(countLock_);
  bad_.clear();
}

std::vector<std::pair<uint32_t, uint32_t>> Disk::BadBlocks() const {
  std::lock_guard<std::mutex> hold(countLock_);
  return bad_;
}

void Disk::SetStopped(bool stopped) {
  std::lock_guard<std::mutex> hold(countLock_);
  stopped_ = stopped;
}

bool Disk::Stopped() const {
  std::lock_guard<std::mutex> hold(countLock_);
  return stopped_;
}

bool Disk::Format() {
  {
    std::lock_guard<std::mutex> hold(countLock_);
    bad_.clear();
  }
  off_t size = static_cast<off_t>(sectors_) * kBlockSize;
  // Cutting the file to nothing drops every block, and growing it again leaves one hole, so no
  // zeros need writing.
  return ::ftruncate(fd_, 0) == 0 && ::ftruncate(fd_, size) == 0;
}

uint32_t Disk::OperationMilliseconds(const uint8_t* cdb, uint8_t cdbLength) const {
  if (cdbLength < 6 || cdb[0] != 0x04) return 0;
  // 4,194,304 sectors take 51,200 ms; 8,192 would take 100 and are raised to the minimum of 1,000.
  return std::max<uint32_t>(1000, static_cast<uint32_t>(static_cast<uint64_t>(sectors_) * 1000 / kFormatBlocksPerSecond));
}

// Tests the range first, so a request past the end counts as another error and not as a media
// error. It takes countLock_ itself, so callers must not hold it.
bool Disk::Reachable(uint32_t lba, uint32_t count) {
  std::lock_guard<std::mutex> hold(countLock_);
  if (static_cast<uint64_t>(lba) + count > sectors_) {
    ++otherErrors_;
    return false;
  }
  if (Bad(lba, count)) {
    ++mediaErrors_;
    return false;
  }
  return true;
}

bool Disk::ZeroBlocks(uint32_t lba, uint32_t count) {
  if (!Reachable(lba, count)) return false;
  off_t at = static_cast<off_t>(lba) * kBlockSize;
  off_t length = static_cast<off_t>(count) * kBlockSize;
  // Frees the space while the file keeps its size. A count of 0 makes fallocate fail; the loop
  // below then has nothing to do and the result is still true.
  if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, length) == 0) return true;
  // A file system without holes: write the zeros.
  std::vector<uint8_t> zeros(std::min<size_t>(length, 1 << 20), 0);
  for (off_t done = 0; done < length;) {
    size_t n = static_cast<size_t>(std::min<off_t>(length - done, static_cast<off_t>(zeros.size())));
    ssize_t w = ::pwrite(fd_, zeros.data(), n, at + done);
    if (w < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure too, otherwise the loop would never advance.
    if (w <= 0) {
      std::lock_guard<std::mutex> hold(countLock_);
      ++mediaErrors_;
      return false;
    }
    done += w;
  }
  return true;
}

bool Disk::ReadBlocks(uint32_t lba, uint32_t count, uint8_t* out) {
  if (!Reachable(lba, count)) return false;
  size_t want = static_cast<size_t>(count) * kBlockSize;
  off_t at = static_cast<off_t>(lba) * kBlockSize;
  size_t done = 0;
  // pread may return less than asked, so each turn resumes after the bytes already read. On
  // failure `out` may be partly filled.
  while (done < want) {
    ssize_t n = ::pread(fd_, out + done, want - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::lock_guard<std::mutex> hold(countLock_);
      ++mediaErrors_;
      return false;
    }
    if (n == 0) {  // past the end of a shorter file: never written, reads as zeros
      std::memset(out + done, 0, want - done);
      break;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Disk::WriteBlocks(uint32_t lba, uint32_t count, const uint8_t* in) {
  size_t want = static_cast<size_t>(count) * kBlockSize;
  // Comparing the buffer with itself shifted by one byte proves every byte equal to its neighbour,
  // and with a first byte of 0 all are zero. The test on `want` keeps in[0] from being read for an
  // empty write. ZeroBlocks does its own Reachable check, so this comes before the one below and
  // an error is counted once.
  if (want != 0 && in[0] == 0 && std::memcmp(in, in + 1, want - 1) == 0) return ZeroBlocks(lba, count);
  if (!Reachable(lba, count)) return false;
  off_t at = static_cast<off_t>(lba) * kBlockSize;
  size_t done = 0;
  while (done < want) {
    ssize_t n = ::pwrite(fd_, in + done, want - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::lock_guard<std::mutex> hold(countLock_);
      ++mediaErrors_;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

uint32_t Disk::MediaErrors() const {
  std::lock_guard<std::mutex> hold(countLock_);
  return mediaErrors_;
}

uint32_t Disk::OtherErrors() const {
  std::lock_guard<std::mutex> hold(countLock_);
  return otherErrors_;
}

ScsiOutcome Disk::Execute(const uint8_t* cdb, uint8_t cdbLength, const uint8_t* out, uint32_t outLength,
                          std::vector<uint8_t>* in, uint32_t inLimit) {
  if (cdbLength < 6) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
  uint8_t op = cdb[0];
  uint32_t lba = 0;
  uint32_t count = 0;
  switch (op) {
    case 0x25: {  // READ CAPACITY
      if (cdbLength < 10) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
      std::vector<uint8_t> d(8);
      // The answer is the address of the last block, not the number of blocks: 4,194,304 sectors
      // give 4,194,303.
      be::Put32(d.data(), sectors_ - 1);
      be::Put32(d.data() + 4, kBlockSize);
      d.resize(std::min<uint32_t>(8, inLimit));
      *in = std::move(d);
      return {};
    }
    case 0x08:
    case 0x0A:  // READ(6), WRITE(6)
      // The address has 21 bits; the mask removes the top three bits of byte 1, which hold the
      // logical unit number.
      lba = be::Get24(cdb + 1) & 0x1FFFFF;
      // In the 6-byte form a count of 0 means 256 blocks. In the 10-byte form below, 0 stays 0 and
      // moves nothing.
      count = cdb[4] == 0 ? 256 : cdb[4];
      break;
    case 0x28:
    case 0x2A:
    case 0x2E:  // READ(10), WRITE(10), WRITE AND VERIFY(10)
      if (cdbLength < 10) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
      lba = be::Get32(cdb + 2);
      count = be::Get16(cdb + 7);
      break;
    case 0x00:  // TEST UNIT READY
      if (Stopped()) return Check(SENSE_NOT_READY, ASC_NOT_READY, 0x02);
      return {};
    case 0x04:  // FORMAT UNIT
      if (!Format()) return Check(SENSE_MEDIUM_ERROR, ASC_WRITE_ERROR);
      return {};
    case 0x1B:  // START STOP UNIT
      SetStopped((cdb[4] & 0x01) == 0);
      return {};
    case 0x2F:  // VERIFY(10)
    case 0x35:  // SYNCHRONIZE CACHE
    case 0x0B:  // SEEK(6)
    case 0x2B:  // SEEK(10)
      return {};
    default:
      return BasicDevice::Execute(cdb, cdbLength, out, outLength, in, inLimit);
  }
  // Checked before the block functions are reached, so a bad address in a CDB is refused as an
  // illegal request and does not raise the error counters.
  if (static_cast<uint64_t>(lba) + count > sectors_) return Check(SENSE_ILLEGAL_REQUEST, ASC_LBA_OUT_OF_RANGE);
  uint64_t bytesNeeded = static_cast<uint64_t>(count) * kBlockSize;
  if (op == 0x08 || op == 0x28) {
    // A read that does not fit is refused whole, not shortened.
    if (bytesNeeded > inLimit) return Check(SENSE_ILLEGAL_REQUEST, ASC_INVALID_FIELD_IN_CDB);
    in->resize(bytesNeeded);
    if (!ReadBlocks(lba, count, in->data())) {
      // Drops what was read before the failure, so no partial data goes out with CHECK CONDITION.
      in->clear();
      return Check(SENSE_MEDIUM_ERROR, ASC_UNRECOVERED_READ_ERROR);
    }
    return {};
  }
  if (bytesNeeded > outLength) return Check(SENSE_ILLEGAL_REQUEST, ASC_PARAMETER_LIST_LENGTH);
  if (!WriteBlocks(lba, count, out)) return Check(SENSE_MEDIUM_ERROR, ASC_WRITE_ERROR);
  return {};
}

}  // namespace adapter
