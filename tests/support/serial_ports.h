// Serial ports of a test: a scratch registry (in a per-process scratch directory) whose
// SerialPorts key maps port names to the paths the test gives, such as a pty's slave.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "platform/win32/registry.h"

namespace ptytest {

class ScratchPorts {
public:
  ScratchPorts() {
    char pattern[] = "/tmp/serialtest-XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir_ = pattern;
    win32::SetRegistryDirectory(dir_ + "/state");
  }
  ~ScratchPorts() {
    win32::SetRegistryDirectory("");
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  ScratchPorts(const ScratchPorts&) = delete;
  ScratchPorts& operator=(const ScratchPorts&) = delete;

  const std::string& dir() const { return dir_; }

  // Sets the registry value `name` (REG_SZ) under the ports key.
  bool Map(const char* name, const std::string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Trevalon\\SerialPorts", &key) != ERROR_SUCCESS) return false;
    bool ok = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>(path.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
  }

private:
  std::string dir_;
};

}  // namespace ptytest
