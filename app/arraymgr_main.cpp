// arraymgr's entry. The windows of the management shell are not built yet: until they are,
// the program starts the embedded machine, finds its adapters as the shell would, opens a
// view-only session and prints what the main window would show, then ends.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "machine/embedded_machine.h"
#include "engine/events/adapter_info.h"
#include "engine/transport/command_word.h"
#include "engine/transport/execute_command.h"
#include "protocol/opcodes.h"
#include "engine/sessions/sessions.h"
#include "platform/adapter/machine.h"
#include "platform/base/byte_order.h"

namespace {

const char* DeviceTypeName(uint8_t peripheral) {
  switch (peripheral & 0x1F) {
    case 0x00: return "disk";
    case 0x01: return "tape";
    case 0x03: return "processor";
    case 0x05: return "CD-ROM";
    default: return "device";
  }
}

std::string Text(const uint8_t* bytes, size_t n) {
  std::string s(reinterpret_cast<const char*>(bytes), n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

void ShowAdapter(uint8_t adapter) {
  uint8_t raw[ADAPTER_INFO_SIZE] = {};
  uint32_t length = 0;
  AdapterInfo info;
  if (SendAdapterCommand(MakeCommandWord(OP_ADAPTER_INQUIRY, adapter), 0, 0, 0, &length, raw) != CMD_OK ||
      !DecodeAdapterInfo(raw, length, &info)) {
    std::printf("Adapter %u: no answer to the adapter inquiry\n", adapter + 1u);
    return;
  }
  std::printf("Adapter %u: firmware %.4s, BIOS %.4s, cache %u MB, %u channels, rebuild rate %u\n", adapter + 1u,
              info.firmwareVersion, info.biosVersion, info.cacheSizeMb, info.channelCount, info.rebuildRate);
  for (int ld = 0; ld < info.logicalDriveCount && ld < ADAPTER_INFO_LOGICAL_DRIVES; ++ld)
    std::printf("  Logical drive %d: RAID %u, %u MB\n", ld, info.raidLevel(ld), info.logicalDriveSectors[ld] / 2048u);
  int channels = info.channelCount > 3 ? 3 : info.channelCount;
  for (int channel = 0; channel < channels; ++channel) {
    for (int target = 0; target < 16; ++target) {
      uint8_t inquiry[38] = {};
      length = 0;
      if (SendAdapterCommand(MakeCommandWord(PCMD_DEVICE_INQUIRY, adapter), channel, target, 0, &length, inquiry) !=
              CMD_OK ||
          length < 36)
        continue;
      std::printf("  CHNL %d TARG %2d  %-9s %s %s %s\n", channel + 1, target, DeviceTypeName(inquiry[0]),
                  Text(inquiry + 8, 8).c_str(), Text(inquiry + 16, 16).c_str(), Text(inquiry + 32, 4).c_str());
    }
  }
}

}  // namespace

int main() {
  std::string directory = adapter::Machine::DefaultDirectory();
  std::string error;
  std::unique_ptr<EmbeddedMachine> machine = StartEmbeddedMachine(directory, &error);
  if (!machine) {
    std::fprintf(stderr, "arraymgr: the machine in %s cannot be loaded: %s\n", directory.c_str(), error.c_str());
    return 1;
  }
  std::printf("Machine: %s\n", directory.c_str());

  uint8_t answer[4] = {};
  uint32_t length = 0;
  CommandResult opened = ExecuteCommand(MakeCommandWord(PCMD_OPEN_SESSION, 0), SESSION_MODE_VIEW_ONLY, 0, 0, &length, answer);
  if (opened != CMD_OK) {
    std::printf("No Trevalon Adapter available.\n");
    return 1;
  }
  uint32_t session = le::Get32(answer);
  uint8_t count = 0;
  length = 0;
  ExecuteCommand(MakeCommandWord(PCMD_ADAPTER_COUNT, 0), 0, 0, 0, &length, &count);
  for (uint8_t adapter = 0; adapter < count; ++adapter) ShowAdapter(adapter);
  length = 0;
  ExecuteCommand(MakeCommandWord(PCMD_CLOSE_SESSION, 0), static_cast<int32_t>(session), 0, 0, &length, nullptr);

  std::printf("\nThe management windows are not part of this build yet; arraymgr ends here.\n");
  return 0;
}
