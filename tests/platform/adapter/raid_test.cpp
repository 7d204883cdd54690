// Logical drives on real member disks: data written through the mailbox reads back the same,
// also with a member failed where the level allows it, and lands where the layout says.
#include <cstring>

#include "platform/base/byte_order.h"
#include "tests/platform/adapter/adapter_fixture.h"

namespace adapter_test {
namespace {

constexpr uint32_t kDiskSectors = 8192;

struct Layout {
  const char* name;
  uint8_t level;
  // Counted per span, so a layout takes columns times spans disks; the largest in the table takes
  // 3 x 2 = 6 of the 8 that SetUp provides.
  int columns;
  int spans;
  uint8_t stripe;  // sectors, 0 = 128 KB
  uint32_t perMember;
  bool survivesOneFailure;
};

// GoogleTest finds this overload by argument lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class Raid : public AdapterTest, public ::testing::WithParamInterface<Layout> {
protected:
  void SetUp() override { Open(SmallMachine(8, kDiskSectors)); }
};

// Writes the whole drive in odd-sized pieces (some crossing stripe units, rows and spans),
// then reads it back in other pieces, before and after one member fails.
TEST_P(Raid, DataSurvivesAsTheLevelPromises) {
  const Layout& l = GetParam();
  ConfigBlock c;
  c.logicalDrives = 1;
  c.drive[0] = Drive(l.level, l.columns, l.perMember, l.stripe, 0, l.spans);
  ASSERT_EQ(WriteConfig(c), ST_OK) << Hw().firmware().LastError();
  uint32_t capacity = Hw().firmware().LogicalDriveCapacity(0);
  // Columns per row that hold distinct data: RAID 0 uses them all, a mirror counts once, and
  // levels 3 and 5 give up one column's worth to parity.
  int data = l.level == 0 ? l.columns : l.level == 1 ? 1 : l.columns - 1;
  uint32_t unit = l.stripe == 0 ? 256 : l.stripe;
  // Striped levels drop the blocks after the last whole unit: 8000 blocks in 256-block units leave
  // 31 units or 7936 blocks, times 2 data columns = 15872. A mirror is not rounded and keeps all
  // 5000, though that is no multiple of 16.
  uint32_t usable = l.level == 1 ? l.perMember : l.perMember / unit * unit;
  ASSERT_EQ(capacity, usable * data * l.spans);

  std::vector<uint8_t> expected = Pattern(static_cast<size_t>(capacity) * kBlockSize, l.level * 31 + l.columns);
  DmaBuffer io(Dma(), 200 * kBlockSize);
  for (uint32_t lba = 0; lba < capacity;) {
    // The size follows from the position alone, so a failure repeats exactly: 1 block at 0, 8 at
    // 1, 64 at 9. It stays within 1 to 199, which keeps the loop moving and inside the 200-block
    // buffer.
    uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(capacity - lba, 1 + (lba * 7) % 199));
    std::memcpy(io.data(), expected.data() + static_cast<size_t>(lba) * kBlockSize, n * kBlockSize);
    ASSERT_EQ(Transfer(OP_WRITE_LD, 0, lba, n, io), ST_OK) << "write at " << lba;
    lba += n;
  }
  // Captures by reference, so later changes to expected count in the next pass. An ASSERT in here
  // leaves only the lambda; the test itself goes on.
  auto readAll = [&](const char* when) {
    for (uint32_t lba = 0; lba < capacity;) {
      uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(capacity - lba, 1 + (lba * 13) % 157));
      // The buffer still holds earlier data; the filler keeps a read that reports success without
      // delivering anything from passing on leftovers.
      std::memset(io.data(), 0xEE, n * kBlockSize);
      ASSERT_EQ(Transfer(OP_READ_LD, 0, lba, n, io), ST_OK) << when << " read at " << lba;
      ASSERT_EQ(0, std::memcmp(io.data(), expected.data() + static_cast<size_t>(lba) * kBlockSize, n * kBlockSize))
          << when << " data differs at " << lba;
      lba += n;
    }
  };
  readAll("optimal");

  ASSERT_EQ(SetDeviceState(DiskAt(1), DEVSTATE_FAILED), ST_OK);
  if (!l.survivesOneFailure) {
    EXPECT_EQ(Hw().firmware().LogicalDriveState(0), LDSTATE_OFFLINE);
    EXPECT_EQ(Transfer(OP_READ_LD, 0, 0, 1, io), ST_DRIVE_OFFLINE);
    return;
  }
  EXPECT_EQ(Hw().firmware().LogicalDriveState(0), LDSTATE_DEGRADED);
  readAll("degraded");

  // Writes while degraded are kept too (in the parity for a failed data column).
  for (uint32_t lba = 3; lba + 40 < capacity; lba += 997) {
    // Seeding with the position makes each piece different. The step of 997 shifts the start
    // within a stripe unit: 3, 1000 and 1997 lie at offsets 3, 8 and 13 of a 16-block unit.
    std::vector<uint8_t> fresh = Pattern(40 * kBlockSize, lba);
    std::memcpy(expected.data() + static_cast<size_t>(lba) * kBlockSize, fresh.data(), fresh.size());
    std::memcpy(io.data(), fresh.data(), fresh.size());
    ASSERT_EQ(Transfer(OP_WRITE_LD, 0, lba, 40, io), ST_OK);
  }
  readAll("degraded after writes");
}

INSTANTIATE_TEST_SUITE_P(Levels, Raid,
                         ::testing::Values(Layout{"raid0", 0, 3, 1, 16, 4000, false},
                                           Layout{"raid0_two_spans", 0, 2, 2, 8, 3000, false},
                                           Layout{"raid1", 1, 2, 1, 16, 5000, true},
                                           Layout{"raid1_two_spans", 1, 2, 2, 16, 2500, true},
                                           Layout{"raid3", 3, 4, 1, 32, 4096, true},
                                           Layout{"raid5", 5, 4, 1, 16, 6000, true},
                                           Layout{"raid5_two_spans_one_sector_stripe", 5, 3, 2, 1, 1500, true},
                                           Layout{"raid5_128k_stripe", 5, 3, 1, 0, 8000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class RaidLayout : public AdapterTest {
protected:
  void SetUp() override { Open(SmallMachine(4, kDiskSectors)); }
  // Reads the disk itself, past the adapter's mapping, so lba is a block of the member and not of
  // the logical drive. A failed read is recorded, but the caller still gets a block.
  std::vector<uint8_t> MemberBlock(int disk, uint32_t lba) {
    std::vector<uint8_t> out(kBlockSize);
    MemberRef m = DiskAt(disk);
    auto* d = static_cast<Disk*>(Hw().firmware().Device(m.channel, m.target));
    EXPECT_TRUE(d->ReadBlocks(lba, 1, out.data()));
    return out;
  }
};

// A member that cannot take its part of a write would keep stale data: it fails, and the
// data reads back from the others.
TEST_F(RaidLayout, AMemberThatMissesAWriteFailsAndTheDataReadsBackWhole) {
  ConfigBlock c;
  c.logicalDrives = 1;
  c.drive[0] = Drive(5, 3, 4096, 4, 0, 1, 100);
  ASSERT_EQ(WriteConfig(c), ST_OK);
  DmaBuffer io(Dma(), 24 * kBlockSize);
  std::memcpy(io.data(), Pattern(io.size(), 1).data(), io.size());
  ASSERT_EQ(Transfer(OP_WRITE_LD, 0, 0, 24, io), ST_OK);

  MemberRef m = DiskAt(0);
  auto* disk = static_cast<Disk*>(Hw().firmware().Device(m.channel, m.target));
  // The area starts at block 100 and units are 4 blocks, so this covers one whole unit. It comes
  // after the first write, which has to succeed and leave old data that differs from the second
  // pattern.
  disk->AddBadBlocks(100, 4);  // data 0 of row 0
  std::vector<uint8_t> fresh = Pattern(io.size(), 2);
  std::memcpy(io.data(), fresh.data(), fresh.size());
  ASSERT_EQ(Transfer(OP_WRITE_LD, 0, 0, 24, io), ST_OK) << "the parity holds the missed part";
  EXPECT_EQ(Hw().firmware().DeviceState(m.channel, m.target), DEVSTATE_FAILED);
  EXPECT_EQ(Hw().firmware().LogicalDriveState(0), LDSTATE_DEGRADED);

  std::memset(io.data(), 0xEE, io.size());
  ASSERT_EQ(Transfer(OP_READ_LD, 0, 0, 24, io), ST_OK);
  EXPECT_EQ(0, std::memcmp(io.data(), fresh.data(), fresh.size())) << "no stale block comes back";
}

TEST_F(RaidLayout, Raid5RotatesParityAndParityIsTheXorOfTheRow) {
  ConfigBlock c;
  c.logicalDrives = 1;
  c.drive[0] = Drive(5, 3, 4096, 4, 0, 1, 100);  // 3 columns, 4-block units, starting at block 100
  ASSERT_EQ(WriteConfig(c), ST_OK);
  DmaBuffer io(Dma(), 24 * kBlockSize);
  std::vector<uint8_t> data = Pattern(io.size(), 5);
  std::memcpy(io.data(), data.data(), data.size());
  ASSERT_EQ(Transfer(OP_WRITE_LD, 0, 0, 24, io), ST_OK);  // three rows of two data units

  auto logical = [&](uint32_t lba) {
    return std::vector<uint8_t>(data.begin() + lba * kBlockSize, data.begin() + (lba + 1) * kBlockSize);
  };
  // Row 0: parity on column 2, data 0 on column 0; row 1: parity on column 1, data on 2 then
  // 0; row 2: parity on column 0.
  EXPECT_EQ(MemberBlock(0, 100), logical(0));
  // Row r starts at member block 100 + 4r and holds 8 logical blocks, so logical 4 opens the
  // second data unit of row 0 and logical 16 the first of row 2, at member block 108.
  EXPECT_EQ(MemberBlock(1, 100), logical(4));
  EXPECT_EQ(MemberBlock(2, 104), logical(8));
  EXPECT_EQ(MemberBlock(0, 104), logical(12));
  EXPECT_EQ(MemberBlock(1, 108), logical(16));
  for (uint32_t row = 0; row < 3; ++row) {
    std::vector<uint8_t> x(kBlockSize, 0);
    for (int d = 0; d < 3; ++d) {
      // Takes the second block of each unit (101, 105, 109), so parity is checked at other blocks
      // than the placement above. The XOR needs no knowledge of which column holds the parity.
      auto b = MemberBlock(d, 100 + row * 4 + 1);
      for (size_t i = 0; i < x.size(); ++i) x[i] ^= b[i];
    }
    EXPECT_EQ(x, std::vector<uint8_t>(kBlockSize, 0)) << "row " << row << ": data and parity XOR to zero";
  }
  EXPECT_EQ(MemberBlock(3, 100), std::vector<uint8_t>(kBlockSize, 0)) << "a disk outside the drive is untouched";
}

TEST_F(RaidLayout, ScatterGatherListCarriesOneTransferInManyPieces) {
  ConfigBlock c;
  c.logicalDrives = 1;
  c.drive[0] = Drive(0, 2, 4096, 8);
  ASSERT_EQ(WriteConfig(c), ST_OK);
  DmaBuffer data(Dma(), 16 * kBlockSize, /*scattered=*/true);
  std::vector<uint8_t> expected = Pattern(data.size(), 9);
  std::memcpy(data.data(), expected.data(), expected.size());
  DmaBuffer list(Dma(), kMaximumScatterGather * kScatterGatherElementSize);
  // Pieces of at most 600 bytes, cut where the buffer's physical pages end.
  uint8_t elements = 0;
  for (size_t offset = 0; offset < data.size();) {
    // 600 is no multiple of the block size, so pieces end in the middle of blocks and the adapter
    // has to join them. Each list element is 8 bytes: the physical address, then the length, both
    // little-endian.
    uint32_t n = std::min<uint32_t>({data.Contiguous(offset), 600, static_cast<uint32_t>(data.size() - offset)});
    ASSERT_LT(elements, kMaximumScatterGather);
    le::Put32(list.data() + 8 * elements, data.Physical(offset));
    le::Put32(list.data() + 8 * elements + 4, n);
    ++elements;
    offset += n;
  }
  // 16 blocks are 8192 bytes, and 13 pieces of 600 carry only 7800, so at least 14 are needed
  // however the pages fall.
  ASSERT_GE(elements, 14);
  // With a nonzero element count the address is that of the list, not of the data. The 16 blocks
  // from 40 on fill two 8-block units, one on each column.
  Mailbox m{OP_WRITE_LD, 5, 16, 40, list.Physical(), 0, elements, 0, 0};
  ASSERT_EQ(Run(m), ST_OK);
  DmaBuffer back(Dma(), 16 * kBlockSize);
  ASSERT_EQ(Transfer(OP_READ_LD, 0, 40, 16, back), ST_OK);
  EXPECT_EQ(std::vector<uint8_t>(back.data(), back.data() + back.size()), expected);
}

}  // namespace
}  // namespace adapter_test
