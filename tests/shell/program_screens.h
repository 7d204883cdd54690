// The program's screens as start-up sets them up: the compiled screen file (ARRAYMGR_SCREEN_FILE)
// as the kit's storage, the user-function table and the program's pictures, and the shell's
// state fresh; taken down again by Close or the destructor.
#pragma once

#include <memory>
#include <string>

#include "platform/kit/window_object.h"
#include "shell/dialogs/program_bitmaps.h"
#include "shell/dialogs/user_functions.h"
#include "shell/screen_file/kit_storage.h"
#include "shell/shell_state.h"

namespace shelltest {

class ProgramScreens {
public:
  ProgramScreens() = default;
  ProgramScreens(const ProgramScreens&) = delete;
  ProgramScreens& operator=(const ProgramScreens&) = delete;
  ~ProgramScreens() { Close(); }

  // False, with the reader's error in *error, when the screen file cannot be opened.
  bool Open(std::string* error = nullptr) {
    if (file.Open(ARRAYMGR_SCREEN_FILE) != ScreenStatus::OK) {
      if (error != nullptr) *error = file.LastError();
      return false;
    }
    storage_ = std::make_unique<ScreenFileStorage>(file);
    SetDefaultStorage(storage_.get());
    UI_WINDOW_OBJECT::SetUserTable(UserFunctionTable);
    RegisterProgramBitmaps();
    ResetShellState();
    return true;
  }
  void Close() {
    if (!storage_) return;
    ResetShellState();
    SetDefaultStorage(nullptr);
    UI_WINDOW_OBJECT::SetUserTable(nullptr);
    storage_.reset();
  }

  ScreenFileStorage* storage() const { return storage_.get(); }

  ScreenFile file;

private:
  std::unique_ptr<ScreenFileStorage> storage_;
};

}  // namespace shelltest
