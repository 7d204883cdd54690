/*
 * Checks the byte layout of the adapter records by decoding hand-filled buffers and encoding the
 * result again. Distinct values at the tested offsets show a field read from the wrong place, and
 * the round trip shows bytes that the encoder misses. Input one byte short of a record must be
 * refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/events/adapter_info.h"
#include "engine/events/enquiry_block.h"
#include "engine/events/event_poll.h"

namespace {

TEST(AdapterInfoCodec, FieldsAtTheirOffsetsAndShortBuffersRefused) {
  std::vector<uint8_t> raw(ADAPTER_INFO_SIZE, 0);
  raw[1] = 30;
  raw[3] = 5;  // reported as is; users clamp it
  std::memcpy(&raw[4], "3.12", 4);
  raw[11] = 64;
  std::memcpy(&raw[13], "1.07", 4);
  raw[22] = 0x41;
  raw[24] = 2;
  // Sector counts are four bytes each and little-endian, so drive 1 starts at 28 + 4 and reads as
  // 0x12345678.
  raw[28 + 4] = 0x78, raw[28 + 5] = 0x56, raw[28 + 6] = 0x34, raw[28 + 7] = 0x12;  // drive 1 size
  // The level is the low half of the byte; the high half, 0xA, must still survive the round trip.
  raw[60 + 1] = 0xA5;                                                              // drive 1: level 5
  AdapterInfo info;
  ASSERT_TRUE(DecodeAdapterInfo(raw.data(), raw.size(), &info));
  EXPECT_EQ(info.rebuildRate, 30);
  EXPECT_EQ(info.channelCount, 5);
  // The version field is compared as exactly four characters, with no terminating NUL expected.
  EXPECT_EQ(std::string(info.firmwareVersion, 4), "3.12");
  EXPECT_EQ(info.cacheSizeMb, 64);
  EXPECT_EQ(std::string(info.biosVersion, 4), "1.07");
  EXPECT_EQ(info.batteryStatus, 0x41);
  EXPECT_EQ(info.logicalDriveCount, 2);
  EXPECT_EQ(info.logicalDriveSectors[1], 0x12345678u);
  EXPECT_EQ(info.raidLevel(1), 5);

  // Filled with 0xEE so that a byte the encoder leaves unwritten differs from raw, even where raw
  // holds 0.
  std::vector<uint8_t> again(ADAPTER_INFO_SIZE, 0xEE);
  EncodeAdapterInfo(info, again.data());
  EXPECT_EQ(again, raw);
  EXPECT_FALSE(DecodeAdapterInfo(raw.data(), ADAPTER_INFO_SIZE - 1, &info));
}

TEST(EnquiryBlockCodec, FieldsAtTheirOffsetsAndShortBuffersRefused) {
  std::vector<uint8_t> raw(ENQUIRY_BLOCK_SIZE, 0);
  raw[18] = 1, raw[19] = 2, raw[20] = 3, raw[22] = 4, raw[24] = 5, raw[25] = 6;
  // Device states begin at offset 76, so index 44 lies at 120.
  raw[76] = 0x12, raw[76 + 44] = 0x34, raw[151] = 7;
  EnquiryBlock block;
  ASSERT_TRUE(DecodeEnquiryBlock(raw.data(), raw.size(), &block));
  EXPECT_EQ(block.checkConditionCounter, 1);
  EXPECT_EQ(block.viewOnlyConfigChange, 2);
  EXPECT_EQ(block.configChange, 3);
  EXPECT_EQ(block.batteryStatus, 4);
  EXPECT_EQ(block.validStatusBits(), 5);
  EXPECT_EQ(block.statusBits, 6);
  EXPECT_EQ(block.deviceStates[0], 0x12);
  EXPECT_EQ(block.deviceStates[44], 0x34);
  EXPECT_EQ(block.predictiveFailureCounter, 7);
  std::vector<uint8_t> again(ENQUIRY_BLOCK_SIZE, 0xEE);
  EncodeEnquiryBlock(block, again.data());
  EXPECT_EQ(again, raw);
  EXPECT_FALSE(DecodeEnquiryBlock(raw.data(), ENQUIRY_BLOCK_SIZE - 1, &block));
}

TEST(AdapterEventCodec, FiveLittleEndianSignedWords) {
  uint8_t bytes[ADAPTER_EVENT_SIZE];
  EncodeAdapterEvent({AEV_ENCLOSURE_ALERT, 1, 0x100, -32768, 2}, bytes);
  // Negative words are in two's complement: -32768 is 0xFFFF8000, stored as 00 80 FF FF.
  const uint8_t expected[ADAPTER_EVENT_SIZE] = {3, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0x00, 0x80, 0xFF, 0xFF, 2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
  EXPECT_EQ(DecodeAdapterEvent(bytes), (AdapterEvent{AEV_ENCLOSURE_ALERT, 1, 0x100, -32768, 2}));
}

}  // namespace
