// A machine in a scratch directory, driven through its registers by a RegisterClient.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/adapter/machine.h"
#include "platform/adapter/register_client.h"
#include "tests/support/scratch_directory.h"

namespace adapter_test {

using namespace adapter;

using testing_support::ScratchDirectory;

// One adapter with `disks` disks of `sectors` each on channel 0 (targets 0-6) then channel 1,
// and a tape at channel 2 target 2.
MachineDescription SmallMachine(int disks, uint32_t sectors);

// A logical drive over `columns` disks of channel 0 (then 1), starting at target `first`.
LogicalDriveRecord Drive(uint8_t level, int columns, uint32_t sectorsPerMember, uint8_t stripeSectors,
                         int first = 0, int spans = 1, uint32_t start = 0);

// Device number d (0-based) of SmallMachine as channel/target.
MemberRef DiskAt(int d);

// Machine options for tests that step the long operations themselves.
MachineOptions Paused();

// A whole file as bytes, and a file replaced by `text`.
std::string Slurp(const std::filesystem::path& p);
void Spit(const std::filesystem::path& p, const std::string& text);

// Runs the arraysim tool with `arguments`; its standard output and error, and its exit code
// (-1 when it did not exit).
std::string RunArraysim(const std::string& arguments, int* exitCode);

class AdapterTest : public ::testing::Test {
protected:
  void Open(const MachineDescription& description, MachineOptions options = {});
  void Reopen();  // shuts the machine down and loads it again from its directory
  void TearDown() override;

  SimulatedAdapter& Hw() { return machine_->Adapter(0); }
  scsiport::DmaSpace& Dma() { return machine_->Pci().Dma(); }
  uint16_t Run(Mailbox m) { return client_->Run(m); }
  // Management commands with one answer or data buffer.
  uint16_t Command(uint8_t opcode, DmaBuffer& buffer, std::array<uint8_t, 3> params = {0, 0, 0});
  uint16_t WriteConfig(const ConfigBlock& c);
  ConfigBlock ReadConfig();
  uint16_t SetDeviceState(MemberRef m, uint8_t state);
  uint16_t Transfer(uint8_t opcode, uint8_t drive, uint32_t lba, uint16_t count, DmaBuffer& data);
  // Runs a CDB on a device through OP_PASS_THROUGH; `io` holds the block, then the data.
  uint16_t SendCdb(MemberRef at, std::vector<uint8_t> cdb, DmaBuffer& io, uint32_t dataLength,
                   PassThroughBlock* back = nullptr);
  // A management command with a 4-byte answer: the status and the answer as a number.
  uint16_t Query(uint8_t opcode, std::array<uint8_t, 3> params, uint32_t* value, size_t answerBytes = 4);
  // The whole logical drive read back, hashed; writes the pattern of `seed` over it.
  uint64_t HashDrive(uint8_t drive, uint32_t blocks);
  void FillDrive(uint8_t drive, uint32_t blocks, uint32_t seed);

  ScratchDirectory dir_{"arraysim"};
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<RegisterClient> client_;
  MachineOptions options_;
  uint8_t nextId_ = 1;
};

std::vector<uint8_t> Pattern(size_t n, uint32_t seed);

}  // namespace adapter_test
