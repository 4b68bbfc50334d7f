// Interoperability: our encoders' files decode index-exact in giflib
// (gifbuild -d, gif2rgb), netpbm (giftopnm) and ImageMagick, with no gifsicle
// warning; files of ImageMagick, gifsicle and netpbm read to the indices
// gifbuild -d gives.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "GifTestUtil.h"
#include "tests/judges/JudgeShell.h"

using namespace giftest;

namespace {

using judge::HaveTool;
using judge::Shell;

struct DumpFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> indices;
};

// The frames of `gifbuild -d`: each "image bits W by H" followed by H rows of
// one character per pixel (exact for tables of up to 64 colours).
std::vector<DumpFrame> GifbuildDump(const std::string& file) {
  // The position of a character in this string is the palette index it stands for. A character not
  // in the string gives npos from find, and the cast to uint8_t turns that into 255.
  static const std::string chars =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  std::vector<DumpFrame> frames;
  // Standard error is discarded, so only the dump text is parsed.
  std::istringstream in(Shell("gifbuild -d '" + file + "' 2>/dev/null"));
  std::string line;
  while (std::getline(in, line)) {
    DumpFrame f;
    // Lines that are not an "image bits" header are skipped. Rows are read only after a header has
    // been parsed.
    if (sscanf(line.c_str(), "image bits %d by %d", &f.width, &f.height) != 2) continue;
    // At most height rows are read, stopping early if the output ends. Each row contributes at
    // most width characters, so short or missing rows leave fewer indices than width*height and
    // the comparison against the expected pixels fails.
    for (int y = 0; y < f.height && std::getline(in, line); ++y)
      for (int x = 0; x < f.width && x < int(line.size()); ++x)
        f.indices.push_back(uint8_t(chars.find(line[size_t(x)])));
    frames.push_back(f);
  }
  return frames;
}

// RGB bytes of the first frame as a decoder gives them.
Bytes GifToRgb(const std::string& tool, const std::string& file, const std::string& dir) {
  int status = -1;
  if (tool == "gif2rgb") {
    // With -1, gif2rgb writes one file of interleaved RGB. On a nonzero status an empty result is
    // returned, so a file left from an earlier case is never read as this one's output.
    Shell("gif2rgb -1 -o '" + dir + "/g2r.rgb' '" + file + "' 2>/dev/null", &status);
    return status == 0 ? ReadBytes<Bytes>(dir + "/g2r.rgb") : Bytes();
  }
  if (tool == "giftopnm") {
    // pnmtoplainpnm turns the binary PPM into plain text, so the header fields and samples can be
    // read as decimal numbers.
    const Bytes ppm = Shell("giftopnm '" + file + "' 2>/dev/null | pnmtoplainpnm 2>/dev/null", &status);
    std::istringstream in(ppm);
    std::string magic;
    int w, h, maxval;
    in >> magic >> w >> h >> maxval;
    Bytes out;
    int v;
    while (in >> v) out += char(v);
    return out;
  }
  // Every other tool name, including "convert", lands here. [0] selects the first frame, and rgb:-
  // writes raw 8-bit RGB to standard output.
  return Shell("convert-im6.q16 '" + file + "[0]' -depth 8 rgb:- 2>/dev/null", &status);
}

// Maps each pixel index through the picture's palette to three bytes, giving the same layout that
// all three decoders return.
Bytes ExpectedRgb(const Picture& p) {
  Bytes out;
  for (uint8_t i : p.pixels)
    out += char(p.palette[i].Red), out += char(p.palette[i].Green), out += char(p.palette[i].Blue);
  return out;
}

}  // namespace

TEST(GifInterop, OurFilesDecodeIndexExactInPeers) {
  RV_REQUIRE_TOOLS("gifbuild", "gif2rgb", "giftopnm", "convert-im6.q16", "gifsicle");
  const TempDir temp;
  const std::string dir = temp.Path().string();
  struct Case {
    int w, h, bits, kind;
    bool interlaced;
  } cases[] = {{1, 1, 1, 0, false},    {1, 1, 8, 0, true},      {7, 3, 1, 2, true},     {13, 17, 2, 0, false},
               {37, 5, 3, 1, true},    {100, 100, 4, 2, false}, {61, 43, 5, 0, true},   {299, 211, 6, 2, false},
               {301, 300, 7, 0, true}, {300, 297, 8, 0, false}, {257, 255, 8, 1, true}, {300, 300, 8, 2, false}};
  // The seed goes up once per encoding, so every picture differs. The flag passed to Build
  // alternates within a case: the first case's LZW run uses seed 11 and then seed becomes 12
  // (even, true); its RLE run uses 12 and then 13 (odd, false).
  uint32_t seed = 11;
  for (const Case& c : cases)
    for (uint8_t enc : {EncoderLZW, EncoderRLE}) {
      const Picture p = MakePicture(c.w, c.h, c.bits, c.kind, seed++);
      Gif g;
      g.Build(p, c.interlaced, enc, seed % 2 == 0);
      // One path is reused, so each case overwrites the previous file.
      const std::string file = dir + "/case.gif";
      judge::SaveFile(file, g.Save());
      const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " bits " + std::to_string(c.bits) +
                               (enc == EncoderRLE ? " RLE" : " LZW") + (c.interlaced ? " interlaced" : "");
      // The gifbuild dump is compared only up to 6 bits (64 colours), the range its
      // one-character-per-pixel output covers exactly.
      if (c.bits <= 6) {
        const std::vector<DumpFrame> dump = GifbuildDump(file);
        ASSERT_EQ(dump.size(), 1u) << what;
        EXPECT_EQ(dump[0].indices, p.pixels) << what;
      }
      const Bytes expect = ExpectedRgb(p);
      for (const char* tool : {"gif2rgb", "giftopnm", "convert"})
        EXPECT_EQ(GifToRgb(tool, file, dir), expect) << what << " " << tool;
      int status = -1;
      // Standard error goes into the pipe and standard output is discarded, so the captured text
      // holds only gifsicle's complaints. An empty string means it reported nothing.
      const std::string sicle = Shell("gifsicle -I '" + file + "' 2>&1 >/dev/null", &status);
      EXPECT_EQ(status, 0) << what;
      EXPECT_EQ(sicle, "") << what;
    }
}

TEST(GifInterop, PeersFilesReadToGifbuildIndices) {
  RV_REQUIRE_TOOLS("gifbuild", "giftext", "convert-im6.q16", "gifsicle", "pamtogif");
  const TempDir temp;
  const std::string dir = temp.Path().string();
  const std::string im = "convert-im6.q16 ";
  // Each name must equal its output file's base name, because the file path is built from the
  // name. The two gifsicle makers read im-plain, im-grey and im-interlaced, so they must come
  // after those entries.
  const std::vector<std::pair<std::string, std::string>> makers = {
      {"im-plain", im + "-size 23x17 gradient:red-blue -colors 30 +dither im-plain.gif"},
      {"im-interlaced", im + "-size 31x29 plasma:fractal -seed 3 -colors 60 -interlace GIF im-interlaced.gif"},
      {"im-transparent",
       im + "-size 12x9 xc:red -fill blue -draw 'rectangle 2,2 6,5' -transparent red im-transparent.gif"},
      {"im-grey", im + "-size 40x3 gradient:black-white -colors 32 -type Grayscale im-grey.gif"},
      {"im-anim",
       im + "-delay 7 -loop 3 -size 9x8 gradient:yellow-green -colors 20 -size 9x8 gradient:blue-white -colors 40 "
            "-dispose Previous im-anim.gif"},
      {"sicle-merge", "gifsicle -m --loopcount=2 -i im-plain.gif im-grey.gif > sicle-merge.gif"},
      {"sicle-crop", "gifsicle --crop 3,2+10x9 -O2 im-interlaced.gif > sicle-crop.gif"},
      {"netpbm", im + "-size 19x13 gradient:green-black -colors 50 +dither ppm:- | pamtogif > netpbm.gif"},
      {"netpbm-interlaced",
       im + "-size 16x33 gradient:white-red -colors 17 +dither ppm:- | pamtogif -interlace > netpbm-interlaced.gif"},
  };
  for (const auto& [name, cmd] : makers) {
    int status = -1;
    // The shell changes into the temporary directory first, so the relative output names land
    // there.
    Shell("cd '" + dir + "' && " + cmd + " 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << cmd;
    const std::string file = dir + "/" + name + ".gif";
    const std::vector<DumpFrame> dump = GifbuildDump(file);
    ASSERT_FALSE(dump.empty()) << name;
    Gif g;
    g.Load(ReadBytes<Bytes>(file));
    // Only non-empty images are kept, in file order, and matched one-to-one against the dump's
    // frames.
    std::vector<TGIFSubImage*> frames;
    for (int i = 0; i < g.Images.Count(); ++i)
      if (!g.Images[i]->Empty()) frames.push_back(g.Images[i]);
    ASSERT_EQ(frames.size(), dump.size()) << name;
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i]->Width(), dump[i].width) << name;
      // The frame's raw index buffer, DataSize bytes long, is compared with gifbuild's indices for
      // the same frame.
      EXPECT_EQ(std::vector<uint8_t>(frames[i]->Data.get(), frames[i]->Data.get() + frames[i]->DataSize),
                dump[i].indices)
          << name << " frame " << i;
    }
    EXPECT_TRUE(g.log.warnings.empty()) << name;
    // What giftext shows of transparency and looping, our objects hold too.
    const std::string text = Shell("giftext '" + file + "'");
    // This check runs only when giftext reports transparency, and it looks at the first frame
    // only.
    if (text.find("Transparency on: yes") != std::string::npos) {
      ASSERT_NE(frames[0]->GraphicControlExtension, nullptr) << name;
      EXPECT_TRUE(frames[0]->Transparent) << name;
    }
    if (name == "im-anim" || name == "sicle-merge") {
      TGIFAppExtNSLoop* loop = nullptr;
      // The loop stops at the first extension that is a looping block.
      for (int e = 0; e < frames[0]->Extensions.Count() && !loop; ++e)
        loop = dynamic_cast<TGIFAppExtNSLoop*>(frames[0]->Extensions[e]);
      ASSERT_NE(loop, nullptr) << name;
      // The loop count gifsicle reads from the file.
      const std::string info = Shell("gifsicle -I '" + file + "'");
      int count = -1;
      const size_t at = info.find("loop count ");
      // 11 is the length of "loop count ", so atoi reads the number that follows. If gifsicle
      // prints no loop count, count stays -1 and the comparison fails.
      if (at != std::string::npos) count = atoi(info.c_str() + at + 11);
      EXPECT_EQ(loop->Loops, count) << name;
    }
    // This matches im-interlaced and netpbm-interlaced.
    if (name.find("interlaced") != std::string::npos) {
      EXPECT_TRUE(frames[0]->Interlaced()) << name;
    }
    // Written again, the file still gives the same indices.
    judge::SaveFile(dir + "/again.gif", g.Save());
    const std::vector<DumpFrame> again = GifbuildDump(dir + "/again.gif");
    ASSERT_EQ(again.size(), dump.size()) << name;
    for (size_t i = 0; i < dump.size(); ++i) EXPECT_EQ(again[i].indices, dump[i].indices) << name;
  }
}

TEST(GifInterop, GiftextShowsOurBlocks) {
  RV_REQUIRE_TOOLS("giftext", "gifsicle");
  const TempDir temp;
  const std::string dir = temp.Path().string();
  Gif g;
  g.Build(MakePicture(5, 4, 3, 0, 9), false, EncoderLZW, true);
  TGIFSubImage* f = g.Images[0];
  // The looping, graphic control and comment blocks are attached by hand to the only frame, in
  // that order, before saving.
  auto loop = std::make_unique<TGIFAppExtNSLoop>(f);
  loop->Loops = 4;
  f->Extensions.Add(std::move(loop));
  auto gce = std::make_unique<TGIFGraphicControlExtension>(f);
  gce->SetDisposal(2);
  gce->Delay = 25;
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(5);
  f->Extensions.Add(std::move(gce));
  auto comment = std::make_unique<TGIFCommentExtension>(f);
  comment->Text = {"made here"};
  f->Extensions.Add(std::move(comment));
  judge::SaveFile(dir + "/blocks.gif", g.Save());
  // giftext's -e option makes it print the extension blocks, which the searches below rely on.
  const std::string text = Shell("giftext -e '" + dir + "/blocks.gif'");
  EXPECT_NE(text.find("Disposal Mode: 2"), std::string::npos) << text;
  EXPECT_NE(text.find("DelayTime: 25"), std::string::npos) << text;
  EXPECT_NE(text.find("Transparent Index: 5"), std::string::npos) << text;
  EXPECT_NE(text.find("Width = 5, Height = 4"), std::string::npos) << text;
  EXPECT_NE(text.find("GIF file terminated normally"), std::string::npos) << text;
  const std::string info = Shell("gifsicle -I '" + dir + "/blocks.gif' 2>&1");
  EXPECT_NE(info.find("loop count 4"), std::string::npos) << info;
  EXPECT_NE(info.find("comment made here"), std::string::npos) << info;
  EXPECT_EQ(info.find("warning"), std::string::npos) << info;
}

TEST(GifInterop, TransparencyImportShowsInGiftext) {
  RV_REQUIRE_TOOLS("giftext");
  const TempDir temp;
  const std::string dir = temp.Path().string();
  Gif g;
  Picture p = MakePicture(6, 4, 2, 0, 4);
  g.Build(p, false, EncoderLZW, true);
  // The mask holds one byte per pixel of the 6 x 4 frame, and a nonzero byte marks a transparent
  // pixel. Index 3 is (3, 0), and index 10 is (4, 1) because 10 = 1 * 6 + 4; those are the two
  // pixels checked below.
  std::vector<uint8_t> mask(24, 0);
  mask[3] = mask[10] = 1;
  g.Images[0]->ImportTransparency(mask.data());
  TGIFSubImage* f = g.Images[0];
  ASSERT_NE(f->GraphicControlExtension, nullptr);
  // The transparent index chosen by ImportTransparency is read back rather than assumed.
  const int t = f->GraphicControlExtension->TransparentColorIndex();
  EXPECT_EQ(f->Pixels(3, 0), t);
  EXPECT_EQ(f->Pixels(4, 1), t);
  EXPECT_EQ(f->ColorMap.Colors(t), TGIFColor{});
  judge::SaveFile(dir + "/t.gif", g.Save());
  const std::string text = Shell("giftext '" + dir + "/t.gif'");
  EXPECT_NE(text.find("Transparency on: yes"), std::string::npos) << text;
  EXPECT_NE(text.find("Transparent Index: " + std::to_string(t)), std::string::npos) << text;
  // A full table takes no transparency.
  Gif full;
  full.Build(MakePicture(16, 16, 8, 0, 1), false, EncoderLZW, true);
  for (int i = 0; i < 256; ++i) full.Images[0]->Data[size_t(i)] = uint8_t(i);
  full.Images[0]->ImportTransparency(mask.data());
  EXPECT_EQ(full.Images[0]->GraphicControlExtension, nullptr);
}

// A frame that reaches past the logical screen: ImageMagick's coalesced
// picture has the screen's size with the frame at its place and the part
// outside cut; our reading keeps the same screen and places the frame there.
TEST(GifInterop, FrameOutsideTheScreenIsCutAsImageMagickShowsIt) {
  RV_REQUIRE_TOOLS("convert-im6.q16");
  const TempDir temp;
  const std::string dir = temp.Path().string();
  const Bytes file = FrameOutsideTheScreen();
  judge::SaveFile(dir + "/out.gif", file);
  int status = -1;
  // -coalesce composes the frames onto the logical screen, and the format string prints that
  // screen's width and height.
  const std::string size = Shell("convert-im6.q16 '" + dir + "/out.gif' -coalesce -format '%w %h' info:", &status);
  ASSERT_EQ(status, 0);
  const Bytes rgb = Shell("convert-im6.q16 '" + dir + "/out.gif' -coalesce -depth 8 rgb:-", &status);
  ASSERT_EQ(status, 0);
  Gif g;
  g.Load(file);
  EXPECT_EQ(size, std::to_string(g.ScreenWidth()) + " " + std::to_string(g.ScreenHeight()));
  // The screen as ours shows it: the background entry, and the frame at its place within the screen.
  const int sw = g.ScreenWidth(), sh = g.ScreenHeight();
  // The expected screen starts filled with the logical screen's background index.
  std::vector<uint8_t> screen(size_t(sw) * size_t(sh), g.Header.LogicalScreenDescriptor.BackgroundColorIndex);
  const TGIFSubImage& f = *g.Images[0];
  // Frame pixels whose screen position reaches sw or sh are dropped, which cuts the frame at the
  // screen's right and bottom edges.
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x)
      if (f.Left() + x < sw && f.Top() + y < sh)
        screen[size_t(f.Top() + y) * size_t(sw) + size_t(f.Left() + x)] =
            f.Data[size_t(y) * size_t(f.Width()) + size_t(x)];
  Bytes ours;
  for (uint8_t i : screen) {
    // Indices are looked up in the global table only. The frame's local table, if any, is not used
    // here.
    const TGIFColor c = g.Header.ColorMap.Data[i];
    ours += char(c.Red), ours += char(c.Green), ours += char(c.Blue);
  }
  // Our composed screen must match ImageMagick's coalesced RGB byte for byte.
  EXPECT_EQ(ours, rgb);
}
