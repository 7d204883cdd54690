// A scratch program directory for the tests of the log writers and the alerts: RAID.LOG,
// RAID.CON, the registry and the event log all live in it, the clock is fixed and syslog is
// captured.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/events/adapter_alerts.h"
#include "engine/events/check_conditions.h"
#include "engine/logs/log_file.h"
#include "engine/logs/log_state.h"
#include "platform/win32/event_log.h"
#include "platform/win32/registry.h"
#include "tests/support/fixed_time.h"
#include "tests/support/scratch_directory.h"

// Reroutes process-wide settings into the scratch directory for one test and puts them back in
// TearDown, so tests sharing the process do not see each other's files or clock.
class ProgramDirectoryTest : public ::testing::Test {
public:
  // The text form of FixedTime, with its newline; the two must be changed together.
  static constexpr const char* kTime = "Wed Jan  3 04:05:06 2024\n";

protected:
  static std::tm FixedTime() { return testing_support::FixedLogTime(); }
  void SetUp() override {
    ResetEngineStateForTest();
    dir_ = scratch_.path();
    SetLogDirectory(dir_);
    SetLogClock(FixedTime);
    win32::SetRegistryDirectory(dir_ + "/registry");
    // The writer captures this, so TearDown has to remove it before the fixture object is
    // destroyed.
    win32::SetSystemLogWriter([this](int, const std::string&, const std::string& text) { syslog_.push_back(text); });
  }
  void TearDown() override {
    SetLogDirectory("");
    SetLogClock(nullptr);
    win32::SetSystemLogWriter(nullptr);
    win32::SetRegistryDirectory("");
  }

  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
  // A missing file reads as "", which lets a test check that no log was written.
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Replaces any earlier content, since the stream truncates the file on opening.
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(PathOf(name), std::ios::binary) << text;
  }
  std::string Log() const { return ReadFile("RAID.LOG"); }

  testing_support::ScratchDirectory scratch_{"enginetest"};
  std::string dir_;
  std::vector<std::string> syslog_;
};
