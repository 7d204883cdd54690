// Constants of the communications ports: the notification flags that WM_COMMNOTIFY carries in
// its lParam, the error bits of a port's line-status word, and the results of a failed open.
// The ports themselves are platform/serial's.
#pragma once

// WM_COMMNOTIFY lParam (wParam is the port's handle).
#define CN_RECEIVE 0x0001u   // bytes have arrived
#define CN_TRANSMIT 0x0002u  // the output queue has room again
#define CN_EVENT 0x0004u     // a line event (a hang-up among them)

// Line-status bits (GetCommError).
#define CE_RXOVER 0x0001u    // the receive queue overflowed
#define CE_OVERRUN 0x0002u   // a character was lost by the hardware
#define CE_RXPARITY 0x0004u  // a parity error
#define CE_FRAME 0x0008u     // a framing error
#define CE_BREAK 0x0010u     // a break was detected
#define CE_TXFULL 0x0100u    // the transmit queue was full when bytes were sent

// Results of OpenComm below 0.
#define IE_BADID (-1)      // no such port, or a device path that may not be used
#define IE_OPEN (-2)       // the port is open already (here or in another program)
#define IE_NOPEN (-3)      // the port is not open
#define IE_MEMORY (-4)
#define IE_DEFAULT (-5)    // a parity, flow-control or stop-bit index the port does not know
#define IE_HARDWARE (-10)  // the device cannot be opened or is not a terminal
#define IE_BYTESIZE (-11)  // a number of data bits the device cannot take
#define IE_BAUDRATE (-12)  // a speed the device cannot take
