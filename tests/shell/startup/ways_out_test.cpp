// Every way out of arraymgr, each run in a child process: the message it shows and the exit
// code it ends with.
#include <regex>

#include "engine/requests/dispatcher_state.h"
#include "platform/adapter/machine.h"
#include "platform/win32/kernel.h"
#include "shell/servers/server_combo_box.h"
#include "tests/shell/startup/startup_fixture.h"

namespace {

using namespace shelltest;

// The runs happen in child processes, so nothing a step stores in a variable comes back to the
// test. Whatever has to be judged is printed and matched there.
class WaysOutTest : public StartupTest {
protected:
  // Standard error is the stream the exit check matches against, and the fixture writes its boxes
  // there too.
  void Note(const std::string& text) { std::fprintf(stderr, "note %s\n", text.c_str()); }
  // What the main window runs with, then its close confirmed.
  void NoteTheMainWindowAndClose() {
    WhenTheMainWindowRuns([this](MainWindow* main) {
      std::string servers;
      auto* combo = main->ServerCombo();
      // Each name gets a space in front, so one server gives "servers Local_Serv". Without a combo
      // box the list stays empty.
      for (size_t i = 0; combo && i < combo->list.ItemCount(); ++i) servers += std::string(" ") + combo->list.Item(i)->Text();
      Note("main window, view only " + std::to_string(Dispatcher().ViewOnlyMode) + ", servers" + servers + ", switching " +
           std::to_string(main->serverSwitchingAllowed));
    });
    CloseTheMainWindow();
  }
  void Cancel() {
    user.Then("the server selection", [] { return FrontIs("SERVER_SELECTION_1"); }, [this] {
      // Cancel ends with code 0 and no box, so this note is the proof that the selection was
      // reached.
      Note("selection shown");
      ClickAt(Front()->Find("CANCEL_BUTTON"));
    });
  }
};

TEST_F(WaysOutTest, EachWayOutShowsItsMessageAndEndsWithItsCode) {
  // Declared outside the cases because their lambdas fill it and the loop closes it after the
  // child has ended.
  HANDLE held = nullptr;
  struct Case {
    const char* way;
    std::function<void()> prepare;
    std::string commandLine;
    int exitCode;
    // A regular expression looked for anywhere in the child's output, hence the escaped brackets
    // and dots.
    const char* printed;
  };
  const int failed = static_cast<int>(EXIT_FAILED);
  const Case cases[] = {
      {"another instance runs", [&] { held = CreateSemaphoreA(nullptr, 0, 1, "TrevalonKS"); }, "", 0,
       "box Trevalon Keystage\\(TM\\) Message: Already One instance is running\\."},
      {"no screen file", [this] { std::filesystem::remove(programFolder + "/RAIDSCRN.DAT"); }, "", failed,
       "box Trevalon Keystage\\(TM\\) Error: Bad/No Screen File\\. Execution Stopped\\."},
      {"Cancel in the selection", [this] { WriteServers("1\nLocal_Serv 00 LOCAL\n"); Cancel(); }, "", 0,
       "note selection shown"},
      {"OK without a server",
       [this] {
         WriteServers("1\nLocal_Serv 00 LOCAL\n");
         user.Then("the server selection", [] { return FrontIs("SERVER_SELECTION_1"); },
                   [] { ClickAt(Front()->Find("OK_BUTTON")); });
       },
       "", failed, "box Trevalon Keystage\\(TM\\) Message: Server not found,Program aborted!!!"},
      {"no SERVER.DES", [this] { NoteTheMainWindowAndClose(); }, "", 0,
       "note main window, view only 1, servers Local_Serv, switching 1"},
      {"the server option after other options", [this] { NoteTheMainWindowAndClose(); }, "-trace on -server Far_Serv", 0,
       "note main window, view only 1, servers Far_Serv, switching 0"},
      {"the option with a capital S is not the option",
       [this] { WriteServers("1\nLocal_Serv 00 LOCAL\n"); Cancel(); }, "-Server Far_Serv", 0, "note selection shown"},
      {"no adapter",
       [this] {
         std::string error;
         // A machine made from an empty description has no adapter to find.
         ASSERT_TRUE(adapter::Machine::Create(machineFolder, adapter::MachineDescription{}, &error)) << error;
         PressOkOn("No Trevalon Adapter available.");
         // A condition that never holds keeps the script unfinished, so the run has to end by
         // itself after OK.
         user.Then("the end", [] { return false; }, [] {});
       },
       "-server Local_Serv", failed, "note pressed OK on No Trevalon Adapter available\\."},
      {"login refused",
       [&, this] {
         ASSERT_EQ(SetPassword("secret"), 0);
         WriteServers("1\nLocal_Serv 00 LOCAL\n");
         // Taken before the run starts, so the right password still meets all access in use.
         held = CreateSemaphoreA(nullptr, 0, 1, "RAID_ALL_ACCESS");
         boxAnswer = IDNO;  // no view-only access instead
         LogInThroughTheSelection("secret");
         PressOkOn("Failed to Open Server, Program aborted.");
       },
       "", failed,
       "box Access Denied: All access denied\\. Want to operate in view only mode\\? \\[over START_WINDOW1\\]"
       ".*note pressed OK on Failed to Open Server, Program aborted\\."},
      {"a close answered with Cancel goes on",
       [this] {
         NoteTheMainWindowAndClose();
         CloseTheMainWindow("~Cancel");
       },
       "", 0, "note main window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    // Each way out on a fresh program folder and machine.
    std::filesystem::remove_all(machineFolder);
    std::filesystem::remove(programFolder + "/SERVER.DES");
    // One case deletes the screen file and the others leave it in place, so the copy must work
    // both ways.
    std::filesystem::copy_file(ARRAYMGR_SCREEN_FILE, programFolder + "/RAIDSCRN.DAT",
                               std::filesystem::copy_options::overwrite_existing);
    // The steps are queued in this process but played in the child, so the previous case's steps
    // are still here and must be dropped. The box answer is put back for the same reason.
    user = ScriptedUser(&now);
    boxAnswer = IDOK;
    c.prepare();
    // The child starts with the steps just prepared. _Exit hands over WinMain's code directly,
    // without the destructors and exit handlers of the test program.
    EXPECT_EXIT(std::_Exit(Run(c.commandLine)), ::testing::ExitedWithCode(c.exitCode), c.printed);
    // Held until the child has ended, then released so that the next case finds the name free.
    if (held) CloseHandle(held);
    held = nullptr;
  }
}

}  // namespace
