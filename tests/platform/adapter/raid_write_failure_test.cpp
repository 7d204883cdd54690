// A RAID 5 row write must not report success when the row can no longer be rebuilt: at most
// one column of a row may be without its part.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "platform/adapter/raid.h"

namespace {

using adapter::MemberRef;

// Members in memory; a member can be missing (neither readable nor writable) or refuse writes.
class MemoryMembers : public adapter::MemberDisks {
public:
  explicit MemoryMembers(uint32_t sectors) : sectors_(sectors) {}
  bool Readable(MemberRef m) override { return !missing.count(m.target); }
  bool Writable(MemberRef m) override { return !missing.count(m.target); }
  bool Read(MemberRef m, uint32_t lba, uint32_t count, uint8_t* out) override {
    auto& d = Disk(m);
    std::copy(d.begin() + lba * 512ull, d.begin() + (lba + count) * 512ull, out);
    return true;
  }
  bool Write(MemberRef m, uint32_t lba, uint32_t count, const uint8_t* in) override {
    if (refusingWrites.count(m.target)) return false;
    std::copy(in, in + count * 512ull, Disk(m).begin() + lba * 512ull);
    return true;
  }
  std::set<int> missing, refusingWrites;

private:
  std::vector<uint8_t>& Disk(MemberRef m) {
    auto& d = disks_[m.target];
    if (d.empty()) d.resize(sectors_ * 512ull);
    return d;
  }
  uint32_t sectors_;
  std::map<int, std::vector<uint8_t>> disks_;
};

adapter::LogicalDriveGeometry ThreeDiskRaid5() {
  adapter::LogicalDriveGeometry g;
  g.raidLevel = 5;
  g.columns = 3;
  g.spans = 1;
  g.stripeBlocks = 8;
  g.span[0].sectors = 64;
  for (uint8_t c = 0; c < 3; ++c) g.span[0].member[c] = MemberRef{0, c};
  return g;
}

TEST(Raid5RowWrite, ReportsFailureOnlyWhenTheRowCannotBeRebuilt) {
  struct Case {
    const char* what;
    std::set<int> missing;
    std::set<int> refusing;
    bool kept;
  };
  // Row 0 of a 3-disk RAID 5 keeps its parity on column 2, data index 0 on column 0.
  const Case cases[] = {
      {"all members well", {}, {}, true},
      {"degraded: another column missing", {1}, {}, true},
      {"one write refused, the rest whole", {}, {0}, true},
      {"parity missing and the data write refused", {2}, {0}, false},
      {"another column missing and the data write refused", {1}, {0}, false},
  };
  for (const Case& c : cases) {
    auto g = ThreeDiskRaid5();
    MemoryMembers members(64);
    std::vector<uint8_t> data(8 * 512, 0x5A);  // the first stripe unit: data index 0 of row 0
    members.missing = c.missing;
    members.refusingWrites = c.refusing;
    EXPECT_EQ(adapter::WriteLogical(g, members, 0, 8, data.data()), c.kept) << c.what;
    if (c.kept) {
      members.refusingWrites.clear();
      std::vector<uint8_t> back(data.size());
      EXPECT_TRUE(adapter::ReadLogical(g, members, 0, 8, back.data())) << c.what;
      if (c.refusing.empty()) {
        EXPECT_EQ(back, data) << c.what;
      }
    }
  }
}

}  // namespace
