// The message a failed adapter request shows in the small commands and their windows:
// " !!! Error in System !!!" over "   Failed to Configure. ", OK only.
#pragma once

void ShowSystemFailure();
