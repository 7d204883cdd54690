/*
 * Sends a command through a zeroed scratch buffer sized for the command's data, copies back no
 * more than the caller can hold, and builds command words with the adapter they address.
 */
#include "engine/requests/request_command.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "protocol/command_table.h"
#include "engine/requests/dispatcher_state.h"
#include "protocol/opcodes.h"

CommandResult SendRequestCommand(const AdapterCommandSender& send, CommandWord word, int32_t p1, int32_t p2,
                                 int32_t p3, const void* give, uint32_t giveLength, void* answer, uint32_t answerSize,
                                 uint32_t* answered) {
  if (answered != nullptr) *answered = 0;
  if (!send) return CMD_FAILED;
  uint8_t opcode = word.opcode();
  uint32_t tableLength = IsKnownCmd(opcode) ? DataLen(opcode, p1) : 0;
  // The largest of the three lengths wins; the 1 keeps data() usable for a command that carries
  // nothing.
  std::vector<uint8_t> buffer(std::max({tableLength, giveLength, answerSize, 1u}), 0);
  if (give != nullptr && giveLength != 0) std::memcpy(buffer.data(), give, giveLength);
  uint32_t length = giveLength;
  CommandResult result = send(word, p1, p2, p3, &length, buffer.data());
  // The reported length is not relied on: with length 300, a buffer of 256 and answerSize 12, 12
  // bytes are copied.
  uint32_t copied = std::min<uint32_t>(length, static_cast<uint32_t>(buffer.size()));
  copied = std::min(copied, answerSize);
  if (answer != nullptr && copied != 0) std::memcpy(answer, buffer.data(), copied);
  if (answered != nullptr) *answered = answer != nullptr ? copied : 0;
  return result;
}

CommandWord RequestWord(uint8_t opcode, uint8_t tag, uint8_t flags) {
  bool adapterZero = opcode == PCMD_OPEN_SESSION || opcode == PCMD_CLOSE_SESSION || opcode == PCMD_ADAPTER_COUNT;
  uint8_t adapter = adapterZero ? 0 : static_cast<uint8_t>(Dispatcher().CurrentAdapter);
  return MakeCommandWord(opcode, adapter, tag, flags);
}
