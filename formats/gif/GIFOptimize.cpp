// Frame optimisation before writing: pixels that repeat what is already on
// the screen become transparent, frames are cropped to what they change, and
// frames that change nothing are dropped with their delay given to the frame
// before. Every frame still shows the same picture, in any reader.
#include <algorithm>
#include <cstring>

#include "formats/gif/GIFImage.h"

bool GIFOptimizeOnWrite = false;
bool GIFRenderOnLoad = false;

namespace {

// A colour on the composited screen; kUnknown where nothing opaque was drawn
// (readers differ there: background colour or transparent) or the colour is
// not defined by the table.
constexpr uint32_t kUnknown = 0xFFFFFFFFu;

uint32_t Rgb(const TGIFColor& c) { return uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue; }

int DisposalOf(const TGIFSubImage& f) { return f.GraphicControlExtension ? f.GraphicControlExtension->Disposal() : 0; }

// The frame's transparent index, or -1.
int TransparentIndexOf(const TGIFSubImage& f) {
  return f.Transparent && f.GraphicControlExtension ? f.GraphicControlExtension->TransparentColorIndex() : -1;
}

// An index the frame may use for transparency: its own, else one its pixels
// never use (below the table's count), else a new entry; -1 when none exists.
int FindTransparentIndex(TGIFSubImage& f, const std::vector<bool>& used) {
  const int own = TransparentIndexOf(f);
  if (own >= 0) return own;
  TGIFColorMap& map = f.ActiveColorMap();
  for (int i = 0; i < map.Count; ++i)
    if (!used[size_t(i)]) return i;
  return map.Count < 256 ? map.Count : -1;
}

// Makes index T the frame's transparent colour (adding the table entry and
// the control block when they do not exist yet).
void MakeTransparentIndex(TGIFSubImage& f, int t) {
  if (TransparentIndexOf(f) == t) return;
  TGIFColorMap& map = f.ActiveColorMap();
  if (t >= map.Count) map.Add(TGIFColor{});
  if (!f.GraphicControlExtension) {
    auto gce = std::make_unique<TGIFGraphicControlExtension>(&f);
    // The control block goes before any other block of the frame.
    f.Extensions.Items.insert(f.Extensions.Items.begin(), std::move(gce));
  }
  f.GraphicControlExtension->SetTransparent(true);
  f.GraphicControlExtension->SetTransparentColorIndex(uint8_t(t));
}

// Cuts the frame down to the rectangle (frame coordinates).
void Crop(TGIFSubImage& f, int x0, int y0, int x1, int y1) {
  if (x0 == 0 && y0 == 0 && x1 == f.Width() && y1 == f.Height()) return;
  const int w = f.Width(), nw = x1 - x0, nh = y1 - y0;
  std::vector<uint8_t> kept(size_t(nw) * size_t(nh));
  for (int y = 0; y < nh; ++y)
    memcpy(kept.data() + size_t(y) * nw, f.Data.get() + int64_t(y0 + y) * w + x0, size_t(nw));
  f.SetBounds(f.Left() + x0, f.Top() + y0, nw, nh);
  memcpy(f.Data.get(), kept.data(), kept.size());
}

}  // namespace

void TGIFImageCore::OptimizeFrames() {
  // The composited screen, big enough for every frame.
  int sw = ScreenWidth(), sh = ScreenHeight();
  for (auto& f : Images.Items) {
    sw = std::max(sw, f->Left() + f->Width());
    sh = std::max(sh, f->Top() + f->Height());
  }
  // Pictures whose screen would take too much memory to follow are written as they are.
  if (Images.Count() < 1 || int64_t(sw) * sh > (int64_t(1) << 26)) return;
  std::vector<uint32_t> screen(size_t(sw) * size_t(sh), kUnknown);
  std::vector<uint32_t> saved;
  TGIFSubImage* previous = nullptr;  // the last frame kept
  for (size_t i = 0; i < Images.Items.size();) {
    TGIFSubImage& f = *Images.Items[i];
    if (f.Empty()) {
      previous = &f;
      ++i;
      continue;
    }
    const int disposal = DisposalOf(f);
    const int w = f.Width(), h = f.Height();
    TGIFColorMap& map = f.ActiveColorMap();
    uint32_t colors[256];
    for (int c = 0; c < 256; ++c) colors[c] = c < map.Count ? Rgb(map.Data[size_t(c)]) : kUnknown;
    int t = TransparentIndexOf(f);
    if (disposal == 3) saved = screen;

    // Pixels that show what the screen already shows can be transparent.
    std::vector<bool> used(256, false);
    int64_t repeats = 0, opaque = 0;
    for (int y = 0; y < h; ++y) {
      const uint8_t* p = f.Data.get() + int64_t(y) * w;
      const uint32_t* s = screen.data() + size_t(f.Top() + y) * sw + f.Left();
      for (int x = 0; x < w; ++x) {
        used[p[x]] = true;
        if (p[x] == t) continue;
        ++opaque;
        if (colors[p[x]] != kUnknown && colors[p[x]] == s[x]) ++repeats;
      }
    }

    // A frame that changes nothing and leaves the screen as it is only
    // lengthens the frame before it.
    auto* gce = f.GraphicControlExtension;
    auto* pgce = previous ? previous->GraphicControlExtension : nullptr;
    if (repeats == opaque && disposal <= 1 && previous && !previous->Empty() && pgce && DisposalOf(*previous) <= 1 &&
        gce && f.Extensions.Count() == 1 && !gce->UserInput() && !pgce->UserInput() && gce->Delay > 0 &&
        pgce->Delay > 0 && int(gce->Delay) + int(pgce->Delay) <= 65535) {
      pgce->Delay = uint16_t(pgce->Delay + gce->Delay);
      Images.Delete(int(i));
      continue;
    }

    const int nt = repeats > 0 && disposal <= 3 ? FindTransparentIndex(f, used) : -1;
    if (nt >= 0) {
      for (int y = 0; y < h; ++y) {
        uint8_t* p = f.Data.get() + int64_t(y) * w;
        uint32_t* s = screen.data() + size_t(f.Top() + y) * sw + f.Left();
        for (int x = 0; x < w; ++x) {
          if (p[x] == t) continue;
          if (colors[p[x]] != kUnknown && colors[p[x]] == s[x])
            p[x] = uint8_t(nt);
          else
            s[x] = colors[p[x]];
        }
      }
      MakeTransparentIndex(f, nt);
      t = nt;
      f.FreeCache();
    } else {
      for (int y = 0; y < h; ++y) {
        const uint8_t* p = f.Data.get() + int64_t(y) * w;
        uint32_t* s = screen.data() + size_t(f.Top() + y) * sw + f.Left();
        for (int x = 0; x < w; ++x)
          if (p[x] != t) s[x] = colors[p[x]];
      }
    }

    // What the frame really changes.
    int x0 = w, y0 = h, x1 = 0, y1 = 0;
    if (t >= 0) {
      for (int y = 0; y < h; ++y) {
        const uint8_t* p = f.Data.get() + int64_t(y) * w;
        for (int x = 0; x < w; ++x)
          if (p[x] != t) x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
      }
    } else {
      x0 = y0 = 0, x1 = w, y1 = h;
    }
    const bool nothing = x1 <= x0;

    // After the frame: its disposal acts on the whole rectangle it had.
    const int fl = f.Left(), ft = f.Top();
    if (disposal == 2) {
      for (int y = 0; y < h; ++y) std::fill_n(screen.begin() + ptrdiff_t(size_t(ft + y) * sw + fl), w, kUnknown);
    } else if (disposal == 3) {
      screen.swap(saved);
    }

    // Cropping: not for disposal 2, which restores the whole rectangle.
    if (disposal <= 1 || disposal == 3) {
      if (nothing)
        Crop(f, 0, 0, 1, 1);
      else
        Crop(f, x0, y0, x1, y1);
    }
    previous = &f;
    ++i;
  }
  Header.Prepare();
  GlobalPaletteChanged();
}
