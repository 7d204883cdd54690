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

// What the view takes of the two pages (the engine's EnclosurePages are the raw pages).
struct EnclosurePageContents {
  int fanCount = 0;
  int supplyCount = 0;
  int slotCount = 0;
  int sensorCount = 0;
  std::vector<uint8_t> fans;      // fan status bytes, as the page holds them
  std::vector<uint8_t> supplies;  // supply status bytes, as the page holds them
  std::vector<uint8_t> temperatures;
};

// False when fewer than ENCLOSURE_PAGES_SIZE bytes are given.
bool ReadEnclosurePages(const uint8_t* bytes, std::size_t size, EnclosurePageContents* pages);

// The state texts of the enclosure's property lists; "Unknown" for a supply byte the
// enclosure standard gives no text (index 7).
int FanStateIndex(uint8_t status);
int SupplyStateIndex(uint8_t status);
const char* FanStateText(int index);
const char* SupplyStateText(int index);
// The whole tables (4 and 8 rows, the last of the supplies "Unknown"), as ShowSafteProperty reads them.
const char* const* FanStateTexts();
const char* const* SupplyStateTexts();
constexpr int FAN_STATE_TEXTS = 4;
constexpr int SUPPLY_STATE_TEXTS = 8;
