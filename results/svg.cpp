#include "results/svg.h"

#include <algorithm>
#include <cmath>

#include "platform/host/text.h"

namespace zv {

namespace {

// The drawing's own units; the picture scales to the page's width. Its text is 13 units high, and
// on a narrow screen the page's style makes it 16 (kNarrowFontSize), so that at a phone's 390 px
// it is still about 12 px high: the layout leaves room for the larger.
constexpr double kWidth = 480, kHeight = 300;
constexpr double kRight = 12, kTop = 14, kBottom = 46;
constexpr double kFontSize = 13, kNarrowFontSize = 16;
// The band of the y axis's turned title, its baseline, and the gap before the tick labels.
constexpr double kTitleBand = 20, kTitleBaseline = 16, kLabelGap = 4;
// A sans-serif character's width at most, in ems (digits are about 0.56-0.64).
constexpr double kCharWidth = 0.64;

// One decimal keeps the text short. Opacity passes through here too, so it takes effect in steps
// of 0.1.
std::string num(double v) { return formatted("%.1f", v); }

double textWidth(const std::string& text, double fontSize) {
  // Characters, not bytes: UTF-8's continuation bytes do not count.
  auto chars = std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  return kCharWidth * fontSize * static_cast<double>(chars);
}

std::vector<double> ticksOf(const ChartAxis& a, int count) {
  if (!a.ticks.empty()) return a.ticks;
  return niceTicks(a.min, a.max, count);
}

// An axis's ticks and what they are labelled.
struct AxisTicks {
  std::vector<double> at;
  std::vector<std::string> labels;
};

AxisTicks axisTicks(const ChartAxis& a, int count) {
  AxisTicks t;
  t.at = ticksOf(a, count);
  const int decimals = tickDecimals(t.at);
  for (double v : t.at) t.labels.push_back(a.label ? a.label(v) : formatNumber(v, decimals));
  return t;
}

struct Frame {
  const Chart& chart;
  AxisTicks xTicks = axisTicks(chart.x, 5), yTicks = axisTicks(chart.y, 5);
  // Room on the left for the widest y label at the larger text.
  double left = [this] {
    double widest = 0;
    for (const std::string& l : yTicks.labels) widest = std::max(widest, textWidth(l, kNarrowFontSize));
    return kTitleBand + kLabelGap + std::max(widest, 2 * kNarrowFontSize);
  }();
  // Room on the right for half the last x label, when it stands near the end.
  double right = [this] {
    if (xTicks.at.empty() || scale(xTicks.at.back(), chart.x) < 0.9) return kRight;
    return std::max(kRight, textWidth(xTicks.labels.back(), kNarrowFontSize) / 2 + 2);
  }();
  double px(double x) const { return left + scale(x, chart.x) * (kWidth - left - right); }
  double py(double y) const { return kHeight - kBottom - scale(y, chart.y) * (kHeight - kTop - kBottom); }
  static double scale(double v, const ChartAxis& a) {
    double span = a.max - a.min;
    if (!(span > 0) || !std::isfinite(span)) return 0.5;
    return std::clamp((v - a.min) / span, 0.0, 1.0);
  }
};

void axes(const Chart& c, const Frame& f, std::string& out) {
  const double x0 = f.left, x1 = kWidth - f.right, y0 = kHeight - kBottom, y1 = kTop;
  out += "<g font-size=\"" + num(kFontSize) + "\" fill=\"#333\">";
  for (size_t i = 0; i < f.yTicks.at.size(); ++i) {
    double y = f.py(f.yTicks.at[i]);
    out += "<line x1=\"" + num(x0) + "\" y1=\"" + num(y) + "\" x2=\"" + num(x1) + "\" y2=\"" + num(y) +
           "\" stroke=\"#ddd\"/>";
    out += "<text x=\"" + num(x0 - kLabelGap) + "\" y=\"" + num(y + 4) + "\" text-anchor=\"end\">" +
           escapeXml(f.yTicks.labels[i]) + "</text>";
  }
  for (size_t i = 0; i < f.xTicks.at.size(); ++i) {
    double x = f.px(f.xTicks.at[i]);
    out += "<line x1=\"" + num(x) + "\" y1=\"" + num(y0) + "\" x2=\"" + num(x) + "\" y2=\"" + num(y0 + 4) +
           "\" stroke=\"#333\"/>";
    out += "<text x=\"" + num(x) + "\" y=\"" + num(y0 + 17) + "\" text-anchor=\"middle\">" +
           escapeXml(f.xTicks.labels[i]) + "</text>";
  }
  out += "<line x1=\"" + num(x0) + "\" y1=\"" + num(y0) + "\" x2=\"" + num(x1) + "\" y2=\"" + num(y0) +
         "\" stroke=\"#333\"/>";
  out += "<line x1=\"" + num(x0) + "\" y1=\"" + num(y0) + "\" x2=\"" + num(x0) + "\" y2=\"" + num(y1) +
         "\" stroke=\"#333\"/>";
  out += "<text x=\"" + num((x0 + x1) / 2) + "\" y=\"" + num(kHeight - 6) + "\" text-anchor=\"middle\">" +
         escapeXml(c.x.title) + "</text>";
  out += "<text transform=\"translate(" + num(kTitleBaseline) + " " + num((y0 + y1) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">" + escapeXml(c.y.title) + "</text>";
  out += "</g>";
}

void series(const ChartSeries& s, const Frame& f, const Chart& c, std::string& out) {
  const std::string colour = escapeXml(s.colour);
  out += "<g class=\"series\" data-series=\"" + escapeXml(s.name) + "\" opacity=\"" + num(s.opacity) + "\">";
  if (s.bars) {
    double unit = f.px(c.x.min + 1) - f.px(c.x.min);
    double w = std::max(1.0, unit * 0.8);
    for (const auto& p : s.points) {
      double top = f.py(p.y), base = f.py(std::max(c.y.min, 0.0));
      out += "<rect x=\"" + num(f.px(p.x) - w / 2) + "\" y=\"" + num(top) + "\" width=\"" + num(w) +
             "\" height=\"" + num(std::max(0.0, base - top)) + "\" fill=\"" + colour + "\"/>";
    }
  } else {
    if (s.line && s.points.size() > 1) {
      out += "<polyline fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\" points=\"";
      for (const auto& p : s.points) out += num(f.px(p.x)) + "," + num(f.py(p.y)) + " ";
      out += "\"/>";
    }
    if (s.cloud) {
      // A line of no length with round ends is a dot as wide as the line.
      out += "<path fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + num(2 * s.dotRadius) +
             "\" stroke-linecap=\"round\" d=\"";
      // Appended piece by piece: GCC 12 takes `"M" + std::string` for an overlapping copy.
      for (const auto& p : s.points) out.append("M").append(num(f.px(p.x))).append(" ").append(num(f.py(p.y))).append("h0");
      out += "\"/></g>";
      return;
    }
    for (const auto& p : s.points) {
      out += "<circle cx=\"" + num(f.px(p.x)) + "\" cy=\"" + num(f.py(p.y)) + "\" r=\"" + num(s.dotRadius) + "\" ";
      out += p.hollow ? "fill=\"#fff\" stroke=\"" + colour + "\"/>" : "fill=\"" + colour + "\"/>";
    }
  }
  out += "</g>";
}

struct LabelBox {
  double left, right, top, bottom;
  bool overlaps(const LabelBox& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

void marks(const Chart& c, const Frame& f, std::string& out) {
  // Every mark's ring is kept clear as well as the labels placed before.
  std::vector<LabelBox> placed;
  for (const auto& m : c.marks) {
    double x = f.px(m.x), y = f.py(m.y);
    placed.push_back({x - 9, x + 9, y - 9, y + 9});
  }
  for (const auto& m : c.marks) {
    double x = f.px(m.x), y = f.py(m.y);
    const std::string colour = escapeXml(m.colour);
    out += "<g class=\"mark\"><circle cx=\"" + num(x) + "\" cy=\"" + num(y) +
           "\" r=\"7\" fill=\"none\" stroke-width=\"2\" stroke=\"" + colour + "\"/>";
    // The label goes to the side with room, and below any label it would cover.
    bool right = x < kWidth * 0.7;
    // Kept clear at the larger text of a narrow screen.
    double width = textWidth(m.label, kNarrowFontSize);
    double baseline = std::max(kTop + kNarrowFontSize, y - 8);
    LabelBox box{right ? x + 10 : x - 10 - width, right ? x + 10 + width : x - 10, baseline - kNarrowFontSize,
                 baseline + 3};
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& p : placed)
        if (box.overlaps(p)) {
          double shift = p.bottom - box.top + 1;
          box.top += shift;
          box.bottom += shift;
          baseline += shift;
          moved = true;
        }
    }
    placed.push_back(box);
    out += "<text x=\"" + num(right ? x + 10 : x - 10) + "\" y=\"" + num(baseline) +
           "\" font-size=\"" + num(kFontSize) + "\" font-weight=\"bold\" fill=\"" + colour +
           // A white halo keeps the label readable over the lines it crosses.
           "\" stroke=\"#fff\" stroke-width=\"4\" paint-order=\"stroke\" text-anchor=\"" +
           (right ? "start" : "end") + "\">" + escapeXml(m.label) + "</text></g>";
  }
}

}  // namespace

std::vector<double> niceTicks(double min, double max, int count) {
  std::vector<double> ticks;
  if (!std::isfinite(min) || !std::isfinite(max) || count < 1) return ticks;
  if (max <= min) return {min};
  // For 0 to 47 and a count of 5, raw is 9.4, magnitude 1 and the step 10, giving 0, 10, 20, 30
  // and 40.
  double raw = (max - min) / count;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double norm = raw / magnitude;
  double step = (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * magnitude;
  // The small tolerances keep a tick that rounding has pushed just past either end, and turn a
  // near-zero sum into a plain 0.
  for (double t = std::ceil(min / step - 1e-9) * step; t <= max + step * 1e-9; t += step)
    ticks.push_back(std::abs(t) < step * 1e-9 ? 0 : t);
  return ticks;
}

int tickDecimals(const std::vector<double>& ticks) {
  // The places the ticks' step needs: ticks on round steps are multiples of it (to a rounding error).
  double step = 0;
  for (size_t i = 1; i < ticks.size(); ++i) {
    double gap = std::abs(ticks[i] - ticks[i - 1]);
    if (gap > 0 && (step == 0 || gap < step)) step = gap;
  }
  const double tolerance = step > 0 ? step * 1e-6 : 1e-9;
  for (int decimals = 0; decimals < kMostDecimals; ++decimals) {
    const double unit = std::pow(10.0, -decimals);
    bool exact = std::all_of(ticks.begin(), ticks.end(), [&](double t) {
      return !std::isfinite(t) || std::abs(t - std::round(t / unit) * unit) <= tolerance;
    });
    if (exact) return decimals;
  }
  return kMostDecimals;
}

std::string formatNumber(double value, int decimals) {
  std::string s = formatted("%.*f", std::clamp(decimals, 0, kMostDecimals), value);
  std::replace(s.begin(), s.end(), '.', ',');
  if (s.front() == '-' && s.find_first_not_of("-0,") == std::string::npos) s.erase(0, 1);  // no "-0,0"
  return s;
}

// Attributes in this drawing use double quotes, so an apostrophe can stay as it is.
std::string escapeXml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string renderChart(const Chart& chart) {
  Frame f{chart};
  std::string out = "<svg class=\"chart\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
                    "\" role=\"img\" aria-label=\"" + escapeXml(chart.title) + "\" font-family=\"sans-serif\">";
  out += "<title>" + escapeXml(chart.title) + "</title>";
  axes(chart, f, out);
  for (const auto& s : chart.series) series(s, f, chart, out);
  marks(chart, f, out);
  return out + "</svg>";
}

}  // namespace zv
