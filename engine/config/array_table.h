// The arrays of a configuration: the drives of one span level across all columns of a
// logical drive form one array. Derived from a ConfigImage; kept in memory only.
#pragma once

#include <array>
#include <cstdint>

#include "engine/config/config_image.h"

inline constexpr int kMaxArrays = 8;

struct ArrayRecord {
  // Members x the smallest member's size, in sectors. 64 bits: eight members of 2 TB
  // each do not fit in 32.
  uint64_t size = 0;
  uint32_t memberCount = 0;  // 1 to 8; member i is the drive of column i
  std::array<uint32_t, kMaxColumns> channel{};
  std::array<uint32_t, kMaxColumns> target{};
  bool operator==(const ArrayRecord&) const = default;
};

struct ArrayTable {
  uint32_t count = 0;
  std::array<ArrayRecord, kMaxArrays> arrays{};
  bool operator==(const ArrayTable&) const = default;
};

// Rebuilds `table` from the image: for each logical drive in order and each span level of
// column 0, the level's drives make a new array unless one of them already belongs to an
// earlier array. At most kMaxArrays arrays are kept: a configuration that makes more gets
// the first eight and kTooManyArrays. An image that CheckConfigImage refuses leaves the
// table empty and returns that status.
[[nodiscard]] ConfigStatus BuildArrayTable(ArrayTable& table, const ConfigImage& image);

// Checks the count, the member counts (1 to 8) and every member's channel and target.
[[nodiscard]] ConfigStatus CheckArrayTable(const ArrayTable& table);
