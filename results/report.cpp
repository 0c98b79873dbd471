#include "results/report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <ostream>
#include <set>

#include "analysis/graphs.h"
#include "platform/host/desktop.h"
#include "platform/host/file_reads.h"
#include "platform/host/files.h"
#include "platform/host/text.h"
#include "platform/pc/machine.h"
#include "platform/pc/numeric.h"
#include "results/screen_picture.h"
#include "results/svg.h"
#include "state/game.h"

namespace zv {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr int kSlowNumbersMarked = 3;
constexpr size_t kLabelledBests = 4;
constexpr double kDistanceBin = 50;     // screen pixels
constexpr size_t kDistanceDots = 3000;  // the newest searches drawn as dots
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                                "#17becf", "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22"};

using GroupKey = std::pair<int, std::string>;  // level, layout

std::string layoutName(const std::string& layout) { return layout == "spiral" ? "spiralė" : "padalijimas"; }
std::string groupName(const GroupKey& k) { return "Lygis " + std::to_string(k.first) + ", " + layoutName(k.second); }
std::string seconds(double v) { return formatNumber(v, 1) + " s"; }

// Days since 1970-01-01 of a civil date.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The local date and time of "2026-01-05T10:00:00+01:00" as seconds of a clock that knows no
// zones: boards are placed by the time of day the player saw. nullopt when it is not such a time.
std::optional<double> wallClock(const std::string& iso) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  if (scanned(iso, "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 || used != 19)
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1900) return std::nullopt;
  return static_cast<double>(daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d))) * kSecondsPerDay +
         h * 3600.0 + mi * 60.0 + s;
}

std::string wallClockText(double t, bool date, bool time) {
  long long days = static_cast<long long>(std::floor(t / kSecondsPerDay));
  long long secs = static_cast<long long>(t - static_cast<double>(days) * kSecondsPerDay);
  // Civil date of a day count.
  long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
  const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
  std::string out;
  if (date) out += formatted("%02u-%02u", mm, dd);
  if (time) out += formatted("%s%02lld:%02lld", date ? " " : "", secs / 3600, secs / 60 % 60);
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool usedHint(const BoardResult& r) { return !r.hintNumbers.empty(); }

// How long each number was searched for, in seconds; numbers the hint key found are left out.
std::array<std::optional<double>, 101> searchSeconds(const BoardResult& r) {
  std::array<std::optional<double>, 101> s{};
  std::set<int> hinted(r.hintNumbers.begin(), r.hintNumbers.end());
  long long previous = 0;
  for (int n = 1; n <= 100; ++n) {
    long long at = r.findMillis[static_cast<size_t>(n - 1)];
    if (!hinted.count(n) && at >= previous) s[static_cast<size_t>(n)] = static_cast<double>(at - previous) / 1000.0;
    previous = at;
  }
  return s;
}

struct Figures {
  size_t boards = 0;
  double best = 0, median = 0, latest = 0, meanWrong = 0;
};

Figures figuresOf(const std::vector<const BoardResult*>& boards) {
  Figures f;
  f.boards = boards.size();
  if (boards.empty()) return f;
  std::vector<double> totals;
  double wrong = 0;
  for (const BoardResult* b : boards) {
    totals.push_back(b->totalSeconds);
    wrong += b->wrongPresses;
  }
  f.best = *std::min_element(totals.begin(), totals.end());
  f.median = median(totals);
  f.latest = totals.back();
  f.meanWrong = wrong / static_cast<double>(boards.size());
  return f;
}

struct Group {
  std::vector<const BoardResult*> plain, hinted;  // in file order
  std::vector<const ReportBoard*> all;
};

std::map<GroupKey, Group> groupsOf(const ReportData& data) {
  std::map<GroupKey, Group> groups;
  for (const ReportBoard& b : data.completed) {
    Group& g = groups[{b.result.level, b.result.layout}];
    (usedHint(b.result) ? g.hinted : g.plain).push_back(&b.result);
    g.all.push_back(&b);
  }
  return groups;
}

std::string colourOf(const std::map<GroupKey, Group>& groups, const GroupKey& key) {
  size_t i = static_cast<size_t>(std::distance(groups.begin(), groups.find(key)));
  return kColours[i % std::size(kColours)];
}

// A time axis in steps a person reads at a glance.
void timeAxis(ChartAxis& axis, double min, double max) {
  static const double steps[] = {60,     300,    900,     1800,    3600,     3 * 3600, 6 * 3600, 12 * 3600,
                                 86400,  2 * 86400, 7 * 86400, 14 * 86400, 28 * 86400, 91 * 86400, 182 * 86400,
                                 364 * 86400};
  if (max - min < 600) {
    min -= 1800;
    max += 1800;
  }
  double step = steps[std::size(steps) - 1];
  for (double s : steps)
    if ((max - min) / s <= 4) {
      step = s;
      break;
    }
  axis.min = min;
  axis.max = max;
  for (double t = std::ceil(min / step) * step; t <= max; t += step) axis.ticks.push_back(t);
  bool days = step >= kSecondsPerDay;
  bool manyDays = std::floor(min / kSecondsPerDay) != std::floor(max / kSecondsPerDay);
  axis.label = [days, manyDays](double t) { return wallClockText(t, days || manyDays, !days); };
  axis.title = days ? "Data (mėnuo-diena)" : "Laikas (" + std::string(manyDays ? "mėnuo-diena " : "") + "val:min)";
}

std::string legend(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string out = "<ul class=\"legend\">";
  for (const auto& [name, colour] : items)
    out += "<li><span class=\"swatch\" style=\"background:" + colour + "\"></span>" + escapeXml(name) + "</li>";
  return out + "</ul>";
}

std::string progressSection(const std::map<GroupKey, Group>& groups) {
  Chart c;
  c.title = "Lentos laikas pagal datą";
  c.y.title = "Lentos laikas (s)";
  double minT = 1e300, maxT = -1e300, maxY = 0;
  std::vector<std::pair<std::string, std::string>> items;
  bool anyHint = false;
  for (const auto& [key, g] : groups) {
    ChartSeries s;
    s.name = groupName(key);
    s.colour = colourOf(groups, key);
    const ChartPoint* best = nullptr;
    for (const ReportBoard* b : g.all) {
      auto t = wallClock(b->result.started);
      if (!t) continue;
      bool hint = usedHint(b->result);
      anyHint |= hint;
      s.points.push_back({*t, b->result.totalSeconds, hint});
      minT = std::min(minT, *t);
      maxT = std::max(maxT, *t);
      maxY = std::max(maxY, b->result.totalSeconds);
    }
    // Points in the order played, so the line runs forwards in time.
    std::stable_sort(s.points.begin(), s.points.end(), [](auto& a, auto& b) { return a.x < b.x; });
    for (const auto& p : s.points)
      if (!p.hollow && (!best || p.y < best->y)) best = &p;
    if (best) c.marks.push_back({best->x, best->y, s.colour, seconds(best->y)});
    if (!s.points.empty()) {
      items.push_back({s.name, s.colour});
      c.series.push_back(std::move(s));
    }
  }
  std::string out = "<section id=\"pazanga\"><h2>Pažanga</h2>";
  if (c.series.empty()) return out + "<p>Nėra lentų su atpažįstama data.</p></section>";
  timeAxis(c.x, minT, maxT);
  std::vector<double> yt = niceTicks(0, maxY * 1.1, 5);
  c.y.min = 0;
  c.y.max = std::max(yt.empty() ? 1.0 : yt.back(), maxY * 1.05);
  // Beyond a few series the labels would hide the points; the table gives the figures.
  if (c.marks.size() > kLabelledBests)
    for (auto& m : c.marks) m.label.clear();
  out += "<p>Kiekvienos baigtos lentos laikas; apskritimu pažymėtas geriausias kiekvieno lygio ir išdėstymo laikas.";
  if (anyHint) out += " Tuščiaviduriai taškai: lentos, baigtos su pagalbos klavišu (į geriausią jos neįskaitomos).";
  out += "</p>" + renderChart(c) + legend(items) + "</section>";
  return out;
}

std::string cells(const Figures& f) {
  auto cell = [](const std::string& v) { return "<td>" + v + "</td>"; };
  if (f.boards == 0) return cell("0") + cell("–") + cell("–") + cell("–") + cell("–");
  return cell(std::to_string(f.boards)) + cell(seconds(f.best)) + cell(seconds(f.median)) + cell(seconds(f.latest)) +
         cell(formatNumber(f.meanWrong, 1));
}

std::string tableSection(const std::map<GroupKey, Group>& groups) {
  std::string out =
      "<section id=\"lentele\"><h2>Lentelė</h2><div class=\"scroll\"><table><thead><tr><th>Lygis</th>"
      "<th>Išdėstymas</th><th>Lentos</th><th>Geriausias</th><th>Mediana</th><th>Paskutinis</th>"
      "<th>Klaidingi paspaudimai (vid.)</th></tr></thead><tbody>";
  bool anyHint = false;
  for (const auto& [key, g] : groups) {
    std::string head = "<td>" + std::to_string(key.first) + "</td><td>" + layoutName(key.second) + "</td>";
    out += "<tr class=\"plain\">" + head + cells(figuresOf(g.plain)) + "</tr>";
    if (!g.hinted.empty()) {
      anyHint = true;
      out += "<tr class=\"hint\"><td></td><td>su pagalbos klavišu</td>" + cells(figuresOf(g.hinted)) + "</tr>";
    }
  }
  out += "</tbody></table></div>";
  if (anyHint) out += "<p>Lentos, kuriose skaičių rado pagalbos klavišas, skaičiuojamos atskirai.</p>";
  return out + "</section>";
}

std::string numbersChart(const GroupKey& key, const Group& g) {
  std::array<double, 101> sum{};
  std::array<int, 101> count{};
  for (const ReportBoard* b : g.all) {
    auto s = searchSeconds(b->result);
    for (int n = 1; n <= 100; ++n)
      if (s[static_cast<size_t>(n)]) {
        sum[static_cast<size_t>(n)] += *s[static_cast<size_t>(n)];
        ++count[static_cast<size_t>(n)];
      }
  }
  Chart c;
  c.title = "Vidutinė kiekvieno skaičiaus paieškos trukmė";
  c.x = {"Skaičius", 0.5, 100.5, {}, {1, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}};
  c.y.title = "Paieškos trukmė (s)";
  ChartSeries bars;
  bars.name = "mean search";
  bars.colour = "#4a7ab5";
  bars.bars = true;
  bars.line = false;
  double maxY = 0;
  std::vector<std::pair<double, int>> slow;
  for (int n = 1; n <= 100; ++n) {
    if (!count[static_cast<size_t>(n)]) continue;
    double mean = sum[static_cast<size_t>(n)] / count[static_cast<size_t>(n)];
    bars.points.push_back({static_cast<double>(n), mean});
    maxY = std::max(maxY, mean);
    slow.push_back({mean, n});
  }
  std::string out = "<h3>Kurie skaičiai ieškomi ilgiausiai</h3><p>" + escapeXml(groupName(key)) + ": " +
                    std::to_string(g.all.size()) +
                    " lent. (paskutinės lentos lygis ir išdėstymas); vidutinė kiekvieno skaičiaus paieškos trukmė "
                    "nuo ankstesnio skaičiaus radimo.</p>";
  if (bars.points.empty()) return out + "<p>Nėra paieškų be pagalbos klavišo.</p>";
  std::sort(slow.begin(), slow.end(), [](auto& a, auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < slow.size() && i < kSlowNumbersMarked; ++i)
    c.marks.push_back({static_cast<double>(slow[i].second), slow[i].first, "#b22222",
                       "Nr. " + std::to_string(slow[i].second) + ": " + seconds(slow[i].first)});
  c.y.min = 0;
  c.y.max = maxY * 1.15;
  c.series.push_back(std::move(bars));
  return out + renderChart(c);
}

double centreDistance(const ButtonRect& a, const ButtonRect& b) {
  double ax = (a.x1 + a.x2) / 2.0, ay = (a.y1 + a.y2) / 2.0, bx = (b.x1 + b.x2) / 2.0, by = (b.y1 + b.y2) / 2.0;
  return std::hypot(ax - bx, ay - by);
}

std::string distanceChart(const ReportData& data, const Group& g) {
  std::string out = "<h3>Paieška ir atstumas</h3>";
  std::vector<ChartPoint> dots;  // newest boards first
  std::map<int, std::pair<double, int>> bins;
  double maxX = 0, maxY = 0;
  for (auto it = g.all.rbegin(); it != g.all.rend(); ++it) {
    auto layout = data.layouts.find((*it)->board);
    if ((*it)->board.empty() || layout == data.layouts.end()) continue;
    auto s = searchSeconds((*it)->result);
    for (int n = 2; n <= 100; ++n) {
      if (!s[static_cast<size_t>(n)]) continue;
      double d = centreDistance(layout->second[static_cast<size_t>(n - 2)], layout->second[static_cast<size_t>(n - 1)]);
      double t = *s[static_cast<size_t>(n)];
      if (dots.size() < kDistanceDots) dots.push_back({d, t});
      auto& bin = bins[static_cast<int>(d / kDistanceBin)];
      bin.first += t;
      ++bin.second;
      maxX = std::max(maxX, d);
      maxY = std::max(maxY, t);
    }
  }
  if (bins.empty())
    return out + "<p>Atstumo tarp skaičių dar nėra iš ko parodyti: lentų failas " + std::string(kBoardFile) +
           " šių lentų neturi.</p>";
  Chart c;
  c.title = "Paieškos trukmė pagal atstumą nuo ankstesnio skaičiaus";
  c.x.title = "Atstumas nuo ankstesnio skaičiaus (ekrano taškai)";
  c.x.min = 0;
  c.x.max = std::max(1.0, maxX);
  c.y.title = "Paieškos trukmė (s)";
  c.y.min = 0;
  c.y.max = std::max(0.1, maxY * 1.05);
  ChartSeries cloud;
  cloud.name = "searches";
  cloud.colour = "#888";
  cloud.line = false;
  cloud.dotRadius = 1.6;
  cloud.opacity = 0.45;
  cloud.points = std::move(dots);
  ChartSeries means;
  means.name = "mean by distance";
  means.colour = "#d62728";
  for (const auto& [bin, v] : bins) means.points.push_back({(bin + 0.5) * kDistanceBin, v.first / v.second});
  c.series.push_back(std::move(cloud));
  c.series.push_back(std::move(means));
  return out + "<p>Kiekviena pilka dėmė: vieno skaičiaus paieška; raudona linija: vidurkis kas " +
         formatNumber(kDistanceBin, 0) + " taškų (ekranas 640×480).</p>" + renderChart(c);
}

std::string timeSection(const ReportData& data, const std::map<GroupKey, Group>& groups) {
  const BoardResult& latest = data.completed.back().result;
  GroupKey key{latest.level, latest.layout};
  const Group& g = groups.at(key);
  return "<section id=\"laikas\"><h2>Kur dingsta laikas</h2>" + numbersChart(key, g) + distanceChart(data, g) +
         "</section>";
}

// The latest board's graphs, drawn by the game's own code on a screen no one sees: from the
// press log's game-clock times where it has them (the very values the game drew from), else from
// the history's ms, put on the clock's ticks.
std::array<std::string, 2> latestGraphs(const BoardResult& r, const BoardClock* clock) {
  OffscreenBackend backend;
  Machine machine(backend, {});
  Game g(machine);
  g.round.foundCount = 100;
  g.FoundTimes[0] = 0;
  if (clock) {
    for (int n = 1; n <= 100; ++n) g.FoundTimes[static_cast<size_t>(n)] = clock->found[static_cast<size_t>(n)];
    g.round.clockHours = static_cast<float>(clock->shown[0]);
    g.round.clockMinutes = static_cast<float>(clock->shown[1]);
    g.round.clockSeconds = static_cast<float>(clock->shown[2]);
  } else {
    auto onTick = [](double s) { return static_cast<float>(std::round(s * kTicksPerSecond) / kTicksPerSecond); };
    for (int n = 1; n < 100; ++n)
      g.FoundTimes[static_cast<size_t>(n)] =
          onTick(static_cast<double>(r.findMillis[static_cast<size_t>(n - 1)]) / 1000.0);
    g.FoundTimes[100] = onTick(r.totalSeconds);
    float total = g.FoundTimes[100];
    g.round.clockHours = std::floor(total / 3600);
    g.round.clockMinutes = std::floor(total / 60) - 60 * g.round.clockHours;
    g.round.clockSeconds = std::floor(total) - 60 * g.round.clockMinutes - 3600 * g.round.clockHours;
  }
  std::array<std::string, 2> uris;
  paintFoundGraph(g);
  uris[0] = screenPictureUri(g.scr);
  paintDurationGraph(g);
  uris[1] = screenPictureUri(g.scr);
  return uris;
}

std::string latestSection(const ReportData& data) {
  const ReportBoard& b = data.completed.back();
  auto found = data.clocks.find(b.board);
  auto uris = latestGraphs(b.result, b.board.empty() || found == data.clocks.end() ? nullptr : &found->second);
  std::string when = b.result.started.substr(0, 16);
  std::replace(when.begin(), when.end(), 'T', ' ');
  return "<section id=\"paskutine\"><h2>Paskutinė lenta</h2><p>" + escapeXml(when) + ", " +
         escapeXml(groupName({b.result.level, b.result.layout})) + ", " + seconds(b.result.totalSeconds) +
         ". Abu grafikai tokie, kokius rodo žaidimas.</p><div class=\"scroll\">"
         "<img class=\"graph\" alt=\"Surastų skaičių priklausomybė nuo laiko\" width=\"640\" height=\"480\" src=\"" +
         uris[0] +
         "\"><img class=\"graph\" alt=\"Skaičių ieškojimo trukmės priklausomybė nuo laiko\" width=\"640\" "
         "height=\"480\" src=\"" +
         uris[1] + "\"></div></section>";
}

const char* kStyle =
    "body{font-family:sans-serif;margin:0 auto;padding:12px;max-width:800px;color:#222;background:#fff;"
    "line-height:1.4}"
    "h1{font-size:1.6em;margin:.3em 0}h2{font-size:1.25em;margin:1.4em 0 .4em;border-bottom:2px solid #4a7ab5}"
    "h3{font-size:1.05em;margin:1em 0 .3em}"
    // A chart's text stays at least 12 px: on a narrow screen its section scrolls sideways.
    ".chart{display:block;width:100%;min-width:444px;height:auto}section{overflow-x:auto}"
    ".legend{list-style:none;padding:0;margin:.3em 0;display:flex;flex-wrap:wrap;gap:.3em 1.2em}"
    ".swatch{display:inline-block;width:.9em;height:.9em;margin-right:.35em;vertical-align:-.1em;border-radius:50%}"
    ".scroll{overflow-x:auto}table{border-collapse:collapse;width:100%}"
    "th,td{padding:.3em .5em;text-align:right;border-bottom:1px solid #ddd;white-space:nowrap}"
    "th:nth-child(-n+2),td:nth-child(-n+2){text-align:left}th{background:#eef2f8;white-space:normal}"
    "tr.hint td{color:#666;font-style:italic}"
    // The game's pictures at their own size, pixel for pixel; a narrow screen scrolls them sideways.
    ".graph{display:block;width:640px;max-width:none;height:480px;margin:.5em 0}"
    "@media (max-width:600px){body{padding:8px}table{font-size:.75em}th,td{padding:.3em .2em}"
    "th,td:nth-child(2){white-space:normal}th{overflow-wrap:anywhere}}"
    ".note{background:#fff6e0;padding:.5em .8em;border-left:4px solid #e0a800}";

std::string page(const std::string& body) {
  return "<!doctype html>\n<html lang=\"lt\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>Zorvandeliskas: rezultatai</title><style>" +
         std::string(kStyle) + "</style></head><body><h1>Rezultatai</h1>" + body + "</body></html>\n";
}

std::string countsLine(const ReportData& data) {
  std::string out;
  if (data.unfinished) out += " Nebaigtų lentų: " + std::to_string(data.unfinished) + ".";
  if (data.damaged)
    out += " Sugadintų eilučių praleista: " + std::to_string(data.damaged) + ".";
  return out;
}

}  // namespace

std::string buildReport(const ReportData& data) {
  if (!data.historyFound)
    return page("<p class=\"note\" id=\"empty\">Rezultatų dar nėra: failo " + std::string(kHistoryFile) +
                " nėra. Jis atsiranda, kai baigiama pirma lenta.</p>");
  if (data.completed.empty())
    return page("<p class=\"note\" id=\"empty\">Rezultatų dar nėra: nebaigta nė viena lenta." + countsLine(data) +
                "</p>");
  auto groups = groupsOf(data);
  std::string summary = "<p id=\"summary\">Baigtų lentų: " + std::to_string(data.completed.size()) + "." +
                        countsLine(data) + "</p>";
  return page(summary + progressSection(groups) + tableSection(groups) + timeSection(data, groups) +
              latestSection(data));
}

std::string reportFromDirectory(const std::filesystem::path& gameDirectory) {
  try {
    return buildReport(readReportData(gameDirectory));
  } catch (const FileError& e) {
    return page("<p class=\"note\" id=\"empty\">Rezultatų perskaityti nepavyko: " + escapeXml(e.what()) + "</p>");
  }
}

int writeReport(const ReportRequest& request, std::ostream& out, std::ostream& err) {
  std::filesystem::path file = request.file ? *request.file : request.gameDirectory / kReportFile;
  std::string html;
  try {
    html = buildReport(readReportData(request.gameDirectory));
  } catch (const FileError& e) {
    err << "zorvandeliskas: " << e.what() << "\n";
    return 1;
  }
  // Whole or not at all, like every other file, and never through a link.
  std::string problem;
  if (!replaceFileWhole(file, html, problem)) {
    err << "zorvandeliskas: " << file.string() << ": cannot write the report: " << problem << "\n";
    return 1;
  }
  out << file.string() << "\n";
  if (request.open) {
    std::string problem;
    if (!openWithDesktop(file, problem)) {
      err << "zorvandeliskas: cannot open " << file.string() << ": " << problem << "\n";
      return 1;
    }
  }
  return 0;
}


}  // namespace zv
