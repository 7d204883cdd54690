// sndPlaySoundA over ALSA. A WAV file is read whole and checked before it is played; without a
// sound card nothing is opened at all.
#include <alsa/asoundlib.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/winmm.h"

namespace win32 {
namespace {

struct Wave {
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::vector<unsigned char> data;
};

uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// RIFF "WAVE" with a PCM "fmt " chunk (8 or 16 bits, 1 or 2 channels) and a "data" chunk.
bool ParseWave(const std::vector<unsigned char>& f, Wave* out) {
  if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) || std::memcmp(f.data() + 8, "WAVE", 4)) return false;
  size_t p = 12;
  bool haveFormat = false;
  while (p + 8 <= f.size()) {
    uint32_t size = Le32(&f[p + 4]);
    // The loop condition keeps this subtraction from wrapping. A chunk claiming more bytes than
    // remain fails the whole file, so the body reads below stay in bounds.
    if (size > f.size() - p - 8) return false;
    const unsigned char* body = &f[p + 8];
    if (!std::memcmp(&f[p], "fmt ", 4)) {
      if (size < 16 || Le16(body) != 1) return false;
      out->channels = Le16(body + 2);
      // A rate beyond the int range turns negative here and then fails the lower bound.
      out->rate = static_cast<int>(Le32(body + 4));
      out->bits = Le16(body + 14);
      if ((out->channels != 1 && out->channels != 2) || (out->bits != 8 && out->bits != 16) || out->rate < 1000 ||
          out->rate > 192000)
        return false;
      haveFormat = true;
    } else if (!std::memcmp(&f[p], "data", 4)) {
      if (!haveFormat) return false;
      out->data.assign(body, body + size);
      return true;
    }
    // Chunks are padded to even length: a 5-byte body moves p on by 8 + 5 + 1 = 14.
    p += 8 + size + (size & 1);
  }
  return false;
}

bool HaveSoundCard() {
  // -1 asks ALSA for the first card; card stays -1 when there is none.
  int card = -1;
  return snd_card_next(&card) == 0 && card >= 0;
}

void Silent(const char*, int, const char*, int, const char*, ...) {}

// Number of the latest sndPlaySoundA call. Play stops once this differs from the number it was
// given, so cancelling a sound needs no thread handle.
std::atomic<unsigned> generation{0};

std::mutex& RecorderLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::function<void(const char*, UINT)>& Recorder() {
  static auto* recorder = new std::function<void(const char*, UINT)>;
  return *recorder;
}

void Play(const Wave& w, unsigned mine) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return;
  if (snd_pcm_set_params(pcm, w.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                         static_cast<unsigned>(w.channels), static_cast<unsigned>(w.rate), 1, 200000) < 0) {
    snd_pcm_close(pcm);
    return;
  }
  size_t frameBytes = static_cast<size_t>(w.channels) * (w.bits / 8);
  // The division drops a partial last frame: 10 bytes of 16-bit stereo, 4 a frame, give 2 frames.
  size_t frames = w.data.size() / frameBytes, done = 0;
  while (done < frames && generation.load() == mine) {
    // Short chunks let the loop check the generation often: 4096 frames at 22050 Hz last about
    // 0.19 s.
    snd_pcm_uframes_t chunk = std::min<size_t>(frames - done, 4096);
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, w.data.data() + done * frameBytes, chunk);
    // A successful recovery returns 0, so done stays put and the same chunk is written again.
    if (n < 0) n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
    if (n < 0) break;
    done += static_cast<size_t>(n);
  }
  if (generation.load() == mine) snd_pcm_drain(pcm);
  snd_pcm_close(pcm);
}

}  // namespace
}  // namespace win32

void win32::SetSoundRecorder(std::function<void(const char*, UINT)> recorder) {
  std::lock_guard<std::mutex> hold(RecorderLock());
  Recorder() = std::move(recorder);
}

BOOL sndPlaySoundA(LPCSTR name, UINT flags) {
  {
    std::lock_guard<std::mutex> hold(win32::RecorderLock());
    // Runs with the lock held, so the recorder must not itself call sndPlaySoundA or
    // SetSoundRecorder. It also sees null names and calls that fail later.
    if (win32::Recorder()) win32::Recorder()(name, flags);
  }
  // Raised before the checks below, so even a call that returns FALSE ends the current sound.
  unsigned mine = ++win32::generation;  // a new sound (or none) stops the one playing
  if (!name) return FALSE;
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(win32::Silent); });
  if (!win32::HaveSoundCard()) return FALSE;
  win32::Wave wave;
  if (flags & SND_MEMORY) return FALSE;
  std::ifstream in(name, std::ios::binary);
  if (!in) return FALSE;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > (64u << 20) || !win32::ParseWave(bytes, &wave)) return FALSE;
  if (flags & SND_ASYNC) {
    // The thread owns the moved samples, as the local wave dies on return. TRUE means the file was
    // accepted; Play reports no device error.
    std::thread([wave = std::move(wave), mine] { win32::Play(wave, mine); }).detach();
  } else {
    win32::Play(wave, mine);
  }
  return TRUE;
}
