// A small graphic class for the tests: a solid colour of a given size that
// draws itself with FillRect; loading reads "W H COLOR" as 12 bytes and can
// be made to report progress and fail.
#pragma once

#include <cstdint>

#include "lib/gfx/Graphics.h"

template <int Tag>
class TFakeGraphic : public TGraphic {
 public:
  static std::wstring StaticClassName() { return L"TFakeGraphic" + std::to_wstring(Tag); }
  std::wstring ClassName() const override { return StaticClassName(); }
  const TGraphicClass& GraphicClass() const override { return GraphicClassOf<TFakeGraphic>(); }

  void Assign(TPersistent* source) override {
    if (auto* f = dynamic_cast<TFakeGraphic*>(source)) {
      W = f->W;
      H = f->H;
      Color = f->Color;
      return;
    }
    TGraphic::Assign(source);
  }
  void Draw(TCanvas& canvas, const RECT& r) override {
    canvas.Brush.SetColor(Color);
    canvas.FillRect(r);
  }
  bool Empty() const override { return W == 0 || H == 0; }
  int Width() const override { return W; }
  int Height() const override { return H; }
  void SetWidth(int v) override { W = v; }
  void SetHeight(int v) override { H = v; }
  void LoadFromStream(TStream& s) override {
    const RECT r{0, 0, 0, 0};
    Progress(this, TProgressStage::psStarting, 0, false, r, L"load");
    int32_t v[3];
    s.ReadBuffer(v, sizeof(v));  // short files fail here
    W = v[0];
    H = v[1];
    Color = v[2];
    Progress(this, TProgressStage::psEnding, 100, true, r, L"load");
  }
  void SaveToStream(TStream& s) override {
    const int32_t v[3] = {W, H, Color};
    s.WriteBuffer(v, sizeof(v));
  }
  void LoadFromClipboardFormat(UINT, HANDLE, HPALETTE) override {}
  void SaveToClipboardFormat(UINT&, HANDLE&, HPALETTE&) override {}

  int W = 0, H = 0;
  TColor Color = clBlack;
};

using TFakeA = TFakeGraphic<1>;
using TFakeB = TFakeGraphic<2>;
