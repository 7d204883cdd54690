// Cost of a configuration read as the dispatcher does it (decode the adapter's bytes, convert
// to the image), of the write the other way, and of the arithmetic behind the windows.
#include <benchmark/benchmark.h>

#include "engine/config/adapter_config_block.h"
#include "engine/config/array_table.h"
#include "engine/config/config_arithmetic.h"

namespace {

// Eight logical drives over eight four-member arrays on three channels.
ConfigImage FullImage() {
  ConfigImage image;
  for (int d = 0; d < kImageDeviceCount; ++d) image.devices[d] = {DEV_KIND_DISK, 1, DEV_READY, 0, 0, 0x4000000};
  ArrayTable table;
  for (int a = 0; a < 8; ++a) {
    ArrayRecord& r = table.arrays[table.count++];
    r.memberCount = 4;
    r.size = 4ull * 0x4000000;
    for (int m = 0; m < 4; ++m) {
      const int device = a * 4 + m + (a * 4 + m >= 7 ? 1 : 0);  // skip the adapter's own id
      r.channel[m] = device / 16;
      r.target[m] = device % 16;
    }
  }
  (void)AddDefaultLogicalDrives(image, table);
  return image;
}

void BM_ReadConfig(benchmark::State& state) {
  AdapterConfigBlock block;
  (void)ConfigImageToAdapterBlock(FullImage(), block, 3);
  const AdapterConfigBytes bytes = EncodeAdapterConfigBlock(block);
  for (auto _ : state) {
    AdapterConfigBlock decoded;
    ConfigImage image;
    benchmark::DoNotOptimize(DecodeAdapterConfigBlock(bytes, decoded));
    benchmark::DoNotOptimize(AdapterBlockToConfigImage(image, decoded, 3));
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_ReadConfig);

void BM_WriteConfig(benchmark::State& state) {
  const ConfigImage image = FullImage();
  for (auto _ : state) {
    AdapterConfigBlock block;
    benchmark::DoNotOptimize(ConfigImageToAdapterBlock(image, block, 3));
    benchmark::DoNotOptimize(EncodeAdapterConfigBlock(block));
  }
}
BENCHMARK(BM_WriteConfig);

void BM_ArraysAndFreeSpace(benchmark::State& state) {
  const ConfigImage image = FullImage();
  for (auto _ : state) {
    ArrayTable table;
    ArrayFreeSpaceTable space;
    benchmark::DoNotOptimize(BuildArrayTable(table, image));
    benchmark::DoNotOptimize(ComputeArrayFreeSpace(image, table, space));
    benchmark::DoNotOptimize(space);
  }
}
BENCHMARK(BM_ArraysAndFreeSpace);

}  // namespace
