// Fault injection and control of a simulated machine, while it runs or between runs.
//
// MachineControl is the C++ interface: each call checks everything before it changes
// anything, so a call that fails leaves the machine as it was, and each change is written to
// the machine directory at once (the firmware state and hardware.state). Execute() takes the
// same commands as words, as the arraysim tool and the control socket pass them (numbers
// decimal, or hexadecimal after 0x):
//
//   show
//   fail CH TG                      insert CH TG [new [SECTORS]]      pull CH TG
//   bad-blocks CH TG FIRST COUNT    bad-blocks CH TG clear           corrupt CH TG BLOCK
//   predict CH TG VALUE             battery BYTE                      time-factor FACTOR
//   fan CH TG INDEX STATE           power-supply CH TG INDEX STATE
//   temperature CH TG INDEX DEGREES slot CH TG INDEX STATE
//   check-condition CH TG KEY ASC [ASCQ]
//
// optionally after "adapter N" (default 0). ControlServer answers those commands on
// <directory>/control.sock for the machine's own process; SendControl is the client.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace adapter {

class Machine;

// The usage text of the commands, for arraysim --help.
const char* ControlCommandHelp();

enum class CommandResult {
  kDone,
  kRefused,  // the machine refused it (the reason in the reply)
  kUsage,    // the words are not a command (its usage in the reply)
};

class MachineControl {
public:
  explicit MachineControl(Machine& machine) : machine_(machine) {}

  bool FailDisk(size_t adapter, int channel, int target, std::string* error);
  bool PullDevice(size_t adapter, int channel, int target, std::string* error);
  // Puts back the device that was pulled there, or (newDisk) a new blank disk of `sectors`
  // (0: the size of the disk that was there, else of the adapter's largest disk).
  bool InsertDevice(size_t adapter, int channel, int target, bool newDisk, uint32_t sectors, std::string* error);
  bool AddBadBlocks(size_t adapter, int channel, int target, uint32_t first, uint32_t count, std::string* error);
  bool ClearBadBlocks(size_t adapter, int channel, int target, std::string* error);
  // The disk's block `block` silently takes other contents (every bit flipped), as a disk
  // whose write went astray: no error is counted and nothing above the disk is told.
  bool CorruptBlock(size_t adapter, int channel, int target, uint32_t block, std::string* error);
  bool SetPredictiveFailure(size_t adapter, int channel, int target, uint8_t value, std::string* error);
  enum class Element { kFan, kPowerSupply, kTemperature, kSlot };
  bool SetEnclosureElement(size_t adapter, int channel, int target, Element element, int index, int value,
                           std::string* error);
  bool SetBattery(size_t adapter, uint8_t status, std::string* error);
  bool PostCheckCondition(size_t adapter, int channel, int target, uint8_t key, uint8_t asc, uint8_t ascq,
                          std::string* error);
  bool SetTimeFactor(double factor, std::string* error);
  std::string Show();

  // One command as words; *reply is the answer text, the reason it was refused, or the
  // command's usage.
  CommandResult Execute(const std::vector<std::string>& words, std::string* reply);
  bool Run(const std::vector<std::string>& words, std::string* reply) {
    return Execute(words, reply) == CommandResult::kDone;
  }

private:
  bool Save(std::string* error);
  Machine& machine_;
};

// Answers the commands on <directory>/control.sock on a thread of its own. Each connection
// has one deadline for its command line to arrive and its answer to leave, so no client can
// hold up another beyond it; Stop wakes the thread at once.
class ControlServer {
public:
  // A connection gets this long from its accept to its answer.
  static constexpr int kConnectionDeadlineMs = 2000;
  static constexpr size_t kMaximumConnections = 32;

  explicit ControlServer(Machine& machine) : machine_(machine) {}
  ~ControlServer() { Stop(); }
  bool Start(std::string* error);
  void Stop();

private:
  void Loop();
  Machine& machine_;
  int listenFd_ = -1;
  int wakeFd_ = -1;  // an eventfd: Stop writes to it
  std::string path_;
  std::thread thread_;
};

// Sends one command to the machine running in `directory`. *reached is false when no machine
// listens there (then nothing was sent); otherwise the result is the command's.
CommandResult SendControl(const std::string& directory, const std::vector<std::string>& words, std::string* reply,
                          bool* reached);
inline bool SendControlCommand(const std::string& directory, const std::vector<std::string>& words,
                               std::string* reply, bool* reached) {
  return SendControl(directory, words, reply, reached) == CommandResult::kDone;
}

}  // namespace adapter
