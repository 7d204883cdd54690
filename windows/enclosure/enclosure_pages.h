// The 200-byte buffer REQ_READ_ENCLOSURE fills: bytes 0-99 the enclosure's SAF-TE
// configuration page, bytes 100-199 its status page. The reader takes the counts and the
// status bytes the enclosure view shows, each count held to what its page can carry.
//
//   0 fans F, 1 power supplies P, 2 slots S, 3 door lock, 4 temperature sensors T
//   100 fan states [F], 100+F supply states [P], 100+F+P slot bytes [S],
//   100+F+P+S door lock and speaker [2], 102+F+P+S temperatures [T]
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::size_t ENCLOSURE_PAGES_SIZE = 200;
constexpr std::size_t ENCLOSURE_PAGE_SIZE = 100;
constexpr std::size_t ENCLOSURE_STATUS_PAGE = 100;

struct EnclosurePages {
  int fanCount = 0;
  int supplyCount = 0;
  int slotCount = 0;
  int sensorCount = 0;
  std::vector<uint8_t> fans;      // fan status bytes, as the page holds them
  std::vector<uint8_t> supplies;  // supply status bytes, as the page holds them
  std::vector<uint8_t> temperatures;
};

// False when fewer than ENCLOSURE_PAGES_SIZE bytes are given.
bool ReadEnclosurePages(const uint8_t* bytes, std::size_t size, EnclosurePages* pages);

// The state texts of the enclosure's property lists; "Unknown" for a supply byte the
// enclosure standard gives no text.
int FanStateIndex(uint8_t status);
int SupplyStateIndex(uint8_t status);
const char* FanStateText(int index);
const char* SupplyStateText(int index);
