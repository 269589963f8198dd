// The speaker: a thread that writes a square wave to ALSA while a tone is on.
// libasound is opened with dlopen so that its absence never stops a program;
// the first tone opens the device, and when that fails every later tone
// returns at once.
#include "platform/host/speaker.h"

#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vorna::host {
namespace {

constexpr unsigned kRateHz = 44100;
constexpr unsigned kLatencyUs = 40000;  // device buffer: short, so tones stop on time
constexpr int kChunkFrames = 441;       // 10 ms written at a time
constexpr std::int16_t kAmplitude = 6000;
constexpr int kMinFrequencyHz = 19;

// The few ALSA entry points the speaker needs, with ALSA's constant values.
struct Alsa {
  using Open = int (*)(void**, const char*, int, int);
  using SetParams = int (*)(void*, int, int, unsigned, unsigned, int, unsigned);
  using WriteI = long (*)(void*, const void*, unsigned long);
  using Recover = int (*)(void*, int, int);
  using Simple = int (*)(void*);
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetErrorHandler = int (*)(ErrorHandler);
  Open open = nullptr;
  SetParams set_params = nullptr;
  WriteI writei = nullptr;
  Recover recover = nullptr;
  Simple drop = nullptr;
  Simple prepare = nullptr;
  SetErrorHandler set_error_handler = nullptr;
  static constexpr int kStreamPlayback = 0;
  static constexpr int kFormatS16Le = 2;
  static constexpr int kAccessRwInterleaved = 3;
};

// Owned by the speaker thread once started; never freed, so a thread still
// writing at process exit touches nothing destroyed.
struct Speaker {
  std::mutex mutex;
  std::condition_variable wake;
  std::atomic<int> frequency_hz{0};
  std::atomic<bool> unavailable{false};
  std::atomic<bool> available{false};
  bool thread_started = false;
};

Speaker* g_speaker = nullptr;
std::mutex g_start_mutex;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

bool LoadAlsa(Alsa& a, void*& pcm) {
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return false;
  a.open = reinterpret_cast<Alsa::Open>(dlsym(lib, "snd_pcm_open"));
  a.set_params = reinterpret_cast<Alsa::SetParams>(dlsym(lib, "snd_pcm_set_params"));
  a.writei = reinterpret_cast<Alsa::WriteI>(dlsym(lib, "snd_pcm_writei"));
  a.recover = reinterpret_cast<Alsa::Recover>(dlsym(lib, "snd_pcm_recover"));
  a.drop = reinterpret_cast<Alsa::Simple>(dlsym(lib, "snd_pcm_drop"));
  a.prepare = reinterpret_cast<Alsa::Simple>(dlsym(lib, "snd_pcm_prepare"));
  a.set_error_handler =
      reinterpret_cast<Alsa::SetErrorHandler>(dlsym(lib, "snd_lib_error_set_handler"));
  if (!a.open || !a.set_params || !a.writei || !a.recover || !a.drop || !a.prepare) return false;
  // ALSA reports a missing card on stderr; the program's output is no place for it.
  if (a.set_error_handler) a.set_error_handler(IgnoreAlsaError);
  if (a.open(&pcm, "default", Alsa::kStreamPlayback, 0) < 0) return false;
  if (a.set_params(pcm, Alsa::kFormatS16Le, Alsa::kAccessRwInterleaved, 1, kRateHz, 1, kLatencyUs) <
      0) {
    return false;
  }
  return true;
}

void Run(Speaker* s) {
  Alsa alsa;
  void* pcm = nullptr;
  if (!LoadAlsa(alsa, pcm)) {
    s->unavailable.store(true);
    return;  // the library and a half-opened device are left to the process end
  }
  s->available.store(true);
  std::int16_t samples[kChunkFrames];
  double phase = 0.0;  // position in the current period, 0 to 1
  bool playing = false;
  while (true) {
    int frequency = s->frequency_hz.load();
    if (frequency < kMinFrequencyHz) {
      if (playing) {
        alsa.drop(pcm);  // stop at once rather than play out the buffer
        alsa.prepare(pcm);
        playing = false;
      }
      std::unique_lock<std::mutex> lock(s->mutex);
      s->wake.wait(lock, [&] { return s->frequency_hz.load() >= kMinFrequencyHz; });
      continue;
    }
    const double step = static_cast<double>(frequency) / kRateHz;
    for (std::int16_t& sample : samples) {
      sample = phase < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
      phase += step;
      if (phase >= 1.0) phase -= 1.0;
    }
    long written = alsa.writei(pcm, samples, kChunkFrames);
    if (written < 0) written = alsa.recover(pcm, static_cast<int>(written), 1);
    if (written < 0) {
      s->unavailable.store(true);
      s->available.store(false);
      return;
    }
    playing = true;
  }
}

}  // namespace

void StartTone(int frequency_hz) {
  Speaker* s = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_start_mutex);
    if (g_speaker == nullptr) g_speaker = new Speaker;
    s = g_speaker;
    if (s->unavailable.load()) return;
    if (!s->thread_started && frequency_hz >= kMinFrequencyHz) {
      s->thread_started = true;
      std::thread(Run, s).detach();
    }
  }
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->frequency_hz.store(frequency_hz);
  }
  s->wake.notify_one();
}

void StopTone() {
  std::lock_guard<std::mutex> lock(g_start_mutex);
  if (g_speaker == nullptr || g_speaker->unavailable.load()) return;
  {
    std::lock_guard<std::mutex> inner(g_speaker->mutex);
    g_speaker->frequency_hz.store(0);
  }
  g_speaker->wake.notify_one();
}

bool SpeakerAvailable() {
  std::lock_guard<std::mutex> lock(g_start_mutex);
  return g_speaker != nullptr && g_speaker->available.load();
}

}  // namespace vorna::host
