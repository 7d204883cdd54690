// The shape of the engine's command entry, SendAdapterCommand (engine/execute_command.h): the
// parts of the engine that read the adapter take it as a parameter, so the real entry and the
// tests' fakes plug in alike.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

#include "engine/transport/command_word.h"
#include "engine/transport/execute_command.h"

using AdapterCommandSender =
    std::function<CommandResult(CommandWord cmd, int32_t p1, int32_t p2, int32_t p3, uint32_t* length, void* data)>;

static_assert(std::is_constructible_v<AdapterCommandSender, decltype(&SendAdapterCommand)>,
              "SendAdapterCommand itself is a sender");
