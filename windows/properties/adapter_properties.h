// The adapter property window "raidscrn.dat~ADAPTER_PROPERTIES_NEW" (the configuration text
// and the adapter's versions, rebuild rate and cache) and the channel window
// "RAIDSCRN.DAT~CHANNEL_INFO" (state and termination of one channel). Both ask the adapter
// afresh before they show anything.
#pragma once

class AdapterWindow;

// Modal. A failed inquiry shows " !!! Error in System !!!" / "   Failed to Configure. "
// instead of the window.
void ShowAdapterProperties(AdapterWindow* panel);
// Modal; `channel` is 0-based. 0 shown, 1 the query failed (the message was shown instead).
int ShowChannelInfo(AdapterWindow* panel, int channel);
