// vorna-speaker: plays the suite's speaker tones on the sound device. A
// program starts it with a socket as standard input and output and sends
// each change of frequency as a 32-bit integer in host order (0: silence);
// the helper answers one byte once it has tried the device ('y' or 'n') and
// ends when the program closes its end. libasound is opened with dlopen so
// that its absence only means silence.
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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
  // ALSA reports a missing card on stderr, which nobody reads here.
  if (a.set_error_handler) a.set_error_handler(IgnoreAlsaError);
  if (a.open(&pcm, "default", Alsa::kStreamPlayback, 0) < 0) return false;
  return a.set_params(pcm, Alsa::kFormatS16Le, Alsa::kAccessRwInterleaved, 1, kRateHz, 1,
                      kLatencyUs) >= 0;
}

// Reads the next frequency; waits for one when `wait`. False at the end of
// the program (its end of the socket closed) or on an error.
bool NextFrequency(bool wait, int& frequency) {
  pollfd in{0, POLLIN, 0};
  while (true) {
    const int ready = ::poll(&in, 1, wait ? -1 : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready == 0;  // nothing new: the tone goes on
    std::int32_t value = 0;
    const ssize_t n = ::read(0, &value, sizeof value);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof value)) return false;
    frequency = value;
    wait = false;  // take every change already sent, keep the last
  }
}

}  // namespace

int main() {
  Alsa alsa;
  void* pcm = nullptr;
  const bool available = LoadAlsa(alsa, pcm);
  const char status = available ? 'y' : 'n';
  if (::write(1, &status, 1) != 1) return 0;
  int frequency = 0;
  if (!available) {
    while (NextFrequency(true, frequency)) {
    }
    return 0;  // silent, but reading, so that the program never waits
  }
  std::int16_t samples[kChunkFrames];
  double phase = 0.0;  // position in the current period, 0 to 1
  bool playing = false;
  while (true) {
    if (!NextFrequency(frequency < kMinFrequencyHz, frequency)) break;
    if (frequency < kMinFrequencyHz) {
      if (playing) {
        alsa.drop(pcm);  // stop at once rather than play out the buffer
        alsa.prepare(pcm);
        playing = false;
      }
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
    if (written < 0) break;
    playing = true;
  }
  if (playing) alsa.drop(pcm);
  return 0;
}
