// The embedded machine in a scratch directory, with helpers that speak to arraydrv from both
// of its sides: SRBs of the operating system through the port, and arraymgr's management
// packets through "\\.\scsiN:".
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/arraydrv.h"
#include "machine/embedded_machine.h"
#include "platform/adapter/machine.h"
#include "platform/scsiport/port.h"
#include "tests/driver/management_call.h"
#include "tests/support/scratch_directory.h"

namespace driver_test {

using testing_support::ScratchDirectory;

adapter::DeviceDescription Disk(int channel, int target, uint32_t sectors = 65536);
adapter::DeviceDescription Device(uint8_t kind, int channel, int target, const std::string& product);
adapter::AdapterDescription Adapter(uint32_t bus, uint32_t slot, const std::string& firmwareVersion,
                                    std::vector<adapter::DeviceDescription> devices);

// A logical drive over `columns` disks of channel 0 from target `first`.
adapter::LogicalDriveRecord Drive(uint8_t level, int columns, uint32_t sectorsPerMember, int first = 0);
adapter::ConfigBlock Config(std::vector<adapter::LogicalDriveRecord> drives);

std::vector<uint8_t> Pattern(size_t n, uint32_t seed);

class DriverTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the machine `description` (written to the scratch directory first).
  void Start(const adapter::MachineDescription& description,
             std::function<void(adapter::Machine&)> beforeDriver = {});
  // Stops the machine and starts it again from its directory.
  void Restart(std::function<void(adapter::Machine&)> beforeDriver = {});
  void Stop() { machine_.reset(); }
  // A directory of its own inside the scratch directory (made when missing).
  std::string Subdirectory(const std::string& name) const;

  EmbeddedMachine& M() { return *machine_; }
  adapter::Firmware& Fw(size_t adapter = 0) { return machine_->Hardware().Adapter(adapter).firmware(); }

  scsiport::ScsiResult Scsi(uint8_t path, uint8_t target, std::vector<uint8_t> cdb, uint32_t dataInLength,
                            std::vector<uint8_t> dataOut = {}, uint8_t senseLength = 0, size_t adapter = 0);
  scsiport::ScsiResult Read10(uint8_t path, uint8_t target, uint32_t lba, uint16_t blocks);
  scsiport::ScsiResult Write10(uint8_t path, uint8_t target, uint32_t lba, const std::vector<uint8_t>& data);
  // Writes the configuration through the management channel; the packet's status.
  uint8_t WriteConfig(const adapter::ConfigBlock& c, int adapter = 0);

  ScratchDirectory dir_{"arraydrv"};
  std::unique_ptr<EmbeddedMachine> machine_;
  WaitLimits savedLimits_;
};

}  // namespace driver_test
