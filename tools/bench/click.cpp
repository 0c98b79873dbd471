// Presses and releases the left button over a point of a window the way a mouse would (through
// the X test extension) and prints the moment of every press, in real-time microseconds, for
// the bench to match with the frames the program logs.
// Usage: zv_bench_click WINDOW-ID X Y COUNT GAP-MS   (X, Y in window pixels)
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long realMicros() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000;
}

constexpr useconds_t kHoldMicros = 40000;
constexpr useconds_t kSettleMicros = 300000;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: zv_bench_click WINDOW-ID X Y COUNT GAP-MS\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "zv_bench_click: no X display\n");
    return 1;
  }
  // The runtime library only: no development package is needed to build this.
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  using Motion = int (*)(Display*, int, int, int, unsigned long);
  using Button = int (*)(Display*, unsigned, int, unsigned long);
  auto motion = xtst ? reinterpret_cast<Motion>(dlsym(xtst, "XTestFakeMotionEvent")) : nullptr;
  auto button = xtst ? reinterpret_cast<Button>(dlsym(xtst, "XTestFakeButtonEvent")) : nullptr;
  if (!motion || !button) {
    std::fprintf(stderr, "zv_bench_click: the X test extension library (libXtst.so.6) is missing\n");
    return 1;
  }
  Window window = std::strtoul(argv[1], nullptr, 0);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), std::atoi(argv[2]), std::atoi(argv[3]), &x,
                        &y, &child);
  const int count = std::atoi(argv[4]);
  const useconds_t gap = static_cast<useconds_t>(std::atoi(argv[5])) * 1000;
  motion(display, -1, x, y, 0);
  XSync(display, False);
  usleep(kSettleMicros);
  for (int i = 0; i < count; ++i) {
    long long pressed = realMicros();
    button(display, 1, True, 0);
    XFlush(display);
    std::printf("%lld\n", pressed);
    std::fflush(stdout);
    usleep(kHoldMicros);
    button(display, 1, False, 0);
    XSync(display, False);
    usleep(gap);
  }
  XCloseDisplay(display);
  return 0;
}
