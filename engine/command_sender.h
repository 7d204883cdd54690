// The shape of the engine's command entry, SendAdapterCommand(command word, p1, p2, p3,
// &length, data): the parts of the engine that read the adapter take it as a parameter, so the
// real entry and the tests' fakes plug in alike.
#pragma once

#include <cstdint>
#include <functional>

// `length`: on entry the bytes given in `data`, on return the bytes delivered. The result is a
// command result: 0 success, 1-15 the adapter's status with the data delivered, 16 and above
// a failure with no data.
using AdapterCommandSender =
    std::function<uint32_t(uint32_t commandWord, int32_t p1, int32_t p2, int32_t p3, uint32_t* length, uint8_t* data)>;

// The command word of an opcode for an adapter (caller tag and flags 0).
constexpr uint32_t AdapterCommandWord(uint8_t opcode, uint8_t adapter) {
  return static_cast<uint32_t>(opcode) | static_cast<uint32_t>(adapter) << 8;
}
