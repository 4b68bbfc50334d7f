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
// point, which must lie inside them. Columns [SkipLeft, SkipRight) are left
// out of every comparison: a blinking text caret there changes between any
// two grabs.
struct TScrollProbe {
  int Left = 0, Right = 0;
  int Top = 0, Bottom = 0;
  int Row = 0;
  int SkipLeft = 0, SkipRight = 0;
};

// The probe clipped to a grab of Width x Height; false when nothing of it is
// left to compare (the probe row outside the rows, or no columns).
bool ClipScrollProbe(TScrollProbe& probe, int width, int height);

// How the content of Cur (a grab of the same area and size as Prev) stands to
// that of Prev.
struct TScrollMatch {
  enum class TKind {
    Same,     // every compared row is as it was
    Moved,    // the content moved up by Shift rows (down when negative)
    Changed,  // no shift explains the new rows: repainted, or moved so far
              // that too little is left in common (a page step that replaces
              // the whole view), or grabs that cannot be compared
  };
  TKind Kind = TKind::Changed;
  int Shift = 0;
  // For Moved: rows [From, To) of Prev, the rows in common that were
  // compared, are rows [From - Shift, To - Shift) of Cur, row for row.
  int From = 0, To = 0;
};

// Compares Prev and Cur. Only the rows between the first and the last row
// that differ count: rows at the top and bottom of the control that are the
// same in both grabs may stand still while the rest scrolls (an editor's
// margin, the strip below its last whole line). The shift is the smallest one
// at which every counted row of Cur equals the row of Prev that many rows
// further down, over at least a few rows in common that are not all alike
// (blank rows alone match any shift). The probe row only says that the probe
// point lies in the grab.
TScrollMatch MatchScrolledGrabs(const TRowView& prev, const TRowView& cur, TScrollProbe probe);

// The distance of MatchScrolledGrabs: Shift when the content moved, else 0.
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

// Where a grab is joined to the picture, from its match against the previous
// grab. The picture ends with the previous grab's rows, exactly from row
// ValidFrom of that grab down (its rows above stand in the picture from the
// grabs before, the same pixels); the seam is the middle of the rows in common
// that lie there. Rows of the previous grab below the seam are dropped; the
// new grab's rows from the seam's row in it on are appended.
struct TScrollSeam {
  bool Ok = false;    // false: no row in common lies in the picture
  TJoinCuts Cuts;     // for a grab of GrabHeight rows
  int ValidFrom = 0;  // the same for the new grab after the join
};
TScrollSeam ChooseScrollSeam(const TScrollMatch& match, int validFrom, int grabHeight);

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
  // The same with the cuts given: CutA rows dropped from the bottom of the
  // picture, B's rows from CutB on appended.
  TJoinResult JoinCut(const TRowView& b, TJoinCuts cuts);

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
