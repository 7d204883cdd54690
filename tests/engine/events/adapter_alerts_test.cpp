/*
 * Checks how battery status bytes and enclosure alert words become RAID.LOG lines and system
 * events. Each test calls a report function with raw bits, then reads back both the log text and
 * the event file and compares them with the expected wording, id and type. The battery text also
 * depends on the charge state remembered from the previous report, so that shared state is set
 * before each battery case.
 */
#include "tests/engine/logs/log_test_support.h"

namespace {

class AdapterAlerts : public ProgramDirectoryTest {
protected:
  void SetUp() override {
    ProgramDirectoryTest::SetUp();
    source_ = EventLogSource(kEventSourceName);
    // A fatal failure here keeps the test body from running, so a source that did not open is not
    // mistaken for wrong event text.
    ASSERT_TRUE(source_.enabled());
  }
  EventLogSource source_;
};

TEST_F(AdapterAlerts, BatteryBytesGiveTheirTextAndId) {
  struct Case {
    uint8_t status;
    int mode;
    uint8_t lastCharge;
    const char* conditions;  // after "Battery backup"
    uint32_t id;
  };
  // Bit 0x01 hides every other condition, so 0x7F gives only the missing module, and in 0x0A the
  // missing pack hides low voltage. Bits 0x30 hold the charge state. The first inquiry names it
  // even if unchanged, while an event names trickle charge or a failed boost only when it differs
  // from the last state, and leaves a running boost out. Charge state 0x30 has no text. With 0x76
  // the three other faults are joined in a fixed order.
  const Case cases[] = {
      {0x01, kBatteryFirstInquiry, 0x30, ":Module missing", kEventBatteryWarning},
      {0x7F, kBatteryEvent, 0x30, ":Module missing", kEventBatteryWarning},
      {0x0A, kBatteryFirstInquiry, 0x30, ":Battery pack missing", kEventBatteryWarning},
      {0x10, kBatteryFirstInquiry, 0x30, ":Boost Charging in progress ", kEventBatteryInformation},
      {0x10, kBatteryEvent, 0x10, "", kEventBatteryInformation},
      {0x10, kBatteryEvent, 0x00, "", kEventBatteryInformation},
      {0x00, kBatteryFirstInquiry, 0x30, ":Trickle charge on ", kEventBatteryInformation},
      {0x00, kBatteryEvent, 0x10, ":Trickle charge on ", kEventBatteryInformation},
      {0x00, kBatteryEvent, 0x00, "", kEventBatteryInformation},
      {0x20, kBatteryFirstInquiry, 0x20, ":Boost Charging failed ", kEventBatteryWarning},
      {0x20, kBatteryEvent, 0x00, ":Boost Charging failed ", kEventBatteryWarning},
      {0x20, kBatteryEvent, 0x20, "", kEventBatteryInformation},
      {0x30, kBatteryFirstInquiry, 0x00, "", kEventBatteryInformation},
      {0x46 | 0x30, kBatteryEvent, 0x30, ":Voltage low :Temparature out of range :Battery life low ",
       kEventBatteryWarning},
      {0x02, kBatteryFirstInquiry, 0x30, ":Voltage low :Trickle charge on ", kEventBatteryWarning},
  };
  for (const auto& c : cases) {
    // Both files are removed so that the exact comparisons below see this case's output alone.
    std::remove(PathOf("RAID.LOG").c_str());
    std::remove(win32::EventLogFile().c_str());
    Logs().LastChargeState = c.lastCharge;
    const std::string text = std::string("Battery backup") + c.conditions;
    EXPECT_EQ(ReportBatteryStatus(c.status, c.mode, 3, source_), c.id) << text;
    EXPECT_EQ(Log(), text + " - " + kTime);
    // The charge bits are remembered even when the text leaves them out: 0x7F stores 0x30 though
    // only the missing module is named.
    EXPECT_EQ(Logs().LastChargeState, c.status & 0x30);
    auto events = win32::ReadEventLogFile();
    ASSERT_EQ(events.size(), 1u) << text;
    EXPECT_EQ(events[0].id, c.id);
    EXPECT_EQ(events[0].type, c.id == kEventBatteryWarning ? "warning" : "information");
    EXPECT_EQ(events[0].message,
              "Keystage Battery Backup Alert\r\n\r\nAdapterNo  : 3\r\n\r\nMessage  : " + text + "\r\n\r\n");
  }
}

TEST_F(AdapterAlerts, AnEnclosureAlertNamesEveryBitSet) {
  // 0x5 has bits 0 and 2 set, hence fans 0 and 2 on a single line and in a single event.
  ReportEnclosureAlert(1, 0x5, 0, 0, source_);
  EXPECT_EQ(Log(), std::string("Enclosure Alert on Channel 1 - ") + kTime + "\tStatus changed for FAN 0 2\n");
  auto events = win32::ReadEventLogFile();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, kEventEnclosureAlert);
  EXPECT_EQ(events[0].type, "warning");
  EXPECT_EQ(events[0].message,
            "Keystage Enclosure Alert\r\n\r\nChannel  : 1\r\n\r\nMessage  : \tStatus changed for FAN 0 2\r\n\r\n");
  EXPECT_EQ(syslog_.size(), 1u);
}

TEST_F(AdapterAlerts, EachWordOfAnEnclosureAlertHasItsLine) {
  std::string allFans = "\tStatus changed for FAN";
  for (int bit = 0; bit < 32; ++bit) allFans += " " + std::to_string(bit);  // far beyond a 64-byte line
  struct Case {
    uint32_t fans, supplies;
    uint16_t temperature;
    std::vector<std::string> lines;
  };
  // Bit 15 of the temperature word gives the general text and suppresses the sensor list, so
  // 0xC003 names no sensor while 0x4002 names 1 and 14. With all words zero the heading is still
  // logged but no event is written.
  const Case cases[] = {
      {0, 0, 0, {}},
      {0xFFFFFFFFu, 0, 0, {allFans}},
      {0, 0x80000001u, 0, {"\tStatus changed for POWER SUPPLY 0 31"}},
      {0, 0, 0x8000, {"\tTemparature out of range"}},
      {0, 0, 0xC003, {"\tTemparature out of range"}},
      {0, 0, 0x4002, {"\tTemparature out of range for sensor 1 14"}},
      {0x2, 0x4, 0x1, {"\tStatus changed for FAN 1", "\tStatus changed for POWER SUPPLY 2",
                       "\tTemparature out of range for sensor 0"}},
  };
  for (const auto& c : cases) {
    std::remove(PathOf("RAID.LOG").c_str());
    std::remove(win32::EventLogFile().c_str());
    ReportEnclosureAlert(2, c.fans, c.supplies, c.temperature, source_);
    std::string expected = std::string("Enclosure Alert on Channel 2 - ") + kTime;
    for (const auto& line : c.lines) expected += line + "\n";
    EXPECT_EQ(Log(), expected);
    auto events = win32::ReadEventLogFile();
    // Stops before the loop on a mismatch, since `c.lines` is indexed by event number. Events must
    // come in the order fans, supplies, temperature.
    ASSERT_EQ(events.size(), c.lines.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_NE(events[i].message.find("Channel  : 2\r\n\r\nMessage  : " + c.lines[i] + "\r\n"), std::string::npos)
          << events[i].message;
    }
  }
}

TEST_F(AdapterAlerts, ADisabledSourceStillLeavesTheLogLines) {
  EventLogSource disabled;
  // The returned id describes the battery condition, not whether an event was written, so it is
  // the same with a disabled source.
  EXPECT_EQ(ReportBatteryStatus(0x01, kBatteryEvent, 0, disabled), kEventBatteryWarning);
  ReportEnclosureAlert(0, 1, 0, 0, disabled);
  EXPECT_EQ(Log(), std::string("Battery backup:Module missing - ") + kTime + "Enclosure Alert on Channel 0 - " +
                       kTime + "\tStatus changed for FAN 0\n");
  EXPECT_TRUE(win32::ReadEventLogFile().empty());
}

}  // namespace
