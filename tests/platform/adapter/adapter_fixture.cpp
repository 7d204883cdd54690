/*
 * Builds test machines, drive records and data patterns, and sends mailbox commands to a simulated
 * adapter. Opening writes a description into the scratch directory, loads a machine from it and
 * attaches a register client built from that machine, so it has to come before the first command.
 * Command, SetDeviceState and Transfer fill a mailbox with the next id and run it; the
 * configuration, pass-through, query and whole-drive helpers build on them. Reopen and teardown
 * drop the client before the machine it was built from.
 */
#include "tests/platform/adapter/adapter_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/base/byte_order.h"

namespace adapter_test {

// Seven disks per channel: d = 9 gives channel 1, target 2. Disk 16 would land on channel 2,
// target 2, the tape's address in SmallMachine, so keep to 16 disks or fewer.
MemberRef DiskAt(int d) {
  int channel = d / 7;
  int target = d % 7;
  return {static_cast<uint8_t>(channel), static_cast<uint8_t>(target)};
}

MachineDescription SmallMachine(int disks, uint32_t sectors) {
  MachineDescription m;
  AdapterDescription a;
  for (int d = 0; d < disks; ++d) {
    DeviceDescription dev;
    MemberRef at = DiskAt(d);
    dev.channel = at.channel;
    dev.target = at.target;
    dev.sectors = sectors;
    dev.identity = {"ARRAYSIM", "TESTDISK", "0001"};
    dev.image = "disks/d" + std::to_string(d) + ".img";
    a.devices.push_back(dev);
  }
  DeviceDescription tape;
  tape.kind = KIND_TAPE;
  tape.channel = 2;
  tape.target = 2;
  tape.identity = {"ARRAYSIM", "TESTTAPE", "0001"};
  a.devices.push_back(tape);
  m.adapters.push_back(a);
  return m;
}

LogicalDriveRecord Drive(uint8_t level, int columns, uint32_t sectorsPerMember, uint8_t stripeSectors, int first,
                         int spans, uint32_t start) {
  LogicalDriveRecord r;
  r.raidLevel = level;
  r.columns = static_cast<uint8_t>(columns);
  r.spans = static_cast<uint8_t>(spans);
  r.stripeSectors = stripeSectors;
  r.readPolicy = 1;
  r.state = LDSTATE_OPTIMAL;
  for (int s = 0; s < spans; ++s) {
    r.span[s].startBlock = start;
    r.span[s].sectors = sectorsPerMember;
    for (int c = 0; c < columns; ++c) {
      // Spans take consecutive runs of disks. With first 1 and three columns, column 2 of span 1
      // is disk 1 + 3 + 2 = 6.
      MemberRef m = DiskAt(first + s * columns + c);
      r.span[s].channel[c] = m.channel;
      r.span[s].target[c] = m.target;
    }
  }
  return r;
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // Adding 1 keeps seed 0 from starting the xorshift at zero, a state it cannot leave. The same
  // seed gives the same bytes.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return v;
}

MachineOptions Paused() {
  MachineOptions o;
  o.operationsPaused = true;
  return o;
}

void AdapterTest::Open(const MachineDescription& description, MachineOptions options) {
  std::string error;
  options_ = options;
  ASSERT_TRUE(Machine::Create(dir_.path(), description, &error)) << error;
  machine_ = Machine::Open(dir_.path(), &error, options_);
  ASSERT_TRUE(machine_) << error;
  client_ = std::make_unique<RegisterClient>(Hw(), Dma());
}

void AdapterTest::Reopen() {
  client_.reset();
  // The old machine must be gone before Open loads its directory; plain assignment would destroy
  // it only after the new one had been opened.
  machine_.reset();
  std::string error;
  machine_ = Machine::Open(dir_.path(), &error, options_);
  ASSERT_TRUE(machine_) << error;
  client_ = std::make_unique<RegisterClient>(Hw(), Dma());
}

void AdapterTest::TearDown() {
  client_.reset();
  machine_.reset();
}

uint16_t AdapterTest::Command(uint8_t opcode, DmaBuffer& buffer, std::array<uint8_t, 3> params) {
  Mailbox m;
  m.opcode = opcode;
  // The modulo keeps the id below kMaximumCommandIds, also when the 8-bit counter wraps.
  m.id = nextId_++ % kMaximumCommandIds;
  m.address = buffer.Physical();
  // Management commands carry their parameters in mailbox bytes 2-4.
  m.blockCount = static_cast<uint16_t>(params[0] | params[1] << 8);
  // With the two bytes above, params {0, 9, 0} become block count 0x0900 and start block 0.
  m.startBlock = params[2];
  return Run(m);
}

uint16_t AdapterTest::WriteConfig(const ConfigBlock& c) {
  DmaBuffer block(Dma(), kConfigBlockSize);
  EncodeConfig(c, block.data());
  return Command(OP_WRITE_CONFIG, block);
}

ConfigBlock AdapterTest::ReadConfig() {
  DmaBuffer block(Dma(), kConfigBlockSize);
  // EXPECT, because ASSERT cannot be used in a function that returns a value; after a failure the
  // buffer is still decoded.
  EXPECT_EQ(Command(OP_READ_CONFIG, block), ST_OK);
  return DecodeConfig(block.data());
}

uint16_t AdapterTest::SetDeviceState(MemberRef at, uint8_t state) {
  Mailbox m;
  m.opcode = OP_SET_DEVICE_STATE;
  m.id = nextId_++ % kMaximumCommandIds;
  m.blockCount = static_cast<uint16_t>(at.channel | at.target << 8);
  m.startBlock = state;
  return Run(m);
}

uint16_t AdapterTest::Transfer(uint8_t opcode, uint8_t drive, uint32_t lba, uint16_t count, DmaBuffer& data) {
  Mailbox m;
  m.opcode = opcode;
  m.id = nextId_++ % kMaximumCommandIds;
  m.blockCount = count;
  m.startBlock = lba;
  m.address = data.Physical();
  m.logicalDrive = drive;
  return Run(m);
}

uint16_t AdapterTest::SendCdb(MemberRef at, std::vector<uint8_t> cdb, DmaBuffer& io, uint32_t dataLength,
                              PassThroughBlock* back) {
  PassThroughBlock b;
  b.flags = PT_FLAG_RETURN_SENSE;
  b.channel = at.channel;
  b.target = at.target;
  std::copy(cdb.begin(), cdb.end(), b.cdb.begin());
  b.cdbLength = static_cast<uint8_t>(cdb.size());
  b.senseLength = 32;
  // Preset so that a status byte nobody filled in does not read as 0, which means good.
  b.scsiStatus = 0xFF;
  b.dataAddress = io.Physical(kPassThroughSize);
  b.dataLength = dataLength;
  EncodePassThrough(b, io.data());
  uint16_t status = Command(OP_PASS_THROUGH, io);
  if (back != nullptr) *back = DecodePassThrough(io.data());
  return status;
}

uint16_t AdapterTest::Query(uint8_t opcode, std::array<uint8_t, 3> params, uint32_t* value, size_t answerBytes) {
  DmaBuffer answer(Dma(), 16);
  // An answer that was not written reads as 0xEE, or 0xEEEEEEEE for four bytes, and not as a
  // plausible zero.
  std::memset(answer.data(), 0xEE, 16);
  uint16_t status = Command(opcode, answer, params);
  *value = answerBytes == 1 ? answer.data()[0] : le::Get32(answer.data());
  return status;
}

uint64_t AdapterTest::HashDrive(uint8_t drive, uint32_t blocks) {
  constexpr uint16_t kStep = 64;
  DmaBuffer data(Dma(), kStep * kBlockSize);
  uint64_t h = 1469598103934665603ull;
  for (uint32_t lba = 0; lba < blocks; lba += kStep) {
    // The last step may be short: 100 blocks are read as 64 and then 36.
    uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(kStep, blocks - lba));
    EXPECT_EQ(Transfer(OP_READ_LD, drive, lba, n, data), ST_OK) << "reading block " << lba;
    for (size_t i = 0; i < n * kBlockSize; ++i) h = (h ^ data.data()[i]) * 1099511628211ull;
  }
  return h;
}

void AdapterTest::FillDrive(uint8_t drive, uint32_t blocks, uint32_t seed) {
  constexpr uint16_t kStep = 64;
  DmaBuffer data(Dma(), kStep * kBlockSize);
  for (uint32_t lba = 0; lba < blocks; lba += kStep) {
    uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(kStep, blocks - lba));
    // Each step has its own seed: seed 5 uses 5, 69, 133 and so on. Expected data must therefore
    // be generated in the same 64-block steps.
    std::vector<uint8_t> p = Pattern(n * kBlockSize, seed + lba);
    std::memcpy(data.data(), p.data(), p.size());
    ASSERT_EQ(Transfer(OP_WRITE_LD, drive, lba, n, data), ST_OK);
  }
}

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

std::string RunArraysim(const std::string& arguments, int* exitCode) {
  std::string command = std::string(ARRAYSIM_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  if (pipe == nullptr) {
    *exitCode = -1;
    return out;
  }
  char buffer[4096];
  // Reads to end of file before pclose, so a tool with much output cannot block on a full pipe
  // while it is being waited for.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  int status = ::pclose(pipe);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace adapter_test
