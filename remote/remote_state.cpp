/*
 * Defines the one shared line pointer, null until a line is set.
 */
#include "remote/remote_state.h"

ModemLine* ActiveModemLine = nullptr;

void ResetRemoteStateForTest() { ActiveModemLine = nullptr; }
