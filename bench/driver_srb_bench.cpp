// Logical-drive throughput through arraydrv: READ(10) and WRITE(10) SRBs of the operating
// system's side, through the port, the driver's slots, the mailbox and the firmware's RAID
// mapping; beside the register-level figure of adapter_register_bench.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/embedded_machine.h"
#include "platform/scsiport/port.h"
#include "platform/base/byte_order.h"
#include "platform/win32/kernel.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr uint32_t kDiskSectors = 262144;  // 128 MB each
constexpr uint16_t kBlocksPerCommand = 120;  // 60 KB, the largest transfer

struct Rig {
  testing_support::ScratchDirectory scratch{"arraydrv-srb-bench"};
  std::string dir = scratch.path();
  std::unique_ptr<EmbeddedMachine> machine;
  uint32_t capacity = 0;

  explicit Rig(uint8_t level) {
    adapter::MachineDescription m;
    adapter::AdapterDescription a;
    for (int t = 0; t < 4; ++t) {
      adapter::DeviceDescription d;
      d.target = t;
      d.sectors = kDiskSectors;
      d.identity = {"ARRAYSIM", "BENCHDISK", "0001"};
      d.image = "disks/d" + std::to_string(t) + ".img";
      a.devices.push_back(d);
    }
    m.adapters.push_back(a);
    std::string error;
    adapter::Machine::Create(dir, m, &error);
    adapter::ConfigBlock c;
    c.logicalDrives = 1;
    adapter::LogicalDriveRecord& r = c.drive[0];
    r.raidLevel = level;
    r.columns = level == 1 ? 2 : 4;
    r.spans = 1;
    r.stripeSectors = 128;
    r.span[0].sectors = kDiskSectors;
    for (int col = 0; col < r.columns; ++col) r.span[0].target[col] = static_cast<uint8_t>(col);
    machine = StartEmbeddedMachine(dir, &error);
    if (!machine || machine->AdapterCount() != 1) return;

    // The configuration goes in as arraymgr writes it, through the management channel.
    std::vector<uint8_t> packet(36 + adapter::kConfigBlockSize);
    le::Put32(&packet[0], 28);
    le::Put32(&packet[12], 864000);
    le::Put32(&packet[24], static_cast<uint32_t>(adapter::kConfigBlockSize + 8));
    packet[28] = adapter::OP_WRITE_CONFIG;
    packet[29] = 0xAA;
    adapter::EncodeConfig(c, &packet[36]);
    HANDLE h = CreateFileA("\\\\.\\scsi0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD returned = 0;
    DeviceIoControl(h, IOCTL_SCSI_MINIPORT, packet.data(), static_cast<DWORD>(packet.size()), packet.data(),
                    static_cast<DWORD>(packet.size()), &returned, nullptr);
    CloseHandle(h);
    if (packet[29] == 0) capacity = machine->Hardware().Adapter(0).firmware().LogicalDriveCapacity(0);
  }
  ~Rig() {
    machine.reset();
  }
};

void Transfer(benchmark::State& state, bool write) {
  Rig rig(static_cast<uint8_t>(state.range(0)));
  if (rig.capacity == 0) {
    state.SkipWithError("no logical drive");
    return;
  }
  scsiport::ScsiRequest request;
  request.cdb.assign(10, 0);
  request.cdb[0] = write ? 0x2A : 0x28;
  be::Put16(&request.cdb[7], kBlocksPerCommand);
  request.srbFlags = write ? SRB_FLAGS_DATA_OUT : SRB_FLAGS_DATA_IN;
  request.data.assign(kBlocksPerCommand * 512u, 0x5A);
  uint32_t lba = 0;
  for (auto _ : state) {
    be::Put32(&request.cdb[2], lba);
    scsiport::ScsiResult r = rig.machine->Port().Execute(0, request);
    if (r.srbStatus != SRB_STATUS_SUCCESS) {
      state.SkipWithError("transfer failed");
      break;
    }
    lba += kBlocksPerCommand;
    if (lba + kBlocksPerCommand > rig.capacity) lba = 0;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(request.data.size()));
}

void BM_LogicalDriveReadThroughSrbs(benchmark::State& state) { Transfer(state, false); }
void BM_LogicalDriveWriteThroughSrbs(benchmark::State& state) { Transfer(state, true); }
BENCHMARK(BM_LogicalDriveReadThroughSrbs)->Arg(0)->Arg(5)->UseRealTime();
BENCHMARK(BM_LogicalDriveWriteThroughSrbs)->Arg(0)->Arg(5)->UseRealTime();

}  // namespace
