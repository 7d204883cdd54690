// The logical-drive window over the embedded machine: a saved RAID 5 and RAID 1, a partition
// table written to the first through the driver's operating-system side, a drive defined but
// not saved, one whose block 0 cannot be read, and the stepping between drives.
#include "platform/base/byte_order.h"
#include "platform/scsiport/port.h"
#include "tests/windows/properties/property_machine_fixture.h"
#include "windows/properties/logical_drive_properties.h"

namespace propertytest {
namespace {

struct Seen {
  std::string number, size, level, stripe, write, read, cache, state, stripes, spans, adapter, description;
  std::vector<std::string> partitions;
};

Seen Look() {
  Seen s;
  s.number = Shown("LOGICAL_NUM");
  s.size = Shown("DRIVE_SIZE");
  s.level = Shown("RAID_TYPE");
  s.stripe = Shown("STRIPE_TYPE");
  s.write = Shown("WRITE_TYPE");
  s.read = Shown("READ_POLICY");
  s.cache = Shown("CACHE_POLICY");
  s.state = Shown("DRIVE_STATE");
  s.stripes = Shown("NUM_STRIPES");
  s.spans = Shown("NUM_SPANS");
  s.adapter = Shown("ADAPTER_ID");
  s.description = Shown("RAID_TYPE_DESC");
  s.partitions = Rows("PARTITION_INFO");
  return s;
}

class LogicalDriveWindowTest : public PropertyMachineTest {
protected:
  // A master boot record on logical drive `ld` (path 0, target ld) written as the operating
  // system writes it: WRITE(10) of block 0 through the port and arraydrv.
  void WriteBootRecord(int ld, const std::vector<std::array<uint32_t, 3>>& entries) {
    std::vector<uint8_t> block(512, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
      uint8_t* e = block.data() + 446 + 16 * i;
      e[0] = static_cast<uint8_t>(entries[i][0]);
      e[4] = static_cast<uint8_t>(entries[i][1]);
      le::Put32(e + 12, entries[i][2]);
    }
    block[510] = 0x55;
    block[511] = 0xAA;
    scsiport::ScsiRequest write;
    write.pathId = 0;
    write.targetId = static_cast<UCHAR>(ld);
    write.cdb = {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    write.srbFlags = SRB_FLAGS_DATA_OUT;
    write.data = block;
    ASSERT_EQ(machine->Port().Execute(0, write).srbStatus, SRB_STATUS_SUCCESS);
  }
};

TEST_F(LogicalDriveWindowTest, ASavedDriveWithItsPartitionsAndTheStepsToTheNext) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(SaveLogicalDrives());
  ASSERT_NO_FATAL_FAILURE(WriteBootRecord(0, {{0x80, 0x06, 1048064}, {0x00, 0x83, 204800}}));
  Seen first, afterPrevious, second, afterNext;
  user.Then("drive 1", [] { return FrontIs("LOGICAL_PROPERTIES"); }, [&] {
    first = Look();
    Press("PREVIOUS");
  });
  user.Then("still drive 1", [] { return FrontIs("LOGICAL_PROPERTIES"); }, [&] {
    afterPrevious = Look();
    Press("NEXT");
  });
  user.Then("drive 2", [] { return Shown("LOGICAL_NUM") == "2"; }, [&] {
    second = Look();
    Press("NEXT");
  });
  user.Then("still drive 2", [] { return FrontIs("LOGICAL_PROPERTIES"); }, [&] {
    afterNext = Look();
    Press("OK_BUTTON");
  });
  ShowLogicalDriveProperties(Panel(), 0);
  ASSERT_TRUE(user.Done());
  EXPECT_EQ(Front(), main);

  EXPECT_EQ(first.number, "1");
  EXPECT_EQ(first.size, "4094");  // three members of 2047 MB, one of them parity
  EXPECT_EQ(first.level, "RAID 5");
  EXPECT_EQ(first.stripe, "Stripe 64K Bytes");
  EXPECT_EQ(first.write, "Write Back");
  EXPECT_EQ(first.read, "Read Ahead");
  EXPECT_EQ(first.cache, "Direct I/O");
  EXPECT_EQ(first.state, "Optimal");
  EXPECT_EQ(first.stripes, "3");
  EXPECT_EQ(first.spans, "1");
  EXPECT_EQ(first.adapter, Panel()->AdapterName());
  EXPECT_EQ(first.description.rfind("RAID 5", 0), 0u) << first.description;
  EXPECT_EQ(first.partitions, (std::vector<std::string>{"System=BIGDOS, Boot=Yes, Size[MB] =512",
                                                        "System=Unknown Partition, Boot=No, Size[MB] =100",
                                                        " Free Entry ", " Free Entry ",
                                                        "Total free area[MB] = 3482"}));
  EXPECT_EQ(afterPrevious.number, "1");
  EXPECT_EQ(afterPrevious.partitions, first.partitions);

  EXPECT_EQ(second.size, "2047");
  EXPECT_EQ(second.level, "RAID 1");
  EXPECT_EQ(second.description.rfind("RAID 1", 0), 0u) << second.description;
  EXPECT_EQ(second.stripes, "2");
  // Block 0 of a new drive holds no mark: four free entries and the whole drive free.
  EXPECT_EQ(second.partitions, (std::vector<std::string>{" Free Entry ", " Free Entry ", " Free Entry ",
                                                         " Free Entry ", "Total free area[MB] = 2047"}));
  EXPECT_EQ(afterNext.number, "2");
}

TEST_F(LogicalDriveWindowTest, ADriveNotYetSavedShowsOnlyItsSizeAndAnUnreadableOneSaysSo) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(SaveLogicalDrives());
  // A third drive defined in the display image only: RAID 0 over channel 0 target 3.
  ConfigImage& display = Panel()->DisplayImage();
  LogicalDriveEntry& drive = display.logicalDrives[2];
  drive.raidLevel = kRaid0;
  drive.stripeCode = 1;
  drive.columns = 1;
  drive.spans[0].spanLevels = 1;
  drive.spans[0].drives[0] = {0, 3, 0, 2048 * 300};
  display.logicalDriveCount = 3;
  // Both members of the RAID 1 fail: the adapter can read nothing of it.
  Control({"fail", "1", "0"});
  Control({"fail", "1", "1"});
  Seen unsaved, unreadable;
  user.Then("the unsaved drive", [] { return Shown("LOGICAL_NUM") == "3"; }, [&] {
    unsaved = Look();
    Press("PREVIOUS");
  });
  user.Then("the failed drive", [] { return Shown("LOGICAL_NUM") == "2"; }, [&] {
    unreadable = Look();
    Press("OK_BUTTON");
  });
  ShowLogicalDriveProperties(Panel(), 2);
  ASSERT_TRUE(user.Done());
  EXPECT_EQ(unsaved.size, "300");
  EXPECT_EQ(unsaved.stripe, "Stripe 512 Bytes");
  EXPECT_EQ(unsaved.write, "Write Thru");
  EXPECT_EQ(unsaved.partitions, (std::vector<std::string>{"Total free area[MB] = 300"}));
  EXPECT_EQ(unreadable.partitions, (std::vector<std::string>{" Partition table could not be read "}));
}

}  // namespace
}  // namespace propertytest
