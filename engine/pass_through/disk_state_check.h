// The rule that guards the commands that write over a whole disk (format, the disk
// diagnostic): the adapter must report the disk ready or failed, never a member of a logical
// drive, a hot spare or a rebuilding disk. The same rule the disk menu applies, enforced here
// where the data would be destroyed.
#pragma once

#include <cstdint>

#include "engine/transport/command_word.h"
#include "platform/win32/win32_types.h"

// Reads the adapter's configuration block (OP_READ_CONFIG) on `port` and looks up the device
// entry of channel/target (channel*15 + slot; target 7 is the adapter itself and has none).
// CMD_OK when its state is ready (adapter coding 0, 1, 2) or failed (4); CMD_FAILED otherwise,
// also when the block cannot be read.
CommandResult CheckDiskMayBeOverwritten(HANDLE port, uint8_t channel, uint8_t target);
