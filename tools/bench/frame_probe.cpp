// Loaded with LD_PRELOAD by the bench into the game and into the bare program alike: logs every
// frame presented, as "<real-time microseconds> <hash>", where the hash is of the pixels last put
// into a texture or of the window surface sent to the display, taken only while a file named as
// the log plus ".hash" exists (hashing costs time, so the bench turns it on just for the clicks).
// It also wraps the audio callback and logs, to the log plus ".tones", the lead of every tone
// that follows silence: microseconds from the program handing it over (the last audio device
// opened or unlocked) to its first sample in a buffer the device asked for.
// Each call goes on to SDL.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

int logFile() {
  static const int fd = [] {
    const char* path = std::getenv("ZV_PROBE_LOG");
    return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }();
  return fd;
}

bool hashing() {
  static const std::string flag = [] {
    const char* path = std::getenv("ZV_PROBE_LOG");
    return path ? std::string(path) + ".hash" : std::string();
  }();
  return !flag.empty() && access(flag.c_str(), F_OK) == 0;
}

uint64_t lastHash = 0;

long long realMicros() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Rows of `rowBytes` each, `pitch` apart.
uint64_t hashRows(const void* pixels, int pitch, size_t rowBytes, int rows) {
  uint64_t h = 1469598103934665603ULL;
  for (int y = 0; y < rows; ++y) {
    const auto* p = static_cast<const unsigned char*>(pixels) + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    for (size_t i = 0; i + 8 <= rowBytes; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      h = (h ^ w) * 1099511628211ULL;
    }
  }
  return h;
}

void logFrame() {
  if (logFile() < 0) return;
  char line[64];
  int n = std::snprintf(line, sizeof line, "%lld %llx\n", realMicros(), static_cast<unsigned long long>(lastHash));
  if (n > 0) (void)!write(logFile(), line, static_cast<size_t>(n));
}

void hashWindowSurface(SDL_Window* window) {
  if (!hashing()) return;
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (s && s->pixels)
    lastHash = hashRows(s->pixels, s->pitch, static_cast<size_t>(s->w) * s->format->BytesPerPixel, s->h);
}

}  // namespace

extern "C" int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
  using Fn = int (*)(SDL_Texture*, const SDL_Rect*, const void*, int);
  static const Fn real = next<Fn>("SDL_UpdateTexture");
  if (hashing() && pixels && pitch > 0) {
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    if (rect) {
      w = rect->w;
      h = rect->h;
    }
    lastHash = hashRows(pixels, pitch, static_cast<size_t>(w) * sizeof(uint32_t), h);
  }
  return real(texture, rect, pixels, pitch);
}

// The moment SDL starts, to the log plus ".clock": the game's steady clock starts a few
// microseconds before it, so the timing bench can put the game's times on the real-time clock.
extern "C" int SDL_Init(Uint32 flags) {
  using Fn = int (*)(Uint32);
  static const Fn real = next<Fn>("SDL_Init");
  if (const char* path = std::getenv("ZV_PROBE_LOG")) {
    const std::string clock = std::string(path) + ".clock";
    const int fd = open(clock.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char line[64];
      int n = std::snprintf(line, sizeof line, "init %lld\n", realMicros());
      if (n > 0) (void)!write(fd, line, static_cast<size_t>(n));
      close(fd);
    }
  }
  return real(flags);
}

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
  using Fn = void (*)(SDL_Renderer*);
  static const Fn real = next<Fn>("SDL_RenderPresent");
  real(renderer);
  logFrame();
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
  using Fn = int (*)(SDL_Window*);
  static const Fn real = next<Fn>("SDL_UpdateWindowSurface");
  hashWindowSurface(window);
  int result = real(window);
  logFrame();
  return result;
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
  using Fn = int (*)(SDL_Window*, const SDL_Rect*, int);
  static const Fn real = next<Fn>("SDL_UpdateWindowSurfaceRects");
  hashWindowSurface(window);
  int result = real(window, rects, count);
  logFrame();
  return result;
}

namespace {

std::atomic<long long> handedOver{0};
SDL_AudioCallback realCallback = nullptr;
int audioRate = 0;
bool sounding = false;  // the last buffer ended sounding

int toneLog() {
  static const int fd = [] {
    const char* path = std::getenv("ZV_PROBE_LOG");
    return path ? open((std::string(path) + ".tones").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }();
  return fd;
}

void probedCallback(void* userdata, Uint8* stream, int len) {
  const long long asked = realMicros();
  realCallback(userdata, stream, len);
  const auto* samples = reinterpret_cast<const int16_t*>(stream);
  const int count = len / 2;
  int first = -1;
  for (int i = 0; i < count; ++i)
    if (samples[i] != 0) {
      first = i;
      break;
    }
  if (first >= 0 && !sounding && toneLog() >= 0 && audioRate > 0) {
    long long lead = asked + static_cast<long long>(first) * 1000000LL / audioRate - handedOver.load();
    char line[32];
    int n = std::snprintf(line, sizeof line, "%lld\n", lead);
    if (n > 0) (void)!write(toneLog(), line, static_cast<size_t>(n));
  }
  // A square wave never passes through zero: a buffer ending on zero ends in silence.
  sounding = count > 0 && samples[count - 1] != 0;
}

}  // namespace

// 16-bit mono, as the game asks for, is the only kind probed.
extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int changes) {
  using Fn = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
  static const Fn real = next<Fn>("SDL_OpenAudioDevice");
  handedOver = realMicros();
  if (!desired || !desired->callback || desired->format != AUDIO_S16SYS || desired->channels != 1 || changes != 0)
    return real(device, capture, desired, obtained, changes);
  SDL_AudioSpec spec = *desired;
  realCallback = desired->callback;
  audioRate = desired->freq;
  sounding = false;
  spec.callback = &probedCallback;
  return real(device, capture, &spec, obtained, changes);
}

extern "C" void SDL_UnlockAudioDevice(SDL_AudioDeviceID device) {
  using Fn = void (*)(SDL_AudioDeviceID);
  static const Fn real = next<Fn>("SDL_UnlockAudioDevice");
  real(device);
  handedOver = realMicros();
}
