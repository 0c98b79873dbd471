// The speaker's tones as samples: laid end to end on the timeline, rendered as square waves, and
// heard back to back in a whole session even when the game thread wakes late.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/pc/numeric.h"
#include "platform/pc/tones.h"
#include "tests/support/rig.h"
#include "tests/support/tone_analysis.h"

namespace zv {
namespace {

constexpr double kRate = kToneSampleRate;
constexpr double kTickSamples = kRate / kTicksPerSecond;  // 2422.25
constexpr double kSamplesWithin = 2;
// Threads of a loaded machine wake this late; the tones must not care.
constexpr double kLateWake = 0.003;

TEST(ToneTimeline, PlacesEachToneWhereTheLastEndsOrNowAfterAGap) {
  struct Step {
    const char* what;
    double hz, seconds;
    int64_t now, lead;
    int64_t start, length;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Step steps[] = {
      {"first tone starts now", 1000, 0.01, 50, 0, 50, 441},
      {"asked before the first ended: right after it", 2000, 0.01, 100, 0, 491, 441},
      {"asked exactly at the end: right after it", 0, 0.01, 932, 0, 932, 441},
      {"asked after everything ended: now", 3000, 0.02, 5000, 0, 5000, 882},
      {"nothing to play takes no time", 3000, 0, 5100, 0, 5882, 0},
      {"NaN takes no time either", 3000, nan, 5100, 0, 5882, 0},
      {"a negative length neither", 3000, -1, 5100, 0, 5882, 0},
      {"a run starts a lead after now", 1000, 0.01, 9000, 300, 9300, 441},
      {"and goes on without one", 1000, 0.01, 9100, 300, 9741, 441},
  };
  ToneTimeline timeline;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    PlacedTone t = timeline.place(s.hz, s.seconds, s.now, s.lead);
    EXPECT_EQ(t.start, s.start);
    EXPECT_EQ(t.length, s.length);
  }
}

TEST(ToneTimeline, ARunOfTonesNeverDriftsFromTheirSum) {
  ToneTimeline timeline;
  const double half = 0.5 / kTicksPerSecond;
  int64_t shortest = INT64_MAX, longest = 0;
  for (int i = 0; i < 1000; ++i) {
    PlacedTone t = timeline.place(1000 + i, half, 0);
    shortest = std::min(shortest, t.length);
    longest = std::max(longest, t.length);
  }
  EXPECT_NEAR(static_cast<double>(timeline.end()), 1000 * half * kRate, 0.5);
  EXPECT_EQ(shortest, 1211);
  EXPECT_EQ(longest, 1212);
}

TEST(ToneSynth, SquareWaveAtTheSpeakersPitchSilenceAroundAndBetween) {
  ToneTimeline timeline;
  ToneSynth synth;
  synth.add(timeline.place(1000, 0.1, 100));
  synth.add(timeline.place(0, 0.05, 0));
  synth.add(timeline.place(30000, 0.05, 0));  // out of hearing: silent
  synth.add(timeline.place(2000, 0.1, 0));
  const int64_t end = 100 + 4410 + 2205 + 2205 + 4410;
  EXPECT_EQ(synth.pending(), end);
  std::vector<int16_t> out;
  // In pieces, as an audio callback asks for them; nothing counts as quiet until the last ends.
  while (synth.pending() > 0) {
    EXPECT_EQ(synth.quietSamples(), 0);
    synth.renderTo(out, synth.position() + 512);
  }
  EXPECT_EQ(synth.quietSamples(), synth.position() - end);
  synth.renderTo(out, synth.position() + 512);
  EXPECT_EQ(synth.quietSamples(), synth.position() - end) << "the silence after the last tone, counted on";
  auto parts = stretchesOf(out, 0, static_cast<int64_t>(out.size()));
  ASSERT_GE(parts.size(), 4u);
  EXPECT_FALSE(parts[0].sounding);
  EXPECT_EQ(parts[0].length(), 100);
  EXPECT_TRUE(parts[1].sounding);
  EXPECT_EQ(parts[1].length(), 4410);
  EXPECT_FALSE(parts[2].sounding);
  EXPECT_EQ(parts[2].length(), 2205 + 2205);
  EXPECT_TRUE(parts[3].sounding);
  EXPECT_EQ(parts[3].length(), 4410);
  for (size_t i = 4; i < parts.size(); ++i) EXPECT_FALSE(parts[i].sounding);
  for (int16_t v : out) ASSERT_TRUE(v == 0 || std::abs(v) == kToneAmplitude);
  // 1000 Hz makes 1193182 / 1193 Hz: 0.1 s of it is 100 waves, 200 half waves.
  auto one = splitStretch(out, parts[1], {1000}, kToneSampleRate);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0].hz, 1193182.0 / 1193, 0.5);
  auto two = splitStretch(out, parts[3], {2000}, kToneSampleRate);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_NEAR(two[0].hz, 1193182.0 / 597, 1);
}

int64_t sampleAt(double time, double start) { return std::llround((time - start) * kRate); }

void expectStretch(const Stretch& s, bool sounding, double samples, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(s.sounding, sounding);
  EXPECT_NEAR(static_cast<double>(s.length()), samples, kSamplesWithin);
}

// A whole session on a machine whose game thread wakes late: the help's three rising tones, then
// five idle minutes on the start screen until the program switches itself off.
TEST(SessionSound, TonesFollowEachOtherToTheSampleAndTheLastBeepIsHeardWhole) {
  RigOptions options;
  Rig rig(options);
  rig.backend().setWakeLatency(kLateWake);
  rig.start();
  rig.run(3);
  rig.key("x");  // the title ends
  rig.run(4);
  ASSERT_FALSE(rig.ended()) << rig.failure();
  rig.key("t");  // the help
  rig.run(3);
  double helpAsked = rig.now();
  rig.key("?");  // its second page
  rig.run(1);
  ASSERT_EQ(rig.backend().tones().size(), 3u);
  rig.key("x");  // back to the start screen
  rig.run(3);
  double idleFrom = rig.now();
  ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }, 340)) << "the idle countdown did not end the program";
  EXPECT_EQ(rig.exitCode(), 0);
  const double ended = rig.now();

  const std::vector<int16_t>& audio = rig.backend().audio();
  ASSERT_EQ(static_cast<int64_t>(audio.size()), sampleAt(ended, options.startClock)) << "sound up to the end";

  // The help: one unbroken stretch of three half-tick tones.
  auto help = stretchesOf(audio, sampleAt(helpAsked, options.startClock), sampleAt(idleFrom, options.startClock));
  std::vector<Stretch> sounding;
  for (const Stretch& s : help)
    if (s.sounding) sounding.push_back(s);
  ASSERT_EQ(sounding.size(), 1u) << "the three tones with no gap between them";
  EXPECT_NEAR(static_cast<double>(sounding[0].length()), 1.5 * kTickSamples, kSamplesWithin);
  auto rising = splitStretch(audio, sounding[0], {1000, 2000, 3000}, kToneSampleRate);
  ASSERT_EQ(rising.size(), 3u) << "1000, 2000 and 3000 Hz in that order";
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(rising[i].hz, 1000.0 * static_cast<double>(i + 1), 5.0);
    EXPECT_NEAR(rising[i].length, 0.5 * kTickSamples, kSamplesWithin);
  }

  // The countdown's end: tone, silence three times, then the beep, which ends with the program.
  auto end = stretchesOf(audio, sampleAt(idleFrom, options.startClock), static_cast<int64_t>(audio.size()));
  ASSERT_GE(end.size(), 8u);
  end.erase(end.begin(), end.end() - 8);
  EXPECT_FALSE(end[0].sounding) << "quiet before";
  const char* names[] = {"tone 1", "silence 1", "tone 2", "silence 2", "tone 3", "silence 3"};
  for (size_t i = 1; i < 7; ++i) expectStretch(end[i], i % 2 == 1, (i % 2 == 1 ? 1 : 3) * kTickSamples, names[i - 1]);
  expectStretch(end[7], true, 0.25 * kRate, "the beep");
  EXPECT_EQ(end[7].end, static_cast<int64_t>(audio.size())) << "the program ended once the beep was over";
  for (size_t i : {1, 3, 5}) {
    auto tone = splitStretch(audio, end[i], {3500}, kToneSampleRate);
    ASSERT_EQ(tone.size(), 1u);
    EXPECT_NEAR(tone[0].hz, 3500, 10);
  }
  auto beep = splitStretch(audio, end[7], {800}, kToneSampleRate);
  ASSERT_EQ(beep.size(), 1u);
  EXPECT_NEAR(beep[0].hz, 800, 2);
}

}  // namespace
}  // namespace zv
