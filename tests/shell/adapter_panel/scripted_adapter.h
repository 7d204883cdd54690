// A scripted adapter behind the engine's request queue: it answers every command the
// dispatcher sends from a small model (devices by target, the configuration it holds, its
// rebuild rate, channel and adapter counts and firmware), with failures switched per opcode.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/config/adapter_config_block.h"
#include "engine/events/adapter_info.h"
#include "engine/transport/command_sender.h"
#include "platform/base/byte_order.h"
#include "protocol/opcodes.h"

namespace paneltest {

// One device of the scripted adapter.
struct ScriptedDevice {
  int peripheralType = 0;  // 0 disk, 1 tape, 3 processor, 5 CD-ROM
  std::string vendor = "ARRAYSIM";
  std::string product = "TESTDISK";
  uint32_t lastBlock = 0x400000 + 32;  // READ CAPACITY's last block: a 2 GB disk's usable size
  uint8_t predictive = 0;              // 0-3, two bits of the predictive-failure table
};

class ScriptedAdapter {
public:
  std::map<int, ScriptedDevice> devices;  // by channel*16+target
  ConfigImage config;                     // logical drives and device states it holds
  uint8_t channels = 3;
  uint8_t adapters = 1;
  uint8_t rebuildRate = 30;
  std::string firmware = "3.05";
  // Opcodes that answer this result for good, and (p1, p2) of identify requests that fail.
  std::map<uint8_t, CommandResult> failing;
  std::set<std::pair<int, int>> identifyFails;
  std::map<uint8_t, std::function<void()>> during;
  std::vector<uint8_t> sent;  // every opcode but the event poll
  std::set<std::pair<int, int>> identified;  // (channel, target) of every identify

  int Count(uint8_t opcode) const {
    int n = 0;
    for (uint8_t o : sent) n += o == opcode;
    return n;
  }
  void AddDisk(int channel, int target, ScriptedDevice device = {}) { devices[DeviceIndex(channel, target)] = device; }
  void AddDevice(int channel, int target, int peripheralType, const std::string& product) {
    ScriptedDevice d;
    d.peripheralType = peripheralType;
    d.product = product;
    devices[DeviceIndex(channel, target)] = d;
  }
  // A logical drive over `members` disks (channel, target), one span level.
  void AddLogicalDrive(uint8_t level, std::vector<std::pair<int, int>> members, uint32_t sectors = 0x100000) {
    LogicalDriveEntry& drive = config.logicalDrives[config.logicalDriveCount++];
    drive.raidLevel = level;
    drive.stripeCode = 5;
    drive.state = LD_OPTIMAL;
    drive.columns = static_cast<uint8_t>(members.size());
    for (size_t c = 0; c < members.size(); ++c) {
      drive.spans[c].spanLevels = 1;
      drive.spans[c].drives[0] = {static_cast<uint8_t>(members[c].first), static_cast<uint8_t>(members[c].second), 0,
                                  sectors};
      config.devices[static_cast<size_t>(DeviceIndex(members[c].first, members[c].second))].state = DEV_ONLINE;
    }
  }
  void SetState(int channel, int target, uint8_t state) {
    config.devices[static_cast<size_t>(DeviceIndex(channel, target))].state = state;
  }

  AdapterCommandSender Sender() {
    return [this](CommandWord word, int32_t p1, int32_t p2, int32_t, uint32_t* length, void* data) {
      return Answer(word.opcode(), p1, p2, length, static_cast<uint8_t*>(data));
    };
  }

private:
  CommandResult Answer(uint8_t opcode, int32_t p1, int32_t p2, uint32_t* length, uint8_t* data) {
    if (opcode == PCMD_POLL_EVENT) {
      *length = 0;
      return CMD_NO_EVENT;
    }
    sent.push_back(opcode);
    if (auto hook = during.find(opcode); hook != during.end() && hook->second) {
      auto action = hook->second;
      action();
    }
    if (auto fail = failing.find(opcode); fail != failing.end()) {
      *length = 0;
      return fail->second;
    }
    // *length comes in as the length given; the buffer holds at least the opcode's answer.
    *length = 0;
    auto give = [&](const uint8_t* bytes, uint32_t n) {
      std::memcpy(data, bytes, n);
      *length = n;
    };
    switch (opcode) {
      case PCMD_ADAPTER_COUNT:
        give(&adapters, 1);
        return CMD_OK;
      case OP_GET_REBUILD_RATE:
        give(&rebuildRate, 1);
        return CMD_OK;
      case OP_READ_CONFIG: {
        AdapterConfigBlock block;
        if (ConfigImageToAdapterBlock(config, block, channels) != ConfigStatus::kOk) return CMD_FAILED;
        AdapterConfigBytes bytes = EncodeAdapterConfigBlock(block);
        give(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return CMD_OK;
      }
      case OP_WRITE_CONFIG: {
        AdapterConfigBlock block;
        if (DecodeAdapterConfigBlock(std::span<const uint8_t>(data, kAdapterConfigBlockSize), block) != ConfigStatus::kOk)
          return CMD_FAILED;
        ConfigImage written;
        if (AdapterBlockToConfigImage(written, block, channels) != ConfigStatus::kOk) return CMD_FAILED;
        config = written;
        return CMD_OK;
      }
      case OP_ADAPTER_INQUIRY: {
        AdapterInfo info;
        info.rebuildRate = rebuildRate;
        info.channelCount = channels;
        std::memcpy(info.firmwareVersion, firmware.data(), std::min<size_t>(4, firmware.size()));
        std::memcpy(info.biosVersion, "1.41", 4);
        uint8_t bytes[ADAPTER_INFO_SIZE] = {};
        EncodeAdapterInfo(info, bytes);
        give(bytes, ADAPTER_INFO_SIZE);
        return CMD_OK;
      }
      case PCMD_IDENTIFY_DEVICE: {
        identified.insert({p1, p2});
        auto device = devices.find(DeviceIndex(p1, p2));
        if (device == devices.end() || identifyFails.count({p1, p2})) return CMD_FAILED;
        uint8_t bytes[39] = {};
        bytes[0] = static_cast<uint8_t>(device->second.peripheralType);
        bytes[2] = 2;
        std::memset(bytes + 8, ' ', 28);
        std::memcpy(bytes + 8, device->second.vendor.data(), std::min<size_t>(8, device->second.vendor.size()));
        std::memcpy(bytes + 16, device->second.product.data(), std::min<size_t>(16, device->second.product.size()));
        std::memcpy(bytes + 32, "0001", 4);
        give(bytes, sizeof bytes);
        return CMD_OK;
      }
      case OP_GET_CAPACITY_FLAG: {
        uint8_t flag = 0;
        give(&flag, 1);
        return CMD_OK;
      }
      case PCMD_READ_CAPACITY: {
        auto device = devices.find(DeviceIndex(p1, p2));
        if (device == devices.end()) return CMD_FAILED;
        uint8_t bytes[8] = {};
        be::Put32(bytes, device->second.lastBlock);
        be::Put32(bytes + 4, 512);
        give(bytes, sizeof bytes);
        return CMD_OK;
      }
      case PCMD_READ_PREDICTIVE_FAILURE: {
        uint8_t bytes[12] = {};
        for (const auto& [index, device] : devices) {
          uint32_t word = le::Get32(bytes + 4 * (index / 16));
          word |= static_cast<uint32_t>(device.predictive & 3) << (2 * (index % 16));
          le::Put32(bytes + 4 * (index / 16), word);
        }
        give(bytes, sizeof bytes);
        return CMD_OK;
      }
      default:
        return CMD_OK;
    }
  }
};

}  // namespace paneltest
