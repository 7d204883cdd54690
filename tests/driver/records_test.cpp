// The driver's wire records byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "driver/driver_records.h"

namespace {

// Fills the mailbox and drive statistics structures with distinct values, encodes them and
// compares the bytes at fixed offsets, then decodes part of them back. Multi-byte fields go out
// low byte first, so a swapped or shifted field fails.
TEST(DriverRecords, MailboxBytes) {
  MBox m;
  m.opcode = 0x02;
  m.commandId = 125;
  m.blockCount = 0x1234;
  m.startBlock = 0xA1B2C3D4;
  m.address = 0x01020304;
  m.logicalDrive = 7;
  m.scatterGatherCount = 16;
  m.busy = 1;
  uint8_t out[MBOX_SIZE];
  EncodeMBox(m, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + MBOX_SIZE),
            (std::vector<uint8_t>{0x02, 125, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0x04, 0x03, 0x02, 0x01, 7, 16, 0, 1}));
  MBox back = DecodeMBox(out);
  EXPECT_EQ(back.startBlock, m.startBlock);
  EXPECT_EQ(back.address, m.address);

  const uint8_t params[6] = {1, 2, 3, 4, 5, 6};
  // The six parameters replace bytes 2 to 7, which held the block count and start block above.
  SetMBoxParameters(&m, params);
  EncodeMBox(m, out);
  EXPECT_EQ(std::vector<uint8_t>(out + 2, out + 8), std::vector<uint8_t>(params, params + 6));
}

TEST(DriverRecords, StatisticsTablesInOrder) {
  DriveStatistics s = {};
  s.readCommands[0] = 1;
  s.writeCommands[7] = 0x01020304;
  s.writeErrors[3] = 0xFFFFFFFF;
  uint8_t out[DRIVE_STATISTICS_SIZE];
  EncodeDriveStatistics(s, out);
  EXPECT_EQ(out[0], 1);
  // Write commands follow eight 4-byte read counts, so drive 7 starts at 32 + 7 * 4 = 60.
  EXPECT_EQ(out[32 + 28], 0x04);
  EXPECT_EQ(out[32 + 31], 0x01);
  EXPECT_EQ(out[160 + 12], 0xFF);
  DriveStatistics back;
  DecodeDriveStatistics(out, &back);
  EXPECT_EQ(back.writeCommands[7], 0x01020304u);
  EXPECT_EQ(back.writeErrors[3], 0xFFFFFFFFu);
  EXPECT_EQ(back.blocksRead[3], 0u);
}

}  // namespace
