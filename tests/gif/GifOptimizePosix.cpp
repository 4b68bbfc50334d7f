// Frame optimisation on write: ImageMagick's coalesced frames, each repeated
// for its delay, are the same before and after, while the file shrinks and
// gifsicle finds nothing wrong with it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "GifTestUtil.h"
#include "tests/judges/JudgeShell.h"

using namespace giftest;

namespace {

using judge::Shell;

// What a viewer shows over time: ImageMagick's coalesced frames, each
// repeated for its delay, transparent pixels reduced to "transparent".
Bytes Timeline(const std::string& file) {
  const Bytes rgba = Shell("convert-im6.q16 '" + file + "' -coalesce -depth 8 rgba:- 2>/dev/null");
  std::istringstream delays(Shell("convert-im6.q16 '" + file + "' -coalesce -format '%T %w %h\\n' info: 2>/dev/null"));
  int delay, w, h;
  Bytes out;
  size_t at = 0;
  while (delays >> delay >> w >> h) {
    const size_t size = size_t(w) * h * 4;
    if (at + size > rgba.size()) return "short";
    Bytes frame = rgba.substr(at, size);
    at += size;
    for (size_t p = 0; p < frame.size(); p += 4)
      if (frame[p + 3] == 0) frame[p] = frame[p + 1] = frame[p + 2] = 0;
    for (int k = 0; k < std::max(delay, 1); ++k) out += frame;
  }
  return out;
}

struct FrameSpec {
  int left, top, w, h;
  int disposal, delay;
  int transparent;  // index, or -1
  bool local;       // own table of 16 colours (reversed order)
  // Pixel (x, y) of the frame, in frame coordinates.
  std::function<uint8_t(int, int)> pixel;
};

// Global table of 16 distinct colours; frames as specified.
void Build(Gif& g, int sw, int sh, const std::vector<FrameSpec>& frames) {
  g.ClearGIF();
  g.Header.LogicalScreenDescriptor.Width = uint16_t(sw);
  g.Header.LogicalScreenDescriptor.Height = uint16_t(sh);
  const std::vector<TGIFColor> pal = DistinctPalette(16);
  for (const auto& c : pal) g.Header.ColorMap.Add(c);
  for (const FrameSpec& s : frames) {
    auto f = std::make_unique<TGIFSubImage>(&g);
    f->SetBounds(s.left, s.top, s.w, s.h);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) f->Data[size_t(y * s.w + x)] = s.pixel(x, y);
    if (s.local)
      for (int i = 15; i >= 0; --i) f->ColorMap.Add(pal[size_t(i)]);
    auto gce = std::make_unique<TGIFGraphicControlExtension>(f.get());
    gce->SetDisposal(uint8_t(s.disposal));
    gce->Delay = uint16_t(s.delay);
    if (s.transparent >= 0) {
      gce->SetTransparent(true);
      gce->SetTransparentColorIndex(uint8_t(s.transparent));
    }
    f->Extensions.Add(std::move(gce));
    g.Images.Add(std::move(f));
  }
}

uint8_t Checker(int x, int y) { return uint8_t((x / 3 + y / 2) % 5); }

}  // namespace

TEST(GifOptimize, FramesShowTheSameAndShrink) {
  RV_REQUIRE_TOOLS("convert-im6.q16", "gifsicle");
  char tmpl[] = "/tmp/rv_gifopt_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  auto moved = [](int dx) {
    return [dx](int x, int y) { return (x >= 8 + dx && x < 12 + dx && y >= 5 && y < 9) ? uint8_t(7) : Checker(x, y); };
  };
  struct Case {
    const char* name;
    int sw, sh;
    std::vector<FrameSpec> frames;
    int framesAfter;  // frames written after optimisation
  };
  const std::vector<Case> cases = {
      // A square moving over a still background; the third frame repeats the second.
      {"moving square",
       40,
       20,
       {{0, 0, 40, 20, 1, 5, -1, false, moved(0)},
        {0, 0, 40, 20, 1, 3, -1, false, moved(6)},
        {0, 0, 40, 20, 1, 4, -1, false, moved(6)},
        {0, 0, 40, 20, 1, 2, -1, false, moved(12)}},
       3},
      // Local tables in another order than the global one, and a frame that was transparent already.
      {"local tables",
       30,
       12,
       {{0, 0, 30, 12, 1, 2, -1, false, Checker},
        {0, 0, 30, 12, 1, 2, -1, true,
         [](int x, int y) { return uint8_t(15 - ((x == 4 && y == 4) ? 9 : Checker(x, y))); }},
        {2, 1, 20, 10, 0, 3, 3, false,
         [](int x, int y) { return x < 5                 ? uint8_t(3)
                                   : (x == 10 && y == 5) ? uint8_t(13)
                                                         : Checker(x + 2, y + 1); }}},
       3},
      // Restore to background and to previous keep their meaning.
      {"disposals",
       24,
       16,
       {{0, 0, 24, 16, 1, 2, -1, false, Checker},
        {4, 4, 10, 8, 2, 3, -1, false, [](int x, int y) { return (x > 5) ? uint8_t(9) : Checker(x + 4, y + 4); }},
        {0, 0, 24, 16, 3, 2, -1, false, [](int x, int y) { return x == 20 ? uint8_t(11) : Checker(x, y); }},
        {0, 0, 24, 16, 1, 2, -1, false, [](int x, int y) { return y == 0 ? uint8_t(12) : Checker(x, y); }},
        {0, 0, 24, 16, 1, 2, -1, false, [](int x, int y) { return y == 0 ? uint8_t(12) : Checker(x, y); }}},
       4},
      // Every table entry in use: the frame needs a new entry for transparency.
      {"all colours",
       64,
       32,
       {{0, 0, 64, 32, 1, 1, -1, false, [](int x, int y) { return uint8_t((x * 7 + y * 13 + x * y) % 16); }},
        {0, 0, 64, 32, 1, 1, -1, false,
         [](int x, int y) { return uint8_t(x == 3 && y == 0 ? 6 : (x * 7 + y * 13 + x * y) % 16); }}},
       2},
      // Frames without delays stay, so that no timing changes.
      {"no delays", 10, 10, {{0, 0, 10, 10, 1, 0, -1, false, Checker}, {0, 0, 10, 10, 1, 0, -1, false, Checker}}, 2},
  };
  for (const Case& c : cases) {
    Gif g;
    Build(g, c.sw, c.sh, c.frames);
    const std::string plain = dir + "/plain.gif", optimised = dir + "/optimised.gif";
    judge::SaveFile(plain, g.Save());
    g.OptimizeFrames();
    judge::SaveFile(optimised, g.Save());
    EXPECT_EQ(g.Images.Count(), c.framesAfter) << c.name;
    const Bytes before = Timeline(plain), after = Timeline(optimised);
    ASSERT_GT(before.size(), 100u) << c.name;
    EXPECT_TRUE(before == after) << c.name;
    EXPECT_LT(ReadBytes<Bytes>(optimised).size(), ReadBytes<Bytes>(plain).size()) << c.name;
    const std::string info = Shell("gifsicle -I '" + optimised + "' 2>&1");
    EXPECT_NE(info.find(std::to_string(c.framesAfter) + " images"), std::string::npos) << c.name << info;
    EXPECT_EQ(info.find("warning"), std::string::npos) << c.name << info;
  }
  // The moving square: the second frame shrinks to the area the square left and entered.
  {
    Gif g;
    Build(g, 40, 20, cases[0].frames);
    g.OptimizeFrames();
    TGIFSubImage* f = g.Images[1];
    EXPECT_EQ(f->Left(), 8);
    EXPECT_EQ(f->Top(), 5);
    EXPECT_EQ(f->Width(), 10);
    EXPECT_EQ(f->Height(), 4);
    EXPECT_EQ(f->GraphicControlExtension->Delay, 7);
  }
  // Animations made by ImageMagick and gifsicle.
  const std::string im = "cd '" + dir + "' && convert-im6.q16 ";
  const std::vector<std::string> makers = {
      im + "-delay 4 -size 30x20 xc:white -fill red -draw 'circle 10,10 14,10' xc:white -fill red -draw 'circle 14,10 "
           "18,10' "
           "-fill blue -draw 'rectangle 0,0 5,5' -loop 0 im1.gif",
      im + "-delay 3 -dispose Background -size 25x25 gradient:yellow-blue -size 25x25 gradient:yellow-blue -fill black "
           "-draw 'point 3,3' -colors 64 im2.gif",
      im + "-delay 2 -dispose Previous -size 16x16 plasma: -seed 4 -colors 32 -size 16x16 xc:green -colors 8 -size "
           "16x16 xc:green "
           "-colors 8 im3.gif",
  };
  int n = 0;
  for (const std::string& make : makers) {
    const std::string file = dir + "/im" + std::to_string(++n) + ".gif";
    Shell(make + " 2>/dev/null");
    const Bytes original = ReadBytes<Bytes>(file);
    ASSERT_FALSE(original.empty()) << make;
    Gif g;
    g.Load(original);
    g.OptimizeFrames();
    const std::string optimised = dir + "/opt.gif";
    judge::SaveFile(optimised, g.Save());
    const Bytes before = Timeline(file);
    ASSERT_GT(before.size(), 100u) << make;
    EXPECT_TRUE(before == Timeline(optimised)) << make;
    EXPECT_EQ(Shell("gifsicle -I '" + optimised + "' 2>&1").find("warning"), std::string::npos) << make;
  }
  if (!getenv("RV_KEEP")) Shell("rm -rf '" + dir + "'");
}
