// The browser page: the frame on a canvas of the device's pixels (sharp bilinear), the page's
// keyboard and mouse, Web Audio square waves and the page's clock, behind the machine's backend
// interface. The game's nested loops stay as they are: waits and yields suspend the program
// (Asyncify) and let the page run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/backend.h"
#include "platform/pc/presentation.h"
#include "platform/pc/screen.h"
#include "platform/pc/tones.h"

namespace zv {

class WebBackend : public Backend {
 public:
  // Attaches to the page: from now on its input reaches this backend (keys typed while the
  // page was loading come first).
  // With `flashCorner`, the photodiode's square (OnsetFlash) is drawn over every frame.
  explicit WebBackend(bool flashCorner = false);
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  double clockSeconds() override;
  double monotonicSeconds() override;
  void pumpEvents(InputSink& sink, double waitSeconds) override;
  void present(const Screen& screen, const PointerView& pointer) override;
  void nextFrameIsOnset() override { flash_.markOnset(); }
  // The time of the animation frame that first showed the frame presented last (the browser's
  // time of that frame, on performance.now()'s clock); NaN until that frame has come.
  double presentedSeconds() override;
  void queueTone(double frequency, double seconds) override;
  void sleepFor(InputSink& sink, double seconds) override;
  std::string kind() const override { return "page"; }
  std::string display() override;

 private:
  void deliver(InputSink& sink);

  ToneTimeline timeline_;  // on the page's audio clock
  ChangedAreas changed_;  // against the frame last put on the page
  OnsetFlash flash_;
  uint64_t shownFrame_ = 0;  // the frames put on the canvas when the last one was presented
  std::vector<PixelRect> areas_;  // of the frame being put
  uint64_t drawnGeneration_ = 0;
  PointerView shownPointer_{};
  bool pointerDrawn_ = false;
  int buttons_ = 0;  // mouse button bits as the events left them
  double startMillis_ = 0;
  double clockAtStart_ = 0;  // local seconds since midnight when the backend was made
  double lastYield_ = 0;
};

// Called with every new frame as it is shown; the test page keeps a copy to compare.
using FrameObserver = void (*)(const Screen& screen);
void observeShownFrames(FrameObserver observer);

// Tells the page that the program has ended: "Programa baigta" for exit code 0, else the
// message. The saved files are written back at once.
void showProgramEnded(int code, const std::string& message);
// Ends the program at its next read of a device, as a closed window does (the page's own buttons).
void endProgramFromPage();

}  // namespace zv
