#include "capture/RVScrollJoin.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Grabs leave the fourth byte of a pixel undefined: only colours count.
constexpr uint32_t kColorMask = 0x00FFFFFF;

// The fewest rows two grabs must have in common for a shift to count.
constexpr int kMinOverlap = 8;

uint32_t Pixel(const uint8_t* row, int x) {
  uint32_t v;
  std::memcpy(&v, row + size_t(x) * 4, 4);
  return v & kColorMask;
}

// The compared columns of a probe: [Left, Right) without [SkipLeft, SkipRight).
struct TSpans {
  int aFrom, aTo, bFrom, bTo;
};
TSpans SpansOf(const TScrollProbe& p) {
  const int skipFrom = std::clamp(p.SkipLeft, p.Left, p.Right), skipTo = std::clamp(p.SkipRight, skipFrom, p.Right);
  if (skipFrom >= skipTo) return TSpans{p.Left, p.Right, p.Right, p.Right};
  return TSpans{p.Left, skipFrom, skipTo, p.Right};
}

uint64_t RowHash(const uint8_t* row, const TSpans& c) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (int x = c.aFrom; x < c.aTo; ++x) h = (h ^ Pixel(row, x)) * 0x100000001B3ull;
  for (int x = c.bFrom; x < c.bTo; ++x) h = (h ^ Pixel(row, x)) * 0x100000001B3ull;
  return h;
}

bool RowsEqual(const uint8_t* a, const uint8_t* b, const TSpans& c) {
  for (int x = c.aFrom; x < c.aTo; ++x)
    if (Pixel(a, x) != Pixel(b, x)) return false;
  for (int x = c.bFrom; x < c.bTo; ++x)
    if (Pixel(a, x) != Pixel(b, x)) return false;
  return true;
}

std::vector<uint64_t> ProbeHashes(const TRowView& v, const TScrollProbe& p, const TSpans& c) {
  std::vector<uint64_t> h(size_t(p.Bottom - p.Top));
  for (int y = p.Top; y < p.Bottom; ++y) h[size_t(y - p.Top)] = RowHash(v.Row(y), c);
  return h;
}

// The rows that count: from the first to the last compared row that differs
// between the grabs, [From, To); empty when none differs.
struct TBand {
  int From = 0, To = 0;
};

// Every row Y of Cur in the band equals row Y + Shift of Prev where that row
// lies in the band too, first by hash, then pixel by pixel; the rows in
// common are at least MinOverlap and not all alike. Rows [From, To) of Prev
// in common on success.
bool MatchesAt(const TRowView& prev, const TRowView& cur, const TScrollProbe& p, const TSpans& c,
               const std::vector<uint64_t>& hp, const std::vector<uint64_t>& hc, TBand band, int shift, int minOverlap,
               TBand& common) {
  const int from = std::max(band.From, band.From - shift), to = std::min(band.To, band.To - shift);
  if (to - from < minOverlap) return false;
  bool varied = false;
  for (int y = from; y < to; ++y) {
    const uint64_t h = hc[size_t(y - p.Top)];
    if (h != hp[size_t(y + shift - p.Top)]) return false;
    if (h != hc[size_t(from - p.Top)]) varied = true;
  }
  if (!varied) return false;
  for (int y = from; y < to; ++y)
    if (!RowsEqual(cur.Row(y), prev.Row(y + shift), c)) return false;
  common = TBand{from + shift, to + shift};
  return true;
}

// When a few rows in common may differ: at most one in MaxShareOut of them,
// in at most MaxRunsOut runs.
constexpr int kMaxShareOut = 4;
constexpr int kMaxRunsOut = 2;

// As MatchesAt, but up to a quarter of the rows in common, in at most two
// runs, may differ: a list's selection that the scroll key moved along (the
// item it left and the item it reached are drawn otherwise). The rows in
// common are then the longest run of rows that are the same in both, which
// must hold at least MinOverlap rows not all alike.
bool MatchesAtMostRows(const TRowView& prev, const TRowView& cur, const TScrollProbe& p, const TSpans& c,
                       const std::vector<uint64_t>& hp, const std::vector<uint64_t>& hc, TBand band, int shift,
                       int minOverlap, TBand& common) {
  const int from = std::max(band.From, band.From - shift), to = std::min(band.To, band.To - shift);
  const int overlap = to - from;
  if (overlap < minOverlap) return false;
  int out = 0, runsOut = 0;
  bool lastSame = true;
  TBand best, run{from, from};
  for (int y = from; y < to; ++y) {
    const bool same =
        hc[size_t(y - p.Top)] == hp[size_t(y + shift - p.Top)] && RowsEqual(cur.Row(y), prev.Row(y + shift), c);
    if (same) {
      run.To = y + 1;
    } else {
      if (lastSame) ++runsOut;
      if (++out * kMaxShareOut > overlap || runsOut > kMaxRunsOut) return false;
      if (run.To - run.From > best.To - best.From) best = run;
      run = TBand{y + 1, y + 1};
    }
    lastSame = same;
  }
  if (run.To - run.From > best.To - best.From) best = run;
  if (best.To - best.From < minOverlap) return false;
  bool varied = false;
  for (int y = best.From + 1; y < best.To && !varied; ++y)
    varied = hc[size_t(y - p.Top)] != hc[size_t(best.From - p.Top)];
  if (!varied) return false;
  common = TBand{best.From + shift, best.To + shift};
  return true;
}

}  // namespace

bool ClipScrollProbe(TScrollProbe& p, int width, int height) {
  p.Left = std::max(p.Left, 0);
  p.Right = std::min(p.Right, width);
  p.Top = std::max(p.Top, 0);
  p.Bottom = std::min(p.Bottom, height);
  if (p.Left >= p.Right || p.Row < p.Top || p.Row >= p.Bottom) return false;
  // Something must be left to compare beside the skipped columns.
  const TSpans c = SpansOf(p);
  return c.aFrom < c.aTo || c.bFrom < c.bTo;
}

TScrollMatch MatchScrolledGrabs(const TRowView& prev, const TRowView& cur, TScrollProbe p) {
  TScrollMatch m;
  if (prev.Width != cur.Width || prev.Height != cur.Height) return m;
  if (!ClipScrollProbe(p, cur.Width, cur.Height)) return m;
  const TSpans c = SpansOf(p);
  const std::vector<uint64_t> hp = ProbeHashes(prev, p, c), hc = ProbeHashes(cur, p, c);
  auto same = [&](int y) {
    return hp[size_t(y - p.Top)] == hc[size_t(y - p.Top)] && RowsEqual(prev.Row(y), cur.Row(y), c);
  };
  TBand band{p.Top, p.Bottom};
  while (band.From < band.To && same(band.From)) ++band.From;
  if (band.From == band.To) {
    m.Kind = TScrollMatch::TKind::Same;
    return m;
  }
  while (same(band.To - 1)) --band.To;
  // Every row the two grabs have in common counts, wherever the probe row
  // went: a page step may carry it out of the view. The smallest shift, the
  // largest overlap, wins.
  const int rows = band.To - band.From;
  const int minOverlap = std::min(kMinOverlap, rows);
  const int maxShift = rows - minOverlap;  // row Y of Prev is row Y - s of Cur
  TBand common;
  // Rows that match exactly first; only when no shift explains every row,
  // one that leaves a few rows drawn otherwise.
  for (const auto matches : {MatchesAt, MatchesAtMostRows}) {
    for (int s = 1; s <= maxShift; ++s) {
      for (const int shift : {s, -s}) {
        if (matches(prev, cur, p, c, hp, hc, band, shift, minOverlap, common)) {
          m.Kind = TScrollMatch::TKind::Moved;
          m.Shift = shift;
          m.From = common.From;
          m.To = common.To;
          return m;
        }
      }
    }
  }
  return m;
}

int FindScrollDistance(const TRowView& prev, const TRowView& cur, TScrollProbe p) {
  const TScrollMatch m = MatchScrolledGrabs(prev, cur, p);
  return m.Kind == TScrollMatch::TKind::Moved ? m.Shift : 0;
}

bool SameProbeRows(const TRowView& a, const TRowView& b, TScrollProbe p) {
  if (a.Width != b.Width || a.Height != b.Height) return false;
  if (!ClipScrollProbe(p, a.Width, a.Height)) return false;
  const TSpans c = SpansOf(p);
  for (int y = p.Top; y < p.Bottom; ++y)
    if (!RowsEqual(a.Row(y), b.Row(y), c)) return false;
  return true;
}

TJoinCuts ComputeJoinCuts(int pictureHeight, int grabHeight, int shift, int topBand, int bottomBand) {
  grabHeight = std::max(grabHeight, 0);
  topBand = std::clamp(topBand, 0, grabHeight);
  bottomBand = std::clamp(bottomBand, 0, grabHeight);
  // Rows of the new grab that the picture already holds.
  int overlap = std::clamp(grabHeight - shift, 0, grabHeight);
  TJoinCuts c;
  if (overlap > bottomBand) {  // the fixed rows at the bottom of the picture so far
    c.CutA = bottomBand;
    overlap -= bottomBand;
  }
  if (topBand < overlap) {  // the fixed rows at the top of the new grab
    c.CutB = topBand;
    overlap -= topBand;
  }
  const int half = overlap / 2;
  c.CutA += half;
  c.CutB += overlap - half;
  c.CutA = std::clamp(c.CutA, 0, std::max(pictureHeight, 0));
  c.CutB = std::clamp(c.CutB, 0, grabHeight);
  return c;
}

TScrollSeam ChooseScrollSeam(const TScrollMatch& m, int validFrom, int grabHeight) {
  TScrollSeam seam;
  if (m.Kind != TScrollMatch::TKind::Moved || m.Shift <= 0) return seam;
  const int from = std::max(m.From, validFrom), to = std::min(m.To, grabHeight);
  if (from > to) return seam;
  const int row = from + (to - from) / 2;  // a row of the previous grab
  seam.Ok = true;
  seam.Cuts.CutA = grabHeight - row;
  seam.Cuts.CutB = row - m.Shift;
  seam.ValidFrom = from - m.Shift;
  return seam;
}

const uint8_t* TScrollStrips::Row(int y) const {
  return blocks_[size_t(y / kBlockRows)].get() + size_t(y % kBlockRows) * rowBytes_;
}

void TScrollStrips::Truncate(int rows) { height_ = std::clamp(rows, 0, height_); }

bool TScrollStrips::Start(const TRowView& first) {
  blocks_.clear();
  height_ = 0;
  width_ = std::max(first.Width, 0);
  rowBytes_ = size_t(width_) * 4;
  return AppendRows(first, 0, std::min(first.Height, maxRows_));
}

// Appends rows [From, To) of Src, making the blocks first so that a failed
// allocation leaves the picture as it was.
bool TScrollStrips::AppendRows(const TRowView& src, int from, int to) {
  if (to <= from) return true;
  const int newHeight = height_ + (to - from);
  try {
    while (blocks_.size() * kBlockRows < size_t(newHeight)) {
      std::unique_ptr<uint8_t[]> block(new uint8_t[rowBytes_ * kBlockRows]);
      blocks_.push_back(std::move(block));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int y = from; y < to; ++y) {
    std::memcpy(const_cast<uint8_t*>(Row(height_)), src.Row(y), rowBytes_);
    ++height_;
  }
  return true;
}

TScrollStrips::TJoinResult TScrollStrips::Join(const TRowView& b, int shift, int topBand, int bottomBand) {
  if (b.Width != width_ || b.Height <= 0) return TJoinResult::NoMemory;
  return JoinCut(b, ComputeJoinCuts(height_, b.Height, shift, topBand, bottomBand));
}

TScrollStrips::TJoinResult TScrollStrips::JoinCut(const TRowView& b, TJoinCuts cuts) {
  if (b.Width != width_ || b.Height <= 0) return TJoinResult::NoMemory;
  cuts.CutA = std::clamp(cuts.CutA, 0, height_);
  cuts.CutB = std::clamp(cuts.CutB, 0, b.Height);
  const int keep = height_ - cuts.CutA;
  int to = b.Height;
  bool limited = false;
  if (int64_t(keep) + (to - cuts.CutB) > maxRows_) {
    to = cuts.CutB + (maxRows_ - keep);
    limited = true;
  }
  // Make room before dropping anything, so that running out of memory keeps
  // the picture joined so far.
  const int oldHeight = height_;
  height_ = keep;
  if (!AppendRows(b, cuts.CutB, std::max(to, cuts.CutB))) {
    height_ = oldHeight;
    return TJoinResult::NoMemory;
  }
  return limited ? TJoinResult::Limit : TJoinResult::Joined;
}

void TScrollStrips::MoveTo(uint8_t* dest, ptrdiff_t stride) {
  for (int y = 0; y < height_; ++y) {
    std::memcpy(dest + stride * y, Row(y), rowBytes_);
    if ((y + 1) % kBlockRows == 0) blocks_[size_t(y / kBlockRows)].reset();
  }
  blocks_.clear();
  height_ = 0;
}
