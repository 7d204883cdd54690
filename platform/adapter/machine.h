// The simulated machine: its adapters, their devices and disk images, kept in a machine
// directory that survives restarts. The directory is the user's own (nobody else may write
// in it); the machine follows no symbolic link inside it.
//
//   <directory>/machine.txt        the hardware, as readable text (MachineDescription)
//   <directory>/adapter<N>.state   the firmware state of adapter N, replaced atomically on
//                                  every change (configuration, device states, rebuild rate)
//   <directory>/disks/<name>       sparse disk images
//   <directory>/hardware.state     what fault injection did to the hardware (pulled devices,
//                                  bad blocks, enclosure element states, the time factor)
//   <directory>/control.sock       while the machine runs: the socket arraysim talks to
//   <directory>/lock               held by the process that runs the machine (its id inside)
//
// The state files end with a line that proves them whole (machine_files.h).
//
//   std::string error;
//   auto machine = adapter::Machine::Open(adapter::Machine::DefaultDirectory(), &error);
//   scsiport::Port port(machine->Pci());  ...  port.Shutdown();  machine->Shutdown();
#pragma once

#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/adapter/adapter.h"
#include "platform/adapter/enclosure.h"
#include "platform/adapter/machine_description.h"
#include "platform/adapter/machine_files.h"
#include "platform/scsiport/pci_bus.h"

namespace adapter {

// A device built from its description. A disk opens its image in <directory>/disks, creating
// it sparse when there is none; an image that is a link, not a regular file, has other names
// (hard links) or holds fewer blocks than the description gives is refused. Null with *error.
std::unique_ptr<ScsiDevice> BuildDevice(const std::string& directory, const DeviceDescription& d, std::string* error);

// How long a start waits for the process that holds the machine's lock.
constexpr int kDefaultLockWaitMs = 5000;

struct MachineOptions {
  // Listen on <directory>/control.sock for arraysim while the machine runs.
  bool controlServer = true;
  // The long operations start paused (tests move them with Firmware::StepOperations).
  bool operationsPaused = false;
  int lockWaitMs = kDefaultLockWaitMs;
};

class ControlServer;

class Machine {
public:
  // The directory of the machine: the setting ARRAYMGR_MACHINE when set, else
  // $XDG_STATE_HOME/arraymgr/machine, else ~/.local/state/arraymgr/machine.
  static std::string DefaultDirectory();
  // Writes a machine description into `directory` (created, for the user alone, when
  // missing). False with *error when the directory already holds a machine or cannot be used.
  static bool Create(const std::string& directory, const MachineDescription& machine, std::string* error);
  // Loads the machine in `directory`, creating the default machine there when it holds none,
  // and starts the firmware of every adapter. The directory's lock is taken first (waiting up
  // to options.lockWaitMs for its holder). Null with *error when the directory is another
  // user's or writable by others, in use (*inUse set), or the description, a state file or a
  // disk image cannot be used; nothing in the directory is changed then.
  static std::unique_ptr<Machine> Open(const std::string& directory, std::string* error);
  static std::unique_ptr<Machine> Open(const std::string& directory, std::string* error, MachineOptions options,
                                       bool* inUse = nullptr);

  ~Machine();  // shuts down

  scsiport::PciSystem& Pci() { return *pci_; }
  size_t AdapterCount() const { return adapters_.size(); }
  SimulatedAdapter& Adapter(size_t index) { return *adapters_[index]; }
  const MachineDescription& Description() const { return description_; }
  const std::string& Directory() const { return directory_; }

  // Stops every firmware. The state is already on disk (it is written on every change).
  // Call after the port driver that used the machine has shut down.
  void Shutdown();

  // ---- For the control interface (control.h) ----
  bool Pulled(size_t adapter, int channel, int target) const;
  void SetPulled(size_t adapter, int channel, int target, bool pulled);
  // Replaces machine.txt with `description` (a device added or its image changed).
  bool UpdateDescription(const MachineDescription& description, std::string* error);
  // Writes hardware.state from the live machine.
  bool SaveHardwareState(std::string* error);
  // Held by whoever changes the machine through the control interface.
  std::mutex& ControlLock() { return controlLock_; }

private:
  Machine() = default;
  bool LoadHardwareState(const std::string& text, std::string* error);
  bool ApplyHardwareState(std::string* error);  // after the devices are built
  std::vector<std::pair<int, std::vector<std::string>>> hardwareLater_;
  std::string directory_;
  MachineDescription description_;
  std::unique_ptr<scsiport::PciSystem> pci_;
  std::vector<std::unique_ptr<SimulatedAdapter>> adapters_;
  std::set<std::tuple<size_t, int, int>> pulled_;
  int lockFd_ = -1;
  std::mutex controlLock_;
  std::unique_ptr<ControlServer> server_;
};

}  // namespace adapter
