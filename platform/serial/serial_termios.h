// The terminal settings of a port's CommSettings, and the check of what a terminal took.
// tcsetattr succeeds when any part of a change was taken (a pseudo-terminal, for one, keeps
// 8 data bits and no parity whatever it is asked), so OpenComm reads the settings back and
// refuses the port when any of them differs.
#pragma once

#include <termios.h>

#include "platform/serial/serial_port.h"

// `out` = `from` made raw, reading, hanging up on close, minding the carrier (no CLOCAL), at
// the settings' speed, size, parity, stop bits and flow control, reads returning after one
// byte. 0, or IE_BAUDRATE, IE_BYTESIZE or IE_DEFAULT for a value outside the lists (`out` is
// then untouched).
int TermiosForSettings(const termios& from, const CommSettings& settings, termios& out);
// 0 when `got` holds the speed, size, parity, stop bits and flow control of `asked`; else the
// IE_ value of the first that differs (IE_BAUDRATE, IE_BYTESIZE, IE_DEFAULT).
int TermiosRefusal(const termios& asked, const termios& got);
