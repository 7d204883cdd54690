/*
 * Opens the simulated hardware, lets the caller's hook adjust it, then builds the port over its
 * PCI buses and attaches the driver. Teardown runs the other way, port before hardware.
 */
#include "machine/embedded_machine.h"

#include "driver/arraydrv.h"
#include "platform/scsiport/port.h"

EmbeddedMachine::~EmbeddedMachine() {
  // Both pointers can be null here: when Open fails, the half-built object is destroyed with
  // neither set.
  if (port_) port_->Shutdown();
  port_.reset();
  if (machine_) machine_->Shutdown();
}

size_t EmbeddedMachine::AdapterCount() const { return port_->AdapterCount(); }

std::unique_ptr<EmbeddedMachine> StartEmbeddedMachine(const std::string& directory, std::string* error,
                                                      const EmbeddedMachineOptions& options) {
  std::unique_ptr<EmbeddedMachine> m(new EmbeddedMachine);
  m->machine_ = adapter::Machine::Open(directory, error);
  if (!m->machine_) return nullptr;
  if (options.beforeDriver) options.beforeDriver(*m->machine_);
  scsiport::PortOptions port;
  port.firstPortNumber = options.firstPortNumber;
  port.maximumRequestWaitMs = options.maximumRequestWaitMs;
  m->port_ = std::make_unique<scsiport::Port>(m->machine_->Pci(), port);
  m->driverStatus_ = m->port_->Attach(DriverEntry);
  return m;
}
