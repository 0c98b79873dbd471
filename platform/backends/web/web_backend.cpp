#include "platform/backends/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <type_traits>

#include "platform/pc/keys.h"
#include "platform/pc/numeric.h"
#include "platform/pc/presentation.h"
#include "platform/pc/screen.h"
#include "platform/pc/sharp_bilinear.h"
#include "platform/backends/web/web_page.h"

// The page's side, in js/ (core.js, layout.js, sound.js).
extern "C" {
void zvweb_attach();
void zvweb_detach();
void zvweb_set_pointer(const uint8_t* rgba, int width, int height);
void zvweb_put_view(const uint32_t* rgba, int width, int height, const int32_t* areas, int count);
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
  double atMillis = -1;  // the page's clock (performance.now()) when it happened; -1: not known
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

// Frames put on the canvas, and of them those the browser has shown: it paints what was put at
// its next animation frame, whose time (requestAnimationFrame's) is when that frame was shown.
uint64_t framesPut = 0;
uint64_t framesPainted = 0;
double paintedAtMillis = 0;

// What the page shows: the frame as RGBA words and the shown canvas's device pixels worked out
// from it. It outlives a backend, as the canvas does, and is drawn again whole when the canvas
// changes size.
struct PageView {
  std::vector<uint32_t> frame = std::vector<uint32_t>(kFramePixels, 0xFF000000u);
  SharpBilinear view;
  std::vector<PixelRect> put;  // the device areas of the last frame
  bool framed = false;         // a frame has been presented
};

PageView& pageView() {
  static PageView v;
  return v;
}

// The page reads each area as four 32-bit numbers.
static_assert(sizeof(PixelRect) == 4 * sizeof(int32_t) && std::is_standard_layout_v<PixelRect>);

void putView(const std::vector<PixelRect>& areas) {
  const PageView& v = pageView();
  if (areas.empty()) return;
  ++framesPut;
  zvweb_put_view(v.view.pixels(), v.view.width(), v.view.height(), reinterpret_cast<const int32_t*>(areas.data()),
                 static_cast<int>(areas.size()));
}

// The shown canvas's device pixels, all of them from the frame, and put.
void drawWholeView() {
  PageView& v = pageView();
  v.put.assign(1, v.view.draw(v.frame.data(), kWholeScreen));
  if (v.framed) putView(v.put);
}

}  // namespace

// Suspends the program for `ms` milliseconds, or until input arrives; 0 only hands the page a turn.
EM_ASYNC_JS(void, zvweb_wait, (int ms), { await ZV.wait(ms); });

namespace {
double clockOriginMillis = 0;  // the steady clock's zero on performance.now()'s clock
}  // namespace

WebBackend::WebBackend(bool flashCorner)
    : flash_(flashCorner), startMillis_(emscripten_get_now()), clockAtStart_(localTimeOfDay()) {
  clockOriginMillis = startMillis_;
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
  // A key or button change carries the browser's time of its event, on the steady clock.
  const auto stamp = [&](const PageEvent& e) {
    if (e.atMillis >= 0) sink.inputTime((e.atMillis - startMillis_) / 1000.0);
  };
  auto& events = pageEvents();
  while (!events.empty()) {
    PageEvent e = std::move(events.front());
    events.pop_front();
    switch (e.kind) {
      case PageEvent::Kind::Key:
        stamp(e);
        sink.keyPressed(e.key);
        break;
      case PageEvent::Kind::Move:
        stamp(e);
        sink.pointerMoved(e.x, e.y);
        break;
      case PageEvent::Kind::Press:
        sink.pointerIsTouch(e.touch);
        stamp(e);
        sink.pointerMoved(e.x, e.y);
        buttons_ |= e.bit;
        stamp(e);
        sink.buttonsChanged(buttons_);
        break;
      case PageEvent::Kind::Release:
        sink.pointerIsTouch(e.touch);
        // Each change is handed over on its own: a click between two polls is still seen.
        buttons_ &= ~e.bit;
        stamp(e);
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
  const bool flashChanged = flash_.nextFrame(monotonicSeconds());
  if (screen.generation() != drawnGeneration_ || flashChanged) {
    PageView& v = pageView();
    // The page draws the pointer itself, over the canvas.
    areas_ = changed_.update(screen);
    if (flashChanged) areas_.push_back(OnsetFlash::kArea);
    if (!areas_.empty()) {
      v.framed = true;
      v.put.clear();
      uint8_t* rgba = reinterpret_cast<uint8_t*>(v.frame.data());
      for (const PixelRect& a : areas_) frameToRgba(screen, rgba, a);
      flash_.draw(v.frame.data());
      for (const PixelRect& a : areas_) {
        PixelRect shown = v.view.draw(v.frame.data(), a);
        if (!shown.empty()) v.put.push_back(shown);
      }
      putView(v.put);
    }
    if (frameObserver) frameObserver(screen);
    drawnGeneration_ = screen.generation();
  }
  shownFrame_ = framesPut;
  bool moved = pointer.visible && (pointer.x != shownPointer_.x || pointer.y != shownPointer_.y);
  if (!pointerDrawn_ || pointer.visible != shownPointer_.visible || moved) {
    zvweb_show_pointer(pointer.visible ? 1 : 0, pointer.x, pointer.y);
    shownPointer_ = pointer;
    pointerDrawn_ = true;
  }
}

double WebBackend::presentedSeconds() {
  // Nothing put yet: the canvas shows what it showed.
  if (shownFrame_ == 0) return monotonicSeconds();
  if (framesPainted < shownFrame_) return std::numeric_limits<double>::quiet_NaN();
  return (paintedAtMillis - startMillis_) / 1000.0;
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

// The shown canvas has `width` x `height` device pixels now: all of them are worked out again
// (and put, once a frame has been shown).
EMSCRIPTEN_KEEPALIVE void zv_web_view_size(int width, int height) {
  zv::PageView& v = zv::pageView();
  if (width == v.view.width() && height == v.view.height()) return;
  v.view.resize(width, height);
  zv::drawWholeView();
}

// The frame last shown, 640x480 RGBA bytes row by row.
EMSCRIPTEN_KEEPALIVE const uint8_t* zv_web_frame() { return reinterpret_cast<const uint8_t*>(zv::pageView().frame.data()); }

// A keydown; returns 1 when the game takes the key (the page then keeps it from the browser).
// `atMillis` is the event's timeStamp (performance.now()'s clock), -1 when it has none.
EMSCRIPTEN_KEEPALIVE int zv_web_key(const char* key, int mods, double atMillis) {
  zv::KeyModifiers m{(mods & zv::kModCtrl) != 0, (mods & zv::kModAlt) != 0, (mods & zv::kModMeta) != 0};
  std::string dos = zv::dosKeyForBrowserKey(key ? key : "", m);
  if (dos.empty()) return 0;
  zv::PageEvent e{zv::PageEvent::Kind::Key, std::move(dos)};
  e.atMillis = atMillis;
  zv::pushEvent(std::move(e));
  return 1;
}

// A mouse move, press or release at (x, y) inside a canvas shown at width x height; `touch`
// when a finger made it; `atMillis` as for a key.
EMSCRIPTEN_KEEPALIVE void zv_web_mouse(int kind, int button, double x, double y, double width, double height,
                                       int touch, double atMillis) {
  zv::ScreenPoint p = zv::canvasToScreen(x, y, width, height);
  using Kind = zv::PageEvent::Kind;
  if (kind == zv::kMouseMove) return zv::pushEvent({Kind::Move, {}, p.x, p.y, 0, false, atMillis});
  int bit = zv::buttonBitForBrowserButton(button);
  if (bit == 0 || (kind != zv::kMouseDown && kind != zv::kMouseUp)) return;
  zv::pushEvent({kind == zv::kMouseDown ? Kind::Press : Kind::Release, {}, p.x, p.y, bit, touch != 0, atMillis});
}

// The browser names (KeyboardEvent.key) of the keys the game knows by name, as a JSON array, from
// the table the window and the press log use too; a single character is taken besides these.
EMSCRIPTEN_KEEPALIVE const char* zv_web_key_names() { return zv::browserKeyNamesJson().c_str(); }

// The animation frame after a put, at `atMillis` (its requestAnimationFrame time): every frame put
// so far is on the screen from then on.
EMSCRIPTEN_KEEPALIVE void zv_web_painted(double atMillis) {
  if (zv::framesPainted == zv::framesPut) return;
  zv::framesPainted = zv::framesPut;
  zv::paintedAtMillis = atMillis;
}

// The page was hidden (1) or shown again (0).
EMSCRIPTEN_KEEPALIVE void zv_web_visibility(int hidden) {
  using Kind = zv::PageEvent::Kind;
  zv::PageEvent e{hidden ? Kind::Hidden : Kind::Shown, {}};
  e.atMillis = emscripten_get_now();
  zv::pushEvent(std::move(e));
}

// Where the program's steady clock (the session record's times, the boards' starts) has its zero on
// performance.now()'s clock, so a tool can set the page's event times beside the program's.
EMSCRIPTEN_KEEPALIVE double zv_web_clock_origin() { return zv::clockOriginMillis; }

// The page's quit button, confirmed: the program ends as when a window is closed, wherever it is.
EMSCRIPTEN_KEEPALIVE void zv_web_quit() { zv::pushEvent({zv::PageEvent::Kind::Quit, {}}); }

}  // extern "C"
