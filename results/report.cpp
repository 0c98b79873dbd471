/*
 * Builds the results report, a single HTML page with its styles, charts and pictures inside it.
 * buildReport takes figures already gathered in ReportData and chooses between a short note, one
 * participant's sections or a section for each participant; participantSections then joins the
 * progress chart, the table, the search-time charts, the latest board's graphs and its pointer
 * path. Each section is a function that returns HTML text, and page wraps the joined text in the
 * document. reportFromDirectory returns the page, with read failures told on it, while writeReport
 * puts it in a file and reports failures by message and exit code. chosenPath makes a lone
 * fragment for a board picked later.
 */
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
#include "results/path_chart.h"
#include "results/screen_picture.h"
#include "results/statistics.h"
#include "results/svg.h"
#include "state/game.h"

namespace zv {

namespace {

constexpr double kSecondsPerDay = 86400;
// How many of the slowest numbers get a mark and a label on the chart of numbers.
constexpr int kSlowNumbersMarked = 3;
// With more groups than this, the best times keep their circles on the progress chart but lose
// their labels.
constexpr size_t kLabelledBests = 4;
// The width of one distance bin. distanceChart turns bin numbers back into pixels with it, so it
// must match the width that the bins in SearchFigures were counted with.
constexpr double kDistanceBin = 50;     // screen pixels
constexpr size_t kDistanceDots = 3000;  // the newest searches drawn as dots
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                                "#17becf", "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22"};

using GroupKey = std::pair<int, std::string>;  // level, layout

// Every layout other than "spiral" is shown as "padalijimas", an empty or unknown one too.
std::string layoutName(const std::string& layout) { return layout == "spiral" ? "spiralė" : "padalijimas"; }
std::string groupName(const GroupKey& k) { return "Lygis " + std::to_string(k.first) + ", " + layoutName(k.second); }
std::string seconds(double v) { return formatNumber(v, 1) + " s"; }

// Writes a time in seconds as month-day, hours:minutes or both. The value is split as it stands,
// with no time zone applied: 90061 is day 1 and 3661 seconds, so "01-02 01:01". Rounding down with
// floor keeps the seconds of the day from 0 up for negative times as well.
std::string wallClockText(double t, bool date, bool time) {
  long long days = static_cast<long long>(std::floor(t / kSecondsPerDay));
  long long secs = static_cast<long long>(t - static_cast<double>(days) * kSecondsPerDay);
  // Civil date of a day count.
  long long z = days + 719468;
  // An era is 400 years, 146097 days. Negative days are shifted first because integer division
  // rounds towards zero, not down.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 and 11 are January and February; hence the step of minus 9
  // below. Day count 0 gives doy 306, mp 10 and the result 01-01. The year is not worked out,
  // since labels do not show it.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
  const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
  std::string out;
  if (date) out += formatted("%02u-%02u", mm, dd);
  if (time) out += formatted("%s%02lld:%02lld", date ? " " : "", secs / 3600, secs / 60 % 60);
  return out;
}

// Every level and layout a participant completed a test board at, in order: their colours.
std::vector<GroupKey> groupKeys(const ParticipantStats& p) {
  // The set both sorts the keys and drops those that occur with and without hints. Practice groups
  // are left out.
  std::set<GroupKey> keys;
  for (const auto* groups : {&p.plain, &p.hinted})
    for (const auto& [key, g] : *groups) keys.insert(key);
  return {keys.begin(), keys.end()};
}

std::string colourOf(const std::vector<GroupKey>& keys, const GroupKey& key) {
  // The colour follows from the key's place in the list, so a group's colour depends on which
  // other groups the participant has. From the eleventh key on, the colours repeat.
  size_t i = static_cast<size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
  return kColours[i % std::size(kColours)];
}

// A time axis in steps a person reads at a glance.
void timeAxis(ChartAxis& axis, double min, double max) {
  static const double steps[] = {60,     300,    900,     1800,    3600,     3 * 3600, 6 * 3600, 12 * 3600,
                                 86400,  2 * 86400, 7 * 86400, 14 * 86400, 28 * 86400, 91 * 86400, 182 * 86400,
                                 364 * 86400};
  // Times close together, or one single time, would give an axis of almost no width. One lone
  // board gets half an hour on each side: 3600 s in all, for which the loop below picks the 900 s
  // step.
  if (max - min < 600) {
    min -= 1800;
    max += 1800;
  }
  // The steps are tried from the smallest, and the first that divides the span into at most four
  // wins. A span too long for all of them keeps the largest step and simply gets more ticks.
  double step = steps[std::size(steps) - 1];
  for (double s : steps)
    if ((max - min) / s <= 4) {
      step = s;
      break;
    }
  axis.min = min;
  axis.max = max;
  // Ticks fall on whole multiples of the step, not on the first board's time, so an hourly axis
  // has them on the hour.
  for (double t = std::ceil(min / step) * step; t <= max; t += step) axis.ticks.push_back(t);
  bool days = step >= kSecondsPerDay;
  // A span of a few hours can still cross midnight; the labels then need the date beside the time
  // to be told apart.
  bool manyDays = std::floor(min / kSecondsPerDay) != std::floor(max / kSecondsPerDay);
  // The flags are captured by value because the label function is called after this function has
  // returned.
  axis.label = [days, manyDays](double t) { return wallClockText(t, days || manyDays, !days); };
  axis.title = days ? "Data (mėnuo-diena)" : "Laikas (" + std::string(manyDays ? "mėnuo-diena " : "") + "val:min)";
}

std::string legend(const std::vector<std::pair<std::string, std::string>>& items) {
  // Names are escaped here, so callers pass them as plain text; the colours go in unescaped and
  // have to be valid CSS values.
  std::string out = "<ul class=\"legend\">";
  for (const auto& [name, colour] : items)
    out += "<li><span class=\"swatch\" style=\"background:" + colour + "\"></span>" + escapeXml(name) + "</li>";
  return out + "</ul>";
}

// What the search-time charts leave out, said under them.
std::string searchNote(const SearchFigures& s) {
  std::string out = "<p class=\"chart-note\">Laikas, praleistas meniu, pagalbos ir kituose languose, iš paieškos "
                    "atimtas";
  out += s.withDialogs ? " (" + std::to_string(s.withDialogs) + " lent. tokių langų turėjo)." : " (šios lentos jų neturėjo).";
  if (s.hintBoards)
    out += " Lentos su pagalbos klavišu (" + std::to_string(s.hintBoards) + ") čia neįtrauktos; jos lentelėje atskirai.";
  return out + "</p>";
}

// Draws one line per level and layout, with each group's best time marked. Groups without points
// get neither a series nor a legend entry, and if none is left, the section says so in place of a
// chart.
std::string progressSection(const ParticipantReport& p, const std::string& id) {
  Chart c;
  c.title = "Lentos laikas pagal datą";
  c.y.title = "Lentos laikas (s)";
  // Start values that any real point replaces. They are not used as they stand, because the
  // function returns before the axes are set when no series has points.
  double minT = 1e300, maxT = -1e300, maxY = 0;
  std::vector<std::pair<std::string, std::string>> items;
  bool anyHint = false;
  const std::vector<GroupKey> keys = groupKeys(p.stats);
  for (const auto& [key, points] : p.progress) {
    ChartSeries s;
    s.name = groupName(key);
    s.colour = colourOf(keys, key);
    const ChartPoint* best = nullptr;
    for (const ProgressPoint& b : points) {
      anyHint |= b.hint;
      s.points.push_back({b.when, b.total, b.hint});
      minT = std::min(minT, b.when);
      maxT = std::max(maxT, b.when);
      maxY = std::max(maxY, b.total);
    }
    // Points in the order played, so the line runs forwards in time.
    std::stable_sort(s.points.begin(), s.points.end(), [](auto& a, auto& b) { return a.x < b.x; });
    // The best point is looked for only after the sort, since sorting moves the points and would
    // leave the pointer on another one. Hollow points, from boards with hints, are passed over;
    // with equal times the earlier board wins, as the comparison is strict.
    for (const auto& pt : s.points)
      if (!pt.hollow && (!best || pt.y < best->y)) best = &pt;
    if (best) c.marks.push_back({best->x, best->y, s.colour, seconds(best->y)});
    if (!s.points.empty()) {
      // The name and colour are copied into the legend before the series is moved away on the next
      // line.
      items.push_back({s.name, s.colour});
      c.series.push_back(std::move(s));
    }
  }
  std::string out = "<section id=\"" + id + "\"><h2>Pažanga</h2>";
  if (c.series.empty()) return out + "<p>Nėra lentų su atpažįstama data.</p></section>";
  timeAxis(c.x, minT, maxT);
  std::vector<double> yt = niceTicks(0, maxY * 1.1, 5);
  c.y.min = 0;
  // The top is the last tick, or 5% over the longest time if that is higher, so no point lies on
  // the upper edge. Without ticks, 1 stands in for the last tick.
  c.y.max = std::max(yt.empty() ? 1.0 : yt.back(), maxY * 1.05);
  // Beyond a few series the labels would hide the points; the table gives the figures.
  if (c.marks.size() > kLabelledBests)
    for (auto& m : c.marks) m.label.clear();
  out += "<p>Kiekvienos baigtos lentos laikas; apskritimu pažymėtas geriausias kiekvieno lygio ir išdėstymo laikas.";
  if (anyHint) out += " Tuščiaviduriai taškai: lentos, baigtos su pagalbos klavišu (į geriausią jos neįskaitomos).";
  if (!p.stats.practice.empty()) out += " Praktikos lentų čia nėra.";
  out += "</p>" + renderChart(c) + legend(items) + "</section>";
  return out;
}

std::string cells(const Figures& f) {
  auto cell = [](const std::string& v) { return "<td>" + v + "</td>"; };
  // An empty group still fills all five columns, with 0 and four dashes, so that the row lines up
  // with the header and no best or median is shown for it.
  if (f.boards == 0) return cell("0") + cell("–") + cell("–") + cell("–") + cell("–");
  return cell(std::to_string(f.boards)) + cell(seconds(f.best)) + cell(seconds(f.median)) + cell(seconds(f.latest)) +
         cell(formatNumber(f.meanWrong, 1));
}

// Writes a plain row for each group, followed by a hint row where there is one, and then the
// practice rows at the end.
std::string tableSection(const ParticipantStats& p, const std::string& id) {
  std::string out =
      "<section id=\"" + id + "\"><h2>Lentelė</h2><div class=\"scroll\"><table><thead><tr><th>Lygis</th>"
      "<th>Išdėstymas</th><th>Lentos</th><th>Geriausias</th><th>Mediana</th><th>Paskutinis</th>"
      "<th>Klaidingi paspaudimai (vid.)</th></tr></thead><tbody>";
  // Stands in for a group that has only hinted boards: it still gets its plain row, with 0 and
  // dashes, and the hint row below it has a row to belong to.
  static const GroupTotals kNone;
  for (const GroupKey& key : groupKeys(p)) {
    std::string head = "<td>" + std::to_string(key.first) + "</td><td>" + layoutName(key.second) + "</td>";
    auto plain = p.plain.find(key);
    out += "<tr class=\"plain\">" + head + cells((plain == p.plain.end() ? kNone : plain->second).figures()) + "</tr>";
    if (auto hinted = p.hinted.find(key); hinted != p.hinted.end())
      out += "<tr class=\"hint\"><td></td><td>su pagalbos klavišu</td>" + cells(hinted->second.figures()) + "</tr>";
  }
  for (const auto& [key, g] : p.practice)
    out += "<tr class=\"practice\"><td>" + std::to_string(key.first) + "</td><td>" + layoutName(key.second) +
           ", praktika</td>" + cells(g.figures()) + "</tr>";
  out += "</tbody></table></div>";
  if (!p.hinted.empty()) out += "<p>Lentos, kuriose skaičių rado pagalbos klavišas, skaičiuojamos atskirai.</p>";
  if (!p.practice.empty())
    out += "<p>Praktikos lentos skaičiuojamos atskirai ir niekada nėra geriausias laikas.</p>";
  return out + "</section>";
}

// Which board the latest figures come from: its date, level and layout, and its id.
std::string boardName(const BoardResult& b) {
  // Keeps the first 16 characters, which in an ISO time are the date, the 'T' and the hours and
  // minutes; the 'T' then becomes a space. A shorter text is kept as it is.
  std::string when = b.started.substr(0, 16);
  std::replace(when.begin(), when.end(), 'T', ' ');
  return when + (b.board.empty() ? std::string() : ", lenta " + b.board);
}

// Draws the mean search time of each number as bars for the group in s.key. It reads
// p.stats.latest without a check, so it may be called only for a participant with a completed
// board.
std::string numbersChart(const ParticipantReport& p) {
  const SearchFigures& s = p.search;
  Chart c;
  c.title = "Vidutinė kiekvieno skaičiaus paieškos trukmė";
  // The axis reaches half a number past 1 and 100, which leaves room for the outer bars, as each
  // is centred on its number.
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
    // A number with no counted search gets no bar; skipping it also avoids dividing by zero. The
    // arrays are indexed by the number itself, from 1 to 100.
    if (!s.count[static_cast<size_t>(n)]) continue;
    double mean = s.sum[static_cast<size_t>(n)] / s.count[static_cast<size_t>(n)];
    bars.points.push_back({static_cast<double>(n), mean});
    maxY = std::max(maxY, mean);
    slow.push_back({mean, n});
  }
  std::string out = "<h3>Kurie skaičiai ieškomi ilgiausiai</h3><p>" + escapeXml(groupName(s.key)) + ": " +
                    std::to_string(s.boards) +
                    " lent. (paskutinės baigtos lentos lygis ir išdėstymas: " + escapeXml(boardName(*p.stats.latest)) +
                    "); vidutinė kiekvieno skaičiaus paieškos trukmė nuo ankstesnio skaičiaus radimo.</p>";
  if (bars.points.empty()) return out + "<p>Nėra paieškų be pagalbos klavišo.</p>" + searchNote(s);
  // Longest mean first, so that the marks below go to the slowest numbers; with fewer numbers than
  // marks, all of them are marked.
  std::sort(slow.begin(), slow.end(), [](auto& a, auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < slow.size() && i < kSlowNumbersMarked; ++i)
    c.marks.push_back({static_cast<double>(slow[i].second), slow[i].first, "#b22222",
                       "Nr. " + std::to_string(slow[i].second) + ": " + seconds(slow[i].first)});
  c.y.min = 0;
  // Leaves 15% above the tallest bar, as the slowest number carries a label.
  c.y.max = maxY * 1.15;
  c.series.push_back(std::move(bars));
  return out + renderChart(c) + searchNote(s);
}

// Draws single searches as dots and their mean per distance bin as a line. Without bins there is
// nothing to draw, and the text names the boards file as the place where the button positions are
// missing.
std::string distanceChart(const SearchFigures& s) {
  std::string out = "<h3>Paieška ir atstumas</h3>";
  if (s.bins.empty())
    return out + "<p>Atstumo tarp skaičių dar nėra iš ko parodyti: lentų failas " + std::string(kBoardFile) +
           " šių lentų neturi.</p>";
  Chart c;
  c.title = "Paieškos trukmė pagal atstumą nuo ankstesnio skaičiaus";
  c.x.title = "Atstumas nuo ankstesnio skaičiaus (ekrano taškai)";
  c.x.min = 0;
  // The lower bounds, here and for the seconds, keep both axes from having no length when the
  // largest value is 0.
  c.x.max = std::max(1.0, s.maxDistance);
  c.y.title = "Paieškos trukmė (s)";
  c.y.min = 0;
  c.y.max = std::max(0.1, s.maxSeconds * 1.05);
  ChartSeries cloud;
  cloud.name = "searches";
  cloud.colour = "#888";
  cloud.line = false;
  cloud.dotRadius = 1.6;
  cloud.opacity = 0.45;
  cloud.cloud = true;
  // Dots are taken in the order of s.dots until the limit is reached, so that order decides which
  // searches are seen. The mean line and the axis ranges come from s itself and are not affected
  // by the limit.
  for (const auto& board : s.dots)
    for (const SearchDot& d : board)
      if (cloud.points.size() < kDistanceDots) cloud.points.push_back({d.distance, d.seconds});
  ChartSeries means;
  means.name = "mean by distance";
  means.colour = "#d62728";
  // Each mean is placed at the middle of its bin: bin 0 covers 0 to 50 pixels and is drawn at 25,
  // bin 3 at 175. The pair holds the sum and the count.
  for (const auto& [bin, v] : s.bins) means.points.push_back({(bin + 0.5) * kDistanceBin, v.first / v.second});
  c.series.push_back(std::move(cloud));
  c.series.push_back(std::move(means));
  return out + "<p>Kiekviena pilka dėmė: vieno skaičiaus paieška; raudona linija: vidurkis kas " +
         formatNumber(kDistanceBin, 0) + " taškų (ekranas 640×480).</p>" + renderChart(c) + searchNote(s);
}

std::string timeSection(const ParticipantReport& p, const std::string& id) {
  return "<section id=\"" + id + "\"><h2>Kur dingsta laikas</h2>" + numbersChart(p) + distanceChart(p.search) +
         "</section>";
}

// The latest board's graphs, drawn by the game's own code on a screen no one sees: from the
// press log's game-clock times where it has them (the very values the game drew from), else from
// the history's ms, put on the clock's ticks.
std::array<std::string, 2> latestGraphs(const BoardResult& r, const BoardClock* clock) {
  // A machine and a game are set up just for drawing. Only the values set below are filled in: the
  // number found, the found times and the clock.
  OffscreenBackend backend;
  Machine machine(backend, {});
  Game g(machine);
  // Only completed boards get here, so all 100 numbers count as found.
  g.round.foundCount = 100;
  g.FoundTimes[0] = 0;
  if (clock) {
    for (int n = 1; n <= 100; ++n) g.FoundTimes[static_cast<size_t>(n)] = clock->found[static_cast<size_t>(n)];
    g.round.clockHours = static_cast<float>(clock->shown[0]);
    g.round.clockMinutes = static_cast<float>(clock->shown[1]);
    g.round.clockSeconds = static_cast<float>(clock->shown[2]);
  } else {
    // Rounds to the nearest whole tick, so that times kept in milliseconds take values the game
    // clock could have had.
    auto onTick = [](double s) { return static_cast<float>(std::round(s * kTicksPerSecond) / kTicksPerSecond); };
    // findMillis starts at slot 0 for number 1. The loop stops at 99 because number 100 takes the
    // board's total time instead, so the graph ends at the time shown elsewhere in the report.
    for (int n = 1; n < 100; ++n)
      g.FoundTimes[static_cast<size_t>(n)] =
          onTick(static_cast<double>(r.findMillis[static_cast<size_t>(n - 1)]) / 1000.0);
    g.FoundTimes[100] = onTick(r.totalSeconds);
    float total = g.FoundTimes[100];
    // Splits the total into clock parts, each as a whole number: 3725.4 s gives 1 hour, 62 - 60 =
    // 2 minutes and 3725 - 120 - 3600 = 5 seconds. The hours must be set first, then the minutes,
    // as each later line uses the ones before it.
    g.round.clockHours = std::floor(total / 3600);
    g.round.clockMinutes = std::floor(total / 60) - 60 * g.round.clockHours;
    g.round.clockSeconds = std::floor(total) - 60 * g.round.clockMinutes - 3600 * g.round.clockHours;
  }
  std::array<std::string, 2> uris;
  // Both graphs are painted on the same screen, so the first picture has to be taken before the
  // second graph is painted.
  paintFoundGraph(g);
  uris[0] = screenPictureUri(g.scr);
  paintDurationGraph(g);
  uris[1] = screenPictureUri(g.scr);
  return uris;
}

std::string latestSection(const ParticipantReport& p, const std::string& id) {
  // As in numbersChart, a latest board must exist; participantSections checks that before the
  // call.
  const BoardResult& b = *p.stats.latest;
  // A null clock makes latestGraphs fall back on the times from the history.
  auto uris = latestGraphs(b, p.latestClock ? &*p.latestClock : nullptr);
  return "<section id=\"" + id + "\"><h2>Paskutinė lenta</h2><p>" + escapeXml(boardName(b)) + ", " +
         escapeXml(groupName({b.level, b.layout})) + ", " + seconds(b.totalSeconds) +
         ". Abu grafikai tokie, kokius rodo žaidimas.</p>"
         // Pixel for pixel, so a narrow screen scrolls them: the box takes the keyboard's focus.
         "<div class=\"scroll\" tabindex=\"0\" role=\"region\" aria-label=\"Paskutinės lentos grafikai\">"
         "<img class=\"graph\" alt=\"Surastų skaičių priklausomybė nuo laiko\" width=\"640\" height=\"480\" src=\"" +
         uris[0] +
         "\"><img class=\"graph\" alt=\"Skaičių ieškojimo trukmės priklausomybė nuo laiko\" width=\"640\" "
         "height=\"480\" src=\"" +
         uris[1] + "\"></div><p class=\"graph-note\">„Laikas:“ grafikuose yra laikrodis taip, kaip lenta jį parodė "
         "paskutinį kartą (jis atnaujinamas kartą per sekundę), todėl gali skirtis nuo lentos laiko " +
         seconds(b.totalSeconds) + ".</p></section>";
}

std::string pathTitle(const BoardResult& b) { return "Pelės kelias: " + boardName(b) + ", " + groupName({b.level, b.layout}); }

// Where the page's report shows any other board's path: the page fills the list and draws the
// chosen board (the report's script asks it).
std::string pathChooser(const ParticipantReport& p, const std::string& id) {
  // The list starts disabled and is enabled by the script once the boards have arrived, so without
  // an answer nothing can be chosen. The section's id goes into the select's id to keep several
  // participants' lists apart, and data-participant is the code the script sends with its
  // questions.
  return "<div class=\"pick\"><label for=\"" + id + "-pick\">Kitos lentos kelias:</label> <select id=\"" + id +
         "-pick\" data-participant=\"" + escapeXml(p.stats.participant) +
         "\" disabled><option value=\"\">Lentų sąrašo klausiama žaidimo puslapio…</option></select>"
         "<p class=\"pick-note\" role=\"status\"></p><div class=\"picked\"></div></div>";
}

// The latest board's path over its buttons, and each other board's in a line that opens to it.
std::string pathSection(const ParticipantReport& p, const std::string& id, const ReportOptions& options) {
  // The first path has to be the latest board's, because the text below presents it as such. If
  // that board has no path, the whole section is left out, along with the other boards' paths.
  if (p.paths.empty() || !p.stats.latest || p.paths.front().board.board != p.stats.latest->board) return {};
  auto title = [](const BoardResult& b) { return pathTitle(b); };
  const BoardPath& latest = p.paths.front();
  std::string scale;
  // One square for each path colour, in order, forms the scale from the start of the path to its
  // end.
  for (const std::string& c : pathColours()) scale += "<span class=\"swatch square\" style=\"background:" + c + "\"></span>";
  // The count given is of the positions read. When fewer were kept for drawing, that number is
  // added: 5000 read and 2000 kept shows both.
  std::string out = "<section id=\"" + id + "\"><h2>Pelės kelias</h2><p>Kur buvo žymeklis paskutinėje lentoje (" +
                    escapeXml(boardName(latest.board)) + ", žymeklio padėčių: " + std::to_string(latest.readingsRead) +
                    (latest.readings.size() < latest.readingsRead ? ", nubraižyta " + std::to_string(latest.readings.size()) : "") +
                    "): nuo pradžios <span class=\"scale\">" + scale +
                    "</span> iki pabaigos; taškai rodo, kur rastas kiekvienas skaičius (pažymėti 1, 10, 20...).</p>" +
                    pathChart(latest, title(latest.board), true);
  std::string others;
  // Starts at 1, since path 0 is the latest board, already drawn above.
  for (size_t i = 1; i < p.paths.size(); ++i) {
    const BoardResult& b = p.paths[i].board;
    others += "<details><summary>" + escapeXml(boardLine(b)) + "</summary>" + pathChart(p.paths[i], title(b), false) +
              "</details>";
  }
  // The heading covers both the list asked for from the page and the paths built in, so it appears
  // when either is there.
  if (!others.empty() || options.pathsOnRequest) out += "<h3>Kitos lentos</h3>";
  if (options.pathsOnRequest) out += pathChooser(p, id);
  if (!others.empty()) out += "<div class=\"paths\">" + others + "</div>";
  return out + "</section>";
}

// The order of the rules matters. A narrow phone matches both the 800px and the 560px block, and
// with selectors of equal weight the later rule wins, so the 560px block has to come second for
// its smaller table type to apply.
const char* kStyle =
    // A long word (a protocol's SHA-256) wraps rather than widen the page.
    "body{font-family:sans-serif;margin:0 auto;padding:12px;max-width:800px;color:#222;background:#fff;"
    "line-height:1.4;overflow-wrap:break-word}"
    "h1{font-size:1.6em;margin:.3em 0}h2{font-size:1.25em;margin:1.4em 0 .4em;border-bottom:2px solid #4a7ab5}"
    "h3{font-size:1.05em;margin:1em 0 .3em}"
    // A chart scales to the width; on a narrow screen its text is drawn larger (svg.cpp leaves
    // room for it), so that it stays about 12 px high. The path drawing is a picture of the screen.
    ".chart{display:block;width:100%;height:auto}"
    "@media (max-width:460px){.chart:not(.path) text{font-size:16px}}"
    ".legend{list-style:none;padding:0;margin:.3em 0;display:flex;flex-wrap:wrap;gap:.3em 1.2em}"
    ".swatch{display:inline-block;width:.9em;height:.9em;margin-right:.35em;vertical-align:-.1em;border-radius:50%}"
    ".scroll{overflow-x:auto}table{border-collapse:collapse;width:100%}"
    // A cell keeps to one line while the table fits, and wraps between words where it would not.
    "th,td{padding:.3em .5em;text-align:right;border-bottom:1px solid #ddd}"
    // A header wraps between its words, never inside one.
    "th:nth-child(-n+2),td:nth-child(-n+2){text-align:left}"
    "th{background:#eef2f8;white-space:normal;overflow-wrap:normal;hyphens:manual}"
    "tr.hint td{color:#666;font-style:italic}"
    // The game's pictures at their own size, pixel for pixel; a narrow screen scrolls them sideways.
    ".graph{display:block;width:640px;max-width:none;height:480px;margin:.5em 0}"
    "@media (max-width:600px){body{padding:8px}}"
    // Narrower than the page's widest, the tables take smaller type (a phone's turns the headers).
    "@media (max-width:800px){table{font-size:.8em}th,td{padding:.3em .25em}}"
    // On a phone the headers turn upright, whole words in lines of at most 7 em read upwards, so
    // the columns are as wide as their figures; each header stands at its column's side that its
    // figures keep to (a turned cell's vertical-align places its lines across the column).
    "@media (max-width:560px){table{font-size:.75em}th{writing-mode:vertical-rl;transform:rotate(180deg);max-height:7em;"
    "text-align:left;vertical-align:bottom;padding:.4em .2em}th:nth-child(-n+2){vertical-align:top}}"
    ".note{background:#fff6e0;padding:.5em .8em;border-left:4px solid #e0a800}"
    ".swatch.square{border-radius:0;margin-right:0;width:.7em}"
    ".path{max-width:640px;border:1px solid #ccc;box-sizing:border-box}"
    "details{margin:.2em 0}summary{cursor:pointer}";

// The page's report asks the page that made it (a channel of their own origin) for the list of
// the participant's boards and for the chosen board's chart; when no page answers, it says so.
const char* kPickStyle = ".pick{margin:.5em 0}.pick select{max-width:100%}.pick-note:empty{display:none}";
// Each question carries a random tab name and a running id, and only a message with both is taken
// as its answer, as all open reports share the channel. A question waits 3 seconds for any reply;
// an "ack" extends that to 120 seconds. Running out of time, or having no BroadcastChannel, gives
// null, shown as the page being gone, while an empty or unreadable answer is shown as a failure. A
// finished question is removed from waiting, so a late message for it is ignored.
const char* kPickScript = R"js(
(function() {
  var picks = document.querySelectorAll('.pick select');
  if (!picks.length) return;
  var gone = 'Kitų lentų kelio parodyti negalima: žaidimo puslapis, iš kurio sudaryta ši ataskaita, uždarytas. ' +
    'Atverkite jį ir ataskaitą iš naujo.';
  var failed = 'Žaidimo puslapis atsakė, bet to padaryti nepavyko.';
  var channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('zv-report') : null;
  var tab = Math.random().toString(36).slice(2) + Date.now().toString(36), asked = 0, waiting = {};
  // The page says at once that it took the question; the answer may take the worker a while.
  function ask(question, done) {
    if (!channel) return done(null);
    var id = ++asked;
    var give = function(text) { clearTimeout(waiting[id].timer); delete waiting[id]; done(text); };
    waiting[id] = {give: give, timer: setTimeout(function() { give(null); }, 3000)};
    question.tab = tab;
    question.id = id;
    channel.postMessage(question);
  }
  if (channel) channel.onmessage = function(e) {
    var m = e.data, w = m && m.tab === tab && waiting[m.id];
    if (!w) return;
    if (m.answer !== 'ack') return w.give(String(m.text));
    clearTimeout(w.timer);
    w.timer = setTimeout(function() { w.give(null); }, 120000);
  };
  Array.prototype.forEach.call(picks, function(pick) {
    var box = pick.parentNode, note = box.querySelector('.pick-note'), shown = box.querySelector('.picked');
    var who = pick.getAttribute('data-participant');
    ask({ask: 'boards', participant: who}, function(text) {
      var boards = null;
      try { boards = text === null ? null : JSON.parse(text); } catch (err) { boards = null; }
      if (!boards) {
        pick.options[0].textContent = 'Lentų sąrašo nėra';
        note.textContent = text === null ? gone : failed;
        return;
      }
      pick.options[0].textContent = 'Pasirinkite lentą (' + boards.length + ')';
      boards.forEach(function(b) {
        var o = document.createElement('option');
        o.value = b.board;
        o.textContent = b.name;
        pick.appendChild(o);
      });
      pick.disabled = false;
    });
    pick.addEventListener('change', function() {
      var board = pick.value;
      shown.textContent = '';
      if (!board) return;
      note.textContent = 'Braižomas lentos kelias…';
      ask({ask: 'path', participant: who, board: board}, function(text) {
        if (pick.value !== board) return;  // another board was chosen meanwhile
        note.textContent = text === null ? gone : text ? '' : failed;
        if (text) shown.innerHTML = text;
      });
    });
  });
})();
)js";

// Wraps a body in the full document. The body goes in as it is, so any text in it must already be
// escaped. The chooser's style and script are added only when the option is on and a chooser
// really is in the body, so other reports carry no script.
std::string page(const std::string& body, const ReportOptions& options = {}) {
  const bool pick = options.pathsOnRequest && body.find("class=\"pick\"") != std::string::npos;
  return "<!doctype html>\n<html lang=\"lt\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>Zorvandeliskas: rezultatai</title><style>" +
         std::string(kStyle) + (pick ? kPickStyle : "") + "</style></head><body><main><h1>Rezultatai</h1>" + body +
         "</main>" + (pick ? "<script>" + std::string(kPickScript) + "</script>" : std::string()) + "</body></html>\n";
}

// Each sentence begins with a space, as the result is added straight after another sentence; with
// nothing to tell it is empty.
std::string countsLine(const ReportData& data) {
  std::string out;
  if (int unfinished = data.unfinished()) out += " Nebaigtų lentų: " + std::to_string(unfinished) + ".";
  if (data.damaged) out += " Sugadintų eilučių praleista: " + std::to_string(data.damaged) + ".";
  return out;
}

// Joins at most the given number of items and counts the rest: five items with a limit of 3 give
// "a, b, c ir dar 2".
std::string listed(const std::vector<std::string>& items, size_t most) {
  std::string out;
  for (size_t i = 0; i < items.size() && i < most; ++i) out += (i ? ", " : "") + items[i];
  if (items.size() > most) out += " ir dar " + std::to_string(items.size() - most);
  return out;
}

// Whose boards these are and what they were played under.
std::string aboutParticipant(const ParticipantStats& p) {
  // Returns HTML: the participant's code, the protocols and the seeds come from the tables and are
  // escaped here, so callers must not escape the result again.
  std::string out = "Dalyvis: " + (p.participant.empty() ? std::string("nenurodytas") : escapeXml(p.participant)) + ".";
  if (!p.protocols.empty()) out += " Protokolas: " + escapeXml(listed(p.protocols, 3)) + ".";
  out += p.seeds.empty() ? std::string(" Sėkla: atsitiktinė.") : " Sėklos: " + escapeXml(listed(p.seeds, 12)) + ".";
  // Adds up the practice boards over all levels and layouts, as each group keeps one total per
  // board.
  size_t practice = 0;
  for (const auto& [key, g] : p.practice) practice += g.totals.size();
  if (practice) out += " Baigtų praktikos lentų: " + std::to_string(practice) + ".";
  return out;
}

// The suffix is added to every section id, so that ids stay unique on a page with several
// participants.
std::string participantSections(const ParticipantReport& p, const std::string& suffix, const ReportOptions& options) {
  std::string out = progressSection(p, "pazanga" + suffix) + tableSection(p.stats, "lentele" + suffix);
  // These sections read the latest board without checking for it. A participant with no such board
  // gets only the progress and the table.
  if (p.stats.latest)
    out += timeSection(p, "laikas" + suffix) + latestSection(p, "paskutine" + suffix) +
           pathSection(p, "kelias" + suffix, options);
  return out;
}

}  // namespace

// Returns plain text, not HTML, so callers put it through escapeXml before it goes into a page.
std::string boardLine(const BoardResult& b) {
  return boardName(b) + ", " + groupName({b.level, b.layout}) + ", " + seconds(b.totalSeconds);
}

// Returns a piece of HTML without the page around it. The checks go from the general to the
// particular, so the message names the first thing missing: the board itself, its buttons, or its
// pointer readings.
std::string chosenPath(const std::optional<BoardPath>& path) {
  auto line = [](const std::string& text) { return "<p class=\"chart-note\">" + text + "</p>"; };
  if (!path) return line("Tokios baigtos lentos rezultatuose nėra.");
  // The path is drawn over the board's buttons, so all 100 have to be known; a board with only
  // some of them is refused.
  if (path->buttonsRead < 100)
    return line("Šios lentos kelio nubraižyti negalima: lentų failas " + std::string(kBoardFile) + " jos mygtukų neturi.");
  if (path->readings.empty())
    return line("Šios lentos žymeklio kelio nėra: failas " + std::string(kPathFile) + " jo neturi.");
  const BoardPath& b = *path;
  return "<p>" + escapeXml(boardLine(b.board)) + " (žymeklio padėčių: " + std::to_string(b.readingsRead) +
         (b.readings.size() < b.readingsRead ? ", nubraižyta " + std::to_string(b.readings.size()) : "") + ").</p>" +
         pathChart(b, pathTitle(b.board), true);
}

// The two cases without results come first, because the sections below need at least one completed
// board. An absent history and a history with no completed board get different messages, and the
// second still tells of unfinished boards and damaged rows.
std::string buildReport(const ReportData& data, const ReportOptions& options) {
  if (!data.historyFound)
    return page("<p class=\"note\" id=\"empty\">Rezultatų dar nėra: failo " + std::string(kHistoryFile) +
                " nėra. Jis atsiranda, kai baigiama pirma lenta.</p>");
  if (data.completed() == 0)
    return page("<p class=\"note\" id=\"empty\">Rezultatų dar nėra: nebaigta nė viena lenta." + countsLine(data) +
                "</p>");
  std::string body = "<p id=\"summary\">Baigtų lentų: " + std::to_string(data.completed()) + "." + countsLine(data) +
                     "</p>";
  std::string source = data.source.empty() ? std::string() : "Sudaryta iš: " + escapeXml(data.source) + ". ";
  // A single participant has no heading of their own and an empty suffix, so the ids are plain,
  // such as "lentele". With several, they end in the participant's place in the list: "lentele-1",
  // "lentele-2".
  if (data.participants.size() == 1) {
    body += "<p id=\"apie\">" + source + aboutParticipant(data.participants.front().stats) + "</p>";
    return page(body + participantSections(data.participants.front(), "", options), options);
  }
  // A section for each participant, in the order they first played.
  body += "<p id=\"apie\">" + source + "Dalyvių: " + std::to_string(data.participants.size()) + ".</p>";
  for (size_t i = 0; i < data.participants.size(); ++i) {
    const ParticipantReport& p = data.participants[i];
    std::string suffix = "-" + std::to_string(i + 1);
    std::string who = p.stats.participant.empty() ? std::string("be dalyvio kodo") : escapeXml(p.stats.participant);
    body += "<section class=\"participant\" id=\"dalyvis" + suffix + "\"><h2>Dalyvis " + who + "</h2><p>" +
            aboutParticipant(p.stats) + " Baigtų lentų: " + std::to_string(p.stats.completed()) + ".</p>" +
            participantSections(p, suffix, options) + "</section>";
  }
  return page(body, options);
}

std::string reportFromDirectory(const std::filesystem::path& gameDirectory, const std::string& source,
                                const ReportOptions& options) {
  // A FileError becomes a page that tells of it, so the caller gets a full document either way;
  // other exceptions pass through.
  try {
    ReportData data = readReportData(gameDirectory);
    // A source given by the caller replaces the one found while reading; an empty one leaves it
    // alone.
    if (!source.empty()) data.source = source;
    return buildReport(data, options);
  } catch (const FileError& e) {
    return page("<p class=\"note\" id=\"empty\">Rezultatų perskaityti nepavyko: " + escapeXml(e.what()) + "</p>");
  }
}

// Returns 0 when the report was written and, if asked for, opened, and otherwise 1. Messages go to
// err, and out receives only the path of the written report.
int writeReport(const ReportRequest& request, std::ostream& out, std::ostream& err) {
  std::filesystem::path file = request.file ? *request.file : request.gameDirectory / kReportFile;
  std::string html;
  // The page is complete in memory before anything is written, so when reading fails a report from
  // an earlier run stays as it was.
  try {
    html = buildReport(readReportData(request.gameDirectory));
  } catch (const FileError& e) {
    err << "zorvandeliskas: " << shownText(e.what()) << "\n";
    return 1;
  }
  // Whole or not at all, like every other file, and never through a link.
  std::string problem;
  if (!replaceFileWhole(file, html, problem)) {
    err << "zorvandeliskas: " << shownText(file.string()) << ": cannot write the report: " << shownText(problem) << "\n";
    return 1;
  }
  out << shownText(file.string()) << "\n";
  // The data dictionary goes beside it, for whoever is handed the tables.
  std::filesystem::path dictionary = file.parent_path() / kDictionaryFile;
  // Failing here is only reported: the report itself is already written, so the exit code does not
  // change.
  if (!replaceFileWhole(dictionary, dataDictionary(), problem))
    err << "zorvandeliskas: " << shownText(dictionary.string()) << ": " << problem << "\n";
  if (request.open) {
    // Failing to open the report does give 1, although the file is in place and its path has been
    // printed.
    if (!openWithDesktop(file, problem)) {
      err << "zorvandeliskas: cannot open " << shownText(file.string()) << ": " << problem << "\n";
      return 1;
    }
  }
  return 0;
}


}  // namespace zv
