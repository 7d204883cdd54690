// arraysim: creates, shows and changes a simulated machine, while it runs (through its
// control socket) or between runs (by loading it here).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/adapter/control.h"
#include "platform/adapter/machine.h"

namespace {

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
      "%s",
      adapter::ControlCommandHelp());
}

int Fail(const std::string& message, int code = 1) {
  std::fprintf(stderr, "arraysim: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::string directory;
  std::string adapterNumber;
  std::vector<std::string> words;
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

  if (words[0] == "create") {
    adapter::MachineDescription description = adapter::DefaultMachineDescription();
    if (words.size() == 3 && words[1] == "--from") {
      std::ifstream in(words[2], std::ios::binary);
      if (!in) return Fail("cannot read " + words[2]);
      std::ostringstream text;
      text << in.rdbuf();
      std::string error;
      if (!adapter::ParseMachineDescription(text.str(), &description, &error)) return Fail(words[2] + ": " + error);
    } else if (words.size() != 1) {
      return Fail("usage: arraysim create [--from FILE]", 2);
    }
    std::string error;
    if (!adapter::Machine::Create(directory, description, &error)) return Fail(error);
    std::printf("created a machine in %s\n", directory.c_str());
    return 0;
  }

  if (!adapterNumber.empty()) words.insert(words.begin(), {"adapter", adapterNumber});
  std::string reply;
  bool reached = false;
  bool ok = adapter::SendControlCommand(directory, words, &reply, &reached);
  if (!reached) {
    if (!std::filesystem::exists(std::filesystem::path(directory) / "machine.txt"))
      return Fail("no machine in " + directory + "; make one with 'arraysim --dir " + directory + " create'");
    std::string error;
    adapter::MachineOptions options;
    options.controlServer = false;
    auto machine = adapter::Machine::Open(directory, &error, options);
    if (!machine) {
      return Fail(error.find("in use") != std::string::npos
                      ? "the machine in " + directory + " runs, but its control socket does not answer"
                      : error);
    }
    ok = adapter::MachineControl(*machine).Run(words, &reply);
  }
  if (!ok) return Fail(reply);
  std::fputs(reply.c_str(), stdout);
  return 0;
}
