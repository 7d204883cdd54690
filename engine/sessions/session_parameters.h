// The parameter values of the session pseudo-commands, for the engine and for the request
// dispatcher that sends them.
#pragma once

#include <cstdint>

// PCMD_OPEN_SESSION's p1.
constexpr int32_t SESSION_MODE_ALL_ACCESS = 0;
constexpr int32_t SESSION_MODE_VIEW_ONLY = 1;

// PCMD_KEEP_ALIVE's p2: refresh the activity time only, so that the next poll compares with
// the block it last read (the request dispatcher, while it may poll no event).
constexpr int32_t KEEP_ALIVE_KEEP_BASELINE = 1;
