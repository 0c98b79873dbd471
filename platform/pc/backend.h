// The small interface between the machine and whatever shows it: an SDL window, the headless
// test rig or a browser page. A backend knows no game rule.
#pragma once

#include <string>

namespace zv {

class Screen;

// Where a backend delivers input. Implemented by Machine.
class InputSink {
 public:
  virtual ~InputSink() = default;
  // One DOS key code: one character, or character 0 followed by the scan code.
  virtual void keyPressed(const std::string& dosKey) = 0;
  // Pointer position in screen pixels (clamped by the machine to 0-639, 0-479).
  virtual void pointerMoved(int x, int y) = 0;
  // Button bits: 1 left, 2 right, 4 middle.
  virtual void buttonsChanged(int buttons) = 0;
  // The window was closed or the terminal asked us to stop.
  virtual void quitRequested() = 0;
  // Whether the button changes that follow come from a touch screen rather than a mouse.
  virtual void pointerIsTouch(bool /*touch*/) {}
  // The page was hidden (its tab left for another) or shown again, at `monotonicSeconds` of the
  // backend's steady clock.
  virtual void pageHidden(bool /*hidden*/, double /*monotonicSeconds*/) {}
  // The next key press, pointer move or button change happened at `monotonicSeconds` of the backend's steady
  // clock (the input event's own time). A backend that never says so has its input timed when
  // the game reads it.
  virtual void inputTime(double /*monotonicSeconds*/) {}
};

// What the backend needs to draw the pointer on top of the frame.
struct PointerView {
  bool visible = false;
  int x = 0;
  int y = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Seconds since local midnight, not stepped, in [0, 86400).
  virtual double clockSeconds() = 0;
  // A steady clock in seconds that never jumps or wraps (for measuring, never for game rules).
  virtual double monotonicSeconds() = 0;
  // Wall-clock time as seconds since 1970 (for dating records, never for game rules).
  virtual double unixSeconds();
  // Hands pending input to the sink; when nothing is pending, may wait up to waitSeconds for
  // input to arrive (0 = never wait).
  virtual void pumpEvents(InputSink& sink, double waitSeconds) = 0;
  // Shows the frame with the pointer on top of it.
  virtual void present(const Screen& screen, const PointerView& pointer) = 0;
  // The next frame presented is the first to show a board whole: a backend may mark it for a
  // lab's photodiode (OnsetFlash), over the frame and never in the game's screen.
  virtual void nextFrameIsOnset() {}
  // When the frame presented last reached the display, on the steady clock, read right after
  // present: the moment the present call returned, unless the backend knows better. NaN while it
  // cannot tell yet (the page learns it at its next animation frame): it is asked again, before
  // any other frame is presented, and answers for the frames presented since as well, which the
  // same display of them shows.
  virtual double presentedSeconds() { return monotonicSeconds(); }
  // Queues a square wave (frequency 0 = silence) of `seconds`: it starts at the very end of the
  // tone queued before it, or at once when that one has already been played out.
  virtual void queueTone(double frequency, double seconds) = 0;
  // Lets the tones already queued play out before the program ends; returns at once when none is.
  virtual void finishTones() {}
  // Lets `seconds` of time pass (sleep, or advance a virtual clock), still taking input.
  virtual void sleepFor(InputSink& sink, double seconds) = 0;
  // What shows the game, for the records: "window" or "page" (and "headless" for the rig).
  virtual std::string kind() const { return {}; }
  // How it shows it now: "scale N" for a window, "WxH" in CSS pixels for a page.
  virtual std::string display() { return {}; }
  // Rows the game has added to one of its tables ("rezultatai.csv"...), for the session record.
  virtual void rowsWritten(const std::string& /*table*/, const std::string& /*rows*/) {}
  // What the game took from its results history to decide how a session goes on (where a
  // study's run stands), for the session record: `reading` itself, but in a replay the reading
  // recorded, the history it came from not being beside the replay.
  virtual std::string historyRead(const std::string& reading) { return reading; }
};

// A machine with no window, no input and no sound, for drawing a screen nobody sees (pictures
// for files). Its clock stands still.
class OffscreenBackend : public Backend {
 public:
  double clockSeconds() override { return 0; }
  double monotonicSeconds() override { return 0; }
  void pumpEvents(InputSink&, double) override {}
  void present(const Screen&, const PointerView&) override {}
  void queueTone(double, double) override {}
  void sleepFor(InputSink&, double) override {}
};

}  // namespace zv
