/*
 * Checks the path of a command from ExecuteCommand to the packet that reaches a port, and the
 * parts it rests on: the port scan, the command table and the packet header codec. The fake ports
 * record each packet, and a handler set by a test chooses the status and data of the answer. The
 * first command of a process state triggers the scan, which leaves a probe packet at the port
 * ahead of the real ones. The PortScan tests therefore use bare FakePorts and issue that first
 * command themselves, while the table and codec tests need no port at all.
 */
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <vector>

#include "protocol/command_table.h"
#include "engine/transport/execute_command.h"
#include "protocol/opcodes.h"
#include "engine/sessions/port_scan.h"
#include "platform/base/byte_order.h"
#include "platform/win32/message_box.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/fake_port.h"

using testing_support::EngineWorld;
using testing_support::FakePorts;

namespace {

// Every command here runs in an all-access session, as the program's own do after login.
class ExecuteCommandTest : public ::testing::Test {
protected:
  // A failed assertion here keeps the test body from running, so no test goes on without its
  // session. Opening the session is also the first command, so the port scan is over before a test
  // starts.
  void SetUp() override {
    ASSERT_EQ(world.OpenAllAccess(), CMD_OK);
  }
  EngineWorld world{1};
  FakePorts& ports = world.ports;
};

TEST_F(ExecuteCommandTest, PacketBytesOfAnOutCommand) {
  uint8_t rate = 0x37;
  uint32_t length = 1;
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(OP_SET_REBUILD_RATE, 0), 0x101, 2, 3, &length, &rate), CMD_OK);

  // The scan's probe came first; the command is the second packet.
  auto packets = ports[0].Packets();
  ASSERT_EQ(packets.size(), 2u);
  const std::vector<uint8_t>& p = packets[1];
  // The packet is a 36 byte header followed by the data, here one byte.
  ASSERT_EQ(p.size(), 36u + 1u);
  EXPECT_EQ(le::Get32(&p[0]), 28u);
  EXPECT_EQ(le::Get32(&p[12]), 864000u);
  // This length field counts the 8 command bytes (opcode, marker and six parameters) as well as
  // the data: 1 + 8 = 9.
  EXPECT_EQ(le::Get32(&p[24]), 1u + 8u);
  EXPECT_EQ(p[28], OP_SET_REBUILD_RATE);
  EXPECT_EQ(p[29], 0xAA) << "sent with the marker";
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 30, p.begin() + 36), (std::vector<uint8_t>{0x01, 2, 3, 0, 0, 0}))
      << "parameters truncated to 8 bits";
  EXPECT_EQ(p[36], 0x37);
}

TEST_F(ExecuteCommandTest, AnswerDeliveryByStatus) {
  struct Case {
    uint8_t status;
    CommandResult result;
    uint32_t delivered;
  };
  // Statuses up to 15 are passed on as the result together with the data. From 16 on no data is
  // delivered, and 0xFF becomes CMD_FAILED. The cases 15 and 16 pin the border.
  const Case cases[] = {
      {0, CMD_OK, 4}, {5, 5, 4}, {15, 15, 4}, {16, 16, 0}, {0xFF, CMD_FAILED, 0},
  };
  for (const Case& c : cases) {
    // Other opcodes get status 0, so the case's status affects the command under test alone.
    ports[0].SetHandler([&](const IoctlHeader& h, uint8_t* data, uint32_t n) {
      if (h.opcode == OP_REBUILD_PROGRESS && n == 4) le::Put32(data, 0x11223344);
      return h.opcode == OP_REBUILD_PROGRESS ? c.status : uint8_t{0};
    });
    // Filled with nines so that an answer left undelivered can be told from a delivered one.
    std::array<uint8_t, 4> answer = {9, 9, 9, 9};
    // The caller passes 0 and gets 4 back: for a command that reads, the length comes from the
    // table, not from the caller.
    uint32_t length = 0;
    EXPECT_EQ(ExecuteCommand(MakeCommandWord(OP_REBUILD_PROGRESS, 0), 1, 2, 0, &length, answer.data()), c.result)
        << int(c.status);
    EXPECT_EQ(length, c.delivered) << int(c.status);
    EXPECT_EQ(le::Get32(answer.data()) == 0x11223344, c.delivered != 0) << int(c.status);
  }
}

TEST_F(ExecuteCommandTest, AnUnansweredPacketIsNoAnswerWithNoData) {
  std::array<uint8_t, 188> answer{};
  uint32_t length = 0;
  // Succeeds first, to show that the port works and the later failure comes from the refusal.
  ASSERT_EQ(ExecuteCommand(MakeCommandWord(OP_ENQUIRY, 0), 0, 0, 0, &length, answer.data()), CMD_OK);
  ports[0].SetRefuse(true);
  length = 0;
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(OP_ENQUIRY, 0), 0, 0, 0, &length, answer.data()), CMD_NO_ANSWER);
  EXPECT_EQ(length, 0u);
}

TEST_F(ExecuteCommandTest, LengthsAgainstTheTable) {
  // One byte larger than the longest table length used here, so the case that is one above still
  // has real memory behind it.
  std::array<uint8_t, 1437> buffer{};
  struct Case {
    uint8_t opcode;
    uint32_t length;
    CommandResult result;
  };
  const Case cases[] = {
      {OP_WRITE_CONFIG, 1436, CMD_OK},       // out: exactly the table's length
      {OP_WRITE_CONFIG, 1437, CMD_FAILED},   // one above
      {OP_WRITE_CONFIG, 100, CMD_FAILED},    // short: the adapter would read bytes never given
      {OP_ENQUIRY, 188, CMD_OK},             // in: a length up to the table's is accepted
      {OP_ENQUIRY, 189, CMD_FAILED},
      {OP_FLUSH_CACHE, 1, CMD_FAILED},
      {0x02, 0, CMD_FAILED},                 // driver-only opcode: not in the table
      {0xC1, 0, CMD_FAILED},
  };
  for (const Case& c : cases) {
    // Drops the packets of the scan and of earlier cases; otherwise the check that nothing was
    // sent would count them.
    ports[0].ClearPackets();
    // A fresh copy, because the call overwrites the length with the number of bytes delivered.
    uint32_t length = c.length;
    EXPECT_EQ(ExecuteCommand(MakeCommandWord(c.opcode, 0), 0, 0, 0, &length, buffer.data()), c.result)
        << std::hex << int(c.opcode) << " " << std::dec << c.length;
    if (c.result == CMD_FAILED) {
      EXPECT_EQ(length, 0u);
      EXPECT_TRUE(ports[0].Packets().empty()) << "nothing sent";
    }
  }
}

TEST_F(ExecuteCommandTest, ExitCodeBitsOnlyOnSuccess) {
  std::array<uint8_t, 1436> block{};
  uint8_t status = 3;
  ports[0].SetHandler(
      [&](const IoctlHeader& h, uint8_t*, uint32_t) { return h.opcode == OP_ADAPTER_INQUIRY ? uint8_t{0} : status; });
  uint32_t length = 1436;
  EXPECT_EQ(SendAdapterCommand(MakeCommandWord(OP_WRITE_CONFIG, 0), 0, 0, 0, &length, block.data()), 3u);
  length = 0;
  EXPECT_EQ(SendAdapterCommand(MakeCommandWord(OP_INITIALIZE, 0), 0, 0, 0, &length, nullptr), 3u);
  // Checked after both commands failed with status 3: neither may leave its bit in the exit code.
  EXPECT_EQ(Sessions().ProcessExitCode, 0u);

  status = 0;
  length = 1436;
  EXPECT_EQ(SendAdapterCommand(MakeCommandWord(OP_WRITE_CONFIG, 0), 0, 0, 0, &length, block.data()), CMD_OK);
  EXPECT_EQ(Sessions().ProcessExitCode, EXIT_CONFIG_WRITTEN);
  length = 0;
  EXPECT_EQ(SendAdapterCommand(MakeCommandWord(OP_INITIALIZE, 0), 0, 0, 0, &length, nullptr), CMD_OK);
  // The second success adds its bit to the first, so one exit code reports both.
  EXPECT_EQ(Sessions().ProcessExitCode, EXIT_CONFIG_WRITTEN | EXIT_INITIALIZED);
}

TEST(PortScan, FirstCommandScansAndKeepsAnsweringPortsUpToSix) {
  FakePorts ports(8);
  // A port that opens but answers the probe with a nonzero status is not kept.
  ports[1].SetHandler([](const IoctlHeader& h, uint8_t*, uint32_t) { return h.opcode == OP_ADAPTER_INQUIRY ? 2 : 0; });
  ports[3].SetRefuse(true);

  // Even a command the table refuses runs the scan first.
  uint32_t length = 0;
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(0xC1, 0), 0, 0, 0, &length, nullptr), CMD_FAILED);
  EXPECT_FALSE(Sessions().ScanPending);
  // Of the eight ports, 1 and 3 drop out, which leaves 0, 2, 4, 5, 6 and 7. The kept list has no
  // gaps, so an adapter index is a position in it and not a port number: index 1 is port 2, and
  // index 5 is port 7.
  ASSERT_EQ(Sessions().AdapterPorts.count, 6u);
  EXPECT_STREQ(Sessions().AdapterPorts.names[0], "\\\\.\\scsi0:");
  EXPECT_STREQ(Sessions().AdapterPorts.names[1], "\\\\.\\scsi2:") << "port 1 did not answer the probe";
  EXPECT_STREQ(Sessions().AdapterPorts.names[2], "\\\\.\\scsi4:");
  EXPECT_STREQ(Sessions().AdapterPorts.names[5], "\\\\.\\scsi7:");

  // An adapter index past the kept ones fails without a packet.
  ports[7].ClearPackets();
  length = 0;
  std::array<uint8_t, 188> answer{};
  // The adapter index is the second argument of MakeCommandWord. Six ports are kept, with indexes
  // 0 to 5, so 6 is the first invalid one.
  EXPECT_EQ(ExecuteCommand(MakeCommandWord(OP_ENQUIRY, 6), 0, 0, 0, &length, answer.data()), CMD_FAILED);
}

TEST(PortScan, StopsAtTheFirstNameThatDoesNotOpen) {
  FakePorts ports(2);
  // Port 1 no longer opens at all, unlike a port that opens and stays silent, which the scan
  // passes over.
  win32::UnregisterDevice(FakePorts::Name(1));
  uint32_t length = 0;
  ExecuteCommand(MakeCommandWord(OP_FLUSH_CACHE, 0), 0, 0, 0, &length, nullptr);
  EXPECT_EQ(Sessions().AdapterPorts.count, 1u);
}

// The 72 rows as the adapter and the driver know them, written out here rather than taken
// from the table, so that a row that changes fails: opcode, direction, data length, whether a
// pass-through block goes ahead of the data, whether it may run on a worker thread.
TEST(CommandTable, EveryRowAsTheAdapterKnowsIt) {
  constexpr uint32_t N = DIR_NONE, I = DIR_IN, O = DIR_OUT, B = DIR_BOTH;
  struct Row {
    uint8_t opcode;
    uint32_t direction;
    uint32_t length;
    bool passThrough;
    bool thread;
  };
  const Row rows[] = {
      {0x04, I, 188, false, false},  {0x05, I, 152, false, false},   {0x06, N, 0, false, false},
      {0x07, I, 1436, false, false}, {0x08, N, 0, false, false},     {0x09, N, 0, false, false},
      {0x0A, N, 0, false, false},    {0x0B, N, 0, false, false},     {0x18, I, 4, false, false},
      {0x19, I, 4, false, false},    {0x1B, I, 4, false, false},     {0x20, O, 1436, false, false},
      {0x23, I, 1, false, false},    {0x24, O, 1, false, false},     {0x26, N, 0, false, false},
      {0x28, N, 0, false, false},    {0x29, N, 0, false, false},     {0x2B, N, 0, false, false},
      {0x31, B, 1, false, false},    {0x32, I, 2, false, false},     {0x33, O, 2, false, false},
      {0x37, B, 8, false, false},    {0x51, B, 1, false, false},     {0x53, I, 81, false, false},
      {0x55, B, 1, false, false},    {0x56, B, 1, false, false},     {0x60, B, 16, false, false},
      {0x61, I, 1, false, false},    {0x64, B, 4, false, false},     {0x67, I, 2204, false, false},
      {0x68, O, 2204, false, false}, {0x69, I, 101, false, false},   {0x6A, N, 0, false, false},
      {0x71, I, 8, false, false},    {0x72, O, 8, false, false},     {0x73, N, 0, false, false},
      {0x74, N, 0, false, false},    {0x75, N, 0, false, false},     {0x76, N, 0, false, false},
      {0x77, I, 2, false, false},    {0xC0, I, 1, false, false},     {0xC3, I, 192, false, false},
      {0xC4, I, 38, true, false},    {0xC5, I, 8, true, false},      {0xC6, N, 0, true, true},
      {0xC7, N, 4, false, false},    {0xC8, N, 4096, true, true},    {0xC9, I, 1, false, false},
      {0xCA, N, 0, false, false},    {0xCB, N, 0, true, true},       {0xCC, N, 0, true, true},
      {0xCD, N, 0, true, true},      {0xCE, I, 512, false, false},   {0xCF, I, 52, true, false},
      {0xD1, O, 128, false, false},  {0xD2, N, 0, false, false},     {0xD3, N, 0, false, false},
      {0xD4, N, 0, false, false},    {0xD5, N, 16, true, false},     {0xD6, N, 16, true, false},
      {0xD7, I, 4, true, false},     {0xD8, I, 284, true, false},    {0xD9, I, 100, true, false},
      {0xDA, I, 100, true, false},   {0xDB, I, 1436, false, false},  {0xDC, O, 1436, false, false},
      {0xDD, I, 12, false, false},   {0xDE, I, 4, false, false},     {0xE0, N, 100, true, false},
      {0xE1, N, 4, false, false},    {0xE2, I, 2204, false, false},  {0xE3, O, 2204, false, false},
  };
  ASSERT_EQ(std::size(rows), 72u);
  // Remembers which opcodes have a row, so that the loop at the end can test all the remaining
  // values as unknown.
  bool listed[256] = {};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << int(r.opcode));
    listed[r.opcode] = true;
    EXPECT_TRUE(IsKnownCmd(r.opcode));
    // Looked up with a first parameter of 0, since direction and length can depend on it: row 0xD2
    // is the session open, which returns nothing for 0 and 4 bytes for 1.
    EXPECT_EQ(DirectionForCmd(r.opcode, 0), r.direction);
    EXPECT_EQ(DataLen(r.opcode, 0), r.length);
    EXPECT_EQ(IsPassThroughCmd(r.opcode), r.passThrough);
    EXPECT_EQ(IsThreadCmd(r.opcode), r.thread);
  }
  // The view-only open answers its session number.
  EXPECT_EQ(DirectionForCmd(0xD2, 1), I);
  EXPECT_EQ(DataLen(0xD2, 1), 4u);
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int op = 0; op < 256; ++op) {
    if (!listed[op]) {
      EXPECT_FALSE(IsKnownCmd(static_cast<uint8_t>(op))) << "opcode " << op << " is in no row";
    }
  }
}

TEST(CommandTable, SessionOpenLengthFollowsP1AndUnknownOpcodesSayWhy) {
  EXPECT_EQ(DataLen(PCMD_OPEN_SESSION, 1), 4u);
  EXPECT_EQ(DirectionForCmd(PCMD_OPEN_SESSION, 1), DIR_IN);
  EXPECT_EQ(DataLen(PCMD_OPEN_SESSION, 0), 0u);
  EXPECT_EQ(DirectionForCmd(PCMD_OPEN_SESSION, 0), DIR_NONE);
  EXPECT_FALSE(IsKnownCmd(PCMD_POLL_EVENT));
  EXPECT_TRUE(IsPassThroughCmd(PCMD_IDENTIFY_DEVICE));
  for (uint8_t op : {PCMD_FORMAT_DEVICE, PCMD_START_DIAGNOSTICS, PCMD_ERASE_DEVICE, PCMD_REWIND_DEVICE, PCMD_EJECT_DEVICE})
    EXPECT_TRUE(IsThreadCmd(op));

  std::string caption;
  // Takes the place of the real message box, so the test can read the caption and no one has to
  // press a button.
  win32::SetMessageBoxPresenter([&](HWND, const char*, const char* c, UINT) {
    caption = c;
    return IDOK;
  });
  // An unknown opcode gives 0 and a message box whose caption names the function asked and the
  // opcode in hexadecimal, without leading zeros: 0x2, not 0x02.
  EXPECT_EQ(DataLen(0xDF, 0), 0u);
  EXPECT_EQ(caption, "DataLen: Unknown TrevlCall(0xdf)");
  EXPECT_EQ(DirectionForCmd(0x02, 0), 0u);
  EXPECT_EQ(caption, "DirectionForCmd: Unknown TrevlCall(0x2)");
  // The presenter outlives this test and holds a reference to the local caption, so it has to be
  // removed before the function returns.
  win32::SetMessageBoxPresenter(nullptr);
}

TEST(IoctlHeaderCodec, RoundTripAndBounds) {
  IoctlHeader h;
  // The length is 104 in all. Taking off the 8 command bytes leaves the 96 data bytes expected
  // below.
  h.length = 60 + 36 + 8;
  h.opcode = 0x03;
  h.params[0] = 7;
  uint8_t bytes[140] = {};
  EncodeIoctlHeader(h, bytes);
  IoctlHeader back;
  ASSERT_EQ(DecodeIoctlHeader(bytes, sizeof bytes, &back), IoctlDecodeStatus::Ok);
  EXPECT_EQ(back.dataLength(), 96u);
  EXPECT_EQ(back.opcode, 0x03);
  EXPECT_EQ(back.params[0], 7);
  // The test sets no status in h, yet the marker comes back: a header carries it unless told
  // otherwise.
  EXPECT_EQ(back.status, IOCTL_MARKER);
  // One byte less than the 36 byte header.
  EXPECT_EQ(DecodeIoctlHeader(bytes, 35, &back), IoctlDecodeStatus::TooShort);
  // The header promises 36 + 96 = 132 bytes and the buffer is said to hold 131, so it is one byte
  // short.
  EXPECT_EQ(DecodeIoctlHeader(bytes, 36 + 95, &back), IoctlDecodeStatus::LengthBeyondBuffer);
  // The first field holds the header length, which is 28 in a valid packet. The rest of the header
  // stays valid, so this field alone causes the error.
  le::Put32(bytes, 27);
  EXPECT_EQ(DecodeIoctlHeader(bytes, sizeof bytes, &back), IoctlDecodeStatus::BadHeaderLength);

  // Asks for 8 data bytes with a pass-through block. That block takes 60 bytes between header and
  // data, so the data starts at 36 + 60 = 96 and the packet is 104 bytes long.
  auto packet = IoctlPacket::Allocate(8, true);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->size(), 36u + 60u + 8u);
  EXPECT_EQ(packet->data() - packet->bytes(), 96);
  for (uint32_t i = 0; i < packet->size(); ++i) ASSERT_EQ(packet->bytes()[i], 0) << "zeroed at " << i;
}

}  // namespace
