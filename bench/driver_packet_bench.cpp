// One management packet's round trip through the embedded machine: engine -> DeviceIoControl
// -> port -> arraydrv -> mailbox -> firmware -> interrupt -> arraydrv -> back; and a packet
// the driver answers itself (no firmware), for the share the adapter takes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "machine/embedded_machine.h"
#include "engine/engine_state.h"
#include "engine/transport/command_word.h"
#include "engine/transport/execute_command.h"
#include "protocol/opcodes.h"
#include "engine/sessions/port_scan.h"
#include "platform/win32/kernel.h"
#include "tests/support/scratch_directory.h"

namespace {

struct Rig {
  testing_support::ScratchDirectory scratch{"arraydrv-bench"};
  std::string dir = scratch.path();
  std::unique_ptr<EmbeddedMachine> machine;
  Rig() {
    adapter::MachineDescription m;
    m.adapters.push_back(adapter::AdapterDescription{});
    std::string error;
    adapter::Machine::Create(dir, m, &error);
    machine = StartEmbeddedMachine(dir, &error);
    ResetEngineStateForTest();
  }
  ~Rig() {
    ResetEngineStateForTest();
    machine.reset();
  }
};

void BM_EngineToFirmwareRoundTrip(benchmark::State& state) {
  Rig rig;
  uint8_t rate = 0;
  for (auto _ : state) {
    uint32_t length = 0;
    if (ExecuteCommand(MakeCommandWord(OP_GET_REBUILD_RATE, 0), 0, 0, 0, &length, &rate) != CMD_OK) {
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(rate);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineToFirmwareRoundTrip)->UseRealTime();

void BM_EngineToFirmwareConfigurationRead(benchmark::State& state) {
  Rig rig;
  std::vector<uint8_t> config(1436);
  for (auto _ : state) {
    uint32_t length = 0;
    if (ExecuteCommand(MakeCommandWord(OP_READ_CONFIG, 0), 0, 0, 0, &length, config.data()) != CMD_OK) {
      state.SkipWithError("no answer");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(config.size()));
}
BENCHMARK(BM_EngineToFirmwareConfigurationRead)->UseRealTime();

void BM_PacketAnsweredByTheDriver(benchmark::State& state) {
  Rig rig;
  PacketPtr packet = IoctlPacket::Allocate(192, false);
  HANDLE port = CreateFileA("\\\\.\\scsi0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const uint8_t params[IOCTL_PARAM_COUNT] = {};
  for (auto _ : state) {
    if (SendMiniportIoctl(port, PCMD_DRIVER_STATISTICS, params, 192, *packet) != 0) {
      state.SkipWithError("no answer");
      break;
    }
  }
  CloseHandle(port);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PacketAnsweredByTheDriver)->UseRealTime();

}  // namespace
