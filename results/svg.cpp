#include "results/svg.h"

#include <algorithm>
#include <cmath>

#include "platform/host/text.h"

namespace zv {

namespace {

// The drawing's own units; the picture scales to the page's width, and at a phone's 390 px the
// 13-unit text is still about 10 px high.
constexpr double kWidth = 480, kHeight = 300;
constexpr double kLeft = 52, kRight = 12, kTop = 14, kBottom = 46;
constexpr double kFontSize = 13;

std::string num(double v) { return formatted("%.1f", v); }

struct Frame {
  const Chart& chart;
  double px(double x) const { return kLeft + scale(x, chart.x) * (kWidth - kLeft - kRight); }
  double py(double y) const { return kHeight - kBottom - scale(y, chart.y) * (kHeight - kTop - kBottom); }
  static double scale(double v, const ChartAxis& a) {
    double span = a.max - a.min;
    if (!(span > 0) || !std::isfinite(span)) return 0.5;
    return std::clamp((v - a.min) / span, 0.0, 1.0);
  }
};

std::string tickLabel(const ChartAxis& a, double v) {
  if (a.label) return a.label(v);
  return formatNumber(v, std::abs(v - std::round(v)) < 1e-9 ? 0 : 1);
}

std::vector<double> ticksOf(const ChartAxis& a, int count) {
  if (!a.ticks.empty()) return a.ticks;
  return niceTicks(a.min, a.max, count);
}

void axes(const Chart& c, const Frame& f, std::string& out) {
  const double x0 = kLeft, x1 = kWidth - kRight, y0 = kHeight - kBottom, y1 = kTop;
  out += "<g font-size=\"" + num(kFontSize) + "\" fill=\"#333\">";
  for (double t : ticksOf(c.y, 5)) {
    double y = f.py(t);
    out += "<line x1=\"" + num(x0) + "\" y1=\"" + num(y) + "\" x2=\"" + num(x1) + "\" y2=\"" + num(y) +
           "\" stroke=\"#ddd\"/>";
    out += "<text x=\"" + num(x0 - 4) + "\" y=\"" + num(y + 4) + "\" text-anchor=\"end\">" +
           escapeXml(tickLabel(c.y, t)) + "</text>";
  }
  for (double t : ticksOf(c.x, 5)) {
    double x = f.px(t);
    out += "<line x1=\"" + num(x) + "\" y1=\"" + num(y0) + "\" x2=\"" + num(x) + "\" y2=\"" + num(y0 + 4) +
           "\" stroke=\"#333\"/>";
    out += "<text x=\"" + num(x) + "\" y=\"" + num(y0 + 17) + "\" text-anchor=\"middle\">" +
           escapeXml(tickLabel(c.x, t)) + "</text>";
  }
  out += "<line x1=\"" + num(x0) + "\" y1=\"" + num(y0) + "\" x2=\"" + num(x1) + "\" y2=\"" + num(y0) +
         "\" stroke=\"#333\"/>";
  out += "<line x1=\"" + num(x0) + "\" y1=\"" + num(y0) + "\" x2=\"" + num(x0) + "\" y2=\"" + num(y1) +
         "\" stroke=\"#333\"/>";
  out += "<text x=\"" + num((x0 + x1) / 2) + "\" y=\"" + num(kHeight - 6) + "\" text-anchor=\"middle\">" +
         escapeXml(c.x.title) + "</text>";
  out += "<text transform=\"translate(13 " + num((y0 + y1) / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
         escapeXml(c.y.title) + "</text>";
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
    double width = 0.6 * kFontSize * static_cast<double>(m.label.size());
    double baseline = std::max(kTop + 10, y - 8);
    LabelBox box{right ? x + 10 : x - 10 - width, right ? x + 10 + width : x - 10, baseline - kFontSize, baseline + 2};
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
  double raw = (max - min) / count;
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double norm = raw / magnitude;
  double step = (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * magnitude;
  for (double t = std::ceil(min / step - 1e-9) * step; t <= max + step * 1e-9; t += step)
    ticks.push_back(std::abs(t) < step * 1e-9 ? 0 : t);
  return ticks;
}

std::string formatNumber(double value, int decimals) {
  std::string s = formatted("%.*f", std::clamp(decimals, 0, 6), value);
  std::replace(s.begin(), s.end(), '.', ',');
  if (s.front() == '-' && s.find_first_not_of("-0,") == std::string::npos) s.erase(0, 1);  // no "-0,0"
  return s;
}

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
