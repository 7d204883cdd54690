/*
 * Gives host buffers 32-bit physical addresses for a device to read and write through, and keeps
 * the PCI functions by bus and slot. Map reserves a free range, records its pieces in the shared
 * state and returns a Mapping whose destructor removes them; Read and Write find the piece that
 * holds an address and copy through its host pointer. Changes to the mappings take the state's
 * lock exclusively, copies take it shared. PciSystem places each plugged function's BAR, and
 * ThreadLoan lets a function claim the current thread, which is lent to it when the loan ends.
 */
#include "platform/scsiport/pci_bus.h"

#include "platform/scsiport/adaptive_mutex.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace scsiport {

namespace {
// Physical memory the host hands out for DMA: above the first megabyte, below the BARs.
constexpr uint32_t kDmaLow = 0x00100000u;
constexpr uint32_t kDmaHigh = 0xF0000000u;
constexpr uint32_t kPage = DmaSpace::kPageSize;

uint32_t RoundUpToPage(uint64_t n) { return static_cast<uint32_t>((n + kPage - 1) / kPage * kPage); }
}  // namespace

struct DmaSpace::State {
  struct Region {
    uint32_t length;  // physical bytes reserved, guard page included
    std::vector<Piece> pieces;
  };
  // FindFree and FindPiece take no lock themselves: the caller holds lock_, and a pointer from
  // FindPiece is good only until it lets go.
  bool FindFree(uint32_t length, uint32_t* start) const;
  const Piece* FindPiece(uint32_t physical, uint32_t length) const;
  void Unmap(uint32_t start);
  // Read and Write hold lock_ only shared, so two failing copies can get here at once; the count
  // needs a lock of its own.
  void CountError() {
    std::lock_guard<std::mutex> count(errorLock_);
    ++busErrors_;
  }

  // Copies run under the shared lock, so that a mapping cannot go while the device uses it.
  mutable SpinSharedMutex lock_;
  std::map<uint32_t, Region> regions_;  // by physical start
  uint32_t rover_ = kDmaLow;
  uint32_t failNext_ = 0;
  uint64_t busErrors_ = 0;
  mutable std::mutex errorLock_;
};

DmaSpace::DmaSpace() : state_(std::make_shared<State>()) {}

DmaSpace::~DmaSpace() = default;

// Replaces any count still pending. Calls that Map turns away for their arguments do not use it
// up.
void DmaSpace::FailNextMappings(uint32_t count) {
  std::unique_lock<SpinSharedMutex> hold(state_->lock_);
  state_->failNext_ = count;
}

std::unique_ptr<DmaSpace::Mapping> DmaSpace::MapContiguous(void* va, uint32_t length) {
  return Map(va, length, false);
}

std::unique_ptr<DmaSpace::Mapping> DmaSpace::MapScattered(void* va, uint32_t length) {
  return Map(va, length, true);
}

bool DmaSpace::State::FindFree(uint32_t length, uint32_t* start) const {
  // Next fit from the rover, then once more from the bottom.
  for (int pass = 0; pass < 2; ++pass) {
    // A range freed below the rover is not handed out again until nothing above the rover fits.
    uint64_t candidate = pass == 0 ? rover_ : kDmaLow;
    // upper_bound skips a region that starts exactly at the candidate, so the one before must be
    // checked too. With a region at 0x00100000 of length 0x3000, the second pass starts at
    // 0x00100000 and is moved up to 0x00103000.
    auto it = regions_.upper_bound(static_cast<uint32_t>(candidate));
    if (it != regions_.begin()) {
      auto prev = std::prev(it);
      uint64_t prevEnd = static_cast<uint64_t>(prev->first) + prev->second.length;
      if (prevEnd > candidate) candidate = prevEnd;
    }
    for (;;) {
      uint64_t gapEnd = it == regions_.end() ? kDmaHigh : it->first;
      if (candidate + length <= gapEnd) {
        *start = static_cast<uint32_t>(candidate);
        return true;
      }
      if (it == regions_.end()) break;
      candidate = static_cast<uint64_t>(it->first) + it->second.length;
      ++it;
    }
  }
  return false;
}

std::unique_ptr<DmaSpace::Mapping> DmaSpace::Map(void* va, uint32_t length, bool scattered) {
  if (va == nullptr || length == 0) return nullptr;
  auto* bytes = static_cast<uint8_t*>(va);
  uintptr_t first = reinterpret_cast<uintptr_t>(bytes);
  uint32_t inPage = static_cast<uint32_t>(first % kPage);
  // Pages touched, not length over page size: a buffer of one page's length that starts 100 bytes
  // into a page touches two. Contiguous, it reserves three pages with the guard; scattered, four,
  // with pieces in the first and third.
  uint64_t pages = (static_cast<uint64_t>(inPage) + length + kPage - 1) / kPage;
  // Scattered pieces sit on every other physical page, so no two are contiguous; every
  // region ends with an unmapped guard page so that an overrun is a bus error.
  uint64_t reserve = scattered ? pages * 2 * kPage : RoundUpToPage(inPage + static_cast<uint64_t>(length)) + kPage;
  if (reserve > kDmaHigh - kDmaLow) return nullptr;

  // Everything that allocates is done outside the lock: the pieces are laid out from 0 and
  // moved to their place once the start is known.
  State::Region region;
  region.length = static_cast<uint32_t>(reserve);
  if (!scattered) {
    region.pieces.push_back({inPage, bytes, length});
  } else {
    uint32_t done = 0;
    for (uint64_t p = 0; p < pages; ++p) {
      uint32_t offset = p == 0 ? inPage : 0;
      uint32_t n = std::min<uint32_t>(kPage - offset, length - done);
      region.pieces.push_back({static_cast<uint32_t>(p * 2 * kPage + offset), bytes + done, n});
      done += n;
    }
  }
  // The Mapping keeps its own copy of the pieces, so PhysicalAddress can search them without the
  // lock.
  std::vector<Piece> pieces = region.pieces;
  std::map<uint32_t, State::Region> staging;
  // A node taken out of a map can be given a new key and inserted elsewhere without allocating,
  // which keeps the time under the spinning lock short.
  auto node = staging.extract(staging.emplace(0, std::move(region)).first);

  State& st = *state_;
  uint32_t start = 0;
  {
    std::unique_lock<SpinSharedMutex> hold(st.lock_);
    if (st.failNext_ != 0) {
      --st.failNext_;
      return nullptr;
    }
    if (!st.FindFree(static_cast<uint32_t>(reserve), &start)) return nullptr;
    for (Piece& piece : node.mapped().pieces) piece.physical += start;
    node.key() = start;
    st.regions_.insert(std::move(node));
    st.rover_ = static_cast<uint32_t>(start + reserve);
  }
  for (Piece& piece : pieces) piece.physical += start;
  return std::unique_ptr<Mapping>(new Mapping(state_, start, std::move(pieces)));
}

void DmaSpace::State::Unmap(uint32_t start) {
  // Locals are destroyed in reverse order, so this must stay declared before hold. Taking the lock
  // exclusively also waits for running copies: once Unmap returns, no Read or Write still touches
  // the buffer.
  std::map<uint32_t, Region>::node_type gone;  // freed once the lock is let go
  std::unique_lock<SpinSharedMutex> hold(lock_);
  auto it = regions_.find(start);
  if (it != regions_.end()) gone = regions_.extract(it);
}

// The whole range must lie in one piece. A range that runs from one scattered piece into the next
// is not found, even though the host bytes are adjacent. The end is kept in 64 bits so that it
// cannot wrap.
const DmaSpace::Piece* DmaSpace::State::FindPiece(uint32_t physical, uint32_t length) const {
  auto it = regions_.upper_bound(physical);
  if (it == regions_.begin()) return nullptr;
  --it;
  uint64_t end = static_cast<uint64_t>(physical) + length;
  for (const Piece& piece : it->second.pieces) {
    if (physical >= piece.physical && end <= static_cast<uint64_t>(piece.physical) + piece.length) return &piece;
  }
  return nullptr;
}

bool DmaSpace::Read(uint32_t physical, void* out, uint32_t length) {
  if (length == 0) return true;
  std::shared_lock<SpinSharedMutex> hold(state_->lock_);
  const Piece* piece = state_->FindPiece(physical, length);
  if (piece == nullptr) {
    state_->CountError();
    return false;
  }
  std::memcpy(out, piece->va + (physical - piece->physical), length);
  return true;
}

bool DmaSpace::Write(uint32_t physical, const void* in, uint32_t length) {
  if (length == 0) return true;
  std::shared_lock<SpinSharedMutex> hold(state_->lock_);
  const Piece* piece = state_->FindPiece(physical, length);
  if (piece == nullptr) {
    state_->CountError();
    return false;
  }
  std::memcpy(piece->va + (physical - piece->physical), in, length);
  return true;
}

// Asks the same question as Read and Write but leaves the bus error count alone.
bool DmaSpace::Reachable(uint32_t physical, uint32_t length) const {
  if (length == 0) return true;
  std::shared_lock<SpinSharedMutex> hold(state_->lock_);
  return state_->FindPiece(physical, length) != nullptr;
}

uint64_t DmaSpace::BusErrors() const {
  std::lock_guard<std::mutex> count(state_->errorLock_);
  return state_->busErrors_;
}

size_t DmaSpace::LiveMappings() const {
  std::shared_lock<SpinSharedMutex> hold(state_->lock_);
  return state_->regions_.size();
}

DmaSpace::Mapping::~Mapping() { space_->Unmap(start_); }

// Gives the bytes left in the piece, so a caller can walk a buffer by advancing va by that much
// each time. The outputs are untouched when va is outside the mapping.
bool DmaSpace::Mapping::PhysicalAddress(const void* va, uint32_t* physical, uint32_t* contiguous) const {
  auto* p = static_cast<const uint8_t*>(va);
  for (const Piece& piece : pieces_) {
    if (p >= piece.va && p < piece.va + piece.length) {
      uint32_t offset = static_cast<uint32_t>(p - piece.va);
      *physical = piece.physical + offset;
      *contiguous = piece.length - offset;
      return true;
    }
  }
  return false;
}

namespace {
thread_local ThreadLoan* currentLoan = nullptr;
}  // namespace

// Loans nest on a thread, each remembering the one it hides, so they must end in the reverse order
// of their creation.
ThreadLoan::ThreadLoan(PciFunction* function) : function_(function), outer_(currentLoan) { currentLoan = this; }

ThreadLoan::~ThreadLoan() {
  // No longer on offer: work the device queues while this thread pays goes elsewhere.
  currentLoan = outer_;
  if (claimed_ && function_ != nullptr) function_->LendThread();
}

// Only the innermost loan is looked at, and it can be claimed once. True means that the loan's
// destructor will call LendThread on this thread.
bool ThreadLoan::Claim(const PciFunction* function) {
  ThreadLoan* loan = currentLoan;
  if (loan == nullptr || loan->claimed_ || loan->function_ != function || function == nullptr) return false;
  loan->claimed_ = true;
  return true;
}

PciSystem::PciSystem(uint32_t busCount) : busCount_(busCount) {}

// The table keeps the bare pointer, so the function must outlive its use here. BARs are handed out
// downwards in steps of at least 64 KiB; a refused call uses up no address space.
bool PciSystem::Plug(uint32_t bus, uint32_t slot, uint8_t interruptLine, PciFunction* function) {
  if (function == nullptr || bus >= busCount_ || slot >= kPciSlotsPerBus) return false;
  if (slots_.count({bus, slot}) != 0) return false;
  uint32_t length = function->Bar0Length();
  uint32_t step = std::max<uint32_t>(0x10000u, RoundUpToPage(length));
  nextBar_ -= step;
  function->AssignResources(nextBar_, interruptLine);
  slots_[{bus, slot}] = function;
  return true;
}

PciFunction* PciSystem::FunctionAt(uint32_t bus, uint32_t slot) const {
  auto it = slots_.find({bus, slot});
  return it == slots_.end() ? nullptr : it->second;
}

// The access must fit wholly inside one function's BAR; slot is written only on a match.
PciFunction* PciSystem::FunctionAtAddress(uint32_t bus, uint32_t address, uint32_t length, uint32_t* slot) const {
  for (const auto& [where, function] : slots_) {
    if (where.first != bus) continue;
    uint64_t base = function->Bar0Base();
    if (address >= base && static_cast<uint64_t>(address) + length <= base + function->Bar0Length()) {
      if (slot != nullptr) *slot = where.second;
      return function;
    }
  }
  return nullptr;
}

}  // namespace scsiport
