// A bare SDL program of the game's size that shows its frames the way the game does: 640x480
// colour indices expanded through a 16-colour palette into a streaming texture. The bench runs
// it beside the game. Stars move at a steady 60 frames a second until a key; then it waits,
// waking at every 1/18.2 s timer tick as a DOS timer loop does; the left button held down
// inverts a block until it is released.
// Usage: zv_bench_bare [--scale N] [--accelerated]
#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kFrameSeconds = 1.0 / 60;
// About 18.2065 ticks a second, so one tick lasts about 54.9 ms.
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
constexpr int kStars = 200;
constexpr SDL_Rect kBlock{200, 160, 240, 160};

// Position in pixels, motion in pixels per frame rather than per second.
struct Star {
  double x, y, dx, dy;
};

class Bare {
 public:
  // Index 1 fills the picture as its background, the same value step() writes to erase a star.
  Bare(int scale, bool accelerated) : indices_(kWidth * kHeight, 1), argb_(kWidth * kHeight) {
    // The hints must come before the window and renderer are created, since SDL reads them then.
    if (!accelerated) {
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_Init(SDL_INIT_VIDEO);
    window_ = SDL_CreateWindow("Bare SDL bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale,
                               kHeight * scale, 0);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    for (int i = 0; i < 16; ++i) {
      // Bits 4, 2 and 1 switch red, green and blue to 0xAA, and bit 8 lifts all three by 0x55:
      // index 1 gives 0000AA, index 9 gives 5555FF.
      auto level = [&](int bit) { return static_cast<uint32_t>((i & bit) ? 0xAA : 0) + ((i & 8) ? 0x55 : 0); };
      palette_[static_cast<size_t>(i)] = 0xFF000000u | level(4) << 16 | level(2) << 8 | level(1);
    }
    for (Star& s : stars_) launch(s);
    present();
  }
  ~Bare() {
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  // Testing the texture is enough: without a window there is no renderer, and without a renderer
  // no texture.
  bool ok() const { return texture_ != nullptr; }

  void run() {
    double due = seconds();
    while (!quit_ && !keyed_) {
      for (Star& s : stars_) step(s);
      present();
      // Counting from the previous deadline keeps the average rate when one frame runs late. More
      // than a whole frame behind, the schedule restarts from now, so no burst of catch-up frames
      // follows.
      due += kFrameSeconds;
      if (seconds() - due > kFrameSeconds) due = seconds();
      waitUntil(due);
    }
    while (!quit_) {
      double now = seconds();
      // The next whole tick after now: at 1.0 s, 18.2 ticks have passed, so it waits for tick 19,
      // at about 1.044 s.
      waitUntil((std::floor(now * kTicksPerSecond) + 1) / kTicksPerSecond);
    }
  }

 private:
  static double seconds() { return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency(); }

  void launch(Star& s) {
    s.x = kWidth / 2.0;
    s.y = kHeight / 2.0;
    double angle = std::rand() / (RAND_MAX + 1.0) * 6.283185307179586;
    // From 0.5 up to just under 3.5 pixels a frame; dividing by RAND_MAX + 1.0 keeps the fraction
    // below 1.
    double speed = 0.5 + std::rand() / (RAND_MAX + 1.0) * 3;
    s.dx = std::cos(angle) * speed;
    s.dy = std::sin(angle) * speed;
  }

  uint8_t& at(int x, int y) { return indices_[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]; }

  void step(Star& s) {
    at(static_cast<int>(s.x), static_cast<int>(s.y)) = 1;
    s.x += s.dx;
    s.y += s.dy;
    // Tested on the doubles before the cast, because -0.5 would truncate to 0 and pass as inside;
    // at() itself checks no bounds.
    if (s.x < 0 || s.x >= kWidth || s.y < 0 || s.y >= kHeight) launch(s);
    at(static_cast<int>(s.x), static_cast<int>(s.y)) = 15;
  }

  // XOR with 7 is its own inverse: background 1 becomes 6 and star 15 becomes 8, and a second call
  // turns them back.
  void invertBlock() {
    for (int y = kBlock.y; y < kBlock.y + kBlock.h; ++y)
      for (int x = kBlock.x; x < kBlock.x + kBlock.w; ++x) at(x, y) ^= 7;
  }

  void present() {
    for (size_t i = 0; i < argb_.size(); ++i) argb_[i] = palette_[indices_[i] & 15];
    SDL_UpdateTexture(texture_, nullptr, argb_.data(), kWidth * static_cast<int>(sizeof(uint32_t)));
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  // Takes events until `due`, sleeping in between.
  void waitUntil(double due) {
    for (;;) {
      double left = due - seconds();
      if (left <= 0 || quit_) return;
      SDL_Event e;
      // Rounded up to whole milliseconds, so 16.3 ms left waits up to 17 rather than spinning at
      // zero. A timeout goes back to recheck the clock.
      if (!SDL_WaitEventTimeout(&e, std::max(1, static_cast<int>(std::ceil(left * 1000))))) continue;
      handle(e);
      while (SDL_PollEvent(&e)) handle(e);
    }
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT: quit_ = true; break;
      case SDL_KEYDOWN: keyed_ = true; break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT) break;
        invertBlock();
        // Shown at once, since the waiting loop in run() draws no frames of its own.
        present();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) present();
        break;
      default: break;
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<uint8_t> indices_;
  std::vector<uint32_t> argb_;
  std::array<uint32_t, 16> palette_{};
  std::array<Star, kStars> stars_{};
  bool quit_ = false;
  bool keyed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  int scale = 1;
  bool accelerated = false;
  for (int i = 1; i < argc; ++i) {
    // Text that is not a number, zero or a negative gives scale 1.
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) scale = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--accelerated") == 0) accelerated = true;
  }
  Bare bare(scale, accelerated);
  if (!bare.ok()) {
    SDL_Log("zv_bench_bare: %s", SDL_GetError());
    return 1;
  }
  bare.run();
  return 0;
}
