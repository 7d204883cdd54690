/*
 * Resetting only overwrites the pointers; the objects they named are not freed.
 */
#include "shell/shell_state.h"

namespace {
ShellState gShell;
}

ShellState& Shell() { return gShell; }
void ResetShellState() { gShell = ShellState{}; }
