// The real window: SDL2 video, keyboard, mouse and audio behind the machine's backend interface.
#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/pc/backend.h"
#include "platform/pc/presentation.h"
#include "platform/pc/scaling.h"
#include "platform/pc/tones.h"

namespace zv {

// The window could not be opened; what() is one line.
class WindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The DOS key code of a key going down: one character, "\0" and a scan code, or "" for a key
// that gives text (its characters come as text input) or nothing. Sets `fullscreen` for Alt+Enter.
std::string dosKeyDown(SDL_Scancode code, SDL_Keycode sym, Uint16 mod, bool& fullscreen);
// The code page 437 keys of a text input, in order; characters without one are dropped.
std::vector<std::string> dosKeysOfText(const char* utf8);

struct WindowOptions {
  std::optional<int> scale;  // unset: the largest whole factor that fits the desktop
  bool fullscreen = false;
  bool flashCorner = false;  // the photodiode's square at each board's onset (OnsetFlash)
};

class SdlBackend : public Backend {
 public:
  // Opens the window and the audio device; throws WindowError when there is no window.
  explicit SdlBackend(const WindowOptions& options);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  double clockSeconds() override;
  double monotonicSeconds() override;
  void pumpEvents(InputSink& sink, double waitSeconds) override;
  void present(const Screen& screen, const PointerView& pointer) override;
  void nextFrameIsOnset() override { flash_.markOnset(); }
  void queueTone(double frequency, double seconds) override;
  void finishTones() override;
  void sleepFor(InputSink& sink, double seconds) override;
  std::string kind() const override { return "window"; }
  std::string display() override;

 private:
  void openWindow(const WindowOptions& options);
  void openRenderer();
  void openSurface();
  void openAudio();
  // The device is open only while tones play: a device left open wakes its thread at every
  // buffer, sounding or not. It opens for a tone and closes once the last one has played out.
  bool openAudioDevice();
  void closeQuietAudioDevice();
  void closeAudioDevice();
  static void audioCallback(void* self, Uint8* stream, int len);
  // Stamps each input event with the steady clock the moment SDL takes it from the system.
  static int stampEvent(void* self, SDL_Event* event);
  // Tells the sink the steady clock's time of a stamped event (one queued before the stamps
  // began goes untimed: the game times it when it reads it).
  void tellTime(Uint32 timestamp, InputSink& sink) const;

  void handle(const SDL_Event& event, InputSink& sink);
  void handleKeyDown(const SDL_KeyboardEvent& key, InputSink& sink);
  void handleText(const SDL_TextInputEvent& text, InputSink& sink);
  void pointerAt(int windowX, int windowY, InputSink& sink);
  void toggleFullscreen();
  // Shows `areas` of frame_ (the window shows the rest already); redraw shows all of it.
  void show(std::span<const PixelRect> areas);
  void showOnSurface(std::span<const PixelRect> areas);
  void redraw();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // Drawing in software: frame_ as a surface, blitted onto the window's surface (no renderer).
  SDL_Surface* frameSurface_ = nullptr;
  ChangedAreas changed_;
  OnsetFlash flash_;
  std::vector<PixelRect> flashed_;  // the areas of a frame with the flash's square besides
  std::vector<SDL_Rect> sent_;  // the window's rectangles of the areas shown
  bool audioReady_ = false;  // the audio subsystem started: a device can be opened
  SDL_AudioDeviceID audio_ = 0;
  SDL_AudioSpec audioWanted_{};
  std::atomic<bool> audioQuiet_{false};  // set by the callback once the device may close
  int64_t quietToClose_ = 0;             // samples of silence after the last tone before it does
  std::thread audioCloser_;              // closes a quiet device, which waits for its thread
  // The speaker's timeline and its waves, shared with the audio callback under the device lock.
  ToneTimeline timeline_;
  ToneSynth synth_;
  int64_t toneLead_ = 0;  // samples between the callback's position and the start of a run
  std::vector<uint32_t> frame_;
  int buttons_ = 0;  // mouse button bits as the events left them
  bool quit_ = false;

  std::chrono::steady_clock::time_point steadyStart_;
  double clockAtStart_ = 0;  // local seconds since midnight when the backend was made
  double lastPump_ = -1;
  // SDL's own event time is whole milliseconds of its tick counter; a stamped event carries an
  // index into these instead, the steady clock's reading when SDL queued it.
  static constexpr uint32_t kStamps = 1024;
  std::array<double, kStamps> stamps_{};
  uint32_t nextStamp_ = 0;
};

}  // namespace zv
