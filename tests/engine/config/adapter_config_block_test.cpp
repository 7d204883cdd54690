/*
 * Checks the codec between the adapter's configuration block and its raw bytes, and the conversion
 * between that block and ConfigImage. SampleBlock feeds the codec tests and the whole-block round
 * trip, in which bytes become a block, an image, a second block and bytes again. The coding tests
 * start from a small image, send it to a block and read it back, because some values are folded on
 * the way and come back changed. The refusal tests fill the destination first and compare it
 * afterwards, since a failed conversion must leave it as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/config/adapter_config_block.h"

namespace {

// Puts the value together byte by byte, so the expected number does not depend on the byte order
// or alignment rules of the machine running the test. Each byte is widened before its shift, as a
// promoted int shifted by 24 could reach the sign bit. The caller keeps at + 3 inside the block.
uint32_t Le32(const AdapterConfigBytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// A block as an adapter with three channels might hand it over: three logical drives, every
// coding in its canonical adapter value, device kinds still 0 (the device scan fills them in
// the image), nothing outside the used counts.
AdapterConfigBlock SampleBlock() {
  AdapterConfigBlock block;
  block.logicalDriveCount = 3;

  // Start and sectors differ per span and the target differs per column, so a mixed-up index shows
  // in the bytes. Span 1 starts at 0x2000 and has 0x00ABCDF0 sectors.
  AdapterLogicalDrive& raid5 = block.logicalDrives[0];
  raid5 = {.spanLevels = 2, .raidLevel = kRaid5, .readPolicy = 0, .stripeSectors = 16, .state = 2,
           .writePolicy = 1, .cachePolicy = 0, .columns = 4};
  for (int s = 0; s < 2; ++s) {
    raid5.spans[s].startBlock = 0x1000u * (s + 1);
    raid5.spans[s].sectors = 0x00ABCDEFu + s;
    for (int c = 0; c < 4; ++c) raid5.spans[s].drives[c] = {static_cast<uint8_t>(s), static_cast<uint8_t>(c)};
  }
  // The extreme values sit here: stripeSectors 0 is how a byte expresses 256 sectors (128 KB), the
  // sector count has all 32 bits set, and target 15 is the highest one.
  AdapterLogicalDrive& raid1 = block.logicalDrives[1];
  raid1 = {.spanLevels = 1, .raidLevel = kRaid1, .readPolicy = 1, .stripeSectors = 0, .state = 1,
           .writePolicy = 0, .cachePolicy = 1, .columns = 2};
  raid1.spans[0] = {0, 0xFFFFFFFFu, {{{2, 15}, {2, 14}}}};
  // Uses all four span levels with a single column, the opposite shape to the first drive.
  AdapterLogicalDrive& raid0 = block.logicalDrives[2];
  raid0 = {.spanLevels = 4, .raidLevel = kRaid0, .readPolicy = 2, .stripeSectors = 1, .state = 0,
           .writePolicy = 1, .cachePolicy = 1, .columns = 1};
  for (int s = 0; s < 4; ++s) raid0.spans[s] = {static_cast<uint32_t>(s * 100), 100, {{{1, static_cast<uint8_t>(8 + s)}}}};

  // States 1 and 2 are left out on purpose. They come back from the image as DEV_READY, which is
  // written as 0, so the byte-for-byte round trip could not hold with them.
  const uint8_t states[] = {0, 3, 4, 5, 6};
  // The slot number is worked into three fields of each entry, so an entry that lands one slot off
  // is noticed. Slot 37 gets states[37 % 5], which is 4.
  for (int d = 0; d < kAdapterDeviceCount; ++d)
    block.devices[d] = {0, states[d % 5], static_cast<uint8_t>(d), static_cast<uint8_t>(0xFF - d),
                        0x01000000u + static_cast<uint32_t>(d)};
  return block;
}

// The offsets are written out as numbers, so the test does not lean on the codec's own layout.
// Eight logical drives of 104 bytes follow the first 4 bytes, each with an 8-byte header and four
// 24-byte spans. The 45 device entries of 8 bytes start at 4 + 8 x 104 = 836 and end at 1196.
TEST(AdapterConfigBlockCodec, LaysFieldsOutLittleEndianAtTheirOffsets) {
  const AdapterConfigBytes b = EncodeAdapterConfigBlock(SampleBlock());
  EXPECT_EQ(b[0], 3);
  const size_t ld0 = 4;
  const uint8_t header[] = {2, kRaid5, 0, 16, 2, 1, 0, 4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[ld0 + i], header[i]) << "logical-drive byte " << i;
  // Skips the header and span 0 of the first drive: 4 + 8 + 24 = 36. Within a span the start and
  // sectors take 8 bytes and each column a channel and target pair, so column 3 begins 8 + 2 x 3 =
  // 14 bytes in.
  const size_t span1 = ld0 + 8 + 24;
  EXPECT_EQ(Le32(b, span1), 0x2000u);
  EXPECT_EQ(Le32(b, span1 + 4), 0x00ABCDF0u);
  EXPECT_EQ(b[span1 + 8 + 2 * 3], 1) << "channel of column 3";
  EXPECT_EQ(b[span1 + 9 + 2 * 3], 3) << "target of column 3";
  EXPECT_EQ(b[4 + 104 + 8 + 8], 2) << "second logical drive, column 0 channel";
  EXPECT_EQ(b[4 + 104 + 8 + 9], 15);

  // Channel 2, slot 7. A channel has 15 slots, so this is entry 37, at byte 836 + 37 x 8 = 1132.
  const int slot = 2 * 15 + 7;
  const size_t dev = 836 + slot * 8;
  EXPECT_EQ(b[dev + 1], 4) << "state";
  EXPECT_EQ(b[dev + 2], slot);
  EXPECT_EQ(b[dev + 3], 0xFF - slot);
  EXPECT_EQ(Le32(b, dev + 4), 0x01000000u + slot);
  for (size_t i = 1196; i < kAdapterConfigBlockSize; ++i) ASSERT_EQ(b[i], 0) << "reserved byte " << i;
}

TEST(AdapterConfigBlockCodec, DecodeRestoresWhatEncodeWroteAndChecksTheLength) {
  const AdapterConfigBlock block = SampleBlock();
  const AdapterConfigBytes bytes = EncodeAdapterConfigBlock(block);
  AdapterConfigBlock back;
  ASSERT_EQ(DecodeAdapterConfigBlock(bytes, back), ConfigStatus::kOk);
  EXPECT_EQ(back, block);

  // The output still holds the block decoded above and is not reset, so the last check proves that
  // input one byte short changes nothing in it.
  std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - 1);
  EXPECT_EQ(DecodeAdapterConfigBlock(shorter, back), ConfigStatus::kBadLength);
  EXPECT_EQ(back, block);
}

// Equality down to the byte needs the canonical values of SampleBlock. A nonzero device kind, for
// example, would be lost, because the image receives DEV_KIND_EMPTY until the device scan has run.
TEST(ConfigConversion, BlockFromTheAdapterComesBackByteForByte) {
  const AdapterConfigBytes original = EncodeAdapterConfigBlock(SampleBlock());
  AdapterConfigBlock block;
  ASSERT_EQ(DecodeAdapterConfigBlock(original, block), ConfigStatus::kOk);
  ConfigImage image;
  ASSERT_EQ(AdapterBlockToConfigImage(image, block, 3), ConfigStatus::kOk);
  AdapterConfigBlock rewritten;
  ASSERT_EQ(ConfigImageToAdapterBlock(image, rewritten, 3), ConfigStatus::kOk);
  EXPECT_EQ(EncodeAdapterConfigBlock(rewritten), original);
}

// One row per value of each coding: the image value, what the adapter receives, and what the
// image holds after reading that back.
TEST(ConfigConversion, LogicalDriveCodingsRoundTripThroughTheAdapter) {
  // Stripe code n means 2^(n-1) sectors: 5 gives 16, and 9 gives 256, which the adapter's byte
  // holds as 0. Read policies 0 and 1 trade places and the other values pass unchanged. Cache
  // policy is inverted, image 0 being adapter 1. The adapter's state is 2 minus the image's, so
  // failed (2) is sent as 0.
  struct Row {
    const char* name;
    uint8_t stripeCode, writePolicy, readPolicy, cachePolicy, state;     // image
    uint8_t aStripe, aWrite, aRead, aCache, aState;                      // adapter
    uint8_t backStripe, backRead, backCache;                             // image again
  };
  const Row rows[] = {
      {"512 bytes", 1, 0, 0, 0, 0, 1, 0, 1, 1, 2, 1, 0, 0},
      {"1 KB", 2, 0, 0, 0, 0, 2, 0, 1, 1, 2, 2, 0, 0},
      {"2 KB", 3, 0, 0, 0, 0, 4, 0, 1, 1, 2, 3, 0, 0},
      {"4 KB", 4, 0, 0, 0, 0, 8, 0, 1, 1, 2, 4, 0, 0},
      {"8 KB", 5, 0, 0, 0, 0, 16, 0, 1, 1, 2, 5, 0, 0},
      {"16 KB", 6, 0, 0, 0, 0, 32, 0, 1, 1, 2, 6, 0, 0},
      {"32 KB", 7, 0, 0, 0, 0, 64, 0, 1, 1, 2, 7, 0, 0},
      {"64 KB", 8, 0, 0, 0, 0, 128, 0, 1, 1, 2, 8, 0, 0},
      {"128 KB", 9, 0, 0, 0, 0, 0, 0, 1, 1, 2, 9, 0, 0},
      {"write back", 5, 1, 0, 0, 0, 16, 1, 1, 1, 2, 5, 0, 0},
      {"no read ahead", 5, 0, 1, 0, 0, 16, 0, 0, 1, 2, 5, 1, 0},
      {"adaptive read ahead", 5, 0, 2, 0, 0, 16, 0, 2, 1, 2, 5, 2, 0},
      {"unknown read policy kept", 5, 0, 7, 0, 0, 16, 0, 7, 1, 2, 5, 7, 0},
      {"cached I/O", 5, 0, 0, 1, 0, 16, 0, 1, 0, 2, 5, 0, 1},
      {"other cache value", 5, 0, 0, 4, 0, 16, 0, 1, 0, 2, 5, 0, 1},
      {"degraded", 5, 0, 0, 0, 1, 16, 0, 1, 1, 1, 5, 0, 0},
      {"failed", 5, 0, 0, 0, 2, 16, 0, 1, 1, 0, 5, 0, 0},
  };
  for (const Row& r : rows) {
    ConfigImage image;
    image.logicalDriveCount = 1;
    LogicalDriveEntry& ld = image.logicalDrives[0];
    ld = {.raidLevel = kRaid0, .stripeCode = r.stripeCode, .writePolicy = r.writePolicy,
          .readPolicy = r.readPolicy, .cachePolicy = r.cachePolicy, .state = r.state, .columns = 1};
    // The image keeps the number of span levels in each column rather than in the drive entry, so
    // the one column in use has to carry it.
    ld.spans[0].spanLevels = 1;
    AdapterConfigBlock block;
    ASSERT_EQ(ConfigImageToAdapterBlock(image, block, 1), ConfigStatus::kOk) << r.name;
    const AdapterLogicalDrive& sent = block.logicalDrives[0];
    EXPECT_EQ(sent.stripeSectors, r.aStripe) << r.name;
    EXPECT_EQ(sent.writePolicy, r.aWrite) << r.name;
    EXPECT_EQ(sent.readPolicy, r.aRead) << r.name;
    EXPECT_EQ(sent.cachePolicy, r.aCache) << r.name;
    EXPECT_EQ(sent.state, r.aState) << r.name;

    // Cache policy is compared with its own column of the table because it can change: image value
    // 4 is sent as 0 and comes back as 1. Write policy and state must return exactly as they
    // started.
    ConfigImage back;
    ASSERT_EQ(AdapterBlockToConfigImage(back, block, 1), ConfigStatus::kOk) << r.name;
    const LogicalDriveEntry& got = back.logicalDrives[0];
    EXPECT_EQ(got.stripeCode, r.backStripe) << r.name;
    EXPECT_EQ(got.writePolicy, r.writePolicy) << r.name;
    EXPECT_EQ(got.readPolicy, r.backRead) << r.name;
    EXPECT_EQ(got.cachePolicy, r.backCache) << r.name;
    EXPECT_EQ(got.state, r.state) << r.name;
  }
}

TEST(ConfigConversion, DeviceStatesRoundTripThroughTheAdapter) {
  struct Row {
    uint8_t image, adapter, back;
  };
  // Several image states share an adapter value, so the way back cannot tell them apart:
  // DEV_FORMAT is sent as 0 and returns as DEV_READY. DEV_REWIND and DEV_EJECT have values of
  // their own, 2 and 1, but are read back as DEV_READY too.
  const Row rows[] = {
      {DEV_EMPTY, 0, DEV_READY},    {DEV_READY, 0, DEV_READY},       {DEV_ONLINE, 3, DEV_ONLINE},
      {DEV_FAILED, 4, DEV_FAILED},  {DEV_HOTSPARE, 6, DEV_HOTSPARE}, {DEV_REBUILD, 5, DEV_REBUILD},
      {DEV_FORMAT, 0, DEV_READY},   {DEV_DIAG, 0, DEV_READY},        {DEV_REWIND, 2, DEV_READY},
      {DEV_EJECT, 1, DEV_READY},    {DEV_ERASE, 0, DEV_READY},
  };
  for (const Row& r : rows) {
    ConfigImage image;
    // The 9 is the flag, which has no field in the adapter's entry. It is lost on the way out and
    // must be refilled from the state on the way back.
    image.devices[DeviceIndex(0, 3)] = {DEV_KIND_DISK, 9, r.image, 0x12, 0x34, 123456};
    AdapterConfigBlock block;
    ASSERT_EQ(ConfigImageToAdapterBlock(image, block, 1), ConfigStatus::kOk);
    EXPECT_EQ(block.devices[3], (AdapterDeviceEntry{DEV_KIND_DISK, r.adapter, 0x12, 0x34, 123456}))
        << "image state " << int(r.image);

    ConfigImage back;
    ASSERT_EQ(AdapterBlockToConfigImage(back, block, 1), ConfigStatus::kOk);
    EXPECT_EQ(back.devices[DeviceIndex(0, 3)], (DeviceEntry{DEV_KIND_EMPTY, r.back, r.back, 0x12, 0x34, 123456}))
        << "image state " << int(r.image) << ": the kind waits for the device scan, the flag takes the state";
  }
  // 7 is above the adapter values in the rows and yields DEV_EMPTY, a state that none of the rows
  // reads back.
  EXPECT_EQ(DeviceStateFromAdapter(7), DEV_EMPTY);
}

TEST(ConfigConversion, StripeSectorsFromTheAdapter) {
  // 0 stands for 256 sectors, but the plain number 256 matches no coding and gives 0, as do 3 and
  // 255, which are not powers of two.
  const std::pair<unsigned, uint8_t> rows[] = {{0, 9},  {1, 1},  {2, 2},   {4, 3},  {8, 4}, {16, 5},
                                               {32, 6}, {64, 7}, {128, 8}, {3, 0}, {255, 0}, {256, 0}};
  for (auto [sectors, code] : rows) EXPECT_EQ(StripeCodeFromSectors(sectors), code) << sectors << " sectors";
}

// The image has targets 0 to 15 on a channel, the adapter only 15 slots. Slot 7 belongs to target
// 15, which leaves target 7 without one: its 777 sectors are not sent, and its entry comes back as
// kDefaultDeviceEntry. Target 14 keeps its own number as slot.
TEST(ConfigConversion, TargetFifteenTakesSlotSevenAndTargetSevenStaysHome) {
  ConfigImage image;
  image.devices[DeviceIndex(1, 7)] = {DEV_KIND_DISK, 1, DEV_ONLINE, 1, 1, 777};
  image.devices[DeviceIndex(1, 15)] = {DEV_KIND_DISK, 1, DEV_HOTSPARE, 2, 2, 1515};
  image.devices[DeviceIndex(1, 14)] = {DEV_KIND_TAPE, 1, DEV_READY, 3, 3, 1414};

  AdapterConfigBlock block;
  ASSERT_EQ(ConfigImageToAdapterBlock(image, block, 2), ConfigStatus::kOk);
  EXPECT_EQ(block.devices[15 + 7], (AdapterDeviceEntry{DEV_KIND_DISK, 6, 2, 2, 1515}));
  EXPECT_EQ(block.devices[15 + 14], (AdapterDeviceEntry{DEV_KIND_TAPE, 0, 3, 3, 1414}));

  ConfigImage back;
  ASSERT_EQ(AdapterBlockToConfigImage(back, block, 2), ConfigStatus::kOk);
  EXPECT_EQ(back.devices[DeviceIndex(1, 15)], (DeviceEntry{DEV_KIND_EMPTY, DEV_HOTSPARE, DEV_HOTSPARE, 2, 2, 1515}));
  EXPECT_EQ(back.devices[DeviceIndex(1, 7)], kDefaultDeviceEntry);
  EXPECT_EQ(back.devices[DeviceIndex(1, 14)].size, 1414u);

  EXPECT_EQ(SlotFromTarget(7), std::nullopt);
  EXPECT_EQ(SlotFromTarget(15), 7);
  EXPECT_EQ(SlotFromTarget(16), std::nullopt);
  EXPECT_EQ(TargetFromSlot(7), 15);
}

TEST(ConfigConversion, ChannelsPastTheAdapterCountAreNeitherSentNorRead) {
  ConfigImage image;
  for (int d = 0; d < kImageDeviceCount; ++d) image.devices[d] = {DEV_KIND_DISK, 1, DEV_ONLINE, 0, 0, 1000};
  AdapterConfigBlock block;
  ASSERT_EQ(ConfigImageToAdapterBlock(image, block, 2), ConfigStatus::kOk);
  // Two channels use 2 x 15 = 30 slots, so 29 is the last one sent.
  EXPECT_EQ(block.devices[29].size, 1000u);
  for (int slot = 30; slot < kAdapterDeviceCount; ++slot) EXPECT_EQ(block.devices[slot], AdapterDeviceEntry{});

  block.devices[35].state = 200;  // outside the adapter's channels: not judged
  ConfigImage back;
  ASSERT_EQ(AdapterBlockToConfigImage(back, block, 2), ConfigStatus::kOk);
  EXPECT_EQ(back.devices[DeviceIndex(1, 7)], kDefaultDeviceEntry);
  // A channel that is not read keeps the entries of a fresh image, whereas target 7 of a channel
  // that is read gets kDefaultDeviceEntry.
  for (int t = 0; t < kTargetsPerChannel; ++t) EXPECT_EQ(back.devices[DeviceIndex(2, t)], DeviceEntry{});
}

TEST(ConfigConversion, SpanRecordsTakeColumnZerosStartAndSectors) {
  ConfigImage image;
  image.logicalDriveCount = 1;
  LogicalDriveEntry& ld = image.logicalDrives[0];
  ld = {.raidLevel = kRaid5, .stripeCode = 5, .columns = 4};
  // The image files a drive under column, then span level; the adapter under span level, then
  // column. Adding c makes the columns disagree, which shows whose numbers are sent: column 3 has
  // start 2003 and 1003 sectors on level 1, but reads back column 0's 2000 and 1000.
  for (int c = 0; c < 4; ++c) {
    ld.spans[c].spanLevels = 2;
    for (int s = 0; s < 2; ++s)
      ld.spans[c].drives[s] = {static_cast<uint8_t>(s), static_cast<uint8_t>(c + 8),
                               static_cast<uint32_t>(1000 * (s + 1) + c), static_cast<uint32_t>(500 * (s + 1) + c)};
  }
  AdapterConfigBlock block;
  ASSERT_EQ(ConfigImageToAdapterBlock(image, block, 3), ConfigStatus::kOk);
  const AdapterLogicalDrive& sent = block.logicalDrives[0];
  EXPECT_EQ(sent.spanLevels, 2);
  EXPECT_EQ(sent.columns, 4);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(sent.spans[s].startBlock, 1000u * (s + 1));
    EXPECT_EQ(sent.spans[s].sectors, 500u * (s + 1));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(sent.spans[s].drives[c], (AdapterDrivePair{uint8_t(s), uint8_t(c + 8)}));
    for (int c = 4; c < 8; ++c) EXPECT_EQ(sent.spans[s].drives[c], AdapterDrivePair{});
  }
  EXPECT_EQ(sent.spans[2], AdapterSpanRecord{});

  ConfigImage back;
  ASSERT_EQ(AdapterBlockToConfigImage(back, block, 3), ConfigStatus::kOk);
  EXPECT_EQ(back.logicalDrives[0].spans[3].drives[1], (DriveReference{1, 11, 2000, 1000}))
      << "every column reads the span record's start and sectors";
}

TEST(ConfigConversion, RefusesBlocksBeyondTheImageLimits) {
  struct Case {
    std::string name;
    std::function<void(AdapterConfigBlock&)> damage;
    int channels;
    ConfigStatus expected;
  };
  // Each row spoils one value inside the used counts of a fresh sample. Logical drive 0 has two
  // span levels and four columns, so spans[1].drives[3] is its last pair in use, and device 44 is
  // the last slot of channel 2.
  const std::vector<Case> cases = {
      {"nine logical drives", [](auto& b) { b.logicalDriveCount = 9; }, 3, ConfigStatus::kTooManyLogicalDrives},
      {"count 255", [](auto& b) { b.logicalDriveCount = 255; }, 3, ConfigStatus::kTooManyLogicalDrives},
      {"nine columns", [](auto& b) { b.logicalDrives[1].columns = 9; }, 3, ConfigStatus::kBadColumnCount},
      {"no columns", [](auto& b) { b.logicalDrives[2].columns = 0; }, 3, ConfigStatus::kBadColumnCount},
      {"five span levels", [](auto& b) { b.logicalDrives[0].spanLevels = 5; }, 3, ConfigStatus::kTooManySpanLevels},
      {"channel 3", [](auto& b) { b.logicalDrives[0].spans[1].drives[3].channel = 3; }, 3,
       ConfigStatus::kBadDriveReference},
      {"target 16", [](auto& b) { b.logicalDrives[2].spans[3].drives[0].target = 16; }, 3,
       ConfigStatus::kBadDriveReference},
      {"device state 8", [](auto& b) { b.devices[44].state = 8; }, 3, ConfigStatus::kBadDeviceState},
      {"no channels", [](auto&) {}, 0, ConfigStatus::kBadChannelCount},
      {"four channels", [](auto&) {}, 4, ConfigStatus::kBadChannelCount},
  };
  // Holds values that a default image lacks, so the comparison after each refusal would notice a
  // partial write as well as a reset.
  ConfigImage kept;
  kept.logicalDriveCount = 5;
  kept.devices[7].size = 42;
  for (const Case& c : cases) {
    AdapterConfigBlock block = SampleBlock();
    c.damage(block);
    ConfigImage image = kept;
    EXPECT_EQ(AdapterBlockToConfigImage(image, block, c.channels), c.expected) << c.name;
    EXPECT_EQ(image, kept) << c.name;
  }

  // Bytes past the used counts are the adapter's own business.
  AdapterConfigBlock block = SampleBlock();
  // Logical drive 5 lies past the count of 3. The second drive has two columns and one span level,
  // so its column 5 and span 3 are unused as well.
  block.logicalDrives[5].columns = 77;
  block.logicalDrives[1].spans[0].drives[5].channel = 99;
  block.logicalDrives[1].spans[3].drives[0].target = 99;
  ConfigImage image;
  EXPECT_EQ(AdapterBlockToConfigImage(image, block, 3), ConfigStatus::kOk);
}

TEST(ConfigConversion, RefusesAStripeTheAdapterWouldReadAsAnotherSize) {
  AdapterConfigBlock kept = SampleBlock();
  // Code 10 would mean 512 sectors, whose low byte is 0, and the adapter takes 0 for 128 KB. Code
  // 0 names no size at all.
  for (uint8_t code : {0, 10, 127}) {
    ConfigImage image;
    image.logicalDriveCount = 1;
    image.logicalDrives[0] = {.stripeCode = code, .columns = 1};
    AdapterConfigBlock block = kept;
    EXPECT_EQ(ConfigImageToAdapterBlock(image, block, 3), ConfigStatus::kBadStripeCode) << int(code);
    EXPECT_EQ(block, kept);
  }
  // The same block goes through both remaining refusals, so the final comparison covers the two
  // together.
  ConfigImage tooMany;
  tooMany.logicalDriveCount = 9;
  AdapterConfigBlock block = kept;
  EXPECT_EQ(ConfigImageToAdapterBlock(tooMany, block, 3), ConfigStatus::kTooManyLogicalDrives);
  EXPECT_EQ(ConfigImageToAdapterBlock(ConfigImage{}, block, 0), ConfigStatus::kBadChannelCount);
  EXPECT_EQ(block, kept);
}

}  // namespace
