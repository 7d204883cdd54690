// Sequential logical-drive reads and writes through the adapter's registers (mailbox,
// doorbell, batch, acknowledge), against a plain memcpy of the same size; counters against
// the anchors timed in the same run (bench/anchors.h): of_memcpy, and of_xor for writes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "bench/anchors.h"
#include "platform/adapter/machine.h"
#include "platform/adapter/register_client.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace adapter;

constexpr uint32_t kDiskSectors = 262144;  // 128 MB each
constexpr uint16_t kBlocksPerCommand = 120;  // 60 KB, the largest transfer the driver makes

// A machine in a scratch directory with four disks and one logical drive of the given RAID level,
// plus the client and the buffer that the timed commands share.
struct Rig {
  testing_support::ScratchDirectory scratch{"arraysim-bench"};
  std::string dir = scratch.path();
  std::unique_ptr<Machine> machine;
  std::unique_ptr<RegisterClient> client;
  std::unique_ptr<DmaBuffer> data;
  uint32_t capacity = 0;

  explicit Rig(uint8_t level) {
    MachineDescription m;
    AdapterDescription a;
    for (int t = 0; t < 4; ++t) {
      DeviceDescription d;
      d.channel = 0;
      d.target = t;
      d.sectors = kDiskSectors;
      d.identity = {"ARRAYSIM", "BENCHDISK", "0001"};
      d.image = "disks/d" + std::to_string(t) + ".img";
      a.devices.push_back(d);
    }
    m.adapters.push_back(a);
    std::string error;
    Machine::Create(dir, m, &error);
    machine = Machine::Open(dir, &error);
    client = std::make_unique<RegisterClient>(machine->Adapter(0), machine->Pci().Dma());
    ConfigBlock c;
    c.logicalDrives = 1;
    LogicalDriveRecord& r = c.drive[0];
    r.raidLevel = level;
    // RAID 1 uses targets 0 and 1 only; the other levels use all four disks.
    r.columns = level == 1 ? 2 : 4;
    r.spans = 1;
    // A 120-block command is shorter than a stripe but not aligned to it: the second one covers
    // blocks 120 to 239 and crosses the boundary at 128.
    r.stripeSectors = 128;  // 64 KB
    r.span[0].sectors = kDiskSectors;
    for (int col = 0; col < r.columns; ++col) r.span[0].target[col] = static_cast<uint8_t>(col);
    // The mailbox carries a physical address, so the encoded configuration has to lie in DMA
    // memory until Run returns.
    DmaBuffer block(machine->Pci().Dma(), kConfigBlockSize);
    EncodeConfig(c, block.data());
    Mailbox w{OP_WRITE_CONFIG, 1, 0, 0, block.Physical(), 0, 0, 0, 0};
    client->Run(w);
    // Read after the configuration is written, because the logical drive comes from it.
    capacity = machine->Adapter(0).firmware().LogicalDriveCapacity(0);
    data = std::make_unique<DmaBuffer>(machine->Pci().Dma(), kBlocksPerCommand * kBlockSize);
    std::memset(data->data(), 0x6B, data->size());
  }
  // The client goes before the machine whose adapter it was built on; the scratch directory,
  // declared first, outlives both.
  ~Rig() {
    client.reset();
    machine.reset();
  }
};

void Transfer(benchmark::State& state, uint8_t opcode) {
  // Called for their side effect: each anchor is measured on its first call and cached, which
  // keeps that work out of the timed section below.
  bench_anchors::MemcpyBytesPerSecond();
  bench_anchors::XorBytesPerSecond();
  // The library may call this function several times to settle the iteration count, and each call
  // builds a new rig.
  Rig rig(static_cast<uint8_t>(state.range(0)));
  uint32_t lba = 0;
  uint8_t id = 0;
  // Over the first 64 MB of the drive, written first, so that reads find data and not holes.
  const uint32_t window = std::min<uint32_t>(rig.capacity, 131072) / kBlocksPerCommand * kBlocksPerCommand;
  // Runs for the read benchmark only. With at least 131072 blocks of capacity the window is 131072
  // / 120 * 120 = 131040, a whole number of commands.
  for (uint32_t at = 0; opcode == OP_READ_LD && at < window; at += kBlocksPerCommand) {
    Mailbox w{OP_WRITE_LD, id, kBlocksPerCommand, at, rig.data->Physical(), 0, 0, 0, 0};
    if (rig.client->Run(w) != ST_OK) {
      state.SkipWithError("the area could not be written");
      return;
    }
  }
  // Taken after the rig and the fill, so the counters cover the loop alone.
  auto t0 = bench_anchors::Clock::now();
  for (auto _ : state) {
    Mailbox m{opcode, id, kBlocksPerCommand, lba, rig.data->Physical(), 0, 0, 0, 0};
    if (rig.client->Run(m) != ST_OK) {
      state.SkipWithError("command failed");
      // SkipWithError does not leave the loop by itself, so the break is needed.
      break;
    }
    // Keeps the id below kMaximumCommandIds; reuse is possible because Run has returned the
    // previous command's status.
    id = static_cast<uint8_t>((id + 1) % kMaximumCommandIds);
    // The last command starts at 130920 and ends at 131040, where the address wraps to 0, so no
    // command runs past the window.
    lba = (lba + kBlocksPerCommand) % window;
  }
  double bytes = static_cast<double>(state.iterations()) * kBlocksPerCommand * kBlockSize;
  double perSecond = bytes / bench_anchors::Seconds(bench_anchors::Clock::now() - t0);
  state.counters["of_memcpy"] = perSecond / bench_anchors::MemcpyBytesPerSecond();
  if (opcode == OP_WRITE_LD) state.counters["of_xor"] = perSecond / bench_anchors::XorBytesPerSecond();
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_LogicalDriveWrite(benchmark::State& state) { Transfer(state, OP_WRITE_LD); }
void BM_LogicalDriveRead(benchmark::State& state) { Transfer(state, OP_READ_LD); }

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from(kBlocksPerCommand * kBlockSize, 0x6B), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    // This and the clobber keep the compiler from dropping a copy whose result is never read.
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size()));
}

// Argument: the RAID level.
BENCHMARK(BM_LogicalDriveWrite)->Arg(0)->Arg(1)->Arg(5)->UseRealTime();
// Wall time is used, as for the counters, so time this thread spends waiting for the adapter
// counts too.
BENCHMARK(BM_LogicalDriveRead)->Arg(0)->Arg(1)->Arg(5)->UseRealTime();
BENCHMARK(BM_Memcpy);
REGISTER_MEMCPY_ANCHOR();
REGISTER_XOR_ANCHOR();

}  // namespace
