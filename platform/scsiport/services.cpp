// The ScsiPort* services a miniport calls. Each finds its adapter through the device
// extension (a header in front of it) or its register window (a header after it).
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/scsiport/miniport.h"
#include "platform/scsiport/port_core.h"

using scsiport::AdapterRecord;
using scsiport::DriverObject;
using scsiport::RegisterWindow;

namespace {

// Masks the address down to the start of its block and looks for the header kSpan bytes further
// on. This works for any address inside a window because ScsiPortGetDeviceBase aligns each block
// to its own size. Null when the address lies at or past kSpan, where the header itself sits, or
// when the magic does not match.
const RegisterWindow* WindowOf(const void* address) {
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  uintptr_t base = a & ~(RegisterWindow::kAlign - 1);
  auto* header = reinterpret_cast<const RegisterWindow*>(base + RegisterWindow::kSpan);
  if (a - base >= RegisterWindow::kSpan || header->magic != RegisterWindow::kMagic) return nullptr;
  return header;
}

// The value is unsigned, so it widens with zeros and the high half of the result is 0.
SCSI_PHYSICAL_ADDRESS Physical(uint32_t value) {
  SCSI_PHYSICAL_ADDRESS p;
  p.QuadPart = value;
  return p;
}

}  // namespace

// Argument1 must be the DriverObject the port passed to the driver's entry; the magic is checked
// before its core is used. The second argument is ignored.
ULONG ScsiPortInitialize(PVOID Argument1, PVOID, PHW_INITIALIZATION_DATA HwInitializationData, PVOID HwContext) {
  auto* driver = static_cast<DriverObject*>(Argument1);
  if (driver == nullptr || driver->magic != DriverObject::kMagic) return STATUS_INVALID_PARAMETER;
  return driver->core->Initialize(HwInitializationData, HwContext);
}

// Returns the number of bytes copied. 0 means the request could not be served, while an empty slot
// with room for two bytes answers 2, so a bus scan can tell "no such bus" from "nothing in this
// slot".
ULONG ScsiPortGetBusData(PVOID DeviceExtension, ULONG BusDataType, ULONG SystemIoBusNumber, ULONG SlotNumber,
                         PVOID Buffer, ULONG Length) {
  AdapterRecord* record = AdapterRecord::FromExtension(DeviceExtension);
  if (record == nullptr || Buffer == nullptr || BusDataType != PCIConfiguration) return 0;
  scsiport::PciSystem& system = record->core->System();
  if (SystemIoBusNumber >= system.BusCount()) return 0;
  // The slot number carries the device in bits 0-4 and the function in bits 5-7; every
  // function of this machine is function 0.
  uint32_t device = SlotNumber & 0x1F;
  uint32_t function = (SlotNumber >> 5) & 0x7;
  // Bits above the function field must be zero. Slot 0x23, for example, is device 3, function 1,
  // and therefore counts as empty.
  scsiport::PciFunction* f = (SlotNumber >> 8) == 0 && function == 0 ? system.FunctionAt(SystemIoBusNumber, device) : nullptr;
  if (f == nullptr) {
    // A vendor id of all ones is how PCI configuration space reports that no device is there.
    if (Length >= 2) {
      auto* out = static_cast<UCHAR*>(Buffer);
      out[0] = 0xFF;
      out[1] = 0xFF;
      return 2;
    }
    return 0;
  }
  ULONG n = Length < scsiport::kPciConfigSpaceSize ? Length : scsiport::kPciConfigSpaceSize;
  f->ReadConfig(0, static_cast<UCHAR*>(Buffer), n);
  return n;
}

// The block returned is ordinary zeroed memory whose addresses only stand for registers: nothing
// reaches the device until ScsiPortReadRegisterUlong or ScsiPortWriteRegisterUlong turns such an
// address back into an offset.
PVOID ScsiPortGetDeviceBase(PVOID HwDeviceExtension, INTERFACE_TYPE, ULONG SystemIoBusNumber,
                            SCSI_PHYSICAL_ADDRESS IoAddress, ULONG NumberOfBytes, BOOLEAN InIoSpace) {
  AdapterRecord* record = AdapterRecord::FromExtension(HwDeviceExtension);
  if (record == nullptr || InIoSpace || NumberOfBytes == 0 || NumberOfBytes > RegisterWindow::kSpan) return nullptr;
  if (IoAddress.u.HighPart != 0) return nullptr;
  uint32_t slot = 0;
  scsiport::PciFunction* f =
      record->core->System().FunctionAtAddress(SystemIoBusNumber, IoAddress.u.LowPart, NumberOfBytes, &slot);
  if (f == nullptr) return nullptr;
  // Alignment and size are both kAlign, which is what lets WindowOf find the block's start by
  // masking.
  void* block = std::aligned_alloc(RegisterWindow::kAlign, RegisterWindow::kAlign);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, RegisterWindow::kAlign);
  // A window may begin inside the BAR. With the BAR at 0xFEB00000 and IoAddress 0xFEB01000,
  // barOffset is 0x1000, and an access at block + 0x10 goes to register 0x1010.
  RegisterWindow header{RegisterWindow::kMagic, f, IoAddress.u.LowPart - f->Bar0Base(), NumberOfBytes};
  std::memcpy(static_cast<UCHAR*>(block) + RegisterWindow::kSpan, &header, sizeof header);
  record->windows.push_back(block);
  // The record remembers the function, slot and bus of the latest window mapped; a second call
  // overwrites them.
  record->function = f;
  record->slot = slot;
  record->bus = SystemIoBusNumber;
  return block;
}

// Granted once per adapter, only while the record is marked as finding, and for at most 1 MiB.
PVOID ScsiPortGetUncachedExtension(PVOID HwDeviceExtension, PPORT_CONFIGURATION_INFORMATION, ULONG NumberOfBytes) {
  AdapterRecord* record = AdapterRecord::FromExtension(HwDeviceExtension);
  constexpr ULONG kLargest = 1u << 20;
  if (record == nullptr || !record->finding || record->uncached != nullptr || NumberOfBytes == 0 ||
      NumberOfBytes > kLargest)
    return nullptr;
  // Rounded up to whole pages because aligned_alloc wants a multiple of the alignment: with
  // 4096-byte pages, 5000 bytes become 8192.
  size_t size = (NumberOfBytes + scsiport::DmaSpace::kPageSize - 1) / scsiport::DmaSpace::kPageSize *
                scsiport::DmaSpace::kPageSize;
  auto* memory = static_cast<UCHAR*>(std::aligned_alloc(scsiport::DmaSpace::kPageSize, size));
  if (memory == nullptr) return nullptr;
  std::memset(memory, 0, size);
  record->uncachedMap = record->core->System().Dma().MapContiguous(memory, NumberOfBytes);
  // record->uncached is set only after the mapping succeeds, so a failure here leaves the record
  // free for another try.
  if (!record->uncachedMap) {
    std::free(memory);
    return nullptr;
  }
  record->uncached = memory;
  return memory;
}

// Looks the address up in the request's data map, then its extension map, then the adapter's
// uncached memory. An address found in none of them gives physical 0 with *Length 0.
SCSI_PHYSICAL_ADDRESS ScsiPortGetPhysicalAddress(PVOID HwDeviceExtension, PSCSI_REQUEST_BLOCK Srb,
                                                 PVOID VirtualAddress, PULONG Length) {
  ULONG ignored = 0;
  if (Length == nullptr) Length = &ignored;
  *Length = 0;
  AdapterRecord* record = AdapterRecord::FromExtension(HwDeviceExtension);
  if (record == nullptr || VirtualAddress == nullptr) return Physical(0);
  uint32_t physical = 0;
  uint32_t contiguous = 0;
  if (Srb != nullptr) {
    // An Srb that is not active is no error; the search goes on with the uncached memory.
    auto it = record->active.find(Srb);
    if (it != record->active.end()) {
      const scsiport::Request& r = *it->second;
      if ((r.dataMap && r.dataMap->PhysicalAddress(VirtualAddress, &physical, &contiguous)) ||
          (r.extensionMap && r.extensionMap->PhysicalAddress(VirtualAddress, &physical, &contiguous))) {
        *Length = contiguous;
        return Physical(physical);
      }
    }
  }
  if (record->uncachedMap && record->uncachedMap->PhysicalAddress(VirtualAddress, &physical, &contiguous)) {
    *Length = contiguous;
    return Physical(physical);
  }
  return Physical(0);
}

// The cast to ULONG drops the upper half first, so a sign-extended 0xFFFFFFFF80000000 comes out as
// 0x80000000 and not as a negative number.
SCSI_PHYSICAL_ADDRESS ScsiPortConvertUlongToPhysicalAddress(ULONG_PTR UlongAddress) {
  SCSI_PHYSICAL_ADDRESS p;
  p.QuadPart = static_cast<LONGLONG>(static_cast<ULONG>(UlongAddress));
  return p;
}

// All four bytes must lie within the length asked for at mapping time: in a window of 0x100 bytes,
// offset 0xFC is read and 0x100 is not.
ULONG ScsiPortReadRegisterUlong(PULONG Register) {
  const RegisterWindow* w = WindowOf(Register);
  uintptr_t offset = reinterpret_cast<uintptr_t>(Register) & (RegisterWindow::kAlign - 1);
  // A read nobody answers returns all ones, as an aborted bus cycle does.
  if (w == nullptr || offset + 4 > w->length) return 0xFFFFFFFFu;
  return w->function->ReadRegister(w->barOffset + static_cast<uint32_t>(offset));
}

// Bounded like the read; a write outside a window is dropped without a sign to the caller.
void ScsiPortWriteRegisterUlong(PULONG Register, ULONG Value) {
  const RegisterWindow* w = WindowOf(Register);
  uintptr_t offset = reinterpret_cast<uintptr_t>(Register) & (RegisterWindow::kAlign - 1);
  if (w == nullptr || offset + 4 > w->length) return;
  w->function->WriteRegister(w->barOffset + static_cast<uint32_t>(offset), Value);
}

// Delay is in microseconds. From one millisecond up the thread sleeps; shorter waits poll the
// clock, since a sleep could overshoot them by far.
void ScsiPortStallExecution(ULONG Delay) {
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(Delay);
  if (Delay >= 1000) {
    std::this_thread::sleep_until(until);
    return;
  }
  while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

void ScsiPortNotification(SCSI_NOTIFICATION_TYPE NotificationType, PVOID HwDeviceExtension, ...) {
  AdapterRecord* record = AdapterRecord::FromExtension(HwDeviceExtension);
  // Leaves before va_start, so no va_end is owed; the cases below break instead of returning for
  // the same reason.
  if (record == nullptr) return;
  va_list args;
  va_start(args, HwDeviceExtension);
  switch (NotificationType) {
    case RequestComplete: {
      auto* srb = va_arg(args, PSCSI_REQUEST_BLOCK);
      record->core->Complete(*record, srb);
      break;
    }
    // Both only mark the adapter ready for more work. The further arguments that NextLuRequest
    // carries are not read.
    case NextRequest:
    case NextLuRequest:
      record->ready = true;
      break;
    default:
      break;
  }
  va_end(args);
}
