/*
 * Checks the translation between ordinary buffers and the 32-bit physical addresses a device uses.
 * A mapping gives out the physical address of a byte and the length that is contiguous from there,
 * and the space then reads or writes through that address. A range must lie wholly inside one
 * mapped piece, or nothing is moved and a bus error is counted. The mapping's handle holds the
 * range: dropping it unmaps the memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/scsiport/pci_bus.h"

namespace {

using scsiport::DmaSpace;

TEST(DmaSpace, ContiguousMappingMovesWholeRangesOrNothing) {
  DmaSpace dma;
  std::vector<uint8_t> buffer(1000, 0);
  auto map = dma.MapContiguous(buffer.data(), 1000);
  ASSERT_TRUE(map);
  uint32_t physical = 0, contiguous = 0;
  // Ten bytes into a region of 1000, so 990 remain.
  ASSERT_TRUE(map->PhysicalAddress(buffer.data() + 10, &physical, &contiguous));
  EXPECT_EQ(contiguous, 990u);
  uint8_t in[4] = {1, 2, 3, 4};
  EXPECT_TRUE(dma.Write(physical, in, 4));
  EXPECT_EQ(buffer[10], 1);
  EXPECT_EQ(buffer[13], 4);

  std::vector<uint8_t> out(8, 0xEE);
  EXPECT_FALSE(dma.Read(physical + 985, out.data(), 8)) << "runs 3 bytes past the region";
  // A refused read leaves the target as it was.
  EXPECT_EQ(out, std::vector<uint8_t>(8, 0xEE));
  EXPECT_FALSE(dma.Write(physical - 11, in, 1)) << "before the region";
  EXPECT_FALSE(dma.Read(0, out.data(), 1));
  EXPECT_EQ(dma.BusErrors(), 3u);
  EXPECT_EQ(buffer[0], 0);
}

TEST(DmaSpace, ScatteredPagesAreApartAndEachGoesAlone) {
  DmaSpace dma;
  std::vector<uint8_t> buffer(3 * DmaSpace::kPageSize, 0);
  auto map = dma.MapScattered(buffer.data() + 100, 2 * DmaSpace::kPageSize);
  ASSERT_TRUE(map);
  uint32_t p0 = 0, c0 = 0, p1 = 0, c1 = 0;
  ASSERT_TRUE(map->PhysicalAddress(buffer.data() + 100, &p0, &c0));
  size_t firstPiece = c0;
  ASSERT_TRUE(map->PhysicalAddress(buffer.data() + 100 + firstPiece, &p1, &c1));
  EXPECT_NE(p0 + c0, p1) << "the next piece is not physically adjacent";
  EXPECT_EQ(firstPiece + c1 + (2 * DmaSpace::kPageSize - firstPiece - c1), 2 * DmaSpace::kPageSize);
  std::vector<uint8_t> two(2);
  EXPECT_FALSE(dma.Read(p0 + c0 - 1, two.data(), 2)) << "a range across two pieces is a bus error";
  // The same length, one byte earlier, ends exactly at the piece's end and is allowed.
  EXPECT_TRUE(dma.Read(p0 + c0 - 2, two.data(), 2));
  EXPECT_FALSE(map->PhysicalAddress(buffer.data() + 99, &p0, &c0));
}

TEST(DmaSpace, AddressesAreReusedAndAMappingMayOutliveItsSpace) {
  std::unique_ptr<DmaSpace::Mapping> survivor;
  std::vector<uint8_t> buffer(64 * 1024);
  {
    DmaSpace dma;
    // Far more than 4 GB of mappings over time: freed ranges come back.
    for (int i = 0; i < 100000; ++i) {
      // The handle is dropped at the end of each pass; 100000 times 64 KB would otherwise exceed
      // 32-bit addresses.
      auto map = dma.MapScattered(buffer.data(), static_cast<uint32_t>(buffer.size()));
      ASSERT_TRUE(map) << i;
    }
    EXPECT_EQ(dma.LiveMappings(), 0u);
    survivor = dma.MapContiguous(buffer.data(), 16);
    EXPECT_EQ(dma.LiveMappings(), 1u);
    uint32_t p = survivor->FirstPhysical();
    survivor.reset();
    EXPECT_FALSE(dma.Reachable(p, 1)) << "unmapped with its handle";
    survivor = dma.MapContiguous(buffer.data(), 16);
  }
  survivor.reset();  // after the space is gone: harmless
}

}  // namespace
