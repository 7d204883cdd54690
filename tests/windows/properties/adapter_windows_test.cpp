// The adapter and channel windows over the embedded machine: the versions, rate and cache the
// machine reports, RAID.CON shown whole, a failed inquiry, a channel before and after it is
// deactivated, and the termination texts.
#include "protocol/opcodes.h"
#include "shell/adapter_panel/array_bookkeeping.h"
#include "tests/windows/properties/property_machine_fixture.h"
#include "windows/config/configuration_text.h"
#include "windows/properties/adapter_properties.h"

namespace propertytest {
namespace {

// Each test queues the scripted user's steps first and then calls the function that shows the
// window; the script reads the texts and closes the window while that call runs. The texts land in
// locals and are compared afterwards with the machine's description, a direct request or the saved
// file. Two tests make one opcode fail to reach the error message. The last test needs no machine.
class AdapterWindowsTest : public PropertyMachineTest {};

TEST_F(AdapterWindowsTest, TheAdapterAsTheMachineReportsItWithTheWholeConfigurationText) {
  ASSERT_NO_FATAL_FAILURE(Open());
  std::string version, bios, rate, cache, text;
  // The texts are read before the press because Shown looks only in the window in front. Both
  // openings share this step, so the second overwrites every text.
  auto look = [&] {
    version = Shown("VERSION");
    bios = Shown("BIOS_VERSION");
    rate = Shown("REBUILD_RATE");
    cache = Shown("CACHE_SIZE");
    text = Shown("RAIDINFO");
    Press("OK_BUTTON");
  };
  user.Then("the adapter window", [] { return FrontIs("ADAPTER_PROPERTIES_NEW"); }, look);
  ShowAdapterProperties(Panel());
  ASSERT_TRUE(user.Done());
  const adapter::AdapterIdentity& id = machine->Hardware().Description().adapters[0].identity;
  EXPECT_EQ(version, id.firmwareVersion.substr(0, 4));
  EXPECT_EQ(bios, id.biosVersion.substr(0, 4));
  EXPECT_EQ(cache, std::to_string(id.cacheMegabytes) + " [MB]");
  // The rate is asked of the adapter by a separate request; the window must show that byte as a
  // plain decimal number.
  uint8_t rateByte[4] = {};
  ASSERT_EQ(Run(REQ_GET_REBUILD_RATE, rateByte), 0);
  EXPECT_EQ(rate, std::to_string(rateByte[0]));
  // With no logical drive the text is its first two lines.
  EXPECT_EQ(text, "\nNumber Of Logical Drives: 0. \n");

  ASSERT_NO_FATAL_FAILURE(SaveLogicalDrives());
  user.Then("the adapter window again", [] { return FrontIs("ADAPTER_PROPERTIES_NEW"); }, look);
  ShowAdapterProperties(Panel());
  ASSERT_TRUE(user.Done());
  EXPECT_EQ(text, shelltest::ReadFile(scratch.PathOf("RAID.CON")));
  EXPECT_EQ(text, ConfigurationText(Panel()->DisplayImage()));
}

TEST_F(AdapterWindowsTest, AFailedInquiryShowsTheMessageAndNoWindow) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Set only after Open, because the login and the opening of the server send their commands
  // through the same check.
  failing = OP_ADAPTER_INQUIRY;
  bool windowSeen = false;
  std::vector<std::string> lines;
  user.Then("the message", [&] {
    // Keeps a sighting from an earlier try of this condition, so a window that came up before the
    // message still counts.
    windowSeen = windowSeen || FrontIs("ADAPTER_PROPERTIES_NEW");
    return MessageShown(" !!! Error in System !!!");
  }, [&] {
    lines = shelltest::PromptTexts(Front());
    ClickAt(shelltest::ButtonWithText(Front(), "~OK"));
  });
  ShowAdapterProperties(Panel());
  EXPECT_TRUE(user.Done());
  EXPECT_FALSE(windowSeen);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "   Failed to Configure. "), lines.end());
  EXPECT_EQ(Front(), main);
}

TEST_F(AdapterWindowsTest, AChannelBeforeAndAfterItIsDeactivated) {
  ASSERT_NO_FATAL_FAILURE(Open());
  std::string title, state, termination;
  auto look = [&] {
    title = Front()->Text();
    state = Shown("STATE_PROMPT");
    termination = Shown("TERMI_PROMPT");
    Press("OK_BUTTON");
  };
  user.Then("channel 2", [] { return FrontIs("CHANNEL_INFO"); }, look);
  // The argument is 0-based and the title 1-based, so 1 gives "Channel 2". The result is 0 here
  // and 1 when the channel inquiry fails, as at the end of this test.
  EXPECT_EQ(ShowChannelInfo(Panel(), 1), 0);
  ASSERT_TRUE(user.Done());
  EXPECT_EQ(title, "Channel 2");
  EXPECT_EQ(state, "Activated");
  EXPECT_EQ(termination, "Wide Terminated");

  ASSERT_EQ(Run(REQ_DEACTIVATE_CHANNEL, nullptr, 1), 0);
  user.Then("channel 2 again", [] { return FrontIs("CHANNEL_INFO"); }, look);
  EXPECT_EQ(ShowChannelInfo(Panel(), 1), 0);
  ASSERT_TRUE(user.Done());
  EXPECT_EQ(state, "Deactivated");

  failing = OP_GET_CHANNEL_INFO;
  user.Then("the message", [] { return MessageShown(" !!! Error in System !!!"); },
            [] { ClickAt(shelltest::ButtonWithText(Front(), "~OK")); });
  EXPECT_EQ(ShowChannelInfo(Panel(), 0), 1);
  EXPECT_TRUE(user.Done());
}

TEST(TerminationTextTest, WideNarrowOrNone) {
  struct Case {
    uint8_t wide, narrow;
    int channel;
    const char* text;
  };
  // Bit n of each mask belongs to channel n, and wide wins over narrow. Channel 2 has bit 0x04, so
  // 0x04 in both masks gives wide; 0x01 in both concerns channel 0 and leaves channel 1
  // unterminated.
  const Case cases[] = {{0x00, 0x00, 0, "Not Terminated"}, {0x00, 0x02, 1, "Narrow Terminated"},
                        {0x04, 0x04, 2, "Wide Terminated"}, {0x04, 0x00, 2, "Wide Terminated"},
                        {0x01, 0x01, 1, "Not Terminated"}};
  for (const Case& c : cases) EXPECT_STREQ(TerminationText(c.channel, c.wide, c.narrow), c.text) << c.channel;
}

}  // namespace
}  // namespace propertytest
