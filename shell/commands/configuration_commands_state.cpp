/*
 * Creates the one state object on first use and resets it in place.
 */
#include "shell/commands/configuration_commands_state.h"

ConfigurationCommandsState& ConfigurationCommands() {
  static ConfigurationCommandsState state;
  return state;
}

void ResetConfigurationCommandsState() { ConfigurationCommands() = ConfigurationCommandsState{}; }
