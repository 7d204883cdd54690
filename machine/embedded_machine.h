// The embedded machine: the simulated adapters loaded from their machine directory, the SCSI
// port driver stand-in over their PCI buses, and arraydrv started by it. Each adapter that
// arraydrv claims becomes "\\.\scsiN:", N = 0, 1, ... in the order found, for as long as the
// machine runs; from then on a management packet travels DeviceIoControl -> port -> arraydrv
// -> mailbox -> firmware and back.
//
//   std::string error;
//   auto machine = StartEmbeddedMachine(adapter::Machine::DefaultDirectory(), &error);
//   ... CreateFileA("\\\\.\\scsi0:", ...) ...
//   machine.reset();  // the devices go, then the port, then the firmware
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/adapter/machine.h"

// The port's header is not included here: callers that speak the user side of the port
// (engine/ioctl_packet.h) include this one.
namespace scsiport {
class Port;
}

struct EmbeddedMachineOptions {
  // The first adapter becomes "\\.\scsiN:" with N = firstPortNumber.
  uint32_t firstPortNumber = 0;
  // The longest the port waits for one request.
  uint32_t maximumRequestWaitMs = 60000;
  // Runs once the hardware is loaded and before arraydrv starts (tests set faults here).
  std::function<void(adapter::Machine&)> beforeDriver;
};

class EmbeddedMachine {
public:
  ~EmbeddedMachine();
  EmbeddedMachine(const EmbeddedMachine&) = delete;
  EmbeddedMachine& operator=(const EmbeddedMachine&) = delete;

  adapter::Machine& Hardware() { return *machine_; }
  scsiport::Port& Port() { return *port_; }
  // The adapters arraydrv claimed and started.
  size_t AdapterCount() const;
  // What DriverEntry returned.
  uint32_t DriverStatus() const { return driverStatus_; }

private:
  friend std::unique_ptr<EmbeddedMachine> StartEmbeddedMachine(const std::string&, std::string*,
                                                                const EmbeddedMachineOptions&);
  EmbeddedMachine() = default;
  std::unique_ptr<adapter::Machine> machine_;
  std::unique_ptr<scsiport::Port> port_;
  uint32_t driverStatus_ = 0;
};

// Loads the machine in `directory` (the default machine is created there when it holds
// none) and runs arraydrv's DriverEntry over it. Null with *error when the machine cannot be
// loaded; a machine on which arraydrv claims no adapter still starts (AdapterCount 0).
std::unique_ptr<EmbeddedMachine> StartEmbeddedMachine(const std::string& directory, std::string* error,
                                                      const EmbeddedMachineOptions& options = {});
