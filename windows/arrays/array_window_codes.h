// The codes the array creation window and the command menu window post and take.
#pragma once

#include "platform/kit/ui_event.h"

// The raw code of the KE_CLOSE a configuration window posts for itself: the window closes.
constexpr EVENT_TYPE EV_CLOSE_CONFIRMED = 25004;
// The value of the eight array icons of the array creation window.
constexpr EVENT_TYPE EV_ARRAY_ICON = 25105;
// The array creation window's Undo button.
constexpr EVENT_TYPE EV_UNDO = 27001;
