#include "platform/backends/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <type_traits>

#include "platform/pc/keys.h"
#include "platform/pc/numeric.h"
#include "platform/pc/presentation.h"
#include "platform/pc/screen.h"
#include "platform/backends/web/web_page.h"

// The page's side, in glue.js.
extern "C" {
void zvweb_attach();
void zvweb_detach();
void zvweb_set_pointer(const uint8_t* rgba, int width, int height);
void zvweb_put_frame(const uint8_t* rgba, const int32_t* areas, int count);
void zvweb_show_pointer(int visible, int x, int y);
double zvweb_audio_clock();
void zvweb_tone(double frequency, double start, double seconds);
void zvweb_ended(int code, const char* message);
}

namespace zv {

namespace {

// A busy loop of the game hands the page a turn at least this often, so input and painting go on.
constexpr double kYieldSeconds = 0.008;
// A run of tones starts this long after the audio clock's present: the time the page's main
// thread, which a repaint or a collection may hold up, has to hand over the next tone before
// the current one ends, over and above the tone's own length.
constexpr double kToneLeadSeconds = 0.05;
constexpr size_t kEventLimit = 512;
constexpr size_t kMoveLimit = 256;  // past this, moves are dropped first: presses must not be lost
constexpr size_t kFramePixels = static_cast<size_t>(kScreenWidth) * kScreenHeight;
constexpr int kModCtrl = 1, kModAlt = 2, kModMeta = 4;
constexpr int kMouseMove = 0, kMouseDown = 1, kMouseUp = 2;

struct PageEvent {
  enum class Kind { Key, Move, Press, Release, Hidden, Shown, Quit } kind;
  std::string key;
  int x = 0, y = 0, bit = 0;
  bool touch = false;
  double atMillis = 0;  // Hidden, Shown: the page's clock when it happened
};

// Filled by the page's handlers while the program is suspended; emptied by pumpEvents.
std::deque<PageEvent>& pageEvents() {
  static std::deque<PageEvent> events;
  return events;
}

void pushEvent(PageEvent e) {
  auto& events = pageEvents();
  if (events.size() >= kEventLimit) return;
  if (e.kind == PageEvent::Kind::Move && events.size() >= kMoveLimit) return;
  events.push_back(std::move(e));
}

FrameObserver frameObserver = nullptr;

}  // namespace

// Suspends the program for `ms` milliseconds, or until input arrives; 0 only hands the page a turn.
EM_ASYNC_JS(void, zvweb_wait, (int ms), { await ZV.wait(ms); });

WebBackend::WebBackend()
    : rgba_(kFramePixels * 4, 0), startMillis_(emscripten_get_now()), clockAtStart_(localTimeOfDay()) {
  for (size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 255;
  auto arrow = pointerRgba();
  zvweb_set_pointer(arrow.data(), kPointerWidth, kPointerHeight);
  zvweb_attach();
}

WebBackend::~WebBackend() {
  zvweb_detach();
  pageEvents().clear();
}

double WebBackend::monotonicSeconds() { return (emscripten_get_now() - startMillis_) / 1000.0; }

double WebBackend::clockSeconds() { return timeOfDayAfter(clockAtStart_, monotonicSeconds()); }

void WebBackend::deliver(InputSink& sink) {
  auto& events = pageEvents();
  while (!events.empty()) {
    PageEvent e = std::move(events.front());
    events.pop_front();
    switch (e.kind) {
      case PageEvent::Kind::Key: sink.keyPressed(e.key); break;
      case PageEvent::Kind::Move: sink.pointerMoved(e.x, e.y); break;
      case PageEvent::Kind::Press:
        sink.pointerIsTouch(e.touch);
        sink.pointerMoved(e.x, e.y);
        buttons_ |= e.bit;
        sink.buttonsChanged(buttons_);
        break;
      case PageEvent::Kind::Release:
        sink.pointerIsTouch(e.touch);
        // Each change is handed over on its own: a click between two polls is still seen.
        buttons_ &= ~e.bit;
        sink.buttonsChanged(buttons_);
        // A lifted finger leaves no pointer over the screen: the key bar's keys after a tap
        // must not press the number tapped last.
        if (e.touch && buttons_ == 0) sink.pointerMoved(kTouchRestPoint.x, kTouchRestPoint.y);
        break;
      case PageEvent::Kind::Hidden:
      case PageEvent::Kind::Shown:
        sink.pageHidden(e.kind == PageEvent::Kind::Hidden, (e.atMillis - startMillis_) / 1000.0);
        break;
      case PageEvent::Kind::Quit: sink.quitRequested(); break;
    }
  }
}

void WebBackend::pumpEvents(InputSink& sink, double waitSeconds) {
  double now = monotonicSeconds();
  if (waitSeconds > 0) {
    if (pageEvents().empty()) {
      zvweb_wait(waitMilliseconds(waitSeconds));
    }
    lastYield_ = monotonicSeconds();
  } else if (now - lastYield_ >= kYieldSeconds || now < lastYield_) {
    zvweb_wait(0);
    lastYield_ = monotonicSeconds();
  }
  deliver(sink);
}

void WebBackend::sleepFor(InputSink& sink, double seconds) { pumpFor(*this, sink, seconds); }

void WebBackend::present(const Screen& screen, const PointerView& pointer) {
  if (screen.generation() != drawnGeneration_) {
    // The page reads each area as four 32-bit numbers.
    static_assert(sizeof(PixelRect) == 4 * sizeof(int32_t) && std::is_standard_layout_v<PixelRect>);
    const std::vector<PixelRect>& areas = shownFrame_.update(screen, rgba_.data());
    if (!areas.empty()) zvweb_put_frame(rgba_.data(), reinterpret_cast<const int32_t*>(areas.data()), static_cast<int>(areas.size()));
    if (frameObserver) frameObserver(screen);
    drawnGeneration_ = screen.generation();
  }
  bool moved = pointer.visible && (pointer.x != shownPointer_.x || pointer.y != shownPointer_.y);
  if (!pointerDrawn_ || pointer.visible != shownPointer_.visible || moved) {
    zvweb_show_pointer(pointer.visible ? 1 : 0, pointer.x, pointer.y);
    shownPointer_ = pointer;
    pointerDrawn_ = true;
  }
}

// The canvas's size on the page now, in CSS pixels.
EM_JS(int, zvweb_canvas_width, (), { var c = document.getElementById('zv-screen'); return c ? Math.round(c.getBoundingClientRect().width) : 0; });
EM_JS(int, zvweb_canvas_height, (), { var c = document.getElementById('zv-screen'); return c ? Math.round(c.getBoundingClientRect().height) : 0; });

std::string WebBackend::display() {
  return std::to_string(zvweb_canvas_width()) + "x" + std::to_string(zvweb_canvas_height());
}

void WebBackend::queueTone(double frequency, double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  // Before the page may play there is no audio clock: the tone is only counted.
  const double clock = zvweb_audio_clock();
  if (clock < 0) return zvweb_tone(speakerFrequency(frequency), -1, seconds);
  const double rate = timeline_.sampleRate();
  PlacedTone t = timeline_.place(frequency, seconds, std::llround(clock * rate), std::llround(kToneLeadSeconds * rate));
  zvweb_tone(t.hz, static_cast<double>(t.start) / rate, static_cast<double>(t.length) / rate);
}

void observeShownFrames(FrameObserver observer) { frameObserver = observer; }

void showProgramEnded(int code, const std::string& message) { zvweb_ended(code, message.c_str()); }

void endProgramFromPage() { pushEvent({PageEvent::Kind::Quit, {}}); }

}  // namespace zv

// Called by the page's handlers.
extern "C" {

// A keydown; returns 1 when the game takes the key (the page then keeps it from the browser).
EMSCRIPTEN_KEEPALIVE int zv_web_key(const char* key, int mods) {
  zv::KeyModifiers m{(mods & zv::kModCtrl) != 0, (mods & zv::kModAlt) != 0, (mods & zv::kModMeta) != 0};
  std::string dos = zv::dosKeyForBrowserKey(key ? key : "", m);
  if (dos.empty()) return 0;
  zv::pushEvent({zv::PageEvent::Kind::Key, std::move(dos)});
  return 1;
}

// A mouse move, press or release at (x, y) inside a canvas shown at width x height; `touch`
// when a finger made it.
EMSCRIPTEN_KEEPALIVE void zv_web_mouse(int kind, int button, double x, double y, double width, double height,
                                       int touch) {
  zv::ScreenPoint p = zv::canvasToScreen(x, y, width, height);
  using Kind = zv::PageEvent::Kind;
  if (kind == zv::kMouseMove) return zv::pushEvent({Kind::Move, {}, p.x, p.y});
  int bit = zv::buttonBitForBrowserButton(button);
  if (bit == 0 || (kind != zv::kMouseDown && kind != zv::kMouseUp)) return;
  zv::pushEvent({kind == zv::kMouseDown ? Kind::Press : Kind::Release, {}, p.x, p.y, bit, touch != 0});
}

// The browser names (KeyboardEvent.key) of the keys the game knows by name, as a JSON array, from
// the table the window and the press log use too; a single character is taken besides these.
EMSCRIPTEN_KEEPALIVE const char* zv_web_key_names() { return zv::browserKeyNamesJson().c_str(); }

// The page was hidden (1) or shown again (0).
EMSCRIPTEN_KEEPALIVE void zv_web_visibility(int hidden) {
  using Kind = zv::PageEvent::Kind;
  zv::PageEvent e{hidden ? Kind::Hidden : Kind::Shown, {}};
  e.atMillis = emscripten_get_now();
  zv::pushEvent(std::move(e));
}

// The page's quit button, confirmed: the program ends as when a window is closed, wherever it is.
EMSCRIPTEN_KEEPALIVE void zv_web_quit() { zv::pushEvent({zv::PageEvent::Kind::Quit, {}}); }

}  // extern "C"
