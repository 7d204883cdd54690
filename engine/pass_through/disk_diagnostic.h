// The write/read/compare disk diagnostic: a worker thread writes a numbered pattern over
// groups of 4096 bytes at the start of the disk, reads each back and compares it. Progress
// 0-99 while it runs, 100 when complete, 0xFF idle, failed or aborted (DeviceOpTables).
#pragma once

#include <cstdint>

#include "platform/win32/win32_types.h"

constexpr uint32_t DIAG_GROUP_BYTES = 4096;  // one transfer
constexpr uint32_t DIAG_WORDS = DIAG_GROUP_BYTES / 4;
constexpr uint32_t DIAG_MAX_GROUPS = 4096;  // the first 16 MB of the disk at most
constexpr uint32_t DIAG_RANDOM_STEPS = 4096;
constexpr uint8_t DIAG_MODE_SEQUENTIAL = 2;
// NextDiagBlock's end mark: not a group number, so every group can be tested.
constexpr int32_t DIAG_BLOCK_DONE = -1;
constexpr DWORD DIAG_TRANSFER_PAUSE_MS = 10;

// Writes 1024 little-endian 32-bit words, word i = n + i.
void FillDiagPattern(uint8_t* buffer, uint32_t n);
// 1 at the first word that differs from that pattern, else 0.
int CompareDiagPattern(const uint8_t* buffer, uint32_t n);
// Steps of a diagnostic over `groups` groups: each group once in the sequential mode, else
// DIAG_RANDOM_STEPS randomly chosen groups.
uint32_t DiagStepCount(uint8_t mode, uint32_t groups);
// The group of step `step` (previous: the group of the step before, DIAG_BLOCK_DONE before
// the first): DIAG_BLOCK_DONE when all steps are done, else previous + 1 in the sequential mode
// and a random group below `groups` in any other mode.
int32_t NextDiagBlock(uint8_t mode, int32_t previous, uint32_t step, uint32_t groups);
// step*100/steps, integer arithmetic; 100 only when every step is done.
uint8_t DiagProgressPercent(uint32_t step, uint32_t steps);
constexpr uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }

// The pause before each transfer (10 ms; a test shortens it).
void SetDiagTransferPause(DWORD milliseconds);
