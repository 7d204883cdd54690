// The machine's side of the port driver: PCI functions in bus slots, and the 32-bit physical
// address space through which a bus master reaches host memory.
//
// A device never touches host memory directly. Everything it may reach is mapped into a
// DmaSpace first (the port maps the uncached extension, every SRB extension, SRB data buffer
// and IOCTL packet); an access outside every mapped region is a bus error and copies nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace scsiport {

constexpr uint32_t kPciConfigSpaceSize = 256;
constexpr uint32_t kPciSlotsPerBus = 32;
constexpr uint16_t kPciInvalidVendorId = 0xFFFF;

// Offsets of the standard PCI configuration header.
constexpr uint32_t kPciVendorIdOffset = 0x00;
constexpr uint32_t kPciDeviceIdOffset = 0x02;
constexpr uint32_t kPciCommandOffset = 0x04;
constexpr uint32_t kPciClassCodeOffset = 0x09;
constexpr uint32_t kPciBar0Offset = 0x10;
constexpr uint32_t kPciInterruptLineOffset = 0x3C;
constexpr uint32_t kPciInterruptPinOffset = 0x3D;

// One PCI function with one memory BAR (BAR 0) and one level-triggered interrupt line.
// Thread safety: every method may be called from any thread.
class PciFunction {
public:
  virtual ~PciFunction() = default;
  // Copies `length` bytes of configuration space from `offset` (clipped to 256 bytes).
  virtual void ReadConfig(uint32_t offset, uint8_t* out, uint32_t length) const = 0;
  // Given by the machine's firmware when the function is plugged in.
  virtual void AssignResources(uint32_t bar0Base, uint8_t interruptLine) = 0;
  virtual uint32_t Bar0Base() const = 0;
  virtual uint32_t Bar0Length() const = 0;
  // 32-bit register access inside BAR 0; `offset` is relative to the BAR.
  virtual uint32_t ReadRegister(uint32_t offset) = 0;
  virtual void WriteRegister(uint32_t offset, uint32_t value) = 0;
  // The interrupt line. `onAssert` is called every time the line goes up, from whichever
  // thread raised it: one of the device's own, or a host thread whose register write let the
  // device go on (an acknowledge that frees the next completion). Null disconnects.
  // Disconnecting waits for calls in progress to end, so it must not be done from inside one.
  virtual bool InterruptAsserted() const = 0;
  virtual void ConnectInterrupt(std::function<void()> onAssert) = 0;
  // A simulated device has no processor of its own. A host thread about to wait for the device
  // lends itself here, and the device may run one piece of the work it has queued on it (see
  // ThreadLoan). Returns when that piece is done, at once when there is none.
  virtual void LendThread() {}
};

// Says, for its lifetime, that the calling thread will lend itself to `function` once its
// current register accesses are done: a device that queues work meanwhile may leave the first
// piece for that loan instead of waking a thread of its own. The loan is paid when the object
// goes (it calls LendThread when a piece was left for it), so create it outside every lock the
// device's work might need.
class ThreadLoan {
public:
  explicit ThreadLoan(PciFunction* function);
  ~ThreadLoan();
  ThreadLoan(const ThreadLoan&) = delete;
  ThreadLoan& operator=(const ThreadLoan&) = delete;
  // Device side: true once per loan, when the calling thread holds an unclaimed loan to
  // `function`; the device then leaves one piece of work for it.
  static bool Claim(const PciFunction* function);

private:
  PciFunction* function_;
  ThreadLoan* outer_;
  bool claimed_ = false;
};

// The physical address space seen by bus masters. Thread safe.
class DmaSpace {
public:
  class Mapping;

  DmaSpace();
  ~DmaSpace();
  DmaSpace(const DmaSpace&) = delete;
  DmaSpace& operator=(const DmaSpace&) = delete;

  // Host side. Maps `length` bytes at `va` in one physically contiguous piece, or page by page
  // with the physical pages apart from each other (as a pageable buffer is in real memory).
  // Null when length is 0 or the space is full. The mapping lasts as long as the handle.
  std::unique_ptr<Mapping> MapContiguous(void* va, uint32_t length);
  std::unique_ptr<Mapping> MapScattered(void* va, uint32_t length);

  // Device side. Each call moves the whole range or nothing: a range that does not lie inside
  // one mapped piece is a bus error (false, counted).
  bool Read(uint32_t physical, void* out, uint32_t length);
  bool Write(uint32_t physical, const void* in, uint32_t length);
  bool Reachable(uint32_t physical, uint32_t length) const;
  uint64_t BusErrors() const;
  size_t LiveMappings() const;
  // Fault injection: the next `count` mappings fail as if the space were full.
  void FailNextMappings(uint32_t count);

  static constexpr uint32_t kPageSize = 4096;

  struct Piece {
    uint32_t physical;
    uint8_t* va;
    uint32_t length;
  };
  struct State;

private:
  std::unique_ptr<Mapping> Map(void* va, uint32_t length, bool scattered);
  // Shared with the mappings, so that a mapping may outlive the space it was made in.
  std::shared_ptr<State> state_;
};

class DmaSpace::Mapping {
public:
  ~Mapping();
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  // The physical address of `va` and how many bytes from there are physically contiguous
  // inside the mapping; false when `va` is not inside it.
  bool PhysicalAddress(const void* va, uint32_t* physical, uint32_t* contiguous) const;
  uint32_t FirstPhysical() const { return pieces_.empty() ? 0 : pieces_.front().physical; }

private:
  friend class DmaSpace;
  Mapping(std::shared_ptr<State> space, uint32_t start, std::vector<Piece> pieces)
      : space_(std::move(space)), start_(start), pieces_(std::move(pieces)) {}
  std::shared_ptr<State> space_;
  uint32_t start_;
  std::vector<Piece> pieces_;
};

// The machine's PCI buses. Functions are plugged in before a port driver starts and stay
// until the machine is taken down; the bus does not own them.
class PciSystem {
public:
  explicit PciSystem(uint32_t busCount);
  // Assigns the function's BAR and interrupt line. False when the slot is taken or invalid.
  bool Plug(uint32_t bus, uint32_t slot, uint8_t interruptLine, PciFunction* function);
  uint32_t BusCount() const { return busCount_; }
  PciFunction* FunctionAt(uint32_t bus, uint32_t slot) const;
  // The function whose BAR 0 holds [address, address + length), or null.
  PciFunction* FunctionAtAddress(uint32_t bus, uint32_t address, uint32_t length, uint32_t* slot) const;
  DmaSpace& Dma() { return dma_; }

private:
  uint32_t busCount_;
  uint32_t nextBar_ = 0xFE000000u;
  std::map<std::pair<uint32_t, uint32_t>, PciFunction*> slots_;
  DmaSpace dma_;
};

}  // namespace scsiport
