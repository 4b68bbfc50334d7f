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

uint64_t RowHash(const uint8_t* row, int left, int right) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (int x = left; x < right; ++x) h = (h ^ Pixel(row, x)) * 0x100000001B3ull;
  return h;
}

bool RowsEqual(const uint8_t* a, const uint8_t* b, int left, int right) {
  for (int x = left; x < right; ++x)
    if (Pixel(a, x) != Pixel(b, x)) return false;
  return true;
}

std::vector<uint64_t> ProbeHashes(const TRowView& v, const TScrollProbe& p) {
  std::vector<uint64_t> h(size_t(p.Bottom - p.Top));
  for (int y = p.Top; y < p.Bottom; ++y) h[size_t(y - p.Top)] = RowHash(v.Row(y), p.Left, p.Right);
  return h;
}

// Every compared row Y of Cur equals row Y + Shift of Prev (where both lie
// inside the compared rows): first by hash, then pixel by pixel.
bool MatchesAt(const TRowView& prev, const TRowView& cur, const TScrollProbe& p, const std::vector<uint64_t>& hp,
               const std::vector<uint64_t>& hc, int shift) {
  const int from = std::max(p.Top, p.Top - shift), to = std::min(p.Bottom, p.Bottom - shift);
  if (from >= to) return false;
  for (int y = from; y < to; ++y)
    if (hc[size_t(y - p.Top)] != hp[size_t(y + shift - p.Top)]) return false;
  for (int y = from; y < to; ++y)
    if (!RowsEqual(cur.Row(y), prev.Row(y + shift), p.Left, p.Right)) return false;
  return true;
}

}  // namespace

bool ClipScrollProbe(TScrollProbe& p, int width, int height) {
  p.Left = std::max(p.Left, 0);
  p.Right = std::min(p.Right, width);
  p.Top = std::max(p.Top, 0);
  p.Bottom = std::min(p.Bottom, height);
  return p.Left < p.Right && p.Top <= p.Row && p.Row < p.Bottom;
}

int FindScrollDistance(const TRowView& prev, const TRowView& cur, TScrollProbe p) {
  if (prev.Width != cur.Width || prev.Height != cur.Height) return 0;
  if (!ClipScrollProbe(p, cur.Width, cur.Height)) return 0;
  const std::vector<uint64_t> hp = ProbeHashes(prev, p), hc = ProbeHashes(cur, p);
  if (MatchesAt(prev, cur, p, hp, hc, 0)) return 0;
  // Every row the two grabs have in common counts, wherever the probe row
  // went: a page step may carry it out of the view. The rows matched must be
  // more than a sliver (blank rows alone match almost anything); the smallest
  // shift, the largest overlap, wins.
  const int rows = p.Bottom - p.Top;
  const int minOverlap = std::min(kMinOverlap, rows);
  const int maxShift = rows - minOverlap;  // row Y of Prev is row Y - s of Cur
  for (int s = 1; s <= maxShift; ++s) {
    if (MatchesAt(prev, cur, p, hp, hc, s)) return s;
    if (MatchesAt(prev, cur, p, hp, hc, -s)) return -s;
  }
  return 0;
}

bool SameProbeRows(const TRowView& a, const TRowView& b, TScrollProbe p) {
  if (a.Width != b.Width || a.Height != b.Height) return false;
  if (!ClipScrollProbe(p, a.Width, a.Height)) return false;
  for (int y = p.Top; y < p.Bottom; ++y)
    if (!RowsEqual(a.Row(y), b.Row(y), p.Left, p.Right)) return false;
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
  const TJoinCuts cuts = ComputeJoinCuts(height_, b.Height, shift, topBand, bottomBand);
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
