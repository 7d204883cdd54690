#include "platform/adapter/raid.h"

#include <algorithm>
#include <cstring>

#include "platform/adapter/records.h"

namespace adapter {

namespace {

constexpr size_t kBlock = kBlockSize;

void XorInto(uint8_t* dst, const uint8_t* src, size_t n) {
  // 32 bytes a step, in registers as wide as the compiler has for them.
  typedef uint64_t Lanes __attribute__((vector_size(32)));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    Lanes a, b;
    std::memcpy(&a, dst + i, 32);
    std::memcpy(&b, src + i, 32);
    a ^= b;
    std::memcpy(dst + i, &a, 32);
  }
  for (; i < n; ++i) dst[i] ^= src[i];
}

struct Place {
  uint32_t row;
  int dataIndex;
  uint32_t offset;  // inside the stripe unit
};

Place Locate(const LogicalDriveGeometry& g, uint64_t spanBlock) {
  uint64_t rowBlocks = static_cast<uint64_t>(g.stripeBlocks) * DataColumns(g);
  uint64_t within = spanBlock % rowBlocks;
  return {static_cast<uint32_t>(spanBlock / rowBlocks), static_cast<int>(within / g.stripeBlocks),
          static_cast<uint32_t>(within % g.stripeBlocks)};
}

int ParityColumn(const LogicalDriveGeometry& g, uint32_t row) {
  if (g.raidLevel == 3) return g.columns - 1;
  return g.columns - 1 - static_cast<int>(row % g.columns);
}

int ColumnOf(const LogicalDriveGeometry& g, uint32_t row, int dataIndex) {
  if (g.raidLevel == 0 || g.raidLevel == 3) return dataIndex;
  return (ParityColumn(g, row) + 1 + dataIndex) % g.columns;
}

// Reads `count` blocks of one column at member block `lba`, rebuilding them from the other
// columns when the member cannot give them.
bool ReadColumn(const LogicalDriveGeometry& g, const SpanGeometry& s, MemberDisks& disks, int column, uint32_t lba,
                uint32_t count, uint8_t* out, std::vector<uint8_t>& scratch) {
  MemberRef m = s.member[column];
  if (disks.Readable(m) && disks.Read(m, lba, count, out)) return true;
  if (g.raidLevel != 3 && g.raidLevel != 5) return false;
  size_t n = static_cast<size_t>(count) * kBlock;
  std::memset(out, 0, n);
  scratch.resize(n);
  for (int c = 0; c < g.columns; ++c) {
    if (c == column) continue;
    if (!disks.Readable(s.member[c]) || !disks.Read(s.member[c], lba, count, scratch.data())) return false;
    XorInto(out, scratch.data(), n);
  }
  return true;
}

bool ReadSpan(const LogicalDriveGeometry& g, int si, MemberDisks& disks, uint64_t b, uint32_t count, uint8_t* out) {
  const SpanGeometry& s = g.span[si];
  if (g.raidLevel == 1) {
    for (int c = 0; c < 2; ++c) {
      if (disks.Readable(s.member[c]) && disks.Read(s.member[c], static_cast<uint32_t>(s.startBlock + b), count, out))
        return true;
    }
    return false;
  }
  std::vector<uint8_t> scratch;
  while (count > 0) {
    Place p = Locate(g, b);
    uint32_t n = std::min(count, g.stripeBlocks - p.offset);
    uint32_t lba = s.startBlock + p.row * g.stripeBlocks + p.offset;
    if (!ReadColumn(g, s, disks, ColumnOf(g, p.row, p.dataIndex), lba, n, out, scratch)) return false;
    out += static_cast<size_t>(n) * kBlock;
    b += n;
    count -= n;
  }
  return true;
}

// Buffers of the RAID 3/5 writes, one set per thread (transfers run side by side).
struct ParityScratch {
  std::vector<uint8_t> row, parity, old, rebuild;
  static ParityScratch& Mine() {
    thread_local ParityScratch scratch;
    return scratch;
  }
  static uint8_t* Sized(std::vector<uint8_t>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
  }
};

// RAID 3 and 5, one row at a time. The row stays rebuildable while at most one of its columns
// does not hold its part: a written column whose write failed, a parity that was not kept, or
// an untouched column that is missing (its part lives only in the parity).
//   - A write that covers the row: the parity comes from the new data alone, no reads.
//   - Part of a row with every member readable (read-modify-write): the old data of the
//     blocks written and the old parity of their offsets are read, and the parity becomes
//     old parity ^ old data ^ new data; only the blocks written and their parity are written.
//   - Part of a row with a member missing or being rebuilt (or when the caller asks for it,
//     ParityUpdate::kFromRow): the row is read whole (a missing column rebuilt from the others)
//     and overlaid, and the parity comes from the whole row, so that it matches the row
//     whatever the parity held before.
bool WriteParitySpan(const LogicalDriveGeometry& g, const SpanGeometry& s, MemberDisks& disks, uint64_t b,
                     uint32_t count, const uint8_t* in, ParityUpdate mode) {
  const int dataColumns = DataColumns(g);
  const uint32_t unit = g.stripeBlocks;
  const size_t unitBytes = static_cast<size_t>(unit) * kBlock;
  const uint64_t rowBlocks = static_cast<uint64_t>(unit) * dataColumns;
  ParityScratch& scratch = ParityScratch::Mine();
  bool allReadable = mode == ParityUpdate::kFromOldData;
  for (int c = 0; c < g.columns && allReadable; ++c) allReadable = disks.Readable(s.member[c]);

  while (count > 0) {
    uint32_t r = static_cast<uint32_t>(b / rowBlocks);
    uint64_t rowFirst = static_cast<uint64_t>(r) * rowBlocks;
    uint32_t skip = static_cast<uint32_t>(b - rowFirst);
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, rowBlocks - skip));
    uint32_t memberLba = s.startBlock + r * unit;
    int pc = ParityColumn(g, r);
    int firstTouched = static_cast<int>(skip / unit);
    int lastTouched = static_cast<int>((skip + n - 1) / unit);
    // Blocks [lo, hi) of data index d inside its stripe unit are written.
    auto touched = [&](int d, uint32_t* lo, uint32_t* hi) {
      *lo = d == firstTouched ? skip % unit : 0;
      *hi = d == lastTouched ? (skip + n - 1) % unit + 1 : unit;
    };
    // The new data of data index d at block `lo` of its unit.
    auto fresh = [&](int d, uint32_t lo) { return in + (static_cast<size_t>(d) * unit + lo - skip) * kBlock; };
    int lost = 0;

    if (n == rowBlocks) {
      uint8_t* parity = ParityScratch::Sized(scratch.parity, unitBytes);
      std::memcpy(parity, in, unitBytes);
      for (int d = 1; d < dataColumns; ++d) XorInto(parity, in + d * unitBytes, unitBytes);
      if (!disks.Writable(s.member[pc]) || !disks.Write(s.member[pc], memberLba, unit, parity)) ++lost;
      for (int d = 0; d < dataColumns; ++d) {
        MemberRef m = s.member[ColumnOf(g, r, d)];
        if (!disks.Writable(m) || !disks.Write(m, memberLba, unit, in + d * unitBytes)) ++lost;
      }
    } else if (allReadable) {
      uint32_t parityLo = unit, parityHi = 0;
      for (int d = firstTouched; d <= lastTouched; ++d) {
        uint32_t lo, hi;
        touched(d, &lo, &hi);
        parityLo = std::min(parityLo, lo);
        parityHi = std::max(parityHi, hi);
      }
      uint32_t parityBlocks = parityHi - parityLo;
      uint8_t* parity = ParityScratch::Sized(scratch.parity, static_cast<size_t>(parityBlocks) * kBlock);
      uint8_t* old = ParityScratch::Sized(scratch.old, unitBytes);
      if (!ReadColumn(g, s, disks, pc, memberLba + parityLo, parityBlocks, parity, scratch.rebuild)) return false;
      for (int d = firstTouched; d <= lastTouched; ++d) {
        uint32_t lo, hi;
        touched(d, &lo, &hi);
        size_t bytes = static_cast<size_t>(hi - lo) * kBlock;
        uint8_t* at = parity + static_cast<size_t>(lo - parityLo) * kBlock;
        if (!ReadColumn(g, s, disks, ColumnOf(g, r, d), memberLba + lo, hi - lo, old, scratch.rebuild)) return false;
        XorInto(at, old, bytes);
        XorInto(at, fresh(d, lo), bytes);
      }
      MemberRef pm = s.member[pc];
      if (!disks.Writable(pm) || !disks.Write(pm, memberLba + parityLo, parityBlocks, parity)) ++lost;
      for (int d = firstTouched; d <= lastTouched; ++d) {
        uint32_t lo, hi;
        touched(d, &lo, &hi);
        MemberRef m = s.member[ColumnOf(g, r, d)];
        if (!disks.Writable(m) || !disks.Write(m, memberLba + lo, hi - lo, fresh(d, lo))) ++lost;
      }
    } else {
      uint8_t* row = ParityScratch::Sized(scratch.row, unitBytes * dataColumns);
      uint8_t* parity = ParityScratch::Sized(scratch.parity, unitBytes);
      for (int d = 0; d < dataColumns; ++d) {
        if (!ReadColumn(g, s, disks, ColumnOf(g, r, d), memberLba, unit, row + d * unitBytes, scratch.rebuild))
          return false;
      }
      std::memcpy(row + static_cast<size_t>(skip) * kBlock, in, static_cast<size_t>(n) * kBlock);
      std::memcpy(parity, row, unitBytes);
      for (int d = 1; d < dataColumns; ++d) XorInto(parity, row + d * unitBytes, unitBytes);
      if (!disks.Writable(s.member[pc]) || !disks.Write(s.member[pc], memberLba, unit, parity)) ++lost;
      for (int d = 0; d < dataColumns; ++d) {
        MemberRef m = s.member[ColumnOf(g, r, d)];
        bool holds = d >= firstTouched && d <= lastTouched
                         ? disks.Writable(m) && disks.Write(m, memberLba, unit, row + d * unitBytes)
                         : disks.Readable(m);
        if (!holds) ++lost;
      }
    }
    if (lost > 1) return false;
    in += static_cast<size_t>(n) * kBlock;
    b += n;
    count -= n;
  }
  return true;
}

bool WriteSpan(const LogicalDriveGeometry& g, int si, MemberDisks& disks, uint64_t b, uint32_t count,
               const uint8_t* in, ParityUpdate mode) {
  const SpanGeometry& s = g.span[si];
  if (g.raidLevel == 1) {
    bool kept = false;
    for (int c = 0; c < 2; ++c) {
      if (disks.Writable(s.member[c]) && disks.Write(s.member[c], static_cast<uint32_t>(s.startBlock + b), count, in))
        kept = true;
    }
    return kept;
  }
  if (g.raidLevel == 0) {
    while (count > 0) {
      Place p = Locate(g, b);
      uint32_t n = std::min(count, g.stripeBlocks - p.offset);
      MemberRef m = s.member[ColumnOf(g, p.row, p.dataIndex)];
      if (!disks.Writable(m) || !disks.Write(m, s.startBlock + p.row * g.stripeBlocks + p.offset, n, in)) return false;
      in += static_cast<size_t>(n) * kBlock;
      b += n;
      count -= n;
    }
    return true;
  }
  return WriteParitySpan(g, s, disks, b, count, in, mode);
}

template <typename Fn>
bool ForEachSpan(const LogicalDriveGeometry& g, uint32_t lba, uint32_t count, Fn fn) {
  uint64_t base = 0;
  uint64_t at = lba;
  uint64_t left = count;
  size_t done = 0;
  for (int si = 0; si < g.spans && left > 0; ++si) {
    uint64_t cap = SpanCapacity(g, si);
    if (at < base + cap) {
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, base + cap - at));
      if (!fn(si, at - base, n, done)) return false;
      at += n;
      left -= n;
      done += static_cast<size_t>(n) * kBlock;
    }
    base += cap;
  }
  return left == 0;
}

}  // namespace

int DataColumns(const LogicalDriveGeometry& g) {
  switch (g.raidLevel) {
    case 0: return g.columns;
    case 1: return 1;
    default: return g.columns - 1;
  }
}

int ParityColumnOf(const LogicalDriveGeometry& g, uint32_t row) { return ParityColumn(g, row); }

uint64_t SpanMemberBlocks(const LogicalDriveGeometry& g, int span) {
  uint64_t perMember = g.span[span].sectors;
  if (g.raidLevel != 1) perMember = perMember / g.stripeBlocks * g.stripeBlocks;
  return perMember;
}

uint64_t SpanCapacity(const LogicalDriveGeometry& g, int span) {
  uint64_t perMember = g.span[span].sectors;
  if (g.raidLevel != 1) perMember = perMember / g.stripeBlocks * g.stripeBlocks;
  return perMember * DataColumns(g);
}

uint32_t Capacity(const LogicalDriveGeometry& g) {
  uint64_t total = 0;
  for (int s = 0; s < g.spans; ++s) total += SpanCapacity(g, s);
  return static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
}

bool ReadLogical(const LogicalDriveGeometry& g, MemberDisks& disks, uint32_t lba, uint32_t count, uint8_t* out) {
  return ForEachSpan(g, lba, count, [&](int si, uint64_t b, uint32_t n, size_t done) {
    return ReadSpan(g, si, disks, b, n, out + done);
  });
}

bool WriteLogical(const LogicalDriveGeometry& g, MemberDisks& disks, uint32_t lba, uint32_t count,
                  const uint8_t* in, ParityUpdate mode) {
  return ForEachSpan(g, lba, count, [&](int si, uint64_t b, uint32_t n, size_t done) {
    return WriteSpan(g, si, disks, b, n, in + done, mode);
  });
}

}  // namespace adapter
