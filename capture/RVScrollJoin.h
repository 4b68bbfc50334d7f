// The pixel work of the scroll capture, on plain rows of 32-bit pixels: how
// far the content of a scrolled control moved between two grabs, and the
// joining of grabs into one tall picture (gathered as rows and assembled once
// at the end, so that a long document does not copy the whole picture again
// for every step). No platform calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Rows of 32-bit pixels (blue, green, red, unused); row 0 is the top row.
struct TRowView {
  const uint8_t* Bits = nullptr;
  ptrdiff_t Stride = 0;  // bytes from one row to the next
  int Width = 0;
  int Height = 0;
  const uint8_t* Row(int y) const { return Bits + Stride * y; }
};

// Where to compare two grabs of the same area, in grab coordinates: the
// columns [Left, Right) and rows [Top, Bottom) of the scrolled control's
// content (without the fixed bands around it), and the row of the probe
// point, which must lie inside them.
struct TScrollProbe {
  int Left = 0, Right = 0;
  int Top = 0, Bottom = 0;
  int Row = 0;
};

// The probe clipped to a grab of Width x Height; false when nothing of it is
// left to compare (the probe row outside the rows, or no columns).
bool ClipScrollProbe(TScrollProbe& probe, int width, int height);

// How many rows the content moved up from Prev to Cur (both grabs of the
// same area and size): the smallest shift at which every compared row of Cur
// equals the row of Prev that many rows further down, over an overlap of at
// least a few rows (any shift up to the control's height minus that). The
// probe row only says that the probe point lies in the grab. Negative when
// the content moved down; 0 when nothing moved, the grabs differ in size, the
// probe is empty, or no shift explains the new rows (a repainted control).
int FindScrollDistance(const TRowView& prev, const TRowView& cur, TScrollProbe probe);

// True when the compared rows of the two grabs are identical (the content
// stood still between them).
bool SameProbeRows(const TRowView& a, const TRowView& b, TScrollProbe probe);

// The rows a join drops: CutA rows from the bottom of the picture so far and
// CutB rows from the top of the new grab. The fixed bands (rows of the area
// above and below the scrolled control) are clamped to the grab, and the seam
// lies in the middle of the overlap that remains.
struct TJoinCuts {
  int CutA = 0;
  int CutB = 0;
};
TJoinCuts ComputeJoinCuts(int pictureHeight, int grabHeight, int shift, int topBand, int bottomBand);

// The highest joined picture the scroll capture makes.
constexpr int kMaxScrollRows = 32768;

// The picture joined so far, kept as rows in fixed-size blocks. Width and
// row length are those of the first grab.
class TScrollStrips {
 public:
  enum class TJoinResult { Joined, Limit, NoMemory };

  explicit TScrollStrips(int maxRows = kMaxScrollRows) : maxRows_(maxRows < 1 ? 1 : maxRows) {}

  // Starts the picture with a whole grab; false when memory runs out.
  bool Start(const TRowView& first);
  // Joins grab B whose content moved up by Shift rows against the previous
  // grab. Limit: the picture reached the height limit and was cut there;
  // NoMemory: nothing was joined. In both cases the picture so far stays whole.
  TJoinResult Join(const TRowView& b, int shift, int topBand, int bottomBand);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const uint8_t* Row(int y) const;
  // Drops rows from the bottom so that at most Rows remain.
  void Truncate(int rows);
  // Copies the rows into Dest (rows Stride bytes apart) and frees the
  // blocks as they are copied; the picture is empty afterwards.
  void MoveTo(uint8_t* dest, ptrdiff_t stride);

 private:
  static constexpr int kBlockRows = 256;
  bool AppendRows(const TRowView& src, int from, int to);

  int maxRows_;
  int width_ = 0;
  size_t rowBytes_ = 0;
  int height_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
};
