#include "display/strip.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace quorvel {

namespace {

constexpr int MARGIN = 12;

int scaled(int base, int floor, double scale) {
  double v = std::trunc(static_cast<double>(base) * scale);
  if (!std::isfinite(v)) v = floor;
  v = std::clamp(v, -1.0e6, 1.0e6);
  return std::max(floor, static_cast<int>(v));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::uint32_t parse_colour(std::string_view hex, std::uint32_t fallback) {
  if (hex.size() != 7 || hex[0] != '#') return fallback;
  std::uint32_t value = 0;
  for (char c : hex.substr(1)) {
    int d = hex_digit(c);
    if (d < 0) return fallback;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

StripMetrics strip_metrics(double scale) {
  StripMetrics m;
  m.clock_pt = scaled(15, 8, scale);
  m.value_pt = scaled(14, 8, scale);
  m.name_pt = scaled(8, 6, scale);
  m.tiny_pt = scaled(7, 6, scale);
  m.pad_x = scaled(7, 2, scale);
  m.pad_y = scaled(4, 2, scale);
  m.clock_gap = scaled(10, 6, scale);
  m.column_gap = scaled(9, 4, scale);
  m.status_gap = scaled(3, 1, scale);
  return m;
}

FontSpec face_font(FaceFont font, const StripMetrics& m) {
  switch (font) {
    case FaceFont::clock:
      return {m.clock_pt, true};
    case FaceFont::value:
      return {m.value_pt, true};
    case FaceFont::name:
      return {m.name_pt, true};
    case FaceFont::note:
      return {m.tiny_pt, true};
    case FaceFont::status:
      return {m.tiny_pt, false};
    case FaceFont::count:
      break;
  }
  return {};
}

double strip_scale(const Settings& cfg) {
  const double s = std::isfinite(cfg.scale) ? std::clamp(cfg.scale, 0.0, 2.5) : 1.0;
  return s == 0.0 ? 1.0 : s;
}

StripFace strip_face(const ModelSnapshot& snap, const Catalogue& catalogue) {
  StripFace face;
  if (const MapDef* map = find_map(snap.map_id, catalogue)) face.map = {map->name, OV_WHITE};
  bool late = snap.started && snap.clock_left <= 60.0;
  face.clock = {fmt(snap.clock_left), late ? OV_AMBER : OV_WHITE};
  std::size_t count = std::min({snap.items.size(), snap.views.size(), MAX_ITEMS_SHOWN});
  for (std::size_t i = 0; i < count; ++i) {
    const ItemState& item = snap.items[i];
    const ItemView& view = snap.views[i];
    std::uint32_t own = parse_colour(item.def.colour);
    FaceColumnText col;
    col.name = {item.def.name, own};
    if (view.up) {
      col.value = {"UP", own};
    } else {
      col.value = {fmt(view.rem), view.rem <= WARN_AT ? OV_AMBER : OV_WHITE};
    }
    std::string note;
    if (!TimerModel::is_scheduled(item.def) && !view.up) {
      if (item.assumed)
        note = "ASSUMED";
      else if (item.pending)
        note = "1ST";
    }
    col.note = {note, note == "ASSUMED" ? OV_WHITE : OV_DIM};
    face.cols.push_back(std::move(col));
  }
  return face;
}

StripLayout layout_strip(const StripFace& face, const StripMetrics& m, const MeasureText& measure) {
  StripLayout out;
  TextSize map = measure(FaceFont::name, face.map.text);
  TextSize clock = measure(FaceFont::clock, face.clock.text);
  int header_w = map.w + m.clock_gap + clock.w;
  int header_h = std::max(map.h, clock.h);

  struct Col {
    TextSize name, value, note;
    int natural = 0;
  };
  std::vector<Col> cols;
  int items_natural = 0;
  int items_h = 0;
  for (std::size_t i = 0; i < face.cols.size() && i < MAX_ITEMS_SHOWN; ++i) {
    Col c{measure(FaceFont::name, face.cols[i].name.text), measure(FaceFont::value, face.cols[i].value.text),
          measure(FaceFont::note, face.cols[i].note.text)};
    c.natural = std::max({c.name.w, c.value.w, c.note.w});
    items_natural += c.natural + (i == 0 ? 0 : m.column_gap);
    items_h = std::max(items_h, c.name.h + c.value.h + c.note.h);
    cols.push_back(c);
  }

  out.status_shown = !face.status.text.empty();
  TextSize status = out.status_shown ? measure(FaceFont::status, face.status.text) : TextSize{};

  int inner = std::max({header_w, items_natural, status.w});
  out.width = inner + 2 * m.pad_x;
  int x0 = m.pad_x;
  int y = m.pad_y;

  out.map = {x0, y + (header_h - map.h) / 2, map.w, map.h};
  out.clock = {x0 + inner - clock.w, y + (header_h - clock.h) / 2, clock.w, clock.h};
  y += header_h;

  // Spare width is shared evenly, the first columns taking the leftover pixels.
  if (!cols.empty()) {
    int spare = inner - items_natural;
    int n = static_cast<int>(cols.size());
    int x = x0;
    for (int i = 0; i < n; ++i) {
      Col& c = cols[static_cast<std::size_t>(i)];
      if (i > 0) x += m.column_gap;
      int w = c.natural + spare / n + (i < spare % n ? 1 : 0);
      auto centred = [&](TextSize t, int top) { return Box{x + (w - t.w) / 2, top, t.w, t.h}; };
      ColumnBoxes& boxes = out.cols[static_cast<std::size_t>(i)];
      boxes.name = centred(c.name, y);
      boxes.value = centred(c.value, y + c.name.h);
      boxes.note = centred(c.note, y + c.name.h + c.value.h);
      x += w;
    }
    y += items_h;
  }

  if (out.status_shown) {
    y += m.status_gap;
    out.status = {x0, y, inner, status.h};
    y += status.h;
  }
  out.height = y + m.pad_y;
  return out;
}

ScreenPoint overlay_position(const Settings& cfg, int w, const ScreenRect& area) {
  const Position position = cfg.position;
  if (position == Position::custom) return {cfg.x, cfg.y};
  const int sw = area.right - area.left;
  int x = 0;
  if (position == Position::top_left) {
    x = MARGIN;
  } else if (position == Position::top_right) {
    x = std::max(MARGIN, sw - w - MARGIN);
  } else {
    int d = sw - w;
    x = std::max(MARGIN, d >= 0 ? d / 2 : -((-d + 1) / 2));
  }
  return {area.left + x, area.top + MARGIN};
}

ScreenPoint keep_on_screen(ScreenPoint at, int w, int h, const ScreenRect& work) {
  // Each axis alone: the far edge first, then the near one, which wins when the window is too large.
  auto fit = [](int pos, int size, int lo, int hi) { return std::max(lo, std::min(pos, hi - size)); };
  return {fit(at.x, w, work.left, work.right), fit(at.y, h, work.top, work.bottom)};
}

BackgroundPlan overlay_background(std::string_view mode, double opacity) {
  if (mode == "none") return {true, 1.0};
  if (mode == "solid") return {false, 1.0};
  if (!std::isfinite(opacity)) opacity = 0.85;
  return {false, std::clamp(opacity, 0.0, 1.0)};
}

}  // namespace quorvel
