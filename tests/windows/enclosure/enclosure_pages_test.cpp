// The enclosure pages as the view reads them, the state texts of fans and power supplies, and
// the rows of the property lists: offsets, counts held to the page, unknown values.
#include <gtest/gtest.h>

#include <vector>

#include "windows/enclosure/enclosure_pages.h"
#include "windows/enclosure/enclosure_properties.h"
#include "windows/enclosure/enclosure_status.h"

namespace {

std::vector<uint8_t> Pages(uint8_t fans, uint8_t supplies, uint8_t slots, uint8_t sensors) {
  std::vector<uint8_t> b(ENCLOSURE_PAGES_SIZE, 0);
  b[0] = fans;
  b[1] = supplies;
  b[2] = slots;
  b[4] = sensors;
  for (size_t i = 100; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);  // every status byte its offset
  return b;
}

TEST(EnclosurePagesTest, TheStatusBytesFollowEachOtherAfterTheCounts) {
  struct Case {
    uint8_t fans, supplies, slots, sensors;
    int fanCount, supplyCount, sensorCount;
    int firstSupply, firstTemperature;  // offsets in the buffer
  };
  const Case cases[] = {
      {3, 2, 4, 2, 3, 2, 2, 103, 111},      // the SAF-TE layout: 100 + F + P + S + 2
      {2, 3, 0, 0, 2, 3, 0, 102, 107},      // no slots, no sensors
      {0, 0, 0, 5, 0, 0, 5, 100, 102},      // sensors only
      {200, 9, 9, 9, 100, 0, 0, 200, 200},  // a fan count past the page takes it all
      {60, 30, 20, 50, 60, 30, 0, 160, 200},  // the slots use up the page: no sensor fits
      {50, 30, 10, 50, 50, 30, 8, 150, 192},  // the sensors are held to what is left
  };
  for (const Case& c : cases) {
    EnclosurePageContents pages;
    const std::vector<uint8_t> b = Pages(c.fans, c.supplies, c.slots, c.sensors);
    ASSERT_TRUE(ReadEnclosurePages(b.data(), b.size(), &pages));
    EXPECT_EQ(pages.fanCount, c.fanCount) << int(c.fans);
    EXPECT_EQ(pages.supplyCount, c.supplyCount) << int(c.fans);
    EXPECT_EQ(pages.sensorCount, c.sensorCount) << int(c.fans);
    ASSERT_EQ(pages.fans.size(), static_cast<size_t>(c.fanCount));
    ASSERT_EQ(pages.supplies.size(), static_cast<size_t>(c.supplyCount));
    ASSERT_EQ(pages.temperatures.size(), static_cast<size_t>(c.sensorCount));
    if (c.fanCount) {
      EXPECT_EQ(pages.fans[0], 100);
    }
    if (c.supplyCount) {
      EXPECT_EQ(pages.supplies[0], c.firstSupply);
    }
    if (c.sensorCount) {
      EXPECT_EQ(pages.temperatures[0], c.firstTemperature);
      EXPECT_LT(c.firstTemperature + c.sensorCount - 1, 200);
    }
  }
  EnclosurePageContents pages;
  const std::vector<uint8_t> b = Pages(1, 1, 1, 1);
  EXPECT_FALSE(ReadEnclosurePages(b.data(), b.size() - 1, &pages));
  EXPECT_FALSE(ReadEnclosurePages(nullptr, b.size(), &pages));
}

TEST(EnclosurePagesTest, StateTexts) {
  const std::vector<std::pair<uint8_t, const char*>> fans = {
      {0, "Operational"}, {1, "Malfunctioning"}, {2, "Not present"}, {3, "Not Reportable"}, {0x80, "Not Reportable"}};
  for (const auto& [status, text] : fans) EXPECT_STREQ(FanStateText(FanStateIndex(status)), text) << int(status);
  const std::vector<std::pair<uint8_t, const char*>> supplies = {
      {0, "Operational and On"},     {2, "Malfunctioning"}, {16, "Malfunctioning and On"},
      {17, "Malfunctioning and Off"}, {32, "Not present"},  {33, "Present"},
      {128, "Not Reportable"},        {1, "Malfunctioning"}, {3, "Malfunctioning and Off"},
      {6, "Not Reportable"},          {7, "Unknown"},        {0x55, "Unknown"}, {255, "Unknown"}};
  for (const auto& [status, text] : supplies)
    EXPECT_STREQ(SupplyStateText(SupplyStateIndex(status)), text) << int(status);
}

TEST(EnclosurePagesTest, PropertyRows) {
  const uint8_t fans[] = {0, 1, 3};
  EXPECT_EQ(SafteRows("Fan", fans, 3, FanStateTexts(), FAN_STATE_TEXTS),
            (std::vector<std::string>{"Fan 1: Operational", "Fan 2: Malfunctioning", "Fan 3: Not Reportable"}));
  const uint8_t temperatures[] = {85, 5};
  EXPECT_EQ(SafteRows("Sensor", temperatures, 2, nullptr, 0),
            (std::vector<std::string>{"Sensor 1:Temp. 75 F", "Sensor 2:Temp. -5 F"}));
  EXPECT_EQ(SafteRows("Fan", fans, 0, FanStateTexts(), FAN_STATE_TEXTS),
            (std::vector<std::string>{"Nothing to display"}));
  const uint8_t outside[] = {9};  // an index past the texts
  EXPECT_EQ(SafteRows("Fan", outside, 1, FanStateTexts(), FAN_STATE_TEXTS),
            (std::vector<std::string>{"Fan 1: Unknown"}));
}

TEST(EnclosurePagesTest, InsertionCountsOnlyForTheSlotsTheAnswerCounts) {
  std::vector<uint8_t> answer(84, 0);
  answer[48] = 3;
  answer[52] = 7;
  answer[56] = 0x34;
  answer[57] = 0x12;
  answer[58] = 9;  // past the three counts
  EXPECT_EQ(EnclosureInsertionCount(answer.data(), answer.size(), 0), 7);
  EXPECT_EQ(EnclosureInsertionCount(answer.data(), answer.size(), 2), 0x1234);
  EXPECT_EQ(EnclosureInsertionCount(answer.data(), answer.size(), 3), -1);
  EXPECT_EQ(EnclosureInsertionCount(answer.data(), answer.size(), -1), -1);
  answer[48] = 200;  // held to the 16 counts the answer can carry
  EXPECT_EQ(EnclosureInsertionCount(answer.data(), answer.size(), 15), 0);
  EXPECT_EQ(EnclosureInsertionCount(answer.data(), answer.size(), 16), -1);
  EXPECT_EQ(EnclosureInsertionCount(answer.data(), 83, 0), -1);
}

}  // namespace
