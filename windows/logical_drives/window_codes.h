// The codes the configuration windows post and take among themselves besides those of
// shell/event_codes.h.
#pragma once

#include "platform/kit/ui_event.h"

constexpr RAW_CODE CFGWIN_CLOSE_CONFIRMED = 25004;  // raw code of the KE_CLOSE a window posts for itself
constexpr EVENT_TYPE CFGWIN_DELETE_LAST_LD = 14007;
constexpr EVENT_TYPE CFGWIN_QUIT_LD_WINDOW = 14008;
constexpr EVENT_TYPE CFGWIN_UNDO = 27001;
constexpr EVENT_TYPE CFGWIN_SPAN_TOGGLE = 20070;
constexpr EVENT_TYPE CFGWIN_NO_MORE_LDS = 25110;
constexpr EVENT_TYPE CFGWIN_CHOOSE_STRIPE_CHANGE = 26701;
constexpr EVENT_TYPE CFGWIN_CHOOSE_RAID_CHANGE = 26702;
// The painter's codes of the logical-drive creation window.
constexpr EVENT_TYPE CFGWIN_DRAW_PLAIN = 35001;
constexpr EVENT_TYPE CFGWIN_DRAW_NEWEST = 35002;
