// A true-colour PNG file of any size made of four coloured quadrants, written
// row by row through zlib: a picture far larger than memory allows to copy
// costs well under a megabyte on disk and no more than one row in memory.
#pragma once

#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace picdlgtest {

// Colours as 0xRRGGBB: top left, top right, bottom left, bottom right. The
// left quadrants are Width / 2 pixels wide, the top ones Height / 2 high.
inline void WriteQuadrantPng(const std::string& path, uint32_t width, uint32_t height, const uint32_t colors[4]) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  auto put = [f](const std::string& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), f); };
  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto chunk = [&](const char* type, const std::string& data) {
    const std::string td = std::string(type, 4) + data;
    put(be32(uint32_t(data.size())) + td);
    put(be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(td.data()), uInt(td.size())))));
  };
  put(std::string("\x89PNG\r\n\x1a\n", 8));
  chunk("IHDR", be32(width) + be32(height) + std::string{8, 2, 0, 0, 0});  // 8-bit RGB
  z_stream z{};
  deflateInit(&z, 1);
  std::vector<uint8_t> row(1 + size_t(width) * 3), out(1 << 20);
  auto fill = [&](uint32_t left, uint32_t right) {
    row[0] = 0;  // no filter
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t c = x < width / 2 ? left : right;
      row[1 + x * 3] = uint8_t(c >> 16), row[2 + x * 3] = uint8_t(c >> 8), row[3 + x * 3] = uint8_t(c);
    }
  };
  auto drain = [&](int flush) {
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, flush);
      const size_t n = out.size() - z.avail_out;
      if (n) chunk("IDAT", std::string(reinterpret_cast<const char*>(out.data()), n));
    } while (z.avail_out == 0);
  };
  for (uint32_t y = 0; y < height; ++y) {
    if (y == 0) fill(colors[0], colors[1]);
    if (y == height / 2) fill(colors[2], colors[3]);
    z.next_in = row.data();
    z.avail_in = uInt(row.size());
    while (z.avail_in) {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, Z_NO_FLUSH);
      const size_t n = out.size() - z.avail_out;
      if (n) chunk("IDAT", std::string(reinterpret_cast<const char*>(out.data()), n));
    }
  }
  drain(Z_FINISH);
  deflateEnd(&z);
  chunk("IEND", "");
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

// The 15000 x 15000 picture of red, green (top) and blue, yellow (bottom)
// quadrants, in the temporary folder for the time of the run: 675 MB at 24
// bits, more than a 32-bit process can easily hold twice.
inline const std::wstring& GiantQuadrantPng() {
  struct File {
    std::wstring path;
    File() {
      wchar_t dir[MAX_PATH];
      GetTempPathW(MAX_PATH, dir);
      path = std::wstring(dir) + L"rv_giant_" + std::to_wstring(GetCurrentProcessId()) + L".png";
      char ansi[MAX_PATH * 2];
      WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr);
      const uint32_t colors[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
      WriteQuadrantPng(ansi, 15000, 15000, colors);
    }
    ~File() { DeleteFileW(path.c_str()); }
  };
  static const File file;
  return file.path;
}

}  // namespace picdlgtest
