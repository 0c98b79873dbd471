// Injects input into a window through the X test extension and prints the moment of each
// injection, in real-time microseconds, taken just before the request goes to the X server.
// Usage: zv_bench_inject WINDOW-ID X Y KIND COUNT GAP-MS
//   KIND click: a left press (its time printed) and a release 15 ms later, at (X, Y)
//        key:   the space bar pressed (its time printed) and released 15 ms later
//        move:  the pointer moved to a point near (X, Y), a different one each time
// Gaps vary from GAP-MS to twice it, so the injections fall anywhere within the game's loop.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

namespace {

long long realMicros() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
}

constexpr useconds_t kHoldMicros = 15000;
constexpr useconds_t kSettleMicros = 300000;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: zv_bench_inject WINDOW-ID X Y click|key|move COUNT GAP-MS\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "zv_bench_inject: no X display\n");
    return 1;
  }
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  using Motion = int (*)(Display*, int, int, int, unsigned long);
  using Button = int (*)(Display*, unsigned, int, unsigned long);
  using Key = int (*)(Display*, unsigned, int, unsigned long);
  auto motion = xtst ? reinterpret_cast<Motion>(dlsym(xtst, "XTestFakeMotionEvent")) : nullptr;
  auto button = xtst ? reinterpret_cast<Button>(dlsym(xtst, "XTestFakeButtonEvent")) : nullptr;
  auto key = xtst ? reinterpret_cast<Key>(dlsym(xtst, "XTestFakeKeyEvent")) : nullptr;
  if (!motion || !button || !key) {
    std::fprintf(stderr, "zv_bench_inject: the X test extension library (libXtst.so.6) is missing\n");
    return 1;
  }
  Window window = std::strtoul(argv[1], nullptr, 0);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), std::atoi(argv[2]), std::atoi(argv[3]), &x,
                        &y, &child);
  const char* kind = argv[4];
  const int count = std::atoi(argv[5]);
  const int gap = std::atoi(argv[6]) * 1000;
  const unsigned space = XKeysymToKeycode(display, XK_space);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> spread(0, gap);
  motion(display, -1, x, y, 0);
  XSync(display, False);
  usleep(kSettleMicros);
  for (int i = 0; i < count; ++i) {
    long long at = realMicros();
    if (std::strcmp(kind, "click") == 0) {
      button(display, 1, True, 0);
    } else if (std::strcmp(kind, "key") == 0) {
      key(display, space, True, 0);
    } else {
      motion(display, -1, x + 1 + i % 7, y + 1 + (i / 7) % 5, 0);
    }
    XFlush(display);
    std::printf("%lld\n", at);
    if (std::strcmp(kind, "move") != 0) {
      usleep(kHoldMicros);
      if (std::strcmp(kind, "click") == 0) button(display, 1, False, 0);
      else key(display, space, False, 0);
    }
    XSync(display, False);
    usleep(static_cast<useconds_t>(gap + spread(random)));
  }
  std::fflush(stdout);
  XCloseDisplay(display);
  return 0;
}
