// Helpers of the linear bitmap tests: byte strings, streams over them, and
// pictures filled from a seed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "formats/linear/LinarBitmap.h"
#include "formats/linear/PCXLoader.h"
#include "formats/linear/Streams.h"
#include "lib/rtl/Classes.h"

namespace lineartest {

using Bytes = std::vector<uint8_t>;

// The message of the exception F raises, or "(no exception)".
inline std::wstring MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return L"(no exception)";
}

// A class-library memory stream holding Data, positioned at 0.
inline std::unique_ptr<TMemoryStream> MemoryOf(const Bytes& data) {
  auto m = std::make_unique<TMemoryStream>();
  if (!data.empty()) m->Write(data.data(), data.size());
  m->SetPosition(0);
  return m;
}

inline Bytes BytesOf(TMemoryStream& m) { return Bytes(m.Memory(), m.Memory() + m.Size()); }

// PCX bytes of a linear bitmap, through the codec.
inline Bytes EncodePcx(linear::TLinearBitmap& bitmap) {
  TMemoryStream m;
  linear::THostFilterStream host(m);
  linear::PCXLoader().SaveToStream(host, L"PCX", bitmap);
  return BytesOf(m);
}

inline void DecodePcx(const Bytes& data, linear::TLinearBitmap& bitmap) {
  auto m = MemoryOf(data);
  linear::THostFilterStream host(*m);
  bitmap.LoadFromStream(host, L"pcx");
}

// A picture of random pixels (and palette for 8 bits) from Seed; Runs makes
// runs of equal pixels likely.
inline void RandomPicture(linear::TLinearBitmap& b, int w, int h, uint8_t format, unsigned seed, bool runs = true) {
  std::mt19937 r(seed);
  b.New(w, h, format);
  uint8_t v = 0;
  for (int64_t i = 0; i < b.Size; ++i) {
    if (!runs || r() % 4 == 0) v = static_cast<uint8_t>(r());
    b.Map[i] = v;
  }
  if (b.Palette)
    for (int i = 0; i < 768; ++i) b.Palette[i] = static_cast<uint8_t>(r());
}

// The PCX header as the format lays it out.
struct PcxHeader {
  uint8_t Manufacturer = 10, Version = 5, Encoding = 1, Bits = 8;
  int16_t Xmin = 0, Ymin = 0, Xmax = 0, Ymax = 0;
  uint8_t Planes = 1;
  int16_t BytesPerLine = 0;
  Bytes Make() const {
    Bytes h(128, 0);
    h[0] = Manufacturer, h[1] = Version, h[2] = Encoding, h[3] = Bits;
    auto put = [&](int at, int16_t v) { h[at] = uint8_t(v), h[at + 1] = uint8_t(uint16_t(v) >> 8); };
    put(4, Xmin), put(6, Ymin), put(8, Xmax), put(10, Ymax), put(12, 96), put(14, 96);
    h[65] = Planes;
    put(66, BytesPerLine);
    return h;
  }
};

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace lineartest
