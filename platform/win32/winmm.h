// WINMM subset: sounds.
#pragma once

#include <functional>

#include "platform/win32/win32_types.h"

#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_MEMORY 0x0004u
#define SND_LOOP 0x0008u
#define SND_NOSTOP 0x0010u

// Plays a PCM WAV file through ALSA (SND_ASYNC: on a thread of its own, stopping the sound
// playing before it). Without a sound device, with a missing or malformed file, or with a null
// name (which stops the sound) it does nothing and returns FALSE.
BOOL sndPlaySoundA(LPCSTR soundName, UINT flags);


namespace win32 {

// Sees every later sndPlaySoundA call (name, flags) before it plays; null stops that. Tests
// use it to hear what the program would play.
void SetSoundRecorder(std::function<void(const char* soundName, UINT flags)> recorder);

}  // namespace win32
