// arraysim: creates, shows and changes a simulated machine, while it runs (through its
// control socket) or between runs (by loading it here).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/adapter/control.h"
#include "platform/adapter/machine.h"

namespace {

// How long a command waits in all for a machine that other processes hold, and how long it
// waits for the lock before it asks the control socket again.
constexpr int kOfflineWaitMs = 20000;
// About 80 of these turns fit into the 20000 ms total, so a machine that is just starting is found
// at its socket soon after it begins to answer.
constexpr int kLockTurnMs = 250;

// The text is a printf format whose %s takes the command list from the adapter library, so a
// literal percent sign added here must be doubled.
void Help() {
  std::printf(
      "usage: arraysim [--dir DIR] [--adapter N] COMMAND [ARGUMENTS]\n"
      "\n"
      "Changes a simulated machine, the hardware that arraymgr and arraydrv run on. While a\n"
      "machine runs, arraysim talks to it through DIR/control.sock; between runs it loads the\n"
      "machine itself and writes the change to the directory. A command that fails changes\n"
      "nothing.\n"
      "\n"
      "  --dir DIR      the machine directory (default: $ARRAYMGR_MACHINE, else\n"
      "                 $XDG_STATE_HOME/arraymgr/machine, else ~/.local/state/arraymgr/machine)\n"
      "  --adapter N    the adapter the command is for (default 0)\n"
      "  --help         this text\n"
      "\n"
      "  create [--from FILE]           makes a new machine in DIR: the default one (seven 2 GB\n"
      "                                 disks, a tape, a CD-ROM and three enclosures) or the one\n"
      "                                 FILE describes (the format of DIR/machine.txt)\n"
      "%s"
      "\n"
      "Exit status: 0 done, 1 refused (the reason on standard error), 2 a usage error.\n",
      adapter::ControlCommandHelp());
}

// Returns the exit status so that main can end with "return Fail(...)"; the default 1 means
// refused, and usage errors pass 2.
int Fail(const std::string& message, int code = 1) {
  std::fprintf(stderr, "arraysim: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::string directory;
  std::string adapterNumber;
  std::vector<std::string> words;
  // Options are recognized only before the first command word. After it each argument goes into
  // words untouched, so "--adapter 1 create --from f" leaves {create, --from, f} for the command
  // itself.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (words.empty() && (a == "--help" || a == "-h" || a == "help")) {
      Help();
      return 0;
    }
    if (words.empty() && a == "--dir") {
      if (++i >= argc) return Fail("--dir needs a directory", 2);
      directory = argv[i];
    } else if (words.empty() && a == "--adapter") {
      if (++i >= argc) return Fail("--adapter needs a number", 2);
      adapterNumber = argv[i];
    } else if (words.empty() && a.size() > 1 && a[0] == '-' && a != "-") {
      return Fail("unknown option " + a + "; arraysim --help lists the options", 2);
    } else {
      words.push_back(a);
    }
  }
  if (words.empty()) {
    Help();
    return 2;
  }
  if (directory.empty()) directory = adapter::Machine::DefaultDirectory();

  // Handled before the loop below, since that loop needs a machine that already exists.
  if (words[0] == "create") {
    adapter::MachineDescription description = adapter::DefaultMachineDescription();
    if (words.size() == 3 && words[1] == "--from") {
      std::string text, error;
      if (!adapter::ReadTextFile(words[2], adapter::kMaximumTextFileBytes, true, &text, &error)) return Fail(error);
      if (!adapter::ParseMachineDescription(text, &description, &error)) return Fail(words[2] + ": " + error);
      // Checked before Create, so a description without adapters leaves the directory untouched.
      if (description.adapters.empty()) return Fail(words[2] + " describes no adapter");
    } else if (words.size() != 1) {
      return Fail("usage: arraysim create [--from FILE]", 2);
    }
    std::string error;
    if (!adapter::Machine::Create(directory, description, &error)) return Fail(error);
    std::printf("created a machine in %s\n", directory.c_str());
    return 0;
  }

  // The adapter choice travels as two leading words, so "--adapter 1 X" becomes {adapter, 1, X},
  // and the socket and the offline path get the same command.
  if (!adapterNumber.empty()) words.insert(words.begin(), {"adapter", adapterNumber});
  // A running machine answers through its socket; between runs arraysim loads the machine
  // itself, waiting its turn while other commands hold it, and asking the socket again
  // meanwhile (the holder may be a machine that is starting).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOfflineWaitMs);
  std::string reply;
  adapter::CommandResult result;
  for (;;) {
    bool reached = false;
    result = adapter::SendControl(directory, words, &reply, &reached);
    // Once the socket has answered, its result is final, even a refusal; only an unanswered
    // request goes on to the offline attempt.
    if (reached) break;
    std::error_code ec;
    // Looks at the directory entry itself, so a machine.txt that is a dangling symlink still
    // counts as present, and the error_code form reports a failed lookup without throwing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::path(directory) / "machine.txt", ec)))
      return Fail("no machine in " + directory + "; make one with 'arraysim --dir " + directory + " create'");
    std::string error;
    adapter::MachineOptions options;
    // This process executes the one command directly and then lets the machine go, so it offers no
    // control socket of its own.
    options.controlServer = false;
    options.lockWaitMs = kLockTurnMs;
    bool inUse = false;
    auto machine = adapter::Machine::Open(directory, &error, options, &inUse);
    if (machine) {
      // The break ends the scope of machine, so it is destroyed before the reply is printed.
      result = adapter::MachineControl(*machine).Execute(words, &reply);
      break;
    }
    // Only a machine held by another process is worth another turn; any other failure to open ends
    // the command at once.
    if (!inUse) return Fail(error);
    // Tested after a full attempt, so the socket and the lock are each tried at least once, and
    // the last turn may run a little past the deadline.
    if (std::chrono::steady_clock::now() >= deadline) return Fail(error + ", and its control socket does not answer");
  }
  // Both paths meet here: reply holds the reason when the command failed, for standard error, and
  // the output when it succeeded.
  if (result == adapter::CommandResult::kUsage) return Fail(reply, 2);
  if (result == adapter::CommandResult::kRefused) return Fail(reply);
  std::fputs(reply.c_str(), stdout);
  return 0;
}
