// Logical drives mapped onto member disks: RAID 0 (striping), 1 (mirroring of two columns),
// 3 (striping with parity on the last column) and 5 (striping with rotating parity), each over
// up to 4 spans, laid one after the other.
//
// Layout of a span with N columns, stripe unit U blocks and D data columns (N for RAID 0,
// N - 1 for RAID 3 and 5): span block b lies in row r = b / (U*D), data index
// d = (b % (U*D)) / U, at member block start + r*U + b % U. RAID 3 keeps parity on column
// N - 1; RAID 5 puts the parity of row r on column p = N - 1 - r % N and data index d on
// column (p + 1 + d) % N. RAID 1 writes both columns at start + b. Each member contributes
// its sectors rounded down to whole stripe units.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace adapter {

struct MemberRef {
  uint8_t channel = 0;
  uint8_t target = 0;
};

struct SpanGeometry {
  uint32_t startBlock = 0;
  uint32_t sectors = 0;  // per member
  std::array<MemberRef, 8> member{};
};

struct LogicalDriveGeometry {
  uint8_t raidLevel = 0;
  uint8_t columns = 0;
  uint8_t spans = 0;
  uint32_t stripeBlocks = 1;
  std::array<SpanGeometry, 4> span{};
};

// Blocks of data one span holds, and the whole drive (capped at 2^32 - 1).
uint64_t SpanCapacity(const LogicalDriveGeometry& g, int span);
uint32_t Capacity(const LogicalDriveGeometry& g);
int DataColumns(const LogicalDriveGeometry& g);
// The column holding the parity of stripe row `row` (RAID 3 and 5).
int ParityColumnOf(const LogicalDriveGeometry& g, uint32_t row);
// Member blocks one span uses on each of its members.
uint64_t SpanMemberBlocks(const LogicalDriveGeometry& g, int span);

// How the RAID engine reaches the member disks. Readable: the member holds valid data;
// Writable: it takes writes (online, or being rebuilt).
class MemberDisks {
public:
  virtual ~MemberDisks() = default;
  virtual bool Readable(MemberRef m) = 0;
  virtual bool Writable(MemberRef m) = 0;
  virtual bool Read(MemberRef m, uint32_t lba, uint32_t count, uint8_t* out) = 0;
  virtual bool Write(MemberRef m, uint32_t lba, uint32_t count, const uint8_t* in) = 0;
};

// How a RAID 3/5 write that covers part of a row brings the row's parity up to date.
enum class ParityUpdate {
  // From the old data and old parity of the blocks written (read-modify-write), when every
  // member is readable; a row whose parity matched its data keeps matching. A row that did not
  // match (members that were never initialized together) keeps its mismatch.
  kFromOldData,
  // From the whole row, read and overlaid: the parity matches the row afterwards whatever it
  // held before (a layout being laid out on disks with other data on them).
  kFromRow,
};

// Both return false when the data cannot be read or kept (more members missing than the
// level can bear, or an I/O failure that redundancy cannot cover). REQUIRES: the range lies
// inside Capacity().
bool ReadLogical(const LogicalDriveGeometry& g, MemberDisks& disks, uint32_t lba, uint32_t count, uint8_t* out);
bool WriteLogical(const LogicalDriveGeometry& g, MemberDisks& disks, uint32_t lba, uint32_t count,
                  const uint8_t* in, ParityUpdate mode = ParityUpdate::kFromOldData);

}  // namespace adapter
