// The PCX picture class and its registration with the picture registry.
#include "formats/linear/PCXLoader.h"

namespace linear {

void TPCXGraphic::LoadFromStream(TStream& stream) {
  THostFilterStream host(stream);
  Bitmap().LoadFromStream(host, L"PCX");
  PaletteModified = true;
  Changed(this);
}

void TPCXGraphic::SaveToStream(TStream& stream) {
  THostFilterStream host(stream);
  Bitmap().SaveToStream(host, L"PCX");
}

void RegisterPCXGraphic() {
  static const bool registered = [] {
    TPicture::RegisterFileFormat(L"PCX", L"Zsoft Paintbrush", GraphicClassOf<TPCXGraphic>());
    return true;
  }();
  (void)registered;
}

namespace {
// Registered when the program starts, if this unit is linked in.
struct TPCXLoaderUnit {
  TPCXLoaderUnit() { RegisterPCXGraphic(); }
  ~TPCXLoaderUnit() { TPicture::UnregisterGraphicClass(GraphicClassOf<TPCXGraphic>()); }
} pcxLoaderUnit;
}  // namespace

}  // namespace linear
