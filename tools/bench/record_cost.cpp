// What the session record costs the game: the time to take in and write one event, one frame's
// checksum and line, and the sync at a board's end, measured against the same calls unrecorded.
//   record_cost [DIR] [EVENTS]   (DIR: where the record is written, default the current one)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/backends/headless/headless.h"
#include "platform/host/line_log.h"
#include "platform/pc/recorder.h"
#include "platform/pc/screen.h"

namespace {

using Clock = std::chrono::steady_clock;

struct NullSink : zv::InputSink {
  void keyPressed(const std::string&) override {}
  void pointerMoved(int, int) override {}
  void buttonsChanged(int) override {}
  void quitRequested() override {}
};

// Seconds for `events` pumps that each take in one pointer move and a millisecond of time.
double pumps(zv::Backend& backend, zv::HeadlessBackend& headless, int events) {
  NullSink sink;
  const double start = headless.now();
  for (int i = 0; i < events; ++i) headless.moveAt(start + (i + 1) * 0.001, 100 + i % 400, 100 + i % 300);
  auto t0 = Clock::now();
  for (int i = 0; i < events; ++i) backend.pumpEvents(sink, 0.001);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double presents(zv::Backend& backend, zv::Screen& screen, int frames) {
  auto t0 = Clock::now();
  for (int i = 0; i < frames; ++i) {
    screen.setPixel(static_cast<float>(i % 640), static_cast<float>((i / 640) % 480), i % 16);
    backend.present(screen, {true, i % 640, i % 480});
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::current_path();
  const int events = argc > 2 ? std::stoi(argv[2]) : 100000;
  fs::path file = dir / ".record_cost.zvr";
  fs::remove(file);

  zv::Screen screen;
  screen.setGraphicsMode();
  zv::HeadlessBackend plain;
  const double bare = pumps(plain, plain, events);
  const double bareFrames = presents(plain, screen, events / 10);

  zv::HeadlessBackend inner;
  zv::LineLog log(file);
  if (!log.isOpen()) {
    std::fprintf(stderr, "record_cost: %s: %s\n", file.c_str(), log.problem().c_str());
    return 1;
  }
  zv::RecordHeader header;
  header.version = "bench";
  zv::RecordingBackend recorder(inner, log, header);
  const off_t before = log.size();
  const double recorded = pumps(recorder, inner, events);
  const off_t afterEvents = log.size();
  const double recordedFrames = presents(recorder, screen, events / 10);
  auto t0 = Clock::now();
  log.sync();
  const double sync = std::chrono::duration<double>(Clock::now() - t0).count();

  std::printf("record written to %s\n", dir.c_str());
  std::printf("input pump with one move and 1 ms of time (2 lines, %.1f bytes): %.2f us recorded, %.2f us bare: "
              "%.2f us per event line\n",
              static_cast<double>(afterEvents - before) / events, recorded / events * 1e6, bare / events * 1e6,
              (recorded - bare) / events / 2 * 1e6);
  std::printf("frame shown (checksum of 640x480 and its line): %.2f us recorded, %.2f us bare: %.2f us per frame\n",
              recordedFrames / (events / 10) * 1e6, bareFrames / (events / 10) * 1e6,
              (recordedFrames - bareFrames) / (events / 10) * 1e6);
  std::printf("sync of %.1f KB at a board's end: %.2f ms\n", static_cast<double>(log.size()) / 1024, sync * 1e3);
  fs::remove(file);
  return 0;
}
