// How the simulated game looks: the same drawing for every window backend.

#include <functional>

#include "icon.h"
#include "simulator.h"

namespace gamesim {
namespace {

// Text with its left edge at x, vertically centred in [top, top + height).
void text(Canvas& canvas, int px, int x, int top, int height, const std::string& s, Color c) {
  const FontMetrics m = canvas.metrics(px);
  // The canvas wants a baseline, not a top edge. With height 26, ascent 14 and descent 4 the
  // baseline is 4 + 14 = 18 pixels below top.
  canvas.text(px, x, top + (height - (m.ascent + m.descent)) / 2 + m.ascent, s, c);
}

// Text centred horizontally in r, vertically centred in it.
void centred(Canvas& canvas, int px, const Rect& r, const std::string& s, Color c) {
  text(canvas, px, r.x + (r.w - canvas.text_width(px, s)) / 2, r.y, r.h, s, c);
}

}  // namespace

void Simulator::paint(Canvas& canvas, int w, int h) const {
  // Later drawing covers earlier drawing, so the background comes first and the open timetable
  // last.
  canvas.fill({0, 0, w, h}, {43, 52, 64});
  // A strip of scenery so the window reads as a game at a glance.
  canvas.fill({0, h - 160, w, 160}, {52, 74, 58});
  text(canvas, 16, 16, 8, 24, "ODIN (game-sim, class " + sc_.res_class + ")", {200, 210, 220});

  const Rect ob = open_button();
  canvas.fill(ob, {196, 160, 80});
  canvas.frame(ob, {90, 70, 30});
  centred(canvas, 14, ob, "보스", {30, 25, 10});

  if (open_) paint_timetable(canvas);
}

void Simulator::paint_timetable(Canvas& canvas) const {
  const Rect p = panel();
  canvas.fill(p, {238, 232, 220});
  canvas.frame(p, {120, 100, 70});
  text(canvas, 22, p.x + 30, p.y + 12, 36, "보스 출현 시간표", {60, 45, 25});
  const Rect cb = close_button();
  canvas.fill(cb, {170, 60, 50});
  centred(canvas, 18, cb, "X", {255, 255, 255});

  for (size_t i = 0; i < sc_.chapters.size(); ++i) {
    const Chapter& c = sc_.chapters[i];
    const Rect r = chapter_box(c);
    const bool sel = static_cast<int>(i) == shown_;
    canvas.fill(r, sel ? Color{120, 90, 40} : Color{214, 204, 184});
    canvas.frame(r, {120, 100, 70});
    centred(canvas, lay_.chapter_px, r, c.name, sel ? Color{255, 250, 235} : Color{40, 30, 15});
  }

  // Needs a valid shown_: load_scenario puts the start index in range, and click sets it to the
  // index of an existing chapter.
  const Chapter& c = sc_.chapters[static_cast<size_t>(shown_)];
  const int card_h = sc_.res_class == "s" ? 150 : 170;
  for (size_t j = 0; j < c.bosses.size() && j < 8; ++j) {
    const Boss& b = c.bosses[j];
    const Rect z = lay_.zones[j];
    // The card reaches card_h above the zone and 6 pixels below it. The first small zone {449,
    // 527, 223, 29} gives the card {447, 377, 227, 185}.
    const Rect card{z.x - 2, z.y - card_h, z.w + 4, card_h + z.h + 6};
    canvas.fill(card, {217, 210, 195});
    canvas.frame(card, {150, 130, 100});
    const Rect label{z.x + lay_.label_dx, z.y - lay_.label_gap - 26, 105, 26};
    // A portrait-like tile above the name.
    const unsigned hash = static_cast<unsigned>(std::hash<std::string>{}(b.name));
    // The name's hash picks the colour, so a boss keeps its tile colour between repaints. Each
    // channel spans 90 values above its base, at most 189, and so fits a byte. The tile ends 6
    // pixels above the label.
    canvas.fill({z.x + 8, card.y + 8, z.w - 16, label.y - card.y - 14},
                {static_cast<std::uint8_t>(90 + hash % 90), static_cast<std::uint8_t>(80 + hash / 90 % 90),
                 static_cast<std::uint8_t>(100 + hash / 8100 % 90)});
    const std::string name = b.blessed ? "축복받은 " + b.name : b.name;
    text(canvas, lay_.label_px, label.x, label.y, label.h, name, b.blessed ? Color{150, 30, 20} : Color{30, 30, 30});
    // Goes over the card, which encloses the zone, and under the icon and text.
    canvas.fill(z, kZoneFill);
    const int icon_x = z.x + 3;
    if (b.icon) canvas.image(icon_x, z.y + (z.h - icon_.height) / 2, icon_);
    // The icon's width is skipped even when no icon is drawn, so the texts of all zones start at
    // the same offset.
    text(canvas, lay_.font_px, icon_x + icon_.width + 5, z.y, z.h, b.text, {20, 20, 20});
  }
}

}  // namespace gamesim
