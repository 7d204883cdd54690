// How the dispatcher and the queries send one command: through the engine's own buffer of the
// command's full data size, so that an answer never runs past the smaller buffer a request
// gives, whatever the command answers.
#pragma once

#include <cstdint>

#include "engine/transport/command_sender.h"

// Sends `word` with p1-p3. `give` (giveLength bytes) goes out for commands that carry data;
// at most `answerSize` answered bytes are copied to `answer`. *answered, when given, receives
// the number of bytes copied. Returns the command result.
CommandResult SendRequestCommand(const AdapterCommandSender& send, CommandWord word, int32_t p1, int32_t p2,
                                 int32_t p3, const void* give, uint32_t giveLength, void* answer, uint32_t answerSize,
                                 uint32_t* answered = nullptr);

// The command word of a request's command: CurrentAdapter unless the command carries adapter 0.
CommandWord RequestWord(uint8_t opcode, uint8_t tag = 0, uint8_t flags = 0);
