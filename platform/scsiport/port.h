// The host side of the SCSI port driver stand-in: it runs a miniport's DriverEntry over the
// machine's PCI buses, owns the adapters the miniport claims, delivers their interrupts and
// carries requests to them.
//
//   adapter::Machine machine ...;            // the hardware (platform/adapter)
//   scsiport::Port port(machine.Pci());
//   port.Attach(DriverEntry);                // ScsiPortInitialize runs inside
//   port.Execute(0, request);                // an SRB of the operating system's side
//   CreateFileA("\\\\.\\scsi0:") ...         // IOCTL_SCSI_MINIPORT from user mode
//   port.Shutdown();                         // before the machine goes
//
// Every call into the miniport (HwFindAdapter, HwInitialize, HwStartIo, HwInterrupt) is made
// under one lock per port, so the miniport never runs twice at once. A miniport that does not
// ask for its next request (ScsiPortNotification NextRequest or NextLuRequest) gets none.
// An interrupt runs HwInterrupt on the thread that raised it when the miniport is free, else
// on the thread that holds the miniport, as soon as it lets go; no thread of the port's own
// stands between the device and the caller. A caller lends its thread to the device while it
// waits (scsiport::ThreadLoan).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/scsiport/miniport.h"
#include "platform/scsiport/pci_bus.h"

namespace scsiport {

struct PortOptions {
  // The first adapter claimed becomes "\\.\scsiN:" with N = firstPortNumber, the next N + 1.
  uint32_t firstPortNumber = 0;
  // The longest the port waits for one request; an SRB's own TimeOutValue may shorten it.
  uint32_t maximumRequestWaitMs = 60000;
};

// One SRB of the operating system's side. `data` is both the data sent (DATA_OUT) and the
// buffer the answer lands in (DATA_IN); the port hands the miniport its own copy of it.
struct ScsiRequest {
  UCHAR function = SRB_FUNCTION_EXECUTE_SCSI;
  UCHAR pathId = 0;
  UCHAR targetId = 0;
  UCHAR lun = 0;
  std::vector<UCHAR> cdb;
  ULONG srbFlags = SRB_FLAGS_NO_DATA_TRANSFER;
  std::vector<UCHAR> data;
  UCHAR senseLength = 0;
  ULONG timeoutSeconds = 10;
};

struct ScsiResult {
  UCHAR srbStatus = SRB_STATUS_ERROR;
  UCHAR scsiStatus = 0;
  // The data buffer as the request left it, cut to the miniport's DataTransferLength.
  std::vector<UCHAR> data;
  // The sense bytes the miniport reported (SenseInfoBufferLength after completion).
  std::vector<UCHAR> sense;
};

class PortCore;

class Port {
public:
  explicit Port(PciSystem& system, PortOptions options = {});
  ~Port();  // shuts down
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // Calls the driver's entry with a driver object of this port. Returns what it returns
  // (STATUS_SUCCESS when at least one adapter was found and initialized).
  ULONG Attach(PDRIVER_ENTRY entry);

  // The adapters that were found and initialized, in the order found.
  size_t AdapterCount() const;
  std::string DeviceName(size_t adapter) const;

  // Runs one SRB and waits for its completion (bounded by the options). An adapter index out
  // of range gives SRB_STATUS_NO_HBA, a request that does not complete in time
  // SRB_STATUS_TIMEOUT, and one refused at shut-down SRB_STATUS_BUS_RESET. A request passed
  // as an rvalue gives its data buffer to the port, and the result hands it back: a caller
  // that moves the buffer to and fro copies nothing.
  ScsiResult Execute(size_t adapter, ScsiRequest request);

  // Requests waiting for the miniport to ask for them (not yet handed to HwStartIo).
  size_t QueuedRequests(size_t adapter) const;

  // Fails what is queued, stops interrupt delivery, removes the devices and releases every
  // DMA mapping. The miniport is not called again. Idempotent.
  void Shutdown();

private:
  std::shared_ptr<PortCore> core_;
};

}  // namespace scsiport
