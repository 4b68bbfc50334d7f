// Picture classes backed by the import plug-ins of the host: TSPIGraphic holds
// the packed DIB a plug-in returned; TSPIBitmap, registered for every plug-in
// extension, tries the bitmap reader and the plug-ins in an order set by the
// extension and keeps the result as an ordinary bitmap.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "import/spi/SPIDib.h"
#include "import/spi/SPIs.h"
#include "lib/gfx/Graphics.h"
#include "lib/rtl/Classes.h"

class TSPIGraphic;

// Where a plug-in reads from, and what the winning plug-in returned.
class TInSPIAbleData {
 public:
  TInSPIAbleData(TSPIGraphic* owner, std::wstring fileName);
  TInSPIAbleData(const TInSPIAbleData&) = delete;
  TInSPIAbleData& operator=(const TInSPIAbleData&) = delete;
  virtual ~TInSPIAbleData();

  HLOCAL HBInfo = nullptr;  // BITMAPINFO from the plug-in
  HLOCAL HBm = nullptr;     // the DIB's bits
  std::wstring FileName;
  TSPIPictureInfo PictureInfo{};
  TSPIGraphic* Owner;
  TProgressEvent OnProgress;

  // Asks the candidates in turn (at offsets 0 and, with MacBinary, 128) until
  // one returns a usable DIB; both handles stay 0 when none does.
  void Load();
  // Unlocks and frees both handles and the picture-info text.
  void FreeHandles();
  bool Loaded() const { return HBInfo && HBm; }
  // The checked layout and the locked blocks of a loaded picture.
  const TSPIDibLayout& Layout() const { return layout_; }
  const uint8_t* Info() const { return info_; }
  const uint8_t* Bits() const { return bits_; }

  // Reports through OnProgress with Owner as Sender.
  void Report(TProgressStage stage, int percent, const std::wstring& msg);
  // What the progress callback does for this source (0: go on).
  int PluginProgress(int num, int denom);

 protected:
  virtual void ReadHeader(uint8_t* buffer, size_t count) = 0;
  virtual void GetPictureInfo(TInSPI& spi, int offset, TSPIPictureInfo& info) = 0;
  virtual void GetPreview(TInSPI& spi, int offset, HLOCAL& hbInfo, HLOCAL& hbm) = 0;
  virtual void GetPicture(TInSPI& spi, int offset, HLOCAL& hbInfo, HLOCAL& hbm) = 0;
  // False when the data has nothing at Offset.
  virtual bool OffsetUsable(int offset) const = 0;
  // The name the plug-ins are given for FileName (ANSI); may refuse to give one.
  virtual std::string PluginFileName() const = 0;
  // PluginFileName as taken once before the first plug-in was asked.
  const std::string& PluginName() const { return pluginName_; }
  // Raises what the progress handler raised while a plug-in ran (after the
  // plug-in returned), freeing what it handed back.
  void RaiseHeldError(HLOCAL& hbInfo, HLOCAL& hbm);

 private:
  bool TryPlugin(TInSPI& spi, int offset, const uint8_t* head);
  bool LockAndCheck();
  std::exception_ptr held_;
  std::string pluginName_;
  const uint8_t* info_ = nullptr;
  const uint8_t* bits_ = nullptr;
  TSPIDibLayout layout_;
};

// Reads the file FileName; plug-ins get the name (flag 0) and read the file
// by it. A name the plug-ins cannot be given exactly (SPIAnsiFileName) makes
// the load fail with EFOpenError naming the file before any plug-in is asked.
class TInSPIAbleFromFile : public TInSPIAbleData {
 public:
  using TInSPIAbleData::TInSPIAbleData;

 protected:
  void ReadHeader(uint8_t* buffer, size_t count) override;
  void GetPictureInfo(TInSPI& spi, int offset, TSPIPictureInfo& info) override;
  void GetPreview(TInSPI& spi, int offset, HLOCAL& hbInfo, HLOCAL& hbm) override;
  void GetPicture(TInSPI& spi, int offset, HLOCAL& hbInfo, HLOCAL& hbm) override;
  bool OffsetUsable(int) const override { return true; }
  std::string PluginFileName() const override;
};

// Reads a stream from its first byte; plug-ins get the bytes (flag 1). A
// TMemoryStream is used in place (it must stay alive and unchanged), any other
// stream is copied.
class TInSPIAbleFromStream : public TInSPIAbleData {
 public:
  TInSPIAbleFromStream(TSPIGraphic* owner, std::wstring fileName, TStream& stream);
  const uint8_t* Memory = nullptr;
  int64_t Size = 0;

 protected:
  void ReadHeader(uint8_t* buffer, size_t count) override;
  void GetPictureInfo(TInSPI& spi, int offset, TSPIPictureInfo& info) override;
  void GetPreview(TInSPI& spi, int offset, HLOCAL& hbInfo, HLOCAL& hbm) override;
  void GetPicture(TInSPI& spi, int offset, HLOCAL& hbInfo, HLOCAL& hbm) override;
  bool OffsetUsable(int offset) const override;
  // Only a hint at the format (its extension): the plug-ins read the bytes,
  // never a file by this name.
  std::string PluginFileName() const override;

 private:
  std::unique_ptr<TMemoryStream> ownStream_;
};

// A picture straight from a plug-in: the packed DIB in the plug-in's memory.
class TSPIGraphic : public TGraphic {
 public:
  TSPIGraphic();
  ~TSPIGraphic() override;
  static std::wstring StaticClassName() { return L"TSPIGraphic"; }
  std::wstring ClassName() const override { return StaticClassName(); }
  const TGraphicClass& GraphicClass() const override { return GraphicClassOf<TSPIGraphic>(); }

  void Draw(TCanvas& canvas, const RECT& rect) override;
  bool Empty() const override { return !Source || !Source->Loaded(); }
  int Width() const override;
  int Height() const override;  // biHeight as it is: negative for top-down rows
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  HPALETTE Palette() const override;

  void LoadFromFile(const std::wstring& fileName) override;
  void LoadFromStream(TStream& stream) override { LoadFromStreamWithName(stream, std::wstring()); }
  virtual void LoadFromStreamWithName(TStream& stream, const std::wstring& fileName);
  // A BMP file of the plug-in's DIB.
  void SaveToStream(TStream& stream) override;
  void LoadFromClipboardFormat(UINT, HANDLE, HPALETTE) override {}
  void SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) override;

  bool FourBitPalette() const;
  int ColorCount() const;
  uint64_t InfoSize() const;
  uint64_t ImageSize() const;
  // Frees the plug-in's data and the palette (the graphic becomes empty).
  void ReleaseSource();

  std::unique_ptr<TInSPIAbleData> Source;

 private:
  void Decode(std::unique_ptr<TInSPIAbleData> source);
  void Prepare() const;
  mutable bool prepared_ = false;
  mutable PaletteHandle palette_;
};

using TSPILoadFromStreamWithNameEvent = std::function<void(TStream& stream, const std::wstring& fileName)>;

// The class registered for plug-in extensions: a TBitmap that can also be read
// by the plug-ins.
class TSPIBitmap : public TBitmap {
 public:
  TSPIBitmap();
  static std::wstring StaticClassName() { return L"TSPIBitmap"; }
  std::wstring ClassName() const override { return StaticClassName(); }
  const TGraphicClass& GraphicClass() const override { return GraphicClassOf<TSPIBitmap>(); }

  // A TSPIGraphic source is copied through its BMP form (keeping a 4-bit palette).
  void Assign(TPersistent* source) override;
  // ".bmp" files: the bitmap reader first, then the plug-ins; any other file:
  // the plug-ins first.
  void LoadFromFile(const std::wstring& fileName) override;
  void LoadFromStream(TStream& stream) override { LoadFromStreamWithName(stream, std::wstring()); }
  virtual void LoadFromStreamWithName(TStream& stream, const std::wstring& fileName);
  // Becomes the picture of G (null: EInvalidGraphic "Susie Plugins could not decode").
  virtual void TakeOverGraphic(std::unique_ptr<TGraphic> g);

  // Loads a stream under a file name (the bitmap's own LoadFromStreamWithName).
  TSPILoadFromStreamWithNameEvent OnLoadFromStreamWithName() {
    return [this](TStream& s, const std::wstring& n) { LoadFromStreamWithName(s, n); };
  }

 private:
  // Tries the classes in order with Load; the first that loads is taken over.
  void LoadWith(bool bitmapFirst, const std::function<void(TGraphic&)>& load);
  void ForwardProgress(TObject*, TProgressStage stage, int percent, bool redraw, const RECT& r,
                       const std::wstring& msg);
};
