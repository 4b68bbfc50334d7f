// The PCX codec of the linear bitmap library: version-5 run-length files with
// 8 bits per pixel in one plane (256-colour palette) or three colour planes.
#pragma once

#include "formats/linear/LinarBitmap.h"

namespace linear {

class TPCXLoader : public TBitmapLoader {
 public:
  bool CanLoad(const std::wstring& ext) override;
  bool CanSave(const std::wstring& ext) override;
  std::wstring GetLoadFilter() override { return L"Zsoft Paintbrush (*.pcx)|*.pcx"; }
  // Decodes a PCX stream; failures raise ELinearBitmap "Unsupported file
  // format" (a header this codec does not read), "Error in bitmap data" (runs
  // past the picture) or EInOutError "Read less than expected" (data that ends early).
  void LoadFromStream(TBaseStream& stream, const std::wstring& ext, TLinearBitmap& bitmap) override;
  // Encodes an 8-bit (with palette) or 24-bit picture; 16-bit grey is written
  // as 8-bit grey and 32-bit as 24-bit. Sides above 32,767 raise "Invalid bitmap size".
  void SaveToStream(TBaseStream& stream, const std::wstring& ext, TLinearBitmap& bitmap) override;
};

// The codec registered first in the registry.
TPCXLoader& PCXLoader();

}  // namespace linear

#ifdef _WIN32
#include "formats/linear/LinearGraphic.h"

namespace linear {

// The PCX picture class: its stream operations read and write PCX data.
// Registered with the picture registry under "PCX".
class TPCXGraphic : public TLinearGraphic {
 public:
  static std::wstring StaticClassName() { return L"TPCXGraphic"; }
  std::wstring ClassName() const override { return StaticClassName(); }
  const TGraphicClass& GraphicClass() const override { return GraphicClassOf<TPCXGraphic>(); }
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
};

// Registers "PCX" / "Zsoft Paintbrush" with the picture registry (once; the
// format hub registers the class again under its own description).
void RegisterPCXGraphic();

}  // namespace linear
#endif
