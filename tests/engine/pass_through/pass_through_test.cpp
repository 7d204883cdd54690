/*
 * Checks pass-through commands from both ends: the exact packets that reach the adapter, and the
 * answers built from what a fake device returns. Tests call RunPassThrough with a packet, a fake
 * bus decodes the block and lets a device function fill the data, and the test reads the result,
 * the length and the packet's data area. Some commands send several packets, and then the order
 * and the weight of each status matter. The enclosure summary also keeps a channel's INQUIRY
 * between commands, so the order of calls within a test changes which packets are sent.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/pass_through/enclosure_summary.h"
#include "protocol/opcodes.h"
#include "engine/pass_through/pass_through.h"
#include "protocol/pass_through_block.h"
#include "platform/base/byte_order.h"
#include "tests/engine/pass_through/pass_through_fixture.h"

using testing_support::FakeScsiBus;
using testing_support::PassThroughTest;

namespace {

using Bytes = std::vector<uint8_t>;

// Pins the block's 60-byte layout: flags, logical drive, channel and target in bytes 0 to 3, the
// CDB from 6, its length at 16, the sense length at 17, the sense data from 18 and the
// little-endian address and length from 52. The expected bytes are written out by hand, because a
// round trip alone would not notice an encoder and a decoder that share the same mistake.
TEST(PassThroughBlockCodec, GoldenBytesAndRoundTrip) {
  PassThroughBlock block;
  block.flags = 12;
  block.channel = 2;
  block.target = 15;
  block.cdb[0] = 0x28;
  block.cdb[9] = 0x77;
  block.cdbLength = 10;
  block.sense[2] = 0x35;
  block.sense[12] = 0x24;
  block.sense[13] = 0x01;
  block.dataAddress = 0x11223344;
  block.dataLength = 4096;
  uint8_t out[PT_BLOCK_SIZE];
  EncodePassThroughBlock(block, out);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{12, 0, 2, 15, 0, 0}));
  EXPECT_EQ(out[6], 0x28);
  EXPECT_EQ(out[15], 0x77);
  EXPECT_EQ(out[16], 10);
  EXPECT_EQ(out[17], 32);
  // Sense byte 2 lands at 18 + 2 = 20.
  EXPECT_EQ(out[20], 0x35);
  EXPECT_EQ(out[50], 0);
  EXPECT_EQ(out[51], 0xFF);
  // The address 0x11223344 comes out lowest byte first, and the length 4096 = 0x1000 as 00 10 00
  // 00.
  EXPECT_EQ(Bytes(out + 52, out + 60), (Bytes{0x44, 0x33, 0x22, 0x11, 0x00, 0x10, 0, 0}));

  PassThroughBlock back;
  ASSERT_EQ(DecodePassThroughBlock(out, sizeof out, &back), PassThroughDecodeStatus::Ok);
  // The key is the low nibble of sense byte 2, so 0x35 gives 5.
  EXPECT_EQ(back.senseKey(), 5);
  EXPECT_EQ(back.additionalSenseCode(), 0x24);
  EXPECT_EQ(back.additionalSenseQualifier(), 0x01);
  uint8_t again[PT_BLOCK_SIZE];
  EncodePassThroughBlock(back, again);
  EXPECT_EQ(Bytes(out, out + PT_BLOCK_SIZE), Bytes(again, again + PT_BLOCK_SIZE));

  EXPECT_EQ(DecodePassThroughBlock(out, PT_BLOCK_SIZE - 1, &back), PassThroughDecodeStatus::TooShort);
  // One more than the CDB field holds. The byte goes back to 10 afterwards, so the sense length of
  // 33 is the only thing wrong in the last decode.
  out[16] = 11;
  EXPECT_EQ(DecodePassThroughBlock(out, PT_BLOCK_SIZE, &back), PassThroughDecodeStatus::BadCdbLength);
  out[16] = 10;
  out[17] = 33;
  EXPECT_EQ(DecodePassThroughBlock(out, PT_BLOCK_SIZE, &back), PassThroughDecodeStatus::BadSenseLength);
}

// One packet as it should reach the adapter.
struct Sent {
  // Selects how the packet is compared: for opcodes other than OP_PASS_THROUGH, the cdb, flags and
  // data fields are not looked at.
  uint8_t opcode;
  Bytes cdb;  // pass-through only
  uint8_t flags;
  uint32_t dataLength;  // SCSI data (pass-through) or the command's data
  Bytes data = {};      // what the data area must start with
};
// Flags default to 8, which the commands that move data use; the operations without data pass 12
// and the self-test 9.
Sent PT(Bytes cdb, uint32_t n, Bytes data = {}, uint8_t flags = 8) { return Sent{OP_PASS_THROUGH, cdb, flags, n, data}; }
const Sent ERROR_COUNTS{OP_GET_ERROR_COUNTS, {}, 0, 2};
const Sent READ_CONFIG{OP_READ_CONFIG, {}, 0, 1436};
// Byte 4 is the allocation length, 0x24 = 36, and must agree with the data length of the packet.
const Bytes INQ36{0x12, 0, 0, 0, 0x24, 0};

constexpr int CH = 1;
constexpr int TG = 4;

// Compares p, the copy the port recorded, with the expectation. The original packet is needed too,
// because the block carries the address of the data inside that buffer and not inside the copy.
void ExpectPacket(const Bytes& p, const Sent& want, const IoctlPacket& packet, const std::string& what) {
  SCOPED_TRACE(what);
  bool pt = want.opcode == OP_PASS_THROUGH;
  // The data follows 28 header bytes and 8 command bytes; a pass-through block takes the first 60
  // bytes of it. A 36-byte INQUIRY makes n = 96, so the packet has 132 bytes and the length word
  // at offset 24 holds 104.
  uint32_t n = want.dataLength + (pt ? PT_BLOCK_SIZE : 0);
  ASSERT_EQ(p.size(), 36 + n);
  EXPECT_EQ(le::Get32(&p[0]), 28u);
  EXPECT_EQ(le::Get32(&p[12]), 864000u);
  EXPECT_EQ(le::Get32(&p[24]), n + 8);
  EXPECT_EQ(p[28], want.opcode);
  EXPECT_EQ(p[29], 0xAA);
  Bytes params(p.begin() + 30, p.begin() + 36);
  // The error count command names its device in the parameter bytes. A pass-through packet leaves
  // them zero, as its block holds the address.
  if (want.opcode == OP_GET_ERROR_COUNTS) {
    EXPECT_EQ(params, (Bytes{CH, TG, 0, 0, 0, 0}));
  } else {
    EXPECT_EQ(params, Bytes(6, 0));
  }
  if (!pt) return;
  PassThroughBlock b;
  ASSERT_EQ(DecodePassThroughBlock(&p[36], PT_BLOCK_SIZE, &b), PassThroughDecodeStatus::Ok);
  EXPECT_EQ(b.flags, want.flags);
  EXPECT_EQ(b.logicalDrive, 0);
  EXPECT_EQ(b.channel, CH);
  EXPECT_EQ(b.target, TG);
  EXPECT_EQ(p[40], 0);
  EXPECT_EQ(p[41], 0);
  Bytes cdb = want.cdb;
  // Six-byte commands must leave the last four CDB bytes zero. The true length is checked
  // separately, from the size before padding.
  cdb.resize(10, 0);
  EXPECT_EQ(Bytes(b.cdb, b.cdb + 10), cdb);
  EXPECT_EQ(b.cdbLength, want.cdb.size());
  EXPECT_EQ(b.senseLength, 32);
  EXPECT_EQ(b.scatterGatherCount, 0);
  EXPECT_EQ(b.scsiStatus, 0xFF);
  // Offset 96 is 36 + 60, the first SCSI data byte. The field has 32 bits, so only the low half of
  // a 64-bit address is compared.
  EXPECT_EQ(b.dataAddress, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(packet.bytes() + 96)));
  EXPECT_EQ(b.dataLength, want.dataLength);
  // Compares just the leading bytes that were listed, so an empty list checks nothing here.
  EXPECT_EQ(Bytes(p.begin() + 96, p.begin() + 96 + want.data.size()), want.data);
}

TEST_F(PassThroughTest, PacketsOfEveryDeviceCommand) {
  // A processor device that answers every command with success; its SAF-TE pages list
  // 2 fans, 1 power supply and the slots of ids 0, 1, 4, 5.
  buses[0].SetDevice(CH, TG, [](PassThroughBlock& b, uint8_t* d, uint32_t n) {
    // The size checks matter because the operations without data reach this function with a length
    // of zero.
    if (b.cdb[0] == 0x12 && n > 0) d[0] = 3;
    if (b.cdb[0] == 0x3C && b.cdb[2] == 0 && n >= 3) d[0] = 2, d[1] = 1, d[2] = 4;
    // Slot ids follow one byte for each fan and power supply, so with 2 + 1 of them the first slot
    // byte is d[3].
    if (b.cdb[0] == 0x3C && b.cdb[2] == 1 && n >= 7) d[3] = 0, d[4] = 1, d[5] = 4, d[6] = 5;
    return uint8_t{0};
  });
  const Bytes safteWrite{0x3B, 1, 0, 0, 0, 0, 0, 0, 0x40, 0};
  struct Case {
    const char* name;
    uint8_t opcode;
    // Its meaning depends on the command: a session number for identify, the enclosure type for
    // the enclosure commands, and for the slot operation both the operation and the SCSI id.
    int32_t p3;
    std::vector<Sent> sent;
    uint32_t length;
  };
  // The order of the summary cases matters: the first one reads the INQUIRY and the next two
  // expect it to be kept, so moving them changes their packet lists. In the slot operation, 0x34
  // splits into operation 3 and id 4. That id is third in the slot list, hence slot 2 in the
  // written data {0x12, 2, 3}.
  const Case cases[] = {
      {"inquiry", PCMD_DEVICE_INQUIRY, 0, {PT(INQ36, 36), ERROR_COUNTS}, 38},
      {"capacity", PCMD_READ_CAPACITY, 0, {PT({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8)}, 8},
      {"format", PCMD_FORMAT_DEVICE, 0, {READ_CONFIG, PT({0x04, 0, 0, 0, 0, 0}, 0, {}, 12)}, 0},
      {"erase", PCMD_ERASE_DEVICE, 0, {PT({0x19, 0, 0, 0, 0, 0}, 0, {}, 12)}, 0},
      {"rewind", PCMD_REWIND_DEVICE, 0, {PT({0x01, 0, 0, 0, 0, 0}, 0, {}, 12)}, 0},
      {"eject", PCMD_EJECT_DEVICE, 0, {PT({0x1B, 0, 0, 0, 0, 0}, 0, {}, 12)}, 0},
      {"identify", PCMD_IDENTIFY_DEVICE, 3, {PT(INQ36, 36), PT({0x12, 0, 0, 0, 0x32, 0}, 50), ERROR_COUNTS}, 39},
      {"alarm test, vendor pages", PCMD_ENCLOSURE_ALARM_TEST, 1,
       {PT({0x0A, 0, 0, 0, 0x10, 0}, 16, {1, 0x32, 0x32, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}, 0},
      {"alarm test, SAF-TE", PCMD_ENCLOSURE_ALARM_TEST, 2,
       {PT({0x3B, 1, 0, 0, 0, 0, 0, 0, 0x10, 0}, 16, {0x15, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}, 0},
      {"alarm silence, RECEIVE kind", PCMD_ENCLOSURE_ALARM_SILENCE, 3,
       {PT({0x0A, 0, 0, 0, 0x10, 0}, 16, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}, 0},
      {"alarm silence, SAF-TE", PCMD_ENCLOSURE_ALARM_SILENCE, 2,
       {PT({0x3B, 1, 0, 0, 0, 0, 0, 0, 0x10, 0}, 16, {0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}, 0},
      {"self-test", PCMD_DEVICE_SELF_TEST, 0, {PT({0x1D, 0, 0, 0, 0, 0}, 0, {}, 9)}, 0},
      {"config page, RECEIVE kind", PCMD_READ_ENCL_CONFIG, 3, {PT({0x08, 0, 0, 0, 0x64, 0}, 100)}, 100},
      {"config page, SAF-TE", PCMD_READ_ENCL_CONFIG, 2, {PT({0x3C, 1, 0, 0, 0, 0, 0, 0, 0x40, 0}, 100)}, 100},
      {"status page, RECEIVE kind", PCMD_READ_ENCL_STATUS, 3, {PT({0x08, 0, 0, 0, 0x64, 1}, 100)}, 100},
      {"status page, SAF-TE", PCMD_READ_ENCL_STATUS, 2, {PT({0x3C, 1, 1, 0, 0, 0, 0, 0, 0x64, 0}, 100)}, 100},
      {"summary, type 1",
       PCMD_ENCLOSURE_STATUS,
       1,
       {PT({8, 0, 0, 0, 0x10, 1}, 16), PT({8, 0, 0, 0, 0x10, 0}, 16), PT({8, 0, 0, 0, 0x10, 2}, 16), PT(INQ36, 36)},
       84},
      {"summary, type 3",
       PCMD_ENCLOSURE_STATUS,
       3,
       {PT({8, 0, 0, 0, 0x10, 2}, 16), PT({8, 0, 0, 0, 0x10, 0}, 16), PT({8, 0, 0, 0, 0x20, 3}, 32)},
       84},  // the channel's INQUIRY is kept from the case before
      {"summary, SAF-TE",
       PCMD_ENCLOSURE_STATUS,
       2,
       {PT({0x3C, 1, 2, 0, 0, 0, 0, 0, 0x10, 0}, 16), PT({0x3C, 1, 0, 0, 0, 0, 0, 0, 0x40, 0}, 64),
        PT({0x3C, 1, 3, 0, 0, 0, 0, 0, 0x20, 0}, 32)},
       84},
      {"SAF-TE slot operation 3 on id 4",
       PCMD_SAFTE_SLOT_OPERATION,
       0x34,
       {PT({0x3C, 1, 0, 0, 0, 0, 0, 0, 0x40, 0}, 64), PT({0x3C, 1, 1, 0, 0, 0, 0, 0, 0x64, 0}, 100),
        PT(safteWrite, 64, {0x12, 2, 3, 0, 0})},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ports[0].ClearPackets();
    PacketPtr packet = Packet(284);
    // Taken before the call to identify the buffer whose address the blocks must carry; an inline
    // command does not give the packet away, so it stays valid.
    const IoctlPacket* raw = packet.get();
    uint32_t length = 99;
    EXPECT_EQ(RunPassThrough(0, 0x44, CMDFLAG_INLINE, CH, TG, c.opcode, c.p3, &length, packet), CMD_OK);
    EXPECT_EQ(length, c.length);
    ASSERT_TRUE(packet) << "an inline command keeps its packet";
    auto packets = ports[0].Packets();
    // Stops here on a wrong count, since the loop below indexes the expected list by the number of
    // packets received.
    ASSERT_EQ(packets.size(), c.sent.size());
    for (size_t i = 0; i < packets.size(); ++i) ExpectPacket(packets[i], c.sent[i], *raw, "packet " + std::to_string(i));
  }
  EXPECT_TRUE(boxes.Captions().empty());
}

TEST_F(PassThroughTest, ChannelTargetSessionAndPacketAreCheckedBeforeAnythingIsSent) {
  // A device that would answer at 0/0, so the refusals there cannot come from a missing device.
  buses[0].SetDevice(0, 0, [](PassThroughBlock&, uint8_t*, uint32_t) { return uint8_t{0}; });
  struct Case {
    int32_t channel, target;
    uint8_t opcode;
    int32_t p3;
    uint32_t room;
  };
  // Each row breaks one rule. Identify takes sessions 0 to 63. A summary needs 84 bytes of room
  // and a status page 100, so 60 and 99 are too small. PCMD_ADAPTER_COUNT is not a command for a
  // device.
  const Case cases[] = {
      {3, 0, PCMD_DEVICE_INQUIRY, 0, 100},       {-1, 0, PCMD_DEVICE_INQUIRY, 0, 100},
      {0, 16, PCMD_READ_CAPACITY, 0, 100},       {0, -1, PCMD_READ_CAPACITY, 0, 100},
      {0, 0, PCMD_IDENTIFY_DEVICE, 64, 100},     {0, 0, PCMD_IDENTIFY_DEVICE, -1, 100},
      {0, 0, PCMD_ENCLOSURE_STATUS, 2, 60},      {0, 0, PCMD_READ_ENCL_STATUS, 2, 99},
      {0, 0, PCMD_ADAPTER_COUNT, 0, 100},        {INT32_MIN, 0, PCMD_FORMAT_DEVICE, 0, 100},
  };
  for (const Case& c : cases) {
    PacketPtr packet = Packet(c.room);
    uint32_t length = 7;
    EXPECT_EQ(RunPassThrough(0, 0, CMDFLAG_INLINE, c.channel, c.target, c.opcode, c.p3, &length, packet), CMD_FAILED)
        << c.channel << "/" << c.target << " op " << int(c.opcode);
    EXPECT_EQ(length, 0u);
  }
  PacketPtr none;
  uint32_t length = 0;
  EXPECT_EQ(RunPassThrough(0, 0, CMDFLAG_INLINE, 0, 0, PCMD_READ_CAPACITY, 0, &length, none), CMD_FAILED);
  // Eight bytes are enough for a capacity answer, which leaves the adapter number as the only
  // reason to fail.
  PacketPtr packet = Packet(8);
  EXPECT_EQ(RunPassThrough(1, 0, CMDFLAG_INLINE, 0, 0, PCMD_READ_CAPACITY, 0, &length, packet), CMD_FAILED)
      << "adapter 1 does not exist";
  // Checked once at the end for the whole test: a single packet sent by any of the refused
  // commands would show here.
  EXPECT_TRUE(ports[0].Packets().empty());
}

TEST_F(PassThroughTest, InquiryAnswerAndItsFailures) {
  uint8_t inquiryStatus = 0;
  buses[0].SetDevice(CH, TG, [&](PassThroughBlock&, uint8_t* d, uint32_t n) {
    // Every byte differs from its neighbours, so a shifted or shortened copy would be noticed.
    for (uint32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(0x40 + i);
    return inquiryStatus;
  });
  buses[0].SetErrorCounts(5, 6);
  PacketPtr packet = Packet(38);
  uint32_t length = 0;
  ASSERT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_DEVICE_INQUIRY, 0, &length, packet), CMD_OK);
  ASSERT_EQ(length, 38u);
  EXPECT_EQ(packet->data()[0], 0x40);
  EXPECT_EQ(packet->data()[35], 0x40 + 35);
  // The two error counts follow the 36 INQUIRY bytes, which makes the answer 38 bytes long.
  EXPECT_EQ(packet->data()[36], 5);
  EXPECT_EQ(packet->data()[37], 6);

  // A good INQUIRY is not enough: when the error count command fails, its status is the result and
  // no data is reported.
  buses[0].SetErrorCounts(5, 6, 0x10);
  EXPECT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_DEVICE_INQUIRY, 0, &length, packet), 0x10u);
  EXPECT_EQ(length, 0u);

  inquiryStatus = 2;
  ports[0].ClearPackets();
  EXPECT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_DEVICE_INQUIRY, 0, &length, packet), 2u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(ports[0].Packets().size(), 1u) << "no error counts after a failed INQUIRY";
}

struct Registration {
  int32_t channel, target, type;
  uint32_t session;
};
// Global so that a plain function with no captured state can fill it. It keeps its entries between
// cases, so each case clears it first.
std::vector<Registration> registrations;
void RecordRegistration(int32_t channel, int32_t target, int32_t type, uint32_t session) {
  registrations.push_back({channel, target, type, session});
}

// Builds a 50-byte INQUIRY answer padded with spaces: vendor at 8, product at 16 and a marker at
// 44. The strings are copied without their terminator and without a limit, so they must fit, for
// example at most 6 characters for the marker.
Bytes InquiryOf(uint8_t deviceType, const char* vendor, const char* product, const char* at44) {
  Bytes d(50, ' ');
  d[0] = deviceType;
  std::memcpy(&d[8], vendor, std::strlen(vendor));
  std::memcpy(&d[16], product, std::strlen(product));
  std::memcpy(&d[44], at44, std::strlen(at44));
  return d;
}

// Identify sends a 36-byte INQUIRY for the answer and, for a processor device, a 50-byte one whose
// marker at 44 helps to choose the type. Types 2 and 3 are registered; 0 and 1 are not. A failed
// long INQUIRY does not fail the command and leaves the type at 1. Device type 0x23 still counts
// as a processor, since its low five bits are 3.
TEST_F(PassThroughTest, IdentifyClassifiesEnclosuresAndRegistersTheTrackedKinds) {
  struct Case {
    const char* name;
    Bytes inquiry;
    uint8_t longStatus;
    uint8_t type;
    bool registered;
  };
  const Case cases[] = {
      {"disk", InquiryOf(0, "CONNER  ", "X", "SAF"), 0, 0, false},
      {"long INQUIRY fails", InquiryOf(3, "CONNER  ", "X", "SAF"), 2, 1, false},
      {"SAF-TE wins over the vendor", InquiryOf(3, "CONNER  ", "X", "SAF"), 0, 2, true},
      {"CR6 product", InquiryOf(3, "CONNER  ", "CR6-100", ""), 0, 1, false},
      {"vendor pages", InquiryOf(3, "CONNER  ", "XB-1", ""), 0, 3, true},
      {"other processor", InquiryOf(0x23, "ACME    ", "BOX", ""), 0, 1, false},
  };
  SetEnclosureRegistrar(RecordRegistration);
  buses[0].SetErrorCounts(1, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registrations.clear();
    buses[0].SetDevice(2, 9, [&](PassThroughBlock&, uint8_t* d, uint32_t n) {
      // The requested length tells the two INQUIRY commands apart.
      if (n == 36) {
        std::memcpy(d, c.inquiry.data(), 36);
        return uint8_t{0};
      }
      std::memset(d, 0xEE, n);  // whatever the long answer brings must not reach the first 36 bytes
      if (c.longStatus == 0) std::memcpy(d, c.inquiry.data(), 50);
      return c.longStatus;
    });
    PacketPtr packet = Packet(52);
    uint32_t length = 0;
    // The 5 is the session number, which must arrive unchanged at the registrar.
    ASSERT_EQ(RunPassThrough(0, 0, 0, 2, 9, PCMD_IDENTIFY_DEVICE, 5, &length, packet), CMD_OK);
    ASSERT_EQ(length, 39u);
    EXPECT_EQ(Bytes(packet->data(), packet->data() + 36), Bytes(c.inquiry.begin(), c.inquiry.begin() + 36));
    EXPECT_EQ(packet->data()[36], 1);
    EXPECT_EQ(packet->data()[37], 2);
    // The type is the last of the 39 bytes: 36 from the INQUIRY, two error counts, then this.
    EXPECT_EQ(packet->data()[38], c.type);
    ASSERT_EQ(registrations.size(), c.registered ? 1u : 0u);
    if (c.registered) {
      EXPECT_EQ(registrations[0].channel, 2);
      EXPECT_EQ(registrations[0].target, 9);
      EXPECT_EQ(registrations[0].type, c.type);
      EXPECT_EQ(registrations[0].session, 5u);
    }
  }
  // A failed first INQUIRY ends the command with its result and no data.
  buses[0].SetDevice(2, 9, [](PassThroughBlock&, uint8_t*, uint32_t) { return uint8_t{0x20}; });
  PacketPtr packet = Packet(52);
  uint32_t length = 0;
  EXPECT_EQ(RunPassThrough(0, 0, 0, 2, 9, PCMD_IDENTIFY_DEVICE, 5, &length, packet), 0x20u);
  EXPECT_EQ(length, 0u);
}

// A CHECK CONDITION is the one failure here that brings data: the result is 2, yet the length is
// 4, holding key, code, qualifier and a zero. 0xF4 yields key 4. A self-test that passes reports
// no data.
TEST_F(PassThroughTest, SelfTestAnswersTheSenseOfACheckCondition) {
  uint8_t status = PT_STATUS_CHECK_CONDITION;
  buses[0].SetDevice(CH, TG, [&](PassThroughBlock& b, uint8_t*, uint32_t) {
    b.sense[2] = 0xF4;  // the key is the low nibble
    b.sense[12] = 0x3E;
    b.sense[13] = 0x02;
    return status;
  });
  PacketPtr packet = Packet(4);
  // Spoils the fourth byte beforehand, so the zero expected there proves that it was written.
  packet->data()[3] = 0x99;
  uint32_t length = 0;
  ASSERT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_DEVICE_SELF_TEST, 0, &length, packet), 2u);
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(Bytes(packet->data(), packet->data() + 4), (Bytes{0x04, 0x3E, 0x02, 0}));
  status = 0;
  EXPECT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_DEVICE_SELF_TEST, 0, &length, packet), 0u);
  EXPECT_EQ(length, 0u);
}

// An enclosure that answers each CDB (by its bytes) with a page and a status.
class PagedEnclosure {
public:
  // Giving the same CDB a second time replaces its page and status, which is how tests change the
  // enclosure between commands.
  void Page(Bytes cdb, Bytes page, uint8_t status = 0) { pages_[cdb] = {std::move(page), status}; }
  // The function holds a plain pointer to this object, so the enclosure must outlive every command
  // sent to it.
  FakeScsiBus::Device AsDevice() {
    return [this](PassThroughBlock& b, uint8_t* d, uint32_t n) {
      ++commands;
      // The key has only cdbLength bytes, so a page is found only if the command sends exactly the
      // CDB it was registered with, length byte included.
      auto page = pages_.find(Bytes(b.cdb, b.cdb + b.cdbLength));
      if (page == pages_.end()) return uint8_t{0x30};
      // A page shorter than the request leaves the rest of the data untouched, and the page is
      // copied even when its status is a failure.
      std::memcpy(d, page->second.first.data(), std::min<size_t>(n, page->second.first.size()));
      return page->second.second;
    };
  }
  // Counts commands without a page too, so tests can tell from a difference how many were sent.
  int commands = 0;

private:
  std::map<Bytes, std::pair<Bytes, uint8_t>> pages_;
};

// Puts the revision at 32, then cuts the answer to 36 bytes, which leaves at most 4 characters for
// it.
Bytes Inquiry36(const char* vendor, const char* product, const char* revision) {
  Bytes d = InquiryOf(3, vendor, product, "");
  std::memcpy(&d[32], revision, std::strlen(revision));
  d.resize(36);
  return d;
}

EnclosureSummary Summarize(IoctlPacket& packet) {
  EnclosureSummary s;
  // EXPECT rather than ASSERT, because ASSERT can only return from a void function. If decoding
  // fails, the caller still receives the summary object.
  EXPECT_TRUE(DecodeEnclosureSummary(packet.data(), ENCLOSURE_SUMMARY_SIZE, &s));
  return s;
}

// The three kinds get the same 84-byte summary from different pages. One enclosure serves them
// all, so its pages are replaced between runs where two kinds read the same CDB with different
// meanings.
TEST_F(PassThroughTest, SummaryOfEachEnclosureKind) {
  PagedEnclosure box;
  box.Page(INQ36, Inquiry36("VENDOR01", "PRODUCT-NAME-16C", "R1.2"));
  // SAF-TE: usage page, configuration page (40 slots claimed), insertion page.
  box.Page({0x3C, 1, 2, 0, 0, 0, 0, 0, 0x10, 0}, {1, 2, 3, 4, 5, 6, 7, 8});
  Bytes config(64, 0);
  // Byte 2 of the configuration page is the slot count and decides how many insertion counts are
  // answered.
  config[2] = 3;
  box.Page({0x3C, 1, 0, 0, 0, 0, 0, 0, 0x40, 0}, config);
  Bytes insertions(32, 0);
  // Counts arrive big-endian, 16 of them in 32 bytes; entry 2 is 0x0102.
  for (int i = 0; i < 16; ++i) be::Put16(&insertions[2 * i], static_cast<uint16_t>(0x0100 + i));
  box.Page({0x3C, 1, 3, 0, 0, 0, 0, 0, 0x20, 0}, insertions);
  // Vendor pages, type 1.
  box.Page({8, 0, 0, 0, 0x10, 1}, {0xA1, 0xA2, 0xA3, 0xB1, 0xB2});
  // Byte 0 is the status header, bytes 1 to 6 are status bytes, 7 the fan bits and 8 the power
  // supply bits. Byte 10 says which status bytes are valid: 0b101001 keeps 11, 14 and 16, and the
  // other three read as zero.
  box.Page({8, 0, 0, 0, 0x10, 0}, {0x33, 11, 12, 13, 14, 15, 16, 0x03, 0x05, 0, 0b101001});
  Bytes third1(16, 0);
  for (int i = 0; i < 6; ++i) be::Put16(&third1[2 * i], static_cast<uint16_t>(0x0200 + i));
  box.Page({8, 0, 0, 0, 0x10, 2}, third1);
  // RECEIVE pages, type 3: its second page claims 200 counts.
  box.Page({8, 0, 0, 0, 0x20, 3}, insertions);
  buses[0].SetDevice(CH, TG, box.AsDevice());

  PacketPtr packet = Packet(284);
  uint32_t length = 0;
  ASSERT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_ENCLOSURE_STATUS, 2, &length, packet), CMD_OK);
  ASSERT_EQ(length, 84u);
  EnclosureSummary s = Summarize(*packet);
  EXPECT_EQ(s.firstUsage, 0x01020304u);
  EXPECT_EQ(s.secondUsage, 0x05060708u);
  EXPECT_EQ(s.statusHeader, 2);
  EXPECT_EQ(std::string(s.product, s.product + 16), "PRODUCT-NAME-16C");
  EXPECT_EQ(std::string(s.vendor, s.vendor + 8), "VENDOR01");
  EXPECT_EQ(std::string(s.revision, s.revision + 4), "R1.2");
  ASSERT_EQ(s.countCount, 3);
  // Offset 52 holds the first count, turned round from the page's 01 00 to 00 01.
  EXPECT_EQ(le::Get16(packet->data() + 52), 0x0100) << "counts are host order, little-endian in the answer";
  EXPECT_EQ(s.counts[2], 0x0102);

  config[2] = 40;  // more slots than the insertion page and the answer hold
  box.Page({0x3C, 1, 0, 0, 0, 0, 0, 0, 0x40, 0}, config);
  ASSERT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_ENCLOSURE_STATUS, 2, &length, packet), CMD_OK);
  // Byte 48 is the number of counts. The 40 claimed are cut to 16, all that the page carries.
  EXPECT_EQ(packet->data()[48], 16);
  EXPECT_EQ(Summarize(*packet).counts[15], 0x010F);

  ASSERT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_ENCLOSURE_STATUS, 1, &length, packet), CMD_OK);
  s = Summarize(*packet);
  // Type 1 packs its usage values big-endian into 3 and 2 bytes: A1 A2 A3 and B1 B2.
  EXPECT_EQ(s.firstUsage, 0xA1A2A3u);
  EXPECT_EQ(s.secondUsage, 0xB1B2u);
  EXPECT_EQ(Bytes(s.statusBytes, s.statusBytes + 6), (Bytes{11, 0, 0, 14, 0, 16})) << "bits 0, 3 and 5 valid";
  EXPECT_EQ(s.statusHeader, 0x33);
  EXPECT_EQ(s.fanBits, 0x03);
  EXPECT_EQ(s.powerSupplyBits, 0x05);
  ASSERT_EQ(s.countCount, 6);
  EXPECT_EQ(s.counts[5], 0x0205);

  // Type 3 takes its count from byte 2 of this page and its usage values from the page that type 1
  // read as counts. Both must therefore be replaced after the type 1 run above.
  box.Page({8, 0, 0, 0, 0x10, 0}, {0x33, 11, 200});
  box.Page({8, 0, 0, 0, 0x10, 2}, {0xC1, 0xC2, 0xC3, 0xD1, 0xD2});
  ASSERT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_ENCLOSURE_STATUS, 3, &length, packet), CMD_OK);
  s = Summarize(*packet);
  EXPECT_EQ(s.firstUsage, 0xC1C2C3u);
  EXPECT_EQ(s.secondUsage, 0xD1D2u);
  EXPECT_EQ(s.statusHeader, 2);
  EXPECT_EQ(s.countCount, 16) << "200 claimed, 16 fit";
  EXPECT_EQ(s.counts[15], 0x010F);
}

// Shows which page failures count. For SAF-TE a missing usage page is passed over, while a failed
// configuration page becomes the result; for type 1 the third page counts as well.
TEST_F(PassThroughTest, SummaryFailures) {
  PagedEnclosure box;
  box.Page(INQ36, Inquiry36("VENDOR01", "P", "R"));
  Bytes config(64, 0);
  config[2] = 1;
  box.Page({0x3C, 1, 0, 0, 0, 0, 0, 0, 0x40, 0}, config);
  // A short page with one big-endian count, 00 07, so the summary still has a value to check.
  box.Page({0x3C, 1, 3, 0, 0, 0, 0, 0, 0x20, 0}, {0, 7});
  buses[0].SetDevice(CH, TG, box.AsDevice());
  PacketPtr packet = Packet(284);
  uint32_t length = 0;
  // The usage page does not answer (0x30); its result does not count.
  ASSERT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_ENCLOSURE_STATUS, 2, &length, packet), CMD_OK);
  EXPECT_EQ(length, 84u);
  EXPECT_EQ(Summarize(*packet).counts[0], 7);

  box.Page({0x3C, 1, 0, 0, 0, 0, 0, 0, 0x40, 0}, config, 2);
  // Fills the answer area so that the zeros expected below prove it was cleared. The failed
  // command still reports 84 bytes, so old contents would otherwise be passed on as an answer.
  std::memset(packet->data(), 0x55, 84);
  EXPECT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_ENCLOSURE_STATUS, 2, &length, packet), 2u);
  EXPECT_EQ(length, 84u);
  EXPECT_EQ(Bytes(packet->data(), packet->data() + 84), Bytes(84, 0));

  // The first two pages answer with success, so the 0x30 can only come from the third, which has
  // no entry.
  box.Page({8, 0, 0, 0, 0x10, 1}, {1});
  box.Page({8, 0, 0, 0, 0x10, 0}, {1});
  EXPECT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_ENCLOSURE_STATUS, 1, &length, packet), 0x30u)
      << "type 1's third page counts";
  EXPECT_EQ(Bytes(packet->data(), packet->data() + 84), Bytes(84, 0));
}

// Two adapters, so that the same channel and target exist twice and a kept INQUIRY could be mixed
// up between them.
class TwoAdapterPassThroughTest : public PassThroughTest {
protected:
  TwoAdapterPassThroughTest() : PassThroughTest(2) {}
};

TEST_F(TwoAdapterPassThroughTest, EnclosureInquiryIsKeptPerAdapterAndChannelOnlyOnceItSucceeded) {
  PagedEnclosure first, second;
  for (PagedEnclosure* box : {&first, &second}) {
    Bytes config(64, 0);
    // An all-zero configuration page claims no slots. The usage and insertion pages have no entry
    // and answer 0x30, yet the command succeeds.
    box->Page({0x3C, 1, 0, 0, 0, 0, 0, 0, 0x40, 0}, config);
  }
  // The page is correct but its status is 2, so keeping it would be wrong even though the data
  // looks complete.
  first.Page(INQ36, Inquiry36("FIRST   ", "A", "1"), 2);
  second.Page(INQ36, Inquiry36("SECOND  ", "B", "2"));
  buses[0].SetDevice(0, 3, first.AsDevice());
  buses[1].SetDevice(0, 3, second.AsDevice());
  // The vendor text starts at byte 36 of the summary.
  auto vendor = [](IoctlPacket& p) { return std::string(reinterpret_cast<char*>(p.data() + 36), 8); };

  PacketPtr packet = Packet(284);
  uint32_t length = 0;
  EXPECT_EQ(RunPassThrough(0, 0, 0, 0, 3, PCMD_ENCLOSURE_STATUS, 2, &length, packet), 2u) << "INQUIRY failed";
  first.Page(INQ36, Inquiry36("FIRST   ", "A", "1"));
  int before = first.commands;
  ASSERT_EQ(RunPassThrough(0, 0, 0, 0, 3, PCMD_ENCLOSURE_STATUS, 2, &length, packet), CMD_OK);
  // The four are the usage, configuration and insertion pages plus the INQUIRY; the next run drops
  // the INQUIRY and sends three.
  EXPECT_EQ(first.commands - before, 4) << "a failed INQUIRY is read again";
  EXPECT_EQ(vendor(*packet), "FIRST   ");
  before = first.commands;
  ASSERT_EQ(RunPassThrough(0, 0, 0, 0, 3, PCMD_ENCLOSURE_STATUS, 2, &length, packet), CMD_OK);
  EXPECT_EQ(first.commands - before, 3) << "a good one is kept";

  ASSERT_EQ(RunPassThrough(1, 0, 0, 0, 3, PCMD_ENCLOSURE_STATUS, 2, &length, packet), CMD_OK);
  EXPECT_EQ(vendor(*packet), "SECOND  ") << "each adapter reads its own";
}

// The operation reads the configuration page for the counts, looks for the id in the status page
// after the fan and power supply bytes, then writes the slot number found. Each count comes from
// the device, so the search must end at the page's 100 bytes whatever they claim.
TEST_F(PassThroughTest, SafteSlotOperationBelievesCountsOnlyAsFarAsThePage) {
  uint8_t fans = 2, supplies = 1, slots = 4;
  Bytes slotIds{0, 1, 4, 5};
  int writes = 0;
  buses[0].SetDevice(CH, TG, [&](PassThroughBlock& b, uint8_t* d, uint32_t n) {
    // Counts writes so that a refused operation can be shown to have changed nothing in the
    // enclosure.
    if (b.cdb[0] == 0x3B) {
      ++writes;
      return uint8_t{0};
    }
    if (b.cdb[2] == 0) {
      d[0] = fans, d[1] = supplies, d[2] = slots;
    } else {
      // The fake keeps within n as well, because the counts set below would carry it past the end
      // of the data.
      for (size_t k = 0; k < slotIds.size() && fans + supplies + k < n; ++k) d[fans + supplies + k] = slotIds[k];
    }
    return uint8_t{0};
  });
  uint32_t length = 0;
  PacketPtr packet = Packet(100);
  // 0x16 is operation 1 on id 6, which is not among 0, 1, 4 and 5.
  EXPECT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_SAFTE_SLOT_OPERATION, 0x16, &length, packet), CMD_FAILED)
      << "no slot holds id 6";
  EXPECT_EQ(writes, 0);
  // The slot bytes would start at 99 + 99 = 198, beyond a page of 100 bytes, so the search has
  // nothing to look at.
  fans = 99, supplies = 99, slots = 255;
  EXPECT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_SAFTE_SLOT_OPERATION, 0x10, &length, packet), CMD_FAILED)
      << "the slot bytes would lie past the page";
  EXPECT_EQ(writes, 0);
  // Slot bytes start at 90 + 5 = 95, so only five fit although 255 are claimed. Id 3 is in the
  // fifth, at byte 99, the last of the page, and must still be found.
  fans = 90, supplies = 5, slots = 255, slotIds = {9, 9, 9, 9, 3};
  EXPECT_EQ(RunPassThrough(0, 0, 0, CH, TG, PCMD_SAFTE_SLOT_OPERATION, 0x23, &length, packet), CMD_OK);
  EXPECT_EQ(writes, 1);
  auto last = ports[0].LastPacket();
  // The write data starts at 36 + 60 = 96: slot 4 is where id 3 was found, and 2 is the operation
  // from 0x23.
  EXPECT_EQ(Bytes(last.begin() + 96, last.begin() + 99), (Bytes{0x12, 4, 2}));
}

}  // namespace
