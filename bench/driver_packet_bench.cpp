// Management packets through the embedded machine: engine -> DeviceIoControl -> port ->
// arraydrv -> mailbox -> firmware -> interrupt -> arraydrv -> back, with a view-only session
// open as arraymgr has it; a packet the driver answers itself (no firmware); and the packets
// per second that 1 to 16 callers get through at once (below the engine, which is used from
// one thread: each caller has its own handle and packet, as the engine's worker threads do).
//
// Counters, against a mutex+condvar round trip between two threads timed in the same run
// (bench/anchors.h): per_condvar_round_trip = one round trip over the anchor's;
// packets_per_condvar_round_trip = packets all callers finish in the anchor's time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

#include "bench/anchors.h"
#include "engine/engine_state.h"
#include "engine/sessions/session_parameters.h"
#include "engine/transport/command_word.h"
#include "engine/transport/execute_command.h"
#include "machine/embedded_machine.h"
#include "platform/base/byte_order.h"
#include "platform/win32/kernel.h"
#include "protocol/opcodes.h"
#include "tests/support/scratch_directory.h"

namespace {

using bench_anchors::Clock;

struct Rig {
  testing_support::ScratchDirectory scratch{"arraydrv-bench"};
  std::string dir = scratch.path();
  std::unique_ptr<EmbeddedMachine> machine;
  uint32_t session = 0;
  bool open = false;

  Rig() {
    adapter::MachineDescription m;
    m.adapters.push_back(adapter::AdapterDescription{});
    std::string error;
    adapter::Machine::Create(dir, m, &error);
    machine = StartEmbeddedMachine(dir, &error);
    ResetEngineStateForTest();
  }
  // The engine refuses adapter commands until a session is open, as arraymgr's first call does.
  bool OpenViewOnlySession() {
    uint8_t answer[4] = {};
    uint32_t length = 0;
    if (ExecuteCommand(MakeCommandWord(PCMD_OPEN_SESSION, 0), SESSION_MODE_VIEW_ONLY, 0, 0, &length, answer) != CMD_OK)
      return false;
    session = le::Get32(answer);
    open = true;
    return true;
  }
  ~Rig() {
    if (open) {
      uint32_t length = 0;
      ExecuteCommand(MakeCommandWord(PCMD_CLOSE_SESSION, 0), static_cast<int32_t>(session), 0, 0, &length, nullptr);
    }
    ResetEngineStateForTest();
    machine.reset();
  }
};

void SetRoundTripRatio(benchmark::State& state, Clock::duration elapsed) {
  if (state.iterations() == 0) return;
  double each = bench_anchors::Seconds(elapsed) / static_cast<double>(state.iterations());
  state.counters["per_condvar_round_trip"] = each / bench_anchors::CondvarRoundTripSeconds();
}

void EngineCommand(benchmark::State& state, uint8_t opcode, std::vector<uint8_t>& answer) {
  bench_anchors::CondvarRoundTripSeconds();
  Rig rig;
  if (!rig.OpenViewOnlySession()) {
    state.SkipWithError("no session");
    return;
  }
  Clock::time_point t0 = Clock::now();
  for (auto _ : state) {
    uint32_t length = 0;
    if (ExecuteCommand(MakeCommandWord(opcode, 0), 0, 0, 0, &length, answer.data()) != CMD_OK) {
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(answer.data());
  }
  SetRoundTripRatio(state, Clock::now() - t0);
  state.SetItemsProcessed(state.iterations());
}

void BM_EngineToFirmwareRoundTrip(benchmark::State& state) {
  std::vector<uint8_t> rate(1);
  EngineCommand(state, OP_GET_REBUILD_RATE, rate);
}
BENCHMARK(BM_EngineToFirmwareRoundTrip)->UseRealTime();

void BM_EngineToFirmwareConfigurationRead(benchmark::State& state) {
  std::vector<uint8_t> config(1436);
  EngineCommand(state, OP_READ_CONFIG, config);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(config.size()));
}
BENCHMARK(BM_EngineToFirmwareConfigurationRead)->UseRealTime();

void BM_PacketAnsweredByTheDriver(benchmark::State& state) {
  bench_anchors::CondvarRoundTripSeconds();
  Rig rig;
  PacketPtr packet = IoctlPacket::Allocate(192, false);
  HANDLE port = CreateFileA("\\\\.\\scsi0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const uint8_t params[IOCTL_PARAM_COUNT] = {};
  Clock::time_point t0 = Clock::now();
  for (auto _ : state) {
    if (SendMiniportIoctl(port, PCMD_DRIVER_STATISTICS, params, 192, *packet) != 0) {
      state.SkipWithError("no answer");
      break;
    }
  }
  SetRoundTripRatio(state, Clock::now() - t0);
  CloseHandle(port);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PacketAnsweredByTheDriver)->UseRealTime();

// Packets per second through the firmware with state.threads() callers at once.
Rig* sharedRig = nullptr;
std::atomic<int64_t> packetsDone{0};

void BM_ManagementThroughput(benchmark::State& state) {
  if (state.thread_index() == 0) {
    bench_anchors::CondvarRoundTripSeconds();
    sharedRig = new Rig;
    packetsDone = 0;
  }
  // Every thread is past this point only once thread 0 has built the rig (the loop's start
  // is a barrier).
  PacketPtr packet = IoctlPacket::Allocate(4, false);
  HANDLE port = INVALID_HANDLE_VALUE;
  const uint8_t params[IOCTL_PARAM_COUNT] = {};
  Clock::time_point t0 = Clock::now();
  for (auto _ : state) {
    if (port == INVALID_HANDLE_VALUE)
      port = CreateFileA("\\\\.\\scsi0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (SendMiniportIoctl(port, OP_GET_REBUILD_RATE, params, 1, *packet) != 0) {
      state.SkipWithError("no answer");
      break;
    }
    packetsDone.fetch_add(1, std::memory_order_relaxed);
  }
  Clock::duration elapsed = Clock::now() - t0;
  if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    // The loop's end is a barrier too: every caller is done.
    double perSecond = static_cast<double>(packetsDone.load()) / bench_anchors::Seconds(elapsed);
    state.counters["packets_per_condvar_round_trip"] = perSecond * bench_anchors::CondvarRoundTripSeconds();
    delete sharedRig;
    sharedRig = nullptr;
  }
}
BENCHMARK(BM_ManagementThroughput)->ThreadRange(1, 16)->UseRealTime();

REGISTER_CONDVAR_ANCHOR();

}  // namespace
