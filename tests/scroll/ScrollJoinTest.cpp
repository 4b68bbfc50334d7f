// Row matching and joining of the scroll capture on simulated grabs: a window
// with a tool band above and a status band below a document whose row r has
// a colour of its own, scrolled by a known number of rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "capture/RVScrollJoin.h"

namespace {

constexpr uint32_t kTool = 0x306090, kStatus = 0x907050, kScrollBar = 0xC0C0C0, kThumb = 0x404040;
constexpr int kWidth = 40, kBarWidth = 6;  // the scroll bar is the rightmost columns of the document

uint32_t DocRow(int r) { return uint32_t(r & 255) << 16 | uint32_t(r >> 8) << 8 | 0x5A; }

// A grab of the window with the document scrolled to Pos; the fourth byte of
// each pixel is noise, as from a screen grab.
struct Window {
  int top, docRows, bottom, n;
  uint32_t (*row)(int) = DocRow;
  int Height() const { return top + docRows + bottom; }
  std::vector<uint32_t> Grab(int pos, uint32_t noise = 0) const {
    std::vector<uint32_t> px(size_t(kWidth) * size_t(Height()));
    for (int y = 0; y < Height(); ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint32_t c;
        if (y < top)
          c = kTool;
        else if (y >= top + docRows)
          c = kStatus;
        else if (x >= kWidth - kBarWidth)
          c = (y - top) * n / docRows == pos * docRows / n ? kThumb : kScrollBar;
        else
          c = row(pos + y - top);
        px[size_t(y) * kWidth + size_t(x)] = c | ((noise * 2654435761u + uint32_t(x * 31 + y)) << 24);
      }
    }
    return px;
  }
  TScrollProbe Probe() const {  // the default probe row, 24 rows above the document's bottom
    return TScrollProbe{2, kWidth - kBarWidth, top, top + docRows, top + docRows - 24};
  }
};

TRowView View(const std::vector<uint32_t>& px, int width) {
  return TRowView{reinterpret_cast<const uint8_t*>(px.data()), ptrdiff_t(width) * 4, width,
                  int(px.size() / size_t(width))};
}

uint32_t At(const TScrollStrips& s, int x, int y) {
  uint32_t v;
  std::memcpy(&v, s.Row(y) + x * 4, 4);
  return v & 0xFFFFFF;
}

// What a picture must hold: the tool band once, document rows 0..Rows-1 once
// each in order, the status band once.
void ExpectDocument(const TScrollStrips& s, const Window& w, int rows) {
  ASSERT_EQ(s.Height(), w.top + rows + w.bottom);
  for (int y = 0; y < s.Height(); ++y) {
    const uint32_t want = y < w.top ? kTool : y >= w.top + rows ? kStatus : w.row(y - w.top);
    ASSERT_EQ(At(s, 0, y), want) << "row " << y;
    ASSERT_EQ(At(s, kWidth - kBarWidth - 1, y), want) << "row " << y;
  }
}

TEST(ScrollJoinTest, CutsDropTheBandsAndSplitTheOverlap) {
  struct Case {
    int pictureHeight, grabHeight, shift, top, bottom;
    int cutA, cutB;
  };
  const Case cases[] = {
      // 300 rows per step, a 30-row tool bar and a 20-row status bar around a
      // 400-row control: 150 rows overlap, 100 after the bands, split 50/50.
      {450, 450, 300, 30, 20, 70, 80},
      {900, 450, 300, 30, 20, 70, 80},
      // Bands of a control larger than the area (negative) count as none.
      {450, 450, 300, -8, -8, 75, 75},
      // Bands larger than the grab are clamped to it; an overlap smaller than
      // a band keeps the band.
      {100, 100, 50, 200, 200, 25, 25},
      // Odd overlap: the larger half is cut from the new grab.
      {100, 100, 51, 0, 0, 24, 25},
      // No overlap left (the content moved by more than a grab).
      {100, 100, 150, 10, 10, 0, 0},
      // Never more than the picture holds.
      {10, 100, 0, 0, 0, 10, 50},
  };
  for (const Case& c : cases) {
    const TJoinCuts cuts = ComputeJoinCuts(c.pictureHeight, c.grabHeight, c.shift, c.top, c.bottom);
    EXPECT_EQ(cuts.CutA, c.cutA) << c.pictureHeight << "/" << c.shift << "/" << c.top;
    EXPECT_EQ(cuts.CutB, c.cutB) << c.pictureHeight << "/" << c.shift << "/" << c.top;
  }
}

// Scrolls the simulated window step by step to the document's end, finding
// each distance from the grabs and joining them, as the stage does.
TEST(ScrollJoinTest, StepsToTheEndJoinTheDocumentExactly) {
  struct Case {
    int top, docRows, bottom, n, step;
  };
  const Case cases[] = {
      {30, 120, 20, 700, 96},    // page steps, tool and status bands
      {30, 120, 20, 700, 16},    // line steps
      {0, 120, 0, 500, 60},      // a control on its own (no bands)
      {12, 80, 0, 81, 40},       // a document one row longer than its view
      {9, 100, 7, 1000, 72},     // the last step shorter than the others
      {30, 300, 20, 1200, 284},  // a page step that carries the probe row out of a 300-row view
      {0, 300, 0, 1000, 292},    // the longest step: eight rows in common
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " rows " << c.n);
    const Window w{c.top, c.docRows, c.bottom, c.n};
    TScrollStrips strips;
    std::vector<uint32_t> prev = w.Grab(0, 1);
    ASSERT_TRUE(strips.Start(View(prev, kWidth)));
    int pos = 0, steps = 0;
    for (;;) {
      const int next = std::min(pos + c.step, c.n - c.docRows);
      std::vector<uint32_t> cur = w.Grab(next, uint32_t(steps + 2));
      const int shift = FindScrollDistance(View(prev, kWidth), View(cur, kWidth), w.Probe());
      ASSERT_EQ(shift, next - pos);
      if (shift == 0) break;
      ASSERT_EQ(strips.Join(View(cur, kWidth), shift, c.top, c.bottom), TScrollStrips::TJoinResult::Joined);
      prev = std::move(cur);
      pos = next;
      ++steps;
    }
    EXPECT_GT(steps, 0);
    ExpectDocument(strips, w, c.n);
  }
}

uint32_t SparseRow(int r) { return r % 50 == 7 ? DocRow(r) : 0xFFFFFF; }

TEST(ScrollJoinTest, DistanceOfContentWithBlankRows) {
  // Mostly blank rows: a shorter shift would match the blank rows but not
  // the few drawn ones.
  const Window w{10, 200, 10, 2000, SparseRow};
  const std::vector<uint32_t> a = w.Grab(0), b = w.Grab(120), c = w.Grab(3);
  EXPECT_EQ(FindScrollDistance(View(a, kWidth), View(b, kWidth), w.Probe()), 120);
  EXPECT_EQ(FindScrollDistance(View(a, kWidth), View(c, kWidth), w.Probe()), 3);
  // A page step past the probe row: the rows in common decide.
  const Window dense{10, 200, 10, 2000};
  EXPECT_EQ(FindScrollDistance(View(dense.Grab(0), kWidth), View(dense.Grab(190), kWidth), dense.Probe()), 190);
  // Content that moved down gives a negative distance.
  EXPECT_EQ(FindScrollDistance(View(b, kWidth), View(w.Grab(100), kWidth), w.Probe()), -20);
}

TEST(ScrollJoinTest, NoDistanceWithoutAMatch) {
  const Window w{10, 100, 10, 1000};
  const std::vector<uint32_t> a = w.Grab(0), moved = w.Grab(40);
  // Nothing moved (only the unused fourth byte differs).
  EXPECT_EQ(FindScrollDistance(View(a, kWidth), View(w.Grab(0, 99), kWidth), w.Probe()), 0);
  // Everything repainted differently.
  std::vector<uint32_t> noise(a.size());
  std::mt19937 rng(5);
  for (uint32_t& p : noise) p = rng();
  EXPECT_EQ(FindScrollDistance(View(a, kWidth), View(noise, kWidth), w.Probe()), 0);
  // A probe row outside the grab or outside the compared rows, no columns.
  TScrollProbe p = w.Probe();
  p.Row = -1;
  EXPECT_EQ(FindScrollDistance(View(a, kWidth), View(moved, kWidth), p), 0);
  p = w.Probe();
  p.Row = w.Height() + 5;
  EXPECT_EQ(FindScrollDistance(View(a, kWidth), View(moved, kWidth), p), 0);
  p = w.Probe();
  p.Left = kWidth + 3;
  p.Right = kWidth + 50;
  EXPECT_EQ(FindScrollDistance(View(a, kWidth), View(moved, kWidth), p), 0);
  // Grabs of different sizes.
  const std::vector<uint32_t> shorter(a.begin(), a.end() - kWidth);
  EXPECT_EQ(FindScrollDistance(View(a, kWidth), View(shorter, kWidth), w.Probe()), 0);
  // Content that moved so far that the probe rows left the view.
  EXPECT_EQ(FindScrollDistance(View(a, kWidth), View(w.Grab(95), kWidth), w.Probe()), 0);
  // Content repeating every 30 rows: of the shifts that fit, the one with the
  // largest overlap wins.
  const Window periodic{10, 100, 10, 1000, [](int r) { return DocRow(r % 30); }};
  EXPECT_EQ(FindScrollDistance(View(periodic.Grab(0), kWidth), View(periodic.Grab(45), kWidth), periodic.Probe()), 15);
  // A grab whose scroll bar alone changed is the same content.
  EXPECT_TRUE(SameProbeRows(View(a, kWidth), View(w.Grab(0, 7), kWidth), w.Probe()));
  EXPECT_FALSE(SameProbeRows(View(a, kWidth), View(moved, kWidth), w.Probe()));
}

// A text editor's view in a window: a tool band, a margin row, whole lines
// of text (eight rows each: six drawn, two blank between lines), a strip below
// the last whole line, a status band. Margin and strip belong to the view but
// stay put while its lines scroll. Optionally a caret in one column.
constexpr int kEdTool = 2, kEdMargin = 1, kEdLines = 12, kEdText = kEdLines * 8, kEdStrip = 5, kEdStatus = 4;
constexpr int kEdHeight = kEdTool + kEdMargin + kEdText + kEdStrip + kEdStatus;
constexpr int kEdTextTop = kEdTool + kEdMargin;
constexpr uint32_t kPaper = 0xFFFFFF, kInk = 0x000000;

// Document row R: blank between lines, else a row of "glyphs" of its own.
uint32_t EdDocPixel(int r, int x) {
  if (r % 8 >= 6) return kPaper;
  uint32_t h = uint32_t(r) * 2654435761u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return (h >> (x % 32)) & 1 ? kInk : kPaper;
}

std::vector<uint32_t> EdGrab(int pos, int caretX = -1) {
  std::vector<uint32_t> px(size_t(kWidth) * kEdHeight);
  for (int y = 0; y < kEdHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint32_t c = kPaper;
      if (y < kEdTool)
        c = kTool;
      else if (y >= kEdHeight - kEdStatus)
        c = kStatus;
      else if (y >= kEdTextTop && y < kEdTextTop + kEdText)
        c = EdDocPixel(pos + y - kEdTextTop, x);
      if (x == caretX && y >= kEdTextTop && y < kEdTextTop + 8) c ^= 0xFFFFFF;
      px[size_t(y) * kWidth + size_t(x)] = c;
    }
  }
  return px;
}

// The view's client area: margin, lines and strip.
TScrollProbe EdProbe() { return TScrollProbe{0, kWidth, kEdTool, kEdHeight - kEdStatus, kEdHeight - kEdStatus - 24}; }

void ExpectEdDocument(const TScrollStrips& s, int docRows) {
  ASSERT_EQ(s.Height(), kEdTextTop + docRows + kEdStrip + kEdStatus);
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int d = y - kEdTextTop;
      const uint32_t want = y < kEdTool                   ? kTool
                            : y >= s.Height() - kEdStatus ? kStatus
                            : d >= 0 && d < docRows       ? EdDocPixel(d, x)
                                                          : kPaper;
      ASSERT_EQ(At(s, x, y), want) << "row " << y << " column " << x;
    }
  }
}

TEST(ScrollJoinTest, EditorLineStepsStandingMarginAndStrip) {
  // A line step: the margin and the strip stand still, the lines move 8 rows.
  EXPECT_EQ(FindScrollDistance(View(EdGrab(0), kWidth), View(EdGrab(8), kWidth), EdProbe()), 8);
  EXPECT_EQ(FindScrollDistance(View(EdGrab(40), kWidth), View(EdGrab(24), kWidth), EdProbe()), -16);
  // A page step moves every line out of the view: nothing in common, no shift.
  const TScrollMatch page = MatchScrolledGrabs(View(EdGrab(0), kWidth), View(EdGrab(kEdText), kWidth), EdProbe());
  EXPECT_EQ(page.Kind, TScrollMatch::TKind::Changed);
  // One line back, the last line of the first view is the first of this
  // one: six drawn rows in common are too few to go by. Two lines back, the
  // rows in common lie in the last two lines of the first view.
  EXPECT_EQ(MatchScrolledGrabs(View(EdGrab(0), kWidth), View(EdGrab(kEdText - 8), kWidth), EdProbe()).Kind,
            TScrollMatch::TKind::Changed);
  const TScrollMatch back = MatchScrolledGrabs(View(EdGrab(0), kWidth), View(EdGrab(kEdText - 16), kWidth), EdProbe());
  EXPECT_EQ(back.Kind, TScrollMatch::TKind::Moved);
  EXPECT_EQ(back.Shift, kEdText - 16);
  EXPECT_GE(back.From, kEdTextTop + kEdText - 16);
  EXPECT_LE(back.To, kEdTextTop + kEdText);
  EXPECT_GE(back.To - back.From, 8);
}

TEST(ScrollJoinTest, EditorPagesJoinedThroughLineStepsBack) {
  // Page steps of the whole view, each followed back a line at a time until
  // the view overlaps the previous one, as the stage does; the seams chosen
  // from the matches. Documents ending after a whole page, mid-page and on a
  // blank row.
  for (const int docRows : {kEdText * 4, kEdText * 3 + 40, kEdText * 2 + 7}) {
    SCOPED_TRACE(docRows);
    const int last = docRows - kEdText;
    TScrollStrips strips;
    std::vector<uint32_t> prev = EdGrab(0);
    ASSERT_TRUE(strips.Start(View(prev, kWidth)));
    int pos = 0, validFrom = 0, steps = 0;
    while (pos < last && steps < 100) {
      ++steps;
      int next = std::min(pos + kEdText, last);
      std::vector<uint32_t> cur = EdGrab(next);
      TScrollMatch m = MatchScrolledGrabs(View(prev, kWidth), View(cur, kWidth), EdProbe());
      while (m.Kind == TScrollMatch::TKind::Changed) {
        next -= 8;
        ASSERT_GT(next, pos);
        cur = EdGrab(next);
        m = MatchScrolledGrabs(View(prev, kWidth), View(cur, kWidth), EdProbe());
      }
      ASSERT_EQ(m.Kind, TScrollMatch::TKind::Moved);
      ASSERT_EQ(m.Shift, next - pos);
      const TScrollSeam seam = ChooseScrollSeam(m, validFrom, kEdHeight);
      ASSERT_TRUE(seam.Ok);
      ASSERT_EQ(strips.JoinCut(View(cur, kWidth), seam.Cuts), TScrollStrips::TJoinResult::Joined);
      validFrom = seam.ValidFrom;
      prev = std::move(cur);
      pos = next;
    }
    ASSERT_EQ(pos, last);
    ExpectEdDocument(strips, docRows);
  }
}

TEST(ScrollJoinTest, CaretColumnsAndBlankOverlapsAreNotContent) {
  // A caret shown in one grab and not in the other: the same content once its
  // columns are left out.
  const std::vector<uint32_t> plain = EdGrab(16), caret = EdGrab(16, 5);
  EXPECT_EQ(MatchScrolledGrabs(View(plain, kWidth), View(caret, kWidth), EdProbe()).Kind, TScrollMatch::TKind::Changed);
  TScrollProbe skip = EdProbe();
  skip.SkipLeft = 4;
  skip.SkipRight = 7;
  EXPECT_EQ(MatchScrolledGrabs(View(plain, kWidth), View(caret, kWidth), skip).Kind, TScrollMatch::TKind::Same);
  EXPECT_TRUE(SameProbeRows(View(plain, kWidth), View(caret, kWidth), skip));
  EXPECT_FALSE(SameProbeRows(View(plain, kWidth), View(caret, kWidth), EdProbe()));
  // ... and a line step with the caret moving along is still a line step.
  EXPECT_EQ(FindScrollDistance(View(EdGrab(0, 5), kWidth), View(EdGrab(8), kWidth), skip), 8);
  // Columns left out that cover everything leave nothing to compare.
  skip.SkipLeft = -5;
  skip.SkipRight = kWidth + 5;
  EXPECT_EQ(FindScrollDistance(View(EdGrab(0), kWidth), View(EdGrab(8), kWidth), skip), 0);

  // Rows in common that are all blank fit any shift: no shift is taken from
  // them. Only the lowest blank rows of the first view are left in the second.
  const Window blankGap{0, 60, 0, 400, [](int r) { return r < 50 || r >= 110 ? DocRow(r) : 0xFFFFFFu; }};
  EXPECT_EQ(MatchScrolledGrabs(View(blankGap.Grab(0), kWidth), View(blankGap.Grab(52), kWidth),
                               TScrollProbe{0, kWidth - kBarWidth, 0, 60, 30})
                .Kind,
            TScrollMatch::TKind::Changed);
}

TEST(ScrollJoinTest, SeamLiesInTheRowsInCommonThatThePictureHolds) {
  struct Case {
    int from, to, shift, validFrom, grabHeight;
    bool ok;
    int cutA, cutB, nextValidFrom;
  };
  const Case cases[] = {
      // Rows 40..99 of a 100-row grab in common after a 30-row shift: the
      // seam at row 70, in the middle.
      {40, 100, 30, 0, 100, true, 30, 40, 10},
      // The picture holds the previous grab only from row 80: the seam in 80..100.
      {40, 100, 30, 80, 100, true, 10, 60, 50},
      // The rows in common end above what the picture holds of that grab.
      {40, 70, 30, 80, 100, false, 0, 0, 0},
      // A single row in common.
      {90, 91, 85, 0, 100, true, 10, 5, 5},
  };
  for (const Case& c : cases) {
    TScrollMatch m;
    m.Kind = TScrollMatch::TKind::Moved;
    m.Shift = c.shift;
    m.From = c.from;
    m.To = c.to;
    const TScrollSeam s = ChooseScrollSeam(m, c.validFrom, c.grabHeight);
    EXPECT_EQ(s.Ok, c.ok) << c.from << "/" << c.validFrom;
    if (!s.Ok) continue;
    EXPECT_EQ(s.Cuts.CutA, c.cutA) << c.from << "/" << c.validFrom;
    EXPECT_EQ(s.Cuts.CutB, c.cutB) << c.from << "/" << c.validFrom;
    EXPECT_EQ(s.ValidFrom, c.nextValidFrom) << c.from << "/" << c.validFrom;
  }
  // No seam without content that moved up.
  TScrollMatch down;
  down.Kind = TScrollMatch::TKind::Moved;
  down.Shift = -10;
  down.From = 0;
  down.To = 50;
  EXPECT_FALSE(ChooseScrollSeam(down, 0, 100).Ok);
  EXPECT_FALSE(ChooseScrollSeam(TScrollMatch{}, 0, 100).Ok);
}

TEST(ScrollJoinTest, PictureStopsAtTheHeightLimit) {
  const Window w{30, 120, 20, 5000};
  TScrollStrips strips(1000);
  std::vector<uint32_t> prev = w.Grab(0);
  ASSERT_TRUE(strips.Start(View(prev, kWidth)));
  TScrollStrips::TJoinResult r = TScrollStrips::TJoinResult::Joined;
  int pos = 0, steps = 0;
  while (r == TScrollStrips::TJoinResult::Joined && steps < 100) {
    std::vector<uint32_t> cur = w.Grab(pos + 96);
    r = strips.Join(View(cur, kWidth), 96, w.top, w.bottom);
    pos += 96;
    ++steps;
  }
  ASSERT_EQ(r, TScrollStrips::TJoinResult::Limit);
  ASSERT_EQ(strips.Height(), 1000);
  // A prefix of the document: the tool band, then rows 0..969 in order.
  for (int y = 0; y < 1000; ++y) ASSERT_EQ(At(strips, 0, y), y < 30 ? kTool : DocRow(y - 30)) << y;

  // Moving the rows out gives them in order and empties the picture.
  std::vector<uint32_t> out(size_t(kWidth) * 1000);
  strips.MoveTo(reinterpret_cast<uint8_t*>(out.data()), kWidth * 4);
  EXPECT_EQ(strips.Height(), 0);
  for (int y = 0; y < 1000; ++y) ASSERT_EQ(out[size_t(y) * kWidth] & 0xFFFFFF, y < 30 ? kTool : DocRow(y - 30));
}

TEST(ScrollJoinTest, GrabOfAnotherWidthIsNotJoined) {
  const Window w{0, 50, 0, 100};
  const std::vector<uint32_t> a = w.Grab(0);
  TScrollStrips strips;
  ASSERT_TRUE(strips.Start(View(a, kWidth)));
  const std::vector<uint32_t> narrow(size_t(20) * 50, 0);
  EXPECT_EQ(strips.Join(View(narrow, 20), 10, 0, 0), TScrollStrips::TJoinResult::NoMemory);
  EXPECT_EQ(strips.Height(), 50);
}

}  // namespace

// A list of items (eight rows each) with a selection that the scroll key
// moves: the selected item is drawn inverted. A page key moves the
// selection a page on and scrolls the view only as far as needed to show it.
constexpr int kListItems = 60, kListView = 12;  // items in the list, whole items in the view
constexpr int kListHeight = kListView * 8;

uint32_t ListPixel(int item, int r, int x, bool selected) {
  const uint32_t c = EdDocPixel(item * 8 + r, x + item);
  return selected ? c ^ 0xFFFFFF : c;
}

std::vector<uint32_t> ListGrab(int first, int selected) {
  std::vector<uint32_t> px(size_t(kWidth) * kListHeight);
  for (int y = 0; y < kListHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      px[size_t(y) * kWidth + size_t(x)] = ListPixel(first + y / 8, y % 8, x, first + y / 8 == selected);
  return px;
}

TScrollProbe ListProbe() { return TScrollProbe{0, kWidth, 0, kListHeight, kListHeight - 24}; }

TEST(ScrollJoinTest, ListWithASelectionThatTheKeyMoves) {
  // The selection left the top item and reached the item below the view,
  // which scrolled one item: the rows of both items differ, the rest moved.
  const TScrollMatch one = MatchScrolledGrabs(View(ListGrab(0, 0), kWidth), View(ListGrab(1, 12), kWidth), ListProbe());
  EXPECT_EQ(one.Kind, TScrollMatch::TKind::Moved);
  EXPECT_EQ(one.Shift, 8);
  // The rows in common hold no selected row in either grab.
  EXPECT_GE(one.From, 8);
  EXPECT_LE(one.To, kListHeight);
  // A page on with the selection: pages joined through line steps back,
  // as the stage does; every item of the picture is as the list drew it,
  // selected or not, and stands at its place.
  TScrollStrips strips;
  int first = 0, selected = 0, validFrom = 0;
  std::vector<uint32_t> prev = ListGrab(first, selected);
  ASSERT_TRUE(strips.Start(View(prev, kWidth)));
  for (int steps = 0; first < kListItems - kListView && steps < 40; ++steps) {
    selected = std::min(selected + kListView, kListItems - 1);
    int next = std::max(first, selected - kListView + 1);
    std::vector<uint32_t> cur = ListGrab(next, selected);
    TScrollMatch m = MatchScrolledGrabs(View(prev, kWidth), View(cur, kWidth), ListProbe());
    while (m.Kind == TScrollMatch::TKind::Changed) {
      --next;
      ASSERT_GT(next, first);
      cur = ListGrab(next, selected);
      m = MatchScrolledGrabs(View(prev, kWidth), View(cur, kWidth), ListProbe());
    }
    ASSERT_EQ(m.Kind, TScrollMatch::TKind::Moved);
    ASSERT_EQ(m.Shift, (next - first) * 8);
    const TScrollSeam seam = ChooseScrollSeam(m, validFrom, kListHeight);
    ASSERT_TRUE(seam.Ok);
    ASSERT_EQ(strips.JoinCut(View(cur, kWidth), seam.Cuts), TScrollStrips::TJoinResult::Joined);
    validFrom = seam.ValidFrom;
    prev = std::move(cur);
    first = next;
  }
  ASSERT_EQ(first, kListItems - kListView);
  ASSERT_EQ(strips.Height(), kListItems * 8);
  for (int item = 0; item < kListItems; ++item) {
    bool plain = true, inverted = true;
    for (int r = 0; r < 8; ++r) {
      for (int x = 0; x < kWidth; ++x) {
        plain = plain && At(strips, x, item * 8 + r) == ListPixel(item, r, x, false);
        inverted = inverted && At(strips, x, item * 8 + r) == ListPixel(item, r, x, true);
      }
    }
    EXPECT_TRUE(plain || inverted) << "item " << item;
  }
  // Rows drawn otherwise in more than a quarter of the rows in common, or in
  // more than two places, are no match.
  std::vector<uint32_t> three = ListGrab(1, 12);
  for (const int y : {16, 40, 64})
    for (int x = 0; x < kWidth; ++x) three[size_t(y) * kWidth + size_t(x)] ^= 0xFFFFFF;
  EXPECT_EQ(MatchScrolledGrabs(View(ListGrab(0, 0), kWidth), View(three, kWidth), ListProbe()).Kind,
            TScrollMatch::TKind::Changed);
  std::vector<uint32_t> half = ListGrab(8, 9);  // 32 rows in common, 16 of them drawn otherwise
  for (int y = 24; y < 32; ++y)
    for (int x = 0; x < kWidth; ++x) half[size_t(y) * kWidth + size_t(x)] ^= 0xFFFFFF;
  EXPECT_EQ(MatchScrolledGrabs(View(ListGrab(0, 0), kWidth), View(half, kWidth), ListProbe()).Kind,
            TScrollMatch::TKind::Changed);
}
