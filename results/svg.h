// A small chart drawer: SVG text written by code, so the report needs no script, no library and
// no network to be seen. Axes with nice round ticks, lines, dots, bars and labelled marks.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zv {

struct ChartPoint {
  double x = 0, y = 0;
  bool hollow = false;  // drawn as a ring instead of a dot
};

struct ChartSeries {
  std::string name;    // written as the group's data-series attribute
  std::string colour;  // CSS colour
  std::vector<ChartPoint> points;
  bool line = true;      // join the points
  bool bars = false;     // a bar from 0 to each point, one x unit wide
  double dotRadius = 3;
  double opacity = 1;
  bool cloud = false;  // many filled dots: drawn as one path of round dots, a third of the bytes
};

struct ChartMark {
  double x = 0, y = 0;
  std::string colour;
  std::string label;  // written beside the mark
};

struct ChartAxis {
  std::string title;  // with its unit
  double min = 0, max = 1;
  // Tick labels; empty: the value with the decimals the ticks' step needs (0,05 apart: two),
  // comma as the decimal sign.
  std::function<std::string(double)> label;
  // Tick positions; empty: nice round steps.
  std::vector<double> ticks;
};

struct Chart {
  std::string title;  // for screen readers and the tooltip
  ChartAxis x, y;
  std::vector<ChartSeries> series;
  std::vector<ChartMark> marks;
};

// Round steps of about `count` ticks covering [min, max].
std::vector<double> niceTicks(double min, double max, int count);
constexpr int kMostDecimals = 6;
// The fewest decimals (at most kMostDecimals) that write every tick exactly: those of their step.
int tickDecimals(const std::vector<double>& ticks);
// A number as the report writes it: `decimals` places, comma as the decimal sign.
std::string formatNumber(double value, int decimals);
// Escapes &, <, >, " for HTML and SVG text.
std::string escapeXml(const std::string& text);

// The chart as an <svg> element that scales to the width of its container.
std::string renderChart(const Chart& chart);

}  // namespace zv
