// The Win32 subset of the platform layer, in one include for the system's code.
#pragma once

#include "platform/win32/win32_types.h"
#include "platform/win32/kernel.h"
#include "platform/win32/files.h"
#include "platform/win32/message_box.h"
#include "platform/base/byte_order.h"
#include "platform/win32/ntddscsi.h"
#include "platform/win32/registry.h"
#include "platform/win32/event_log.h"
#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "platform/win32/comdlg.h"
#include "platform/win32/winmm.h"
#include "platform/win32/winhelp.h"
#include "platform/win32/window_system.h"
