/*
 * Builds machine descriptions and drives the embedded machine for the driver tests. A test
 * composes Disk, Device and Adapter into a description, and Start writes it to the scratch
 * directory and boots from there; Restart boots again from the same directory, so what the machine
 * stored there is kept. Scsi sends requests through the port, with Read10 and Write10 on top of
 * it, while WriteConfig uses the management channel.
 */
#include "tests/driver/driver_fixture.h"

#include "platform/base/byte_order.h"

namespace driver_test {

using namespace adapter;

DeviceDescription Disk(int channel, int target, uint32_t sectors) {
  DeviceDescription d;
  d.kind = KIND_DISK;
  d.channel = channel;
  d.target = target;
  d.sectors = sectors;
  d.identity = {"ARRAYSIM", "TESTDISK", "0001"};
  d.image = "disks/c" + std::to_string(channel) + "t" + std::to_string(target) + ".img";
  return d;
}

DeviceDescription Device(uint8_t kind, int channel, int target, const std::string& product) {
  DeviceDescription d;
  d.kind = kind;
  d.channel = channel;
  d.target = target;
  d.identity = {"ARRAYSIM", product, "0001"};
  return d;
}

// The first five characters, "disks", are replaced: on bus 0, slot 3, "disks/c0t1.img" becomes
// "disks/b0s3/c0t1.img". Devices without an image keep the empty name.
AdapterDescription Adapter(uint32_t bus, uint32_t slot, const std::string& firmwareVersion,
                           std::vector<DeviceDescription> devices) {
  AdapterDescription a;
  a.bus = bus;
  a.slot = slot;
  a.identity.firmwareVersion = firmwareVersion;
  a.devices = std::move(devices);
  // Disk images of different adapters must not share a file.
  for (DeviceDescription& d : a.devices)
    if (!d.image.empty()) d.image = "disks/b" + std::to_string(bus) + "s" + std::to_string(slot) + d.image.substr(5);
  return a;
}

// Drive(5, 3, 1000, 2) covers targets 2, 3 and 4. The span starts at block 0, so two drives over
// the same disks would overlap.
LogicalDriveRecord Drive(uint8_t level, int columns, uint32_t sectorsPerMember, int first) {
  LogicalDriveRecord r;
  r.raidLevel = level;
  r.columns = static_cast<uint8_t>(columns);
  r.spans = 1;
  r.stripeSectors = 16;
  r.state = LDSTATE_OPTIMAL;
  r.span[0].startBlock = 0;
  r.span[0].sectors = sectorsPerMember;
  for (int c = 0; c < columns; ++c) {
    r.span[0].channel[c] = 0;
    r.span[0].target[c] = static_cast<uint8_t>(first + c);
  }
  return r;
}

ConfigBlock Config(std::vector<LogicalDriveRecord> drives) {
  ConfigBlock c;
  c.logicalDrives = static_cast<uint8_t>(drives.size());
  for (size_t i = 0; i < drives.size(); ++i) c.drive[i] = drives[i];
  return c;
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // The same seed gives the same bytes, so a test can recompute what it wrote. Bits 16 to 23 are
  // used because the low bits of such a generator repeat after a short period.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

void DriverTest::SetUp() { savedLimits_ = TrvdWaitLimits; }

void DriverTest::TearDown() {
  // The machine stops before the global wait limits return to the values SetUp saved.
  machine_.reset();
  TrvdWaitLimits = savedLimits_;
}

void DriverTest::Start(const MachineDescription& description, std::function<void(Machine&)> beforeDriver) {
  std::string error;
  ASSERT_TRUE(Machine::Create(dir_.path(), description, &error)) << error;
  Restart(std::move(beforeDriver));
}

void DriverTest::Restart(std::function<void(Machine&)> beforeDriver) {
  // Without this the old machine would still be running on the directory while the new one starts,
  // since the assignment below releases it only afterwards.
  machine_.reset();
  std::string error;
  EmbeddedMachineOptions options;
  options.maximumRequestWaitMs = 20000;
  options.beforeDriver = std::move(beforeDriver);
  machine_ = StartEmbeddedMachine(dir_.path(), &error, options);
  // A failed ASSERT leaves only this function; the calling test goes on with machine_ null unless
  // it checks for the failure.
  ASSERT_TRUE(machine_) << error;
}

std::string DriverTest::Subdirectory(const std::string& name) const { return dir_.Subdirectory(name); }

scsiport::ScsiResult DriverTest::Scsi(uint8_t path, uint8_t target, std::vector<uint8_t> cdb, uint32_t dataInLength,
                                      std::vector<uint8_t> dataOut, uint8_t senseLength, size_t adapter) {
  scsiport::ScsiRequest r;
  r.pathId = path;
  r.targetId = target;
  r.cdb = std::move(cdb);
  // Outgoing data wins over dataInLength. The read buffer is filled with 0xEE, so bytes the driver
  // did not write can be told from zeros.
  if (!dataOut.empty()) {
    r.srbFlags = SRB_FLAGS_DATA_OUT;
    r.data = std::move(dataOut);
  } else if (dataInLength != 0) {
    r.srbFlags = SRB_FLAGS_DATA_IN;
    r.data.assign(dataInLength, 0xEE);
  }
  r.senseLength = senseLength;
  return M().Port().Execute(adapter, r);
}

scsiport::ScsiResult DriverTest::Read10(uint8_t path, uint8_t target, uint32_t lba, uint16_t blocks) {
  std::vector<uint8_t> cdb(10, 0);
  cdb[0] = 0x28;
  be::Put32(&cdb[2], lba);
  be::Put16(&cdb[7], blocks);
  return Scsi(path, target, cdb, blocks * 512u);
}

scsiport::ScsiResult DriverTest::Write10(uint8_t path, uint8_t target, uint32_t lba, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> cdb(10, 0);
  cdb[0] = 0x2A;
  be::Put32(&cdb[2], lba);
  // The block count follows from the data: 4096 bytes make 8 blocks. The division rounds down, so
  // callers pass whole blocks of 512 bytes.
  be::Put16(&cdb[7], static_cast<uint16_t>(data.size() / 512));
  return Scsi(path, target, cdb, 0, data);
}

uint8_t DriverTest::WriteConfig(const ConfigBlock& c, int adapter) {
  std::vector<uint8_t> block(kConfigBlockSize);
  EncodeConfig(c, block.data());
  ManagementReply r = Manage(adapter, OP_WRITE_CONFIG, {0, 0, 0, 0, 0, 0}, block);
  EXPECT_TRUE(r.delivered);
  return r.status;
}

}  // namespace driver_test
