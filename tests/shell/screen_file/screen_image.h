// Hand-made screen files for the reader's tests, built byte by byte so that they do not share
// the writer's code: block 0 is the header, blocks 1-4 hold inode group 0, and blocks are
// handed out in order after that.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"

class ScreenImage {
 public:
  static constexpr size_t B = 256;
  std::vector<uint8_t> bytes;

  ScreenImage(uint8_t major = 3, uint8_t minor = 2) : bytes(5 * B, 0) {
    std::memcpy(bytes.data(), "Zinc Data File Version 3.2\x1A", 27);
    bytes[64] = major;
    bytes[65] = minor;
    le::Put16(&bytes[66], 0x05AF);
    le::Put16(&bytes[88], 1);  // group 0 at block 1
  }

  uint16_t Alloc(size_t n) {
    const size_t first = bytes.size() / B;
    bytes.resize(bytes.size() + n * B, 0);
    return static_cast<uint16_t>(first);
  }
  uint8_t* Block(size_t n) { return bytes.data() + n * B; }
  void Put16(size_t offset, uint16_t v) { le::Put16(&bytes[offset], v); }

  // Places inode group g at a fresh run of four blocks through the header or its tables.
  uint16_t GroupBlockAt(uint32_t g) {
    const uint16_t b = Alloc(4);
    if (g < 82) {
      Put16(88 + g * 2, b);
    } else if (g < 594) {
      if (!le::Get16(&bytes[252])) Put16(252, Alloc(4));
      Put16(le::Get16(&bytes[252]) * B + (g - 82) * 2, b);
    } else {
      if (!le::Get16(&bytes[254])) {
        const uint16_t outer = Alloc(4);
        Put16(254, outer);
        Put16(outer * B, Alloc(4));
      }
      const uint16_t inner = le::Get16(&bytes[le::Get16(&bytes[254]) * B]);
      Put16(inner * B + (g - 594) * 2, b);
    }
    return b;
  }

  // Writes inode `n` (its group must exist; group 0 always does).
  void Inode(uint32_t n, uint32_t size, uint16_t flags, const std::vector<uint16_t>& direct, uint16_t single = 0,
             uint16_t dbl = 0, uint16_t groupBlock = 1) {
    uint8_t* p = Block(groupBlock) + (n % 16) * 64;
    le::Put32(p, size);
    for (size_t i = 0; i < direct.size() && i < 21; ++i) le::Put16(p + 12 + i * 2, direct[i]);
    le::Put16(p + 54, single);
    le::Put16(p + 56, dbl);
    le::Put16(p + 60, flags);
  }

  // An object of at most 21 blocks in fresh consecutive blocks.
  void Object(uint32_t n, uint16_t flags, const std::vector<uint8_t>& data, uint16_t groupBlock = 1) {
    const size_t blocks = (data.size() + B - 1) / B;
    const uint16_t first = Alloc(blocks);
    if (!data.empty()) std::memcpy(Block(first), data.data(), data.size());
    std::vector<uint16_t> direct;
    for (size_t i = 0; i < blocks; ++i) direct.push_back(static_cast<uint16_t>(first + i));
    Inode(n, static_cast<uint32_t>(data.size()), flags, direct, 0, 0, groupBlock);
  }
  void Directory(uint32_t n, const std::vector<uint8_t>& entries) { Object(n, 0x8000, entries); }

  // An object of any size the format allows, in fresh consecutive blocks, with its single-
  // and double-indirect tables.
  void LargeObject(uint32_t n, uint16_t flags, const std::vector<uint8_t>& data) {
    const size_t blocks = (data.size() + B - 1) / B;
    const uint16_t first = Alloc(blocks);
    if (!data.empty()) std::memcpy(Block(first), data.data(), data.size());
    auto blockOf = [first](size_t i) { return static_cast<uint16_t>(first + i); };
    std::vector<uint16_t> direct;
    for (size_t i = 0; i < blocks && i < 21; ++i) direct.push_back(blockOf(i));
    uint16_t single = 0, dbl = 0;
    if (blocks > 21) {
      single = Alloc(1);
      for (size_t i = 21; i < blocks && i < 149; ++i) Put16(single * B + (i - 21) * 2, blockOf(i));
    }
    if (blocks > 149) {
      dbl = Alloc(1);
      for (size_t i = 149, table = 0; i < blocks; ++table) {
        const uint16_t second = Alloc(1);
        Put16(dbl * B + table * 2, second);
        for (size_t k = 0; k < 128 && i < blocks; ++k, ++i) Put16(second * B + k * 2, blockOf(i));
      }
    }
    Inode(n, static_cast<uint32_t>(data.size()), flags, direct, single, dbl);
  }
};

inline void Append16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Append32(std::vector<uint8_t>& v, uint32_t x) {
  Append16(v, static_cast<uint16_t>(x));
  Append16(v, static_cast<uint16_t>(x >> 16));
}
inline void AppendString(std::vector<uint8_t>& v, const std::string& s) {
  Append16(v, static_cast<uint16_t>(s.size()));
  v.insert(v.end(), s.begin(), s.end());
}
// 16-bit characters: each character's high byte is set to show that only the low byte counts.
inline void AppendWideString(std::vector<uint8_t>& v, const std::string& s) {
  Append16(v, static_cast<uint16_t>(0x8000 | s.size()));
  for (char c : s) Append16(v, static_cast<uint16_t>(0x4100 | static_cast<uint8_t>(c)));
}
// A directory entry; `wide` writes the inode as 0xFFFF and a uint32.
inline void AppendEntry(std::vector<uint8_t>& v, uint32_t inode, int16_t cls, const std::string& name,
                        bool wide = false) {
  if (wide) {
    Append16(v, 0xFFFF);
    Append32(v, inode);
  } else {
    Append16(v, static_cast<uint16_t>(inode));
  }
  Append16(v, static_cast<uint16_t>(cls));
  Append16(v, 0);
  Append16(v, 0);
  AppendString(v, name);
}
