/*
 * Checks the byte form of a RAID configuration image and the check that accepts or refuses an
 * image in memory. One sample with two logical drives and one device feeds the tests: it is
 * encoded and read at fixed offsets, decoded back, damaged a byte at a time, or altered as a
 * struct and checked. The drive offsets are spelled out as numbers, so a layout change made in
 * both encoder and decoder still fails here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/config/config_image.h"

namespace {

uint32_t Le32(const ConfigImageBytes& b, size_t at) {
  // Each byte is widened before its shift, because a bare uint8_t would become a signed int and a
  // top byte of 0x80 or more would reach the sign bit. Bytes 04 03 02 01 give 0x01020304. Four
  // bytes must exist from `at` on.
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

ConfigImage SampleImage() {
  ConfigImage image;
  image.logicalDriveCount = 2;
  LogicalDriveEntry& ld = image.logicalDrives[1];
  ld.raidLevel = kRaid5;
  ld.stripeCode = 5;
  ld.writePolicy = 1;
  ld.readPolicy = kAdaptiveReadAhead;
  ld.cachePolicy = kCachedIo;
  ld.state = LD_DEGRADED;
  ld.columns = 3;
  for (int c = 0; c < 3; ++c) {
    ld.spans[c].spanLevels = 2;
    // Column c uses channel c and target c + 1, so column 2 holds 2 and 3 and a mixed-up column
    // shows. The bytes within each number differ, which exposes a wrong byte order.
    ld.spans[c].drives[0] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c + 1), 0x01020304, 0xA0B0C0D0};
    ld.spans[c].drives[1] = {2, 15, 0x11223344, 0x55667788};
  }
  LogicalDriveEntry& first = image.logicalDrives[0];
  first.columns = 1;
  first.stripeCode = 9;
  first.spans[0].spanLevels = 1;
  image.devices[DeviceIndex(2, 15)] = {DEV_KIND_DISK, 2, DEV_ONLINE, 0x5A, 0xA5, 0xFEDCBA98};
  return image;
}

TEST(ConfigImageCodec, LaysFieldsOutLittleEndianAtTheirOffsets) {
  const ConfigImageBytes b = EncodeConfigImage(SampleImage());
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[4 + 1], 9) << "write through, 128 KB";

  const size_t ld1 = 4 + 424;
  EXPECT_EQ(b[ld1 + 0], kRaid5);
  EXPECT_EQ(b[ld1 + 1], 0x85) << "write-back bit over stripe code 5";
  EXPECT_EQ(b[ld1 + 2], kAdaptiveReadAhead);
  EXPECT_EQ(b[ld1 + 3], kCachedIo);
  EXPECT_EQ(b[ld1 + 4], LD_DEGRADED);
  EXPECT_EQ(b[ld1 + 5], 3);
  // A logical drive has 8 bytes of its own, then 52 per column, so column 2 starts at 428 + 8 +
  // 104 = 540. Its levels begin at +4 and take 12 bytes each, which puts level 1 at +16.
  const size_t column2 = ld1 + 8 + 2 * 52;
  EXPECT_EQ(b[column2], 2);
  EXPECT_EQ(b[column2 + 4], 2) << "channel of level 0";
  EXPECT_EQ(b[column2 + 5], 3) << "target of level 0";
  EXPECT_EQ(Le32(b, column2 + 8), 0x01020304u);
  EXPECT_EQ(Le32(b, column2 + 12), 0xA0B0C0D0u);
  EXPECT_EQ(b[column2 + 16], 2);
  EXPECT_EQ(b[column2 + 17], 15);
  EXPECT_EQ(Le32(b, column2 + 24), 0x55667788u);

  // The device table comes after eight logical drive slots, used or not: 4 + 8 * 424 = 3396.
  const size_t dev = 3396 + DeviceIndex(2, 15) * 12;
  EXPECT_EQ(b[dev + 0], DEV_KIND_DISK);
  EXPECT_EQ(b[dev + 1], 2);
  EXPECT_EQ(b[dev + 2], DEV_ONLINE);
  EXPECT_EQ(b[dev + 3], 0);
  EXPECT_EQ(b[dev + 5], 0x5A);
  EXPECT_EQ(b[dev + 6], 0xA5);
  EXPECT_EQ(Le32(b, dev + 8), 0xFEDCBA98u);
  EXPECT_EQ(dev + 12, kConfigImageSize) << "channel 2 target 15 is the last entry";
}

TEST(ConfigImageCodec, DecodeRestoresWhatEncodeWrote) {
  const ConfigImage image = SampleImage();
  const ConfigImageBytes bytes = EncodeConfigImage(image);
  ConfigImage back;
  ASSERT_EQ(DecodeConfigImage(bytes, back), ConfigStatus::kOk);
  EXPECT_EQ(back, image);
  EXPECT_EQ(EncodeConfigImage(back), bytes);
}

TEST(ConfigImageCodec, RefusesBadBytesAndLeavesTheImageAlone) {
  const ConfigImage kept = SampleImage();
  const ConfigImageBytes good = EncodeConfigImage(kept);
  struct Case {
    std::string name;
    std::function<void(std::vector<uint8_t>&)> damage;
    ConfigStatus expected;
  };
  const std::vector<Case> cases = {
      {"one byte short", [](auto& b) { b.pop_back(); }, ConfigStatus::kBadLength},
      {"one byte long", [](auto& b) { b.push_back(0); }, ConfigStatus::kBadLength},
      {"nine logical drives", [](auto& b) { b[0] = 9; }, ConfigStatus::kTooManyLogicalDrives},
      {"nine columns", [](auto& b) { b[4 + 424 + 5] = 9; }, ConfigStatus::kBadColumnCount},
      {"five span levels", [](auto& b) { b[4 + 424 + 8] = 5; }, ConfigStatus::kTooManySpanLevels},
      {"channel 3", [](auto& b) { b[4 + 424 + 8 + 4] = 3; }, ConfigStatus::kBadDriveReference},
  };
  for (const Case& c : cases) {
    // A vector lets a case change the length as well as the content, and a new copy keeps one
    // case's damage out of the next.
    std::vector<uint8_t> bytes(good.begin(), good.end());
    c.damage(bytes);
    // The output starts equal to `kept`, so a damaged value stored before the refusal, such as a
    // count of 9, would show as a difference.
    ConfigImage image = kept;
    EXPECT_EQ(DecodeConfigImage(bytes, image), c.expected) << c.name;
    EXPECT_EQ(image, kept) << c.name;
  }
}

TEST(ConfigImageCheck, FollowsOnlyTheUsedPartsOfTheImage) {
  struct Case {
    std::string name;
    std::function<void(ConfigImage&)> change;
    ConfigStatus expected;
  };
  const std::vector<Case> cases = {
      {"sample", [](ConfigImage&) {}, ConfigStatus::kOk},
      {"garbage past the count", [](ConfigImage& i) { i.logicalDrives[5].columns = 200; }, ConfigStatus::kOk},
      {"garbage past the columns", [](ConfigImage& i) { i.logicalDrives[1].spans[3].spanLevels = 9; },
       ConfigStatus::kOk},
      {"garbage past the levels", [](ConfigImage& i) { i.logicalDrives[1].spans[0].drives[2].channel = 9; },
       ConfigStatus::kOk},
      {"no columns", [](ConfigImage& i) { i.logicalDrives[0].columns = 0; }, ConfigStatus::kBadColumnCount},
      {"target 16", [](ConfigImage& i) { i.logicalDrives[1].spans[1].drives[1].target = 16; },
       ConfigStatus::kBadDriveReference},
      // Column 0 says two levels, so the array walk reads level 1 of column 2 too.
      {"short column read at column 0's levels",
       [](ConfigImage& i) {
         // Column 2 claims one level, yet its level 1 must still be valid because column 0 has
         // two.
         i.logicalDrives[1].spans[2].spanLevels = 1;
         i.logicalDrives[1].spans[2].drives[1].channel = 7;
       },
       ConfigStatus::kBadDriveReference},
      {"column with more levels than column 0",
       [](ConfigImage& i) {
         // The column's own count matters too: level 2 lies past column 0's two levels but is
         // still checked, and target 99 is refused.
         i.logicalDrives[1].spans[1].spanLevels = 3;
         i.logicalDrives[1].spans[1].drives[2].target = 99;
       },
       ConfigStatus::kBadDriveReference},
  };
  for (const Case& c : cases) {
    ConfigImage image = SampleImage();
    c.change(image);
    EXPECT_EQ(CheckConfigImage(image), c.expected) << c.name;
  }
}

}  // namespace
