// The program's own bitmap resources: the logo, the two status lights and the four modem
// pictures. Start-up registers them once; BlitResourceBitmap and LoadBitmapA find them by
// name without regard to case.
#pragma once

// "LOGO", "GLIGHT", "RLIGHT", "MODEMOFF", "MODEMON", "MODEMRD", "MODEMWT".
void RegisterProgramBitmaps();
