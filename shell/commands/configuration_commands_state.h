// The program-wide values of the configuration commands, in one object reached through
// ConfigurationCommands(). User-interface thread only; ResetConfigurationCommandsState puts
// them back.
#pragma once

struct ConfigurationCommandsState {
  // Set by the custom configuration: while set, the end of the array creation window leads on
  // to the logical-drive creation window, and the end of that one offers the write.
  bool CustomConfigPending = false;
};

ConfigurationCommandsState& ConfigurationCommands();
void ResetConfigurationCommandsState();
// CustomConfigPending, as the windows of the chain read it.
inline bool CustomConfigPending() { return ConfigurationCommands().CustomConfigPending; }
