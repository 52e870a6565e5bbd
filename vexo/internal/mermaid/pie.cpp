// Pie charts: a title, "showData", and slices clockwise from twelve o'clock in the order
// given, each in the next series colour, with its share in it and a legend beside the pie.
#include <charconv>
#include <cmath>
#include <numbers>

#include "vexo/internal/mermaid/internal.h"
#include "vexo/internal/mermaid/layout.h"

namespace vexo::mermaid {

namespace {

using detail::lineError;
using detail::sourceLine;

// Both fields are filled by readPie, which lets through only finite values of 0 or more, so the
// layout can add and divide them without checking again.
struct pieSlice {
  std::string Label;
  double Value = 0;
};

struct pieChart {
  std::string Title;
  bool ShowData = false;
  std::vector<pieSlice> Slices;
};

std::string_view pieTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "showData" and "title …" after the header's name or on lines of their own; true when the
// text was one of them.
bool pieOption(pieChart& c, std::string_view t) {
  // This doesn't return at once when more text follows: "showData title Pets" sets the flag, cuts
  // t down to "title Pets" and goes on to the title test below.
  if (t.starts_with("showData")) {
    c.ShowData = true;
    t = pieTrim(t.substr(8));
    if (t.empty()) return true;
  }
  // The word must stand alone or be followed by a space or a colon, so a word that merely begins
  // with "title" isn't taken for one.
  if (t == "title" || t.starts_with("title ") || t.starts_with("title:")) {
    t = pieTrim(t.substr(5));
    if (t.starts_with(':')) t = pieTrim(t.substr(1));
    c.Title = detail::decodeEntities(t);
    return true;
  }
  // Accessibility statements count as recognised, so they raise no error, but their text is
  // dropped.
  return t.starts_with("accTitle") || t.starts_with("accDescr");
}

base::Result<pieChart> readPie(std::string_view source, const ParseLimits& limits) {
  detail::lineSource ls = TRY(detail::readLines(source, "pie", limits));
  pieChart c;
  // This is the starting value; a title on the header line or on a later line replaces it, and the
  // last one read wins.
  c.Title = ls.Title;
  if (!ls.Header.Text.empty() && !pieOption(c, ls.Header.Text)) {
    return base::Fail(lineError(ls.Header, 0, "\"showData\", \"title\" or a line end"));
  }
  for (const sourceLine& l : ls.Lines) {
    std::string_view t = l.Text;
    if (pieOption(c, t)) continue;
    if (!t.starts_with('"')) return base::Fail(lineError(l, 0, "a quoted slice label, \"title\" or \"showData\""));
    // The label ends at the next quote and the colon is looked for after it, so a label such as
    // "a:b" may hold a colon.
    size_t close = t.find('"', 1);
    if (close == std::string_view::npos) return base::Fail(lineError(l, t.size(), "'\"' closing the label"));
    size_t p = close + 1;
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) p++;
    if (p >= t.size() || t[p] != ':') return base::Fail(lineError(l, p, "':' and the slice's value"));
    p++;
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) p++;
    double v = 0;
    // The parse must end exactly at the end of the text, so "12abc" is refused. from_chars also
    // accepts "inf" and "nan", which is why finiteness is tested; NaN would pass the v < 0 test.
    auto [end, ec] = std::from_chars(t.data() + p, t.data() + t.size(), v);
    if (ec != std::errc{} || end != t.data() + t.size() || !std::isfinite(v) || v < 0) {
      return base::Fail(lineError(l, p, "a number of 0 or more"));
    }
    if (int64_t(c.Slices.size()) >= limits.MaxNodes) {
      return base::Fail(base::Errorf("too many slices: more than {}", limits.MaxNodes));
    }
    c.Slices.push_back({detail::decodeEntities(t.substr(1, close - 1)), v});
  }
  return c;
}

}  // namespace

base::Result<Diagram> LayoutPie(std::string_view source, const LayoutOptions& opt) {
  pieChart chart = TRY(readPie(source, opt.Limits));
  Measurer measure = opt.Measure ? opt.Measure : Measurer(detail::estimateText);
  // "Mg" has both a tall letter and a descender, so its height serves for every line of text.
  const double fs = opt.FontSize, lineH = measure("Mg", fs).H;
  const double pad = opt.Padding.value_or(8);
  Diagram out;
  out.FontSize = fs;
  out.LineHeight = lineH;
  auto text = [&](std::string_view s) { return detail::measureText(s, opt.LabelWidth * 2, fs, lineH, measure); };

  // At a font size of 16 the radius is 144 and the swatch 17.6; with a line height of up to 17.6,
  // each legend row is 24 high.
  const double r = 9 * fs, swatch = 1.1 * fs, rowH = std::max(lineH, swatch) + 0.4 * fs;
  // Slices under 1 % of the whole would be slivers: they are left out of the circle, and of
  // the total the others divide, as mermaid draws it; their legend rows stay.
  double all = 0, total = 0;
  // Two sums are needed: all decides which slices are drawn, and total then holds just those. For
  // 995 and 5, all is 1000, the 5 is under 10 and is left out, total is 995, and the first slice
  // gets 360 degrees and "100%".
  for (const pieSlice& s : chart.Slices) all += s.Value;
  auto drawn = [&](const pieSlice& s) { return all > 0 && s.Value >= all / 100; };
  for (const pieSlice& s : chart.Slices) total += drawn(s) ? s.Value : 0;
  auto title = text(chart.Title);
  double top = title.Lines.empty() ? 0 : title.Size.H + fs;
  double legendX = 2 * r + 2 * fs, legendH = rowH * double(chart.Slices.size());
  // A legend shorter than the pie is centred on it; a taller one starts level with the pie's top
  // and runs past its bottom.
  double legendY = top + std::max(0.0, r - legendH / 2);
  double angle = 0, legendW = 0;
  for (size_t i = 0; i < chart.Slices.size(); i++) {
    const pieSlice& s = chart.Slices[i];
    // Values 30 and 10 give sweeps of 270 and 90 degrees. When every value is 0, total is 0 too,
    // and the test keeps the division from running.
    double sweep = total > 0 && drawn(s) ? 360 * s.Value / total : 0;
    if (sweep > 0) {
      Item it{ItemKind::Slice};
      it.Source = int32_t(i);
      it.Series = int32_t(i);
      it.Centre = {r, top + r};
      it.Radius = r;
      it.StartAngle = angle;
      it.Sweep = sweep;
      it.Lines = {fmt::format("{:.0f}%", 100 * s.Value / total)};
      base::SizeD ls{measure(it.Lines[0], fs).W, lineH};
      // Angles run clockwise from twelve while Y grows downwards, hence sine for X and minus
      // cosine for Y: a middle angle of 90 degrees puts the label straight to the right of the
      // centre, three quarters of the radius out.
      double mid = (angle + sweep / 2) * std::numbers::pi / 180;
      base::PointD at{r + 0.75 * r * std::sin(mid), top + r - 0.75 * r * std::cos(mid)};
      it.LabelBox = {at.X - ls.W / 2, at.Y - ls.H / 2, ls.W, ls.H};
      it.Box = {0, top, 2 * r, 2 * r};
      out.Items.push_back(std::move(it));
    }
    // A slice left out adds 0 here, so its drawn neighbours meet without a gap.
    angle += sweep;
    Item lg{ItemKind::Legend};
    lg.Source = int32_t(i);
    lg.Series = int32_t(i);
    double y = legendY + rowH * double(i);
    lg.Box = {legendX, y + (rowH - swatch) / 2, swatch, swatch};
    auto tb = text(chart.ShowData ? fmt::format("{} [{}]", s.Label, s.Value) : s.Label);
    // An empty label still yields one line, so a legend item's Lines is never empty.
    lg.Lines = tb.Lines.empty() ? std::vector<std::string>{""} : tb.Lines;
    lg.LabelBox = {legendX + swatch + 0.5 * fs, y + (rowH - tb.Size.H) / 2, tb.Size.W, tb.Size.H};
    legendW = std::max(legendW, swatch + 0.5 * fs + tb.Size.W);
    out.Items.push_back(std::move(lg));
  }
  double contentW = chart.Slices.empty() ? 2 * r : legendX + legendW;
  double width = std::max(contentW, title.Size.W);
  double height = top + std::max(2 * r, legendH);
  // Everything so far was placed from 0, 0. When the title is wider than the pie and legend, half
  // the difference centres them under it. The title is added after the shift, so the shift doesn't
  // move it.
  detail::shiftItems(out.Items, pad + (width - contentW) / 2, pad);
  detail::addTitle(out.Items, title, pad, width);
  out.Width = width + 2 * pad;
  out.Height = height + 2 * pad;
  return out;
}

}  // namespace vexo::mermaid
