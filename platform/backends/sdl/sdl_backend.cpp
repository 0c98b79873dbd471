#include "platform/backends/sdl/sdl_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/host/text.h"
#include "platform/pc/font.h"
#include "platform/pc/keys.h"
#include "platform/pc/numeric.h"
#include "platform/pc/presentation.h"
#include "platform/pc/screen.h"

namespace zv {

namespace {

constexpr const char* kWindowTitle = "Zorvandeliskas";
constexpr Uint16 kAudioBufferSamples = 512;
// A run of tones starts this many buffers after what the callback has written: the callback
// writes ahead, and the game thread needs time to hand over the next tone before this one ends.
constexpr int64_t kToneLeadBuffers = 2;
// At the end, queued tones play out for at most this long (the closing beep takes 0.25 s).
constexpr double kLongestFinishSeconds = 0.6;
// The device closes after this much silence behind the last tone: far more than any device
// holds in its buffers, so no tone is cut, and a run of tones with short gaps keeps it open.
constexpr double kQuietSecondsBeforeClose = 0.5;
constexpr double kPumpInterval = 0.0005;  // busy loops pump at most this often

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// Past this many areas a renderer uploads the box round them instead.
constexpr size_t kMostUploads = 16;

std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text.empty() ? "unknown reason" : text;
}

bool envIs(const char* name, std::string_view value) {
  const char* v = std::getenv(name);
  return v && value == v;
}

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Whether the renderer draws with OpenGL in software (as under a virtual X display), where
// SDL's own software renderer costs less.
bool rendersOnSoftwareOpenGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name).find("opengl") == std::string_view::npos)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  const unsigned char* name = getString(0x1F01);  // GL_RENDERER
  if (!name) return false;
  std::string_view s(reinterpret_cast<const char*>(name));
  for (std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (s.find(soft) != std::string_view::npos) return true;
  return false;
}

// Whether OpenGL on the window's display may draw in hardware, told without making a GL
// context: loading a GL driver only to find it draws in software costs tens of milliseconds,
// tens of megabytes and a pool of idle threads. An X server hands hardware GL to its clients
// through DRI3, DRI2 or NVIDIA's own extension; a virtual or remote display offers none of them.
// Elsewhere a GPU shows as a DRI render node.
bool mayHaveHardwareGl(SDL_Window* window) {
  if (envIs("LIBGL_ALWAYS_SOFTWARE", "1") || envIs("LIBGL_ALWAYS_SOFTWARE", "true")) return false;
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11) {
    // SDL has libX11 loaded already; this only finds it again.
    void* x11 = SDL_LoadObject("libX11.so.6");
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    auto query = x11 ? reinterpret_cast<QueryExtension>(SDL_LoadFunction(x11, "XQueryExtension")) : nullptr;
    if (!query) return true;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
      int opcode = 0, event = 0, error = 0;
      if (query(wm.info.x11.display, extension, &opcode, &event, &error)) return true;
    }
    return false;
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  return false;
}

// The desktop video drivers whose display is named in the environment, in order of preference.
std::string desktopVideoDrivers() {
  std::string drivers;
  if (envSet("DISPLAY")) drivers = "x11";
  if (envSet("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

void preferSoftwareRendering() {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

}  // namespace

// SdlBackend

SdlBackend::SdlBackend(const WindowOptions& options)
    : flash_(options.flashCorner),
      frame_(static_cast<size_t>(kScreenWidth) * kScreenHeight, kOpaqueBlack),
      steadyStart_(std::chrono::steady_clock::now()),
      clockAtStart_(localTimeOfDay()) {
  // Without a display SDL would fall back to a driver that shows nothing; fail clearly instead.
  if (!envSet("SDL_VIDEODRIVER")) {
    std::string drivers = desktopVideoDrivers();
    if (drivers.empty()) throw WindowError("cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_APP_NAME, kWindowTitle);
  if (envIs("ZV_SOFTWARE_RENDER", "1")) preferSoftwareRendering();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw WindowError("cannot open a window: " + oneLine(SDL_GetError()));
  try {
    openWindow(options);
    openRenderer();
  } catch (...) {
    if (frameSurface_) SDL_FreeSurface(frameSurface_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
    throw;
  }
  openAudio();
  SDL_ShowCursor(SDL_DISABLE);
  SDL_SetEventFilter(&SdlBackend::stampEvent, this);
  SDL_StartTextInput();
  // A new texture or window holds anything; the window shows black until the first frame.
  if (texture_) SDL_UpdateTexture(texture_, nullptr, frame_.data(), kScreenWidth * static_cast<int>(sizeof(uint32_t)));
  redraw();
}

SdlBackend::~SdlBackend() {
  SDL_SetEventFilter(nullptr, nullptr);
  finishTones();
  closeAudioDevice();
  if (frameSurface_) SDL_FreeSurface(frameSurface_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void SdlBackend::openWindow(const WindowOptions& options) {
  int scale = options.scale.value_or(1);
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    int fits = fittingScale(usable.w, usable.h);
    if (!options.scale) {
      scale = fits;
    } else if (scale > fits) {
      std::cerr << "zorvandeliskas: --scale " << scale << " does not fit the desktop (" << usable.w << "x"
                << usable.h << "); using " << fits << "\n";
      scale = fits;
    }
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                             kScreenHeight * scale, flags);
  if (!window_) throw WindowError("cannot open a window: " + oneLine(SDL_GetError()));
  SDL_SetWindowMinimumSize(window_, kScreenWidth / 2, kScreenHeight / 2);
}

void SdlBackend::openRenderer() {
  const bool chosen = envIs("ZV_SOFTWARE_RENDER", "0") || envIs("ZV_SOFTWARE_RENDER", "1");
  bool software = envIs("ZV_SOFTWARE_RENDER", "1") || (!chosen && !mayHaveHardwareGl(window_));
  if (!software) {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) throw WindowError("cannot open a window: " + oneLine(SDL_GetError()));
    if (!envIs("ZV_SOFTWARE_RENDER", "0") && rendersOnSoftwareOpenGl(renderer_)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
      software = true;
    }
  }
  if (software) {
    openSurface();
    return;
  }
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                               kScreenHeight);
  if (!texture_) throw WindowError("cannot open a window: " + oneLine(SDL_GetError()));
}

void SdlBackend::openSurface() {
  // Drawing in software, the frame goes straight onto the window's own surface: only the part
  // that changed is scaled and sent to the display, which a renderer cannot do (it presents all).
  preferSoftwareRendering();
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) throw WindowError("cannot open a window: " + oneLine(SDL_GetError()));
  // The frame's words are 0xFFRRGGBB: in the window's own layout when it has no alpha, so the
  // blit only copies and scales.
  Uint32 format = target->format->format == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
  frameSurface_ = SDL_CreateRGBSurfaceWithFormatFrom(frame_.data(), kScreenWidth, kScreenHeight, 32,
                                                     kScreenWidth * static_cast<int>(sizeof(uint32_t)), format);
  if (!frameSurface_) throw WindowError("cannot open a window: " + oneLine(SDL_GetError()));
  SDL_SetSurfaceBlendMode(frameSurface_, SDL_BLENDMODE_NONE);
}

namespace {

// Keeps what libraries print on stderr away while it lives: the sound libraries report a
// machine without a sound card in many lines, and for the game that only means silence.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

// Whether ALSA has a sound card to play on: its PCM devices appear in /dev/snd.
bool hasSoundCard() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec))
    if (entry.path().filename().string().rfind("pcmC", 0) == 0) return true;
  return false;
}

// The audio drivers SDL may try, found once before it starts: unset for its own choice, empty
// for none. Without a sound card ALSA can only fail, and the thread it starts to watch for
// devices holds up the end of SDL's audio by up to 100 ms.
std::optional<std::string> audioDriversToTry() {
  if (envSet("SDL_AUDIODRIVER") || hasSoundCard()) return std::nullopt;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    std::string_view name = SDL_GetAudioDriver(i);
    if (name == "alsa" || name == "disk" || name == "dummy") continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  return drivers;
}

}  // namespace

void SdlBackend::openAudio() {
  // No sound device leaves the game silent, never failing.
  QuietStderr quiet;
  std::optional<std::string> drivers = audioDriversToTry();
  if (drivers && drivers->empty()) return;
  if (drivers) SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers->c_str());
  // Without a driver SDL's audio stays as it is until SDL_Quit: shutting it down here would
  // only add a wait for its threads.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  audioWanted_.freq = kToneSampleRate;
  audioWanted_.format = AUDIO_S16SYS;
  audioWanted_.channels = 1;
  audioWanted_.samples = kAudioBufferSamples;
  audioWanted_.callback = &SdlBackend::audioCallback;
  audioWanted_.userdata = this;
  audioReady_ = true;
}

bool SdlBackend::openAudioDevice() {
  // The device closed last has let go of the synth once its closing is over.
  if (audioCloser_.joinable()) audioCloser_.join();
  QuietStderr quiet;
  SDL_AudioSpec have{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &audioWanted_, &have, 0);
  if (!audio_) {
    audioReady_ = false;  // no device: silent from now on
    return false;
  }
  toneLead_ = kToneLeadBuffers * have.samples;
  quietToClose_ = std::max<int64_t>(static_cast<int64_t>(kQuietSecondsBeforeClose * kToneSampleRate), 4 * have.samples);
  audioQuiet_.store(false);
  return true;
}

void SdlBackend::closeQuietAudioDevice() {
  if (!audio_) return;
  SDL_LockAudioDevice(audio_);
  const bool quiet = synth_.quietSamples() >= quietToClose_;
  SDL_UnlockAudioDevice(audio_);
  if (!quiet) return;
  audioQuiet_.store(false);
  const SDL_AudioDeviceID device = audio_;
  audio_ = 0;
  // Closing waits for the device's thread to finish the buffer it is on: not on the game's time.
  if (audioCloser_.joinable()) audioCloser_.join();
  audioCloser_ = std::thread([device] { SDL_CloseAudioDevice(device); });
}

void SdlBackend::closeAudioDevice() {
  if (audio_) SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  if (audioCloser_.joinable()) audioCloser_.join();
}

void SdlBackend::audioCallback(void* self, Uint8* stream, int len) {
  auto* backend = static_cast<SdlBackend*>(self);
  backend->synth_.render(reinterpret_cast<int16_t*>(stream), len / static_cast<int>(sizeof(int16_t)));
  if (backend->synth_.quietSamples() >= backend->quietToClose_) backend->audioQuiet_.store(true, std::memory_order_relaxed);
}

double SdlBackend::monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - steadyStart_).count();
}

double SdlBackend::clockSeconds() { return timeOfDayAfter(clockAtStart_, monotonicSeconds()); }

void SdlBackend::pumpEvents(InputSink& sink, double waitSeconds) {
  if (audioQuiet_.load(std::memory_order_relaxed)) closeQuietAudioDevice();
  double now = monotonicSeconds();
  SDL_Event event;
  if (waitSeconds > 0) {
    // A wait that timed out has just looked at the queue: nothing to poll again.
    if (!SDL_WaitEventTimeout(&event, waitMilliseconds(waitSeconds))) {
      lastPump_ = monotonicSeconds();
      return;
    }
    handle(event, sink);
  } else if (lastPump_ >= 0 && now - lastPump_ < kPumpInterval && now >= lastPump_) {
    return;
  }
  while (SDL_PollEvent(&event)) handle(event, sink);
  lastPump_ = monotonicSeconds();
}

void SdlBackend::sleepFor(InputSink& sink, double seconds) { pumpFor(*this, sink, seconds, &quit_); }

void SdlBackend::queueTone(double frequency, double seconds) {
  if (!audioReady_) return;
  if (!audio_) {
    if (!(seconds > 0) || !openAudioDevice()) return;
    // The device has not asked for a sample yet: the tone is its very first, no lead needed.
    synth_.add(timeline_.place(frequency, seconds, synth_.position(), 0));
    SDL_PauseAudioDevice(audio_, 0);
    return;
  }
  SDL_LockAudioDevice(audio_);
  audioQuiet_.store(false);
  // Placed against what the callback has written so far: a tone asked for before the previous
  // one is written out follows it without a gap.
  synth_.add(timeline_.place(frequency, seconds, synth_.position(), toneLead_));
  SDL_UnlockAudioDevice(audio_);
}

void SdlBackend::finishTones() {
  if (!audio_) return;
  const double until = monotonicSeconds() + kLongestFinishSeconds;
  for (;;) {
    SDL_LockAudioDevice(audio_);
    int64_t pending = synth_.pending();
    int64_t quiet = synth_.quietSamples();
    SDL_UnlockAudioDevice(audio_);
    // The last sample written and two buffers of silence behind it: what the device still holds
    // is silence when it closes.
    if ((pending <= 0 && quiet >= toneLead_) || monotonicSeconds() >= until) return;
    SDL_Delay(static_cast<Uint32>(std::clamp<int64_t>((pending + toneLead_) * 1000 / kToneSampleRate, 1, 10)));
  }
}

void SdlBackend::present(const Screen& screen, const PointerView& pointer) {
  // Only what differs from the frame shown is converted, uploaded and shown: a board that only
  // ticks its clock changes one digit a second, the title's stars a few pixels in many places.
  const std::vector<PixelRect>* changed = &changed_.update(screen, pointer);
  const bool flashChanged = flash_.nextFrame(monotonicSeconds());
  if (flashChanged) {
    flashed_ = *changed;
    flashed_.push_back(OnsetFlash::kArea);
    changed = &flashed_;
  }
  const std::vector<PixelRect>& areas = *changed;
  if (areas.empty()) return;
  for (const PixelRect& a : areas) frameToArgb(screen, frame_.data(), a);
  // The whole arrow: an area may cover only part of it, and outside the areas it stands as drawn.
  if (pointer.visible) drawPointer(frame_.data(), pointer.x, pointer.y);
  // Over everything, the arrow too: the square's pixels are the photodiode's alone.
  flash_.draw(frame_.data());
  // Each area costs a blit and a request to the display, or an upload, of its own: areas that
  // fill most of the box round them (a screen drawn anew) are cheaper shown as that box, and so
  // are more than a few uploads, each a call into the driver (the renderer presents the whole
  // frame anyway).
  const PixelRect all = flashChanged ? unite(changed_.bounds(), OnsetFlash::kArea) : changed_.bounds();
  int64_t covered = 0;
  for (const PixelRect& a : areas) covered += int64_t{a.w} * a.h;
  if (2 * covered > int64_t{all.w} * all.h || (!frameSurface_ && areas.size() > kMostUploads)) {
    show(std::span(&all, 1));
  } else {
    show(areas);
  }
}

void SdlBackend::show(std::span<const PixelRect> areas) {
  if (frameSurface_) {
    showOnSurface(areas);
    return;
  }
  for (const PixelRect& area : areas) {
    SDL_Rect part{area.x, area.y, area.w, area.h};
    const uint32_t* first = frame_.data() + static_cast<size_t>(area.y) * kScreenWidth + static_cast<size_t>(area.x);
    SDL_UpdateTexture(texture_, &part, first, kScreenWidth * static_cast<int>(sizeof(uint32_t)));
  }
  redraw();
}

void SdlBackend::showOnSurface(std::span<const PixelRect> areas) {
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) return;
  Viewport v = letterbox(target->w, target->h);
  if (v.w <= 0 || v.h <= 0) return;
  // At a whole scale a part of the frame lands on whole window pixels, exactly as it would in
  // the whole; at any other size the whole frame is scaled again.
  const int k = v.w / kScreenWidth;
  const bool whole = k >= 1 && v.w == k * kScreenWidth && v.h == k * kScreenHeight;
  if (!whole || std::find(areas.begin(), areas.end(), kWholeScreen) != areas.end()) {
    if (v.w != target->w || v.h != target->h)  // black bars
      SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_Rect to{v.x, v.y, v.w, v.h};
    SDL_BlitScaled(frameSurface_, nullptr, target, &to);
    SDL_UpdateWindowSurface(window_);
    return;
  }
  sent_.clear();
  for (const PixelRect& area : areas) {
    SDL_Rect from{area.x, area.y, area.w, area.h};
    SDL_Rect to{v.x + area.x * k, v.y + area.y * k, area.w * k, area.h * k};
    SDL_BlitScaled(frameSurface_, &from, target, &to);
    sent_.push_back(to);
  }
  SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size()));
}

void SdlBackend::redraw() {
  if (frameSurface_) {
    showOnSurface(std::span(&kWholeScreen, 1));
    return;
  }
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  Viewport v = letterbox(w, h);
  SDL_Rect target{v.x, v.y, v.w, v.h};
  if (v.w != w || v.h != h) {  // black bars
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

void SdlBackend::toggleFullscreen() {
  bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw();
}

std::string SdlBackend::display() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  Viewport v = letterbox(w, h);
  // The screen's size in the window now, in window pixels per screen pixel.
  char text[32];
  std::snprintf(text, sizeof text, "scale %g", std::round(100.0 * v.w / kScreenWidth) / 100.0);
  return text;
}

void SdlBackend::pointerAt(int windowX, int windowY, InputSink& sink) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  ScreenPoint p = outputToScreen(letterbox(w, h), windowX, windowY);
  sink.pointerMoved(p.x, p.y);
}

std::string dosKeyDown(SDL_Scancode code, SDL_Keycode sym, Uint16 mod, bool& fullscreen) {
  fullscreen = false;
  bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  if (enter && (mod & KMOD_ALT)) {
    fullscreen = true;
    return {};
  }
  for (const NamedKey& k : namedKeys()) {
    if (k.sdlScancode == 0 || k.sdlScancode != code) continue;
    if (k.keypadWithoutNumLock && (mod & KMOD_NUM)) continue;  // its digit comes as text
    return std::string(k.dos);
  }
  // Ctrl+letter gives its control character (Ctrl+X is 24); no text event follows it.
  if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT) && sym >= SDLK_a && sym <= SDLK_z)
    return std::string(1, static_cast<char>(sym - SDLK_a + 1));
  return {};
}

std::vector<std::string> dosKeysOfText(const char* utf8) {
  std::vector<std::string> keys;
  std::string_view text(utf8);
  for (size_t i = 0; i < text.size();) {
    int code = unicodeToCp437(decodeUtf8(text, i));
    if (code > 0) keys.emplace_back(1, static_cast<char>(code));
  }
  return keys;
}

namespace {
bool isStamped(Uint32 type) {
  return type == SDL_KEYDOWN || type == SDL_TEXTINPUT || type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN ||
         type == SDL_MOUSEBUTTONUP;
}
// The mark of a stamped event's timestamp field (SDL's tick counter reaches it after 24 days).
constexpr Uint32 kStampMark = 0x80000000u;

}  // namespace

// Called by SDL on the thread that pumps its events (this one), as each event is queued: for
// input from the window system that is the moment it was read from it. SDL's own timestamp is
// its millisecond tick counter; the steady clock's nanoseconds are kept instead, in a ring that
// the event's timestamp field indexes (no event waits in SDL's queue for a thousand others).
int SdlBackend::stampEvent(void* self, SDL_Event* event) {
  if (!isStamped(event->type)) return 1;
  auto& b = *static_cast<SdlBackend*>(self);
  const uint32_t n = b.nextStamp_++;
  b.stamps_[n % kStamps] = b.monotonicSeconds();
  event->common.timestamp = kStampMark | (n % kStamps);
  return 1;
}

void SdlBackend::tellTime(Uint32 timestamp, InputSink& sink) const {
  if (timestamp & kStampMark) sink.inputTime(stamps_[(timestamp & ~kStampMark) % kStamps]);
}

void SdlBackend::handleKeyDown(const SDL_KeyboardEvent& key, InputSink& sink) {
  bool fullscreen = false;
  std::string dos = dosKeyDown(key.keysym.scancode, key.keysym.sym, key.keysym.mod, fullscreen);
  if (fullscreen && !key.repeat) toggleFullscreen();
  if (dos.empty()) return;
  tellTime(key.timestamp, sink);
  sink.keyPressed(dos);
}

void SdlBackend::handleText(const SDL_TextInputEvent& text, InputSink& sink) {
  for (const std::string& k : dosKeysOfText(text.text)) {
    tellTime(text.timestamp, sink);
    sink.keyPressed(k);
  }
}

void SdlBackend::handle(const SDL_Event& event, InputSink& sink) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      sink.quitRequested();
      break;
    case SDL_KEYDOWN:
      handleKeyDown(event.key, sink);
      break;
    case SDL_TEXTINPUT:
      handleText(event.text, sink);
      break;
    case SDL_MOUSEMOTION:
      tellTime(event.motion.timestamp, sink);
      pointerAt(event.motion.x, event.motion.y, sink);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int bit = event.button.button == SDL_BUTTON_LEFT    ? 1
                : event.button.button == SDL_BUTTON_RIGHT ? 2
                : event.button.button == SDL_BUTTON_MIDDLE ? 4
                                                           : 0;
      if (!bit) break;
      tellTime(event.button.timestamp, sink);
      pointerAt(event.button.x, event.button.y, sink);
      buttons_ = event.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit;
      tellTime(event.button.timestamp, sink);
      sink.buttonsChanged(buttons_);
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        redraw();
      break;
    default:
      break;
  }
}

}  // namespace zv
