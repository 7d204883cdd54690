// Logical-drive throughput through arraydrv: READ(10) and WRITE(10) SRBs of the operating
// system's side, through the port, the driver's slots, the mailbox and the firmware's RAID
// mapping, over RAID 0, 1 and 5 logical drives of four (RAID 1: two) 128 MB disks with a
// 64 KB stripe. The area moved is written first, so reads find data and not holes.
//
// Arguments: the RAID level; threads: the queue depth (callers at once, each with one request
// in flight).
// Counters, against anchors timed in the same run (bench/anchors.h):
//   of_memcpy          host bytes per second over a 64 MB memcpy's
//   of_xor             host bytes per second over a 2-input XOR of 64 MB (writes)
//   member_reads_per_block, member_writes_per_block
//                      512-byte blocks the firmware read from and wrote to the member disks for
//                      each block the host wrote (the disks' image traffic, /proc/self/io)
#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/anchors.h"
#include "machine/embedded_machine.h"
#include "platform/base/byte_order.h"
#include "platform/scsiport/port.h"
#include "platform/win32/kernel.h"
#include "tests/support/scratch_directory.h"

namespace {

using bench_anchors::Clock;

constexpr uint32_t kDiskSectors = 262144;  // 128 MB each
constexpr uint32_t kAreaBlocks = 65536;    // 32 MB of the drive, written before it is timed
constexpr uint16_t kLargeBlocks = 120;     // 60 KB, the largest transfer
constexpr uint16_t kSmallBlocks = 8;       // 4 KB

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
    if (packet[29] != 0) return;
    uint32_t size = machine->Hardware().Adapter(0).firmware().LogicalDriveCapacity(0);
    if (size < kAreaBlocks) return;
    // Data over the whole area, so that reads move blocks and not holes.
    scsiport::ScsiRequest fill = Request(true, kLargeBlocks);
    for (uint32_t lba = 0; lba + kLargeBlocks <= kAreaBlocks; lba += kLargeBlocks) {
      be::Put32(&fill.cdb[2], lba);
      if (machine->Port().Execute(0, fill).srbStatus != SRB_STATUS_SUCCESS) return;
    }
    capacity = size;
  }
  ~Rig() { machine.reset(); }

  static scsiport::ScsiRequest Request(bool write, uint16_t blocks) {
    scsiport::ScsiRequest request;
    request.cdb.assign(10, 0);
    request.cdb[0] = write ? 0x2A : 0x28;
    be::Put16(&request.cdb[7], blocks);
    request.srbFlags = write ? SRB_FLAGS_DATA_OUT : SRB_FLAGS_DATA_IN;
    request.data.assign(blocks * 512u, 0x5A);
    return request;
  }
};

// Bytes the process moved through read and write calls (the disk images' traffic).
bool ProcessIo(uint64_t* readBytes, uint64_t* writtenBytes) {
  std::ifstream in("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  int found = 0;
  while (in >> key >> value) {
    if (key == "rchar:") *readBytes = value, ++found;
    if (key == "wchar:") *writtenBytes = value, ++found;
  }
  return found == 2;
}

// Shared by the callers of one benchmark run; thread 0 builds and takes down the rig, and the
// loop's start and end are barriers for every thread.
struct Run {
  std::unique_ptr<Rig> rig;
  alignas(64) std::atomic<uint32_t> next{0};
  alignas(64) std::atomic<uint64_t> bytes{0};
  uint64_t readBefore = 0, writtenBefore = 0;
};
Run* run = nullptr;

enum class Pattern { kSequential, kRandom };

void Transfer(benchmark::State& state, bool write, uint16_t blocks, Pattern pattern) {
  const uint8_t level = static_cast<uint8_t>(state.range(0));
  if (state.thread_index() == 0) {
    bench_anchors::MemcpyBytesPerSecond();
    bench_anchors::XorBytesPerSecond();
    run = new Run;
    run->rig = std::make_unique<Rig>(level);
    ProcessIo(&run->readBefore, &run->writtenBefore);
  }
  scsiport::ScsiRequest request = Rig::Request(write, blocks);
  std::vector<UCHAR> buffer = std::move(request.data);
  const size_t bytes = buffer.size();
  request.data.clear();
  std::mt19937 random(1234 + state.thread_index());
  const uint32_t slots = kAreaBlocks / blocks;
  Clock::time_point t0 = Clock::now();
  for (auto _ : state) {
    if (run->rig->capacity == 0) {
      state.SkipWithError("no logical drive");
      break;
    }
    uint32_t slot = pattern == Pattern::kSequential ? run->next.fetch_add(1, std::memory_order_relaxed) % slots
                                                    : static_cast<uint32_t>(random() % slots);
    be::Put32(&request.cdb[2], slot * blocks);
    // The buffer goes to the port and comes back with the result, as an operating system's
    // buffer would: the port copies nothing.
    scsiport::ScsiRequest send = request;
    send.data = std::move(buffer);
    scsiport::ScsiResult r = run->rig->machine->Port().Execute(0, std::move(send));
    if (r.srbStatus != SRB_STATUS_SUCCESS || r.data.size() != bytes) {
      state.SkipWithError("transfer failed");
      break;
    }
    buffer = std::move(r.data);
    run->bytes.fetch_add(bytes, std::memory_order_relaxed);
  }
  Clock::duration elapsed = Clock::now() - t0;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  if (state.thread_index() == 0) {
    uint64_t readAfter = 0, writtenAfter = 0;
    bool io = ProcessIo(&readAfter, &writtenAfter);
    double perSecond = static_cast<double>(run->bytes.load()) / bench_anchors::Seconds(elapsed);
    state.counters["of_memcpy"] = perSecond / bench_anchors::MemcpyBytesPerSecond();
    if (write) {
      state.counters["of_xor"] = perSecond / bench_anchors::XorBytesPerSecond();
      double hostBlocks = static_cast<double>(run->bytes.load()) / 512.0;
      if (io && hostBlocks > 0) {
        state.counters["member_reads_per_block"] = static_cast<double>(readAfter - run->readBefore) / 512.0 / hostBlocks;
        state.counters["member_writes_per_block"] =
            static_cast<double>(writtenAfter - run->writtenBefore) / 512.0 / hostBlocks;
      }
    }
    delete run;
    run = nullptr;
  }
}

void BM_SequentialRead60K(benchmark::State& state) { Transfer(state, false, kLargeBlocks, Pattern::kSequential); }
void BM_SequentialWrite60K(benchmark::State& state) { Transfer(state, true, kLargeBlocks, Pattern::kSequential); }
void BM_RandomWrite4K(benchmark::State& state) { Transfer(state, true, kSmallBlocks, Pattern::kRandom); }

// Arguments: the RAID level; the thread count is the queue depth.
BENCHMARK(BM_SequentialRead60K)->ArgName("raid")->Arg(0)->Arg(1)->Arg(5)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();
BENCHMARK(BM_SequentialWrite60K)->ArgName("raid")->Arg(0)->Arg(1)->Arg(5)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();
BENCHMARK(BM_RandomWrite4K)->ArgName("raid")->Arg(0)->Arg(1)->Arg(5)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

REGISTER_MEMCPY_ANCHOR();
REGISTER_XOR_ANCHOR();

}  // namespace
