// RAID 3 and 5 writes of random sizes at random places keep every row's parity equal to the
// XOR of its data on the member images: with every member online (the parity updated from the
// old data and parity of the blocks written), with a member failed (the row read whole), while
// that member is rebuilt, and after.
#include <random>

#include "tests/platform/adapter/adapter_fixture.h"

namespace adapter_test {
namespace {

constexpr uint32_t kDiskSectors = 2048;
constexpr uint32_t kPerMember = 1024;
constexpr int kColumns = 4;

struct ParityLayout {
  const char* name;
  uint8_t level;
  uint8_t stripe;  // sectors
  int spans;
};

void PrintTo(const ParityLayout& l, std::ostream* os) { *os << l.name; }

class RaidParity : public AdapterTest, public ::testing::WithParamInterface<ParityLayout> {
protected:
  void SetUp() override {
    Open(SmallMachine(8, kDiskSectors), Paused());
    const ParityLayout& l = GetParam();
    ConfigBlock c;
    c.logicalDrives = 1;
    c.drive[0] = Drive(l.level, kColumns, kPerMember, l.stripe, 0, l.spans);
    ASSERT_EQ(WriteConfig(c), ST_OK) << Hw().firmware().LastError();
    capacity_ = Hw().firmware().LogicalDriveCapacity(0);
    shadow_.assign(static_cast<size_t>(capacity_) * kBlockSize, 0);
  }

  // Writes `writes` pieces of 1 to 300 blocks at random places (the pieces start and end
  // anywhere: inside a stripe unit, across units, rows and spans, or over whole rows).
  void RandomWrites(int writes, uint32_t seed) {
    std::mt19937 random(seed);
    DmaBuffer io(Dma(), 300 * kBlockSize);
    for (int i = 0; i < writes; ++i) {
      uint32_t lba = random() % capacity_;
      uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(capacity_ - lba, 1 + random() % 300));
      std::vector<uint8_t> data = Pattern(n * kBlockSize, random());
      std::copy(data.begin(), data.end(), io.data());
      ASSERT_EQ(Transfer(OP_WRITE_LD, 0, lba, n, io), ST_OK) << "write " << i << " at " << lba << " of " << n;
      std::copy(data.begin(), data.end(), shadow_.begin() + static_cast<size_t>(lba) * kBlockSize);
    }
  }

  void ExpectDriveReadsBack(const char* when) {
    DmaBuffer io(Dma(), 256 * kBlockSize);
    for (uint32_t lba = 0; lba < capacity_; lba += 256) {
      uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(256, capacity_ - lba));
      ASSERT_EQ(Transfer(OP_READ_LD, 0, lba, n, io), ST_OK) << when << ": read at " << lba;
      ASSERT_TRUE(std::equal(io.data(), io.data() + n * kBlockSize, shadow_.begin() + static_cast<size_t>(lba) * kBlockSize))
          << when << ": the data differs in blocks " << lba << "-" << lba + n - 1;
    }
  }

  // XOR over the columns of each span, block by block, straight from the member images.
  void ExpectEveryRowConsistent(const char* when) {
    const ParityLayout& l = GetParam();
    for (int s = 0; s < l.spans; ++s) {
      std::vector<uint8_t> sum(static_cast<size_t>(kPerMember) * kBlockSize, 0), image(sum.size());
      for (int c = 0; c < kColumns; ++c) {
        auto* disk = static_cast<Disk*>(Hw().firmware().Device(DiskAt(s * kColumns + c).channel, DiskAt(s * kColumns + c).target));
        ASSERT_NE(disk, nullptr);
        ASSERT_TRUE(disk->ReadBlocks(0, kPerMember, image.data()));
        for (size_t i = 0; i < sum.size(); ++i) sum[i] ^= image[i];
      }
      for (uint32_t block = 0; block < kPerMember; ++block) {
        const uint8_t* at = sum.data() + static_cast<size_t>(block) * kBlockSize;
        ASSERT_TRUE(std::all_of(at, at + kBlockSize, [](uint8_t b) { return b == 0; }))
            << when << ": span " << s << " member block " << block << " does not match its parity";
      }
    }
  }

  uint32_t capacity_ = 0;
  std::vector<uint8_t> shadow_;
};

TEST_P(RaidParity, ParityMatchesTheDataAfterRandomWritesWithAMemberFailedBetween) {
  RandomWrites(80, 1);
  ExpectEveryRowConsistent("all online");
  ExpectDriveReadsBack("all online");

  MemberRef lost = DiskAt(1);
  ASSERT_EQ(SetDeviceState(lost, DEVSTATE_FAILED), ST_OK);
  ASSERT_EQ(Hw().firmware().LogicalDriveState(0), LDSTATE_DEGRADED);
  RandomWrites(80, 2);
  ExpectDriveReadsBack("degraded");

  DmaBuffer none(Dma(), 16);
  ASSERT_EQ(Command(OP_START_REBUILD, none, {lost.channel, lost.target, 0}), ST_OK);
  Hw().firmware().StepOperations(kPerMember / 3);
  RandomWrites(40, 3);  // the rebuilding member takes writes but is not read
  ExpectDriveReadsBack("rebuilding");
  while (Hw().firmware().StepOperations(256)) {
  }
  ASSERT_EQ(Hw().firmware().LogicalDriveState(0), LDSTATE_OPTIMAL);
  ExpectEveryRowConsistent("rebuilt");

  RandomWrites(80, 4);
  ExpectEveryRowConsistent("online again");
  ExpectDriveReadsBack("online again");

  // The parity really stands in for a member: without another one the data still reads.
  ASSERT_EQ(SetDeviceState(DiskAt(kColumns - 1), DEVSTATE_FAILED), ST_OK);
  ExpectDriveReadsBack("another member failed");
}

INSTANTIATE_TEST_SUITE_P(Levels, RaidParity,
                         ::testing::Values(ParityLayout{"raid5_stripe4", 5, 4, 1}, ParityLayout{"raid5_stripe16", 5, 16, 1},
                                           ParityLayout{"raid3_stripe8", 3, 8, 1},
                                           ParityLayout{"raid5_two_spans", 5, 8, 2}),
                         [](const ::testing::TestParamInfo<ParityLayout>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace adapter_test
