// A TWAIN data source for tests: a DLL exporting DS_Entry that answers as a
// scanner. Tests copy it over windows\twain_32\sane.ds of the Wine prefix,
// where the source manager finds it.
//
// Configuration: the environment variable RV_TWAIN_DS holds the settings, or
// "@" and the (Windows) path of a file holding them; the file is read again at
// every open, so a test can change it between two acquisitions. Settings are
// KEY=VALUE, separated by blanks, ';' or line ends:
//   images=PIC,PIC,...  the pictures, in order; PIC is BITS[/WxH][/top][/bf]
//                         with BITS 1, 4, 8, 16, 24 or 32, the size (default
//                         8x6), "top" for a top-down DIB, "bf" for BI_BITFIELDS
//                         (16 bits 5-6-5, 32 bits with the red and blue masks
//                         swapped: R 0x000000FF, G 0x0000FF00, B 0x00FF0000).
//                         Default: one 24-bit picture.
//   count=N               N pictures: the list repeated as needed
//   events=E,E,...        what the user does, in order, one per posted message:
//                         xfer (pictures ready: all still pending are offered),
//                         closereq (the user closes the dialog). Default: xfer.
//                         The next event is posted after the transfers of one
//                         event end, while events remain; "none": no event.
//   cancel=I,J,...        these transfers (1-based) answer TWRC_CANCEL
//   failxfer=I[:K]        transfer I fails K times (0 or missing: always)
//   failopen=1            MSG_OPENDS fails;  failenable=1: MSG_ENABLEDS fails
//   name=TEXT             product name (default "RV Test Scanner"; no blanks)
//   log=PATH              appends one line per call of the application
//   dump=DIR              writes each picture sent as DIR\sent_N.bmp (N from 1)
//
// Pixel values (picture n from 1, pixel x, y from the top left):
//   24/32 bits: R = (x*y + 3n + 100) & 255, G = (53y + x) & 255, B = (29x + 7n) & 255
//   16 bits:    R = (3x + n) & 31, G = (5y + x) & 63 (5-5-5: & 31), B = (x + y) & 31
//   8 bits:     index (x + 2y + n) & 255, palette i = (R i, G 3i & 255, B 255 - i)
//   4 bits:     index (x + y + n) & 15, palette i = (R 16i, G 255 - 16i, B 8i + 7)
//   1 bit:      index 1 when (x*x + y + n) % 3 == 0, palette (20,40,60) and (F0,C0,80) hex
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "import/twain/TwainTypes.h"

namespace {

struct TPictureDesc {
  int bits = 24;
  int width = 8, height = 6;
  bool topDown = false;
  bool bitFields = false;
};

struct TConfig {
  std::vector<TPictureDesc> pictures;
  std::vector<std::string> events;
  std::set<int> cancel;
  int failXfer = 0, failTimes = 0;
  bool failOpen = false, failEnable = false;
  std::string name = "RV Test Scanner";
  std::string log, dump;
};

struct TSource {
  TConfig config;
  bool open = false, enabled = false;
  HWND parent = nullptr;
  size_t next = 0;        // next picture to send (0-based)
  size_t eventIndex = 0;  // next event to post
  int failuresLeft = 0;
  int failuresDone = 0;
  TW_UINT16 condition = TWCC_SUCCESS;
  UINT eventMessage = 0;
} src;

std::string Env(const char* name) {
  char buf[4096];
  const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string ReadFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

std::vector<std::string> Split(const std::string& s, const char* seps) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (std::strchr(seps, c)) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

TPictureDesc ParsePictureDesc(const std::string& text) {
  TPictureDesc p;
  auto parts = Split(text, "/");
  if (!parts.empty()) p.bits = std::atoi(parts[0].c_str());
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == "top")
      p.topDown = true;
    else if (parts[i] == "bf")
      p.bitFields = true;
    else
      std::sscanf(parts[i].c_str(), "%dx%d", &p.width, &p.height);
  }
  return p;
}

TConfig LoadConfig() {
  std::string text = Env("RV_TWAIN_DS");
  if (!text.empty() && text[0] == '@') text = ReadFile(text.substr(1));
  TConfig c;
  int count = 0;
  bool eventsSet = false;
  for (const std::string& item : Split(text, " \t\r\n;")) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    if (key == "images") {
      for (const std::string& s : Split(value, ",")) c.pictures.push_back(ParsePictureDesc(s));
    } else if (key == "count") {
      count = std::atoi(value.c_str());
    } else if (key == "events") {
      c.events = Split(value, ",");
      eventsSet = true;
      if (value == "none") c.events.clear();
    } else if (key == "cancel") {
      for (const std::string& s : Split(value, ",")) c.cancel.insert(std::atoi(s.c_str()));
    } else if (key == "failxfer") {
      std::sscanf(value.c_str(), "%d:%d", &c.failXfer, &c.failTimes);
    } else if (key == "failopen") {
      c.failOpen = value == "1";
    } else if (key == "failenable") {
      c.failEnable = value == "1";
    } else if (key == "name") {
      c.name = value;
    } else if (key == "log") {
      c.log = value;
    } else if (key == "dump") {
      c.dump = value;
    }
  }
  if (c.pictures.empty()) c.pictures.push_back(TPictureDesc{});
  if (count > 0) {
    std::vector<TPictureDesc> all;
    for (int i = 0; i < count; ++i) all.push_back(c.pictures[static_cast<size_t>(i) % c.pictures.size()]);
    c.pictures = all;
  }
  if (!eventsSet) c.events.push_back("xfer");
  return c;
}

void Log(const char* format, ...) {
  if (src.config.log.empty()) return;
  FILE* f = std::fopen(src.config.log.c_str(), "ab");
  if (!f) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);
}

void FillIdentity(TW_IDENTITY& id) {
  const TW_UINT32 keep = id.Id;
  std::memset(&id, 0, sizeof id);
  id.Id = keep;
  id.Version.MajorNum = 1;
  id.Version.MinorNum = 0;
  id.Version.Language = TWLG_USA;
  id.Version.Country = TWCY_USA;
  std::strcpy(id.Version.Info, "1.0 test");
  id.ProtocolMajor = 1;
  id.ProtocolMinor = 9;
  id.SupportedGroups = DG_CONTROL | DG_IMAGE;
  std::strcpy(id.Manufacturer, "Ravelin tests");
  std::strcpy(id.ProductFamily, "Test sources");
  std::strncpy(id.ProductName, src.config.name.c_str(), sizeof id.ProductName - 1);
}

// ---------------------------------------------------------------- pictures

uint32_t Pixel24(int n, int x, int y) {  // 0x00RRGGBB
  const uint32_t r = (x * y + 3 * n + 100) & 255, g = (53 * y + x) & 255, b = (29 * x + 7 * n) & 255;
  return r << 16 | g << 8 | b;
}

// The picture as a packed DIB in a new global block.
HGLOBAL MakePicture(const TPictureDesc& p, int n) {
  const int colors = p.bits <= 8 ? 1 << p.bits : 0;
  const bool masks = p.bitFields && (p.bits == 16 || p.bits == 32);
  const size_t row = (static_cast<size_t>(p.width) * p.bits + 31) / 32 * 4;
  const size_t header = sizeof(BITMAPINFOHEADER) + (masks ? 12 : 0) + colors * sizeof(RGBQUAD);
  const size_t size = header + row * p.height;
  HGLOBAL h = GlobalAlloc(GHND, size);
  if (!h) return nullptr;
  auto* base = static_cast<uint8_t*>(GlobalLock(h));
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(base);
  bih->biSize = sizeof(BITMAPINFOHEADER);
  bih->biWidth = p.width;
  bih->biHeight = p.topDown ? -p.height : p.height;
  bih->biPlanes = 1;
  bih->biBitCount = static_cast<WORD>(p.bits);
  bih->biCompression = masks ? BI_BITFIELDS : BI_RGB;
  bih->biSizeImage = static_cast<DWORD>(row * p.height);
  bih->biXPelsPerMeter = bih->biYPelsPerMeter = 3780;
  uint8_t* after = base + sizeof(BITMAPINFOHEADER);
  if (masks) {
    const DWORD m16[3] = {0xF800, 0x07E0, 0x001F};
    const DWORD m32[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
    std::memcpy(after, p.bits == 16 ? m16 : m32, 12);
    after += 12;
  }
  auto* pal = reinterpret_cast<RGBQUAD*>(after);
  for (int i = 0; i < colors; ++i) {
    RGBQUAD& q = pal[i];
    if (p.bits == 8) q = RGBQUAD{static_cast<BYTE>(255 - i), static_cast<BYTE>((3 * i) & 255), static_cast<BYTE>(i), 0};
    if (p.bits == 4)
      q = RGBQUAD{static_cast<BYTE>(8 * i + 7), static_cast<BYTE>(255 - 16 * i), static_cast<BYTE>(16 * i), 0};
    if (p.bits == 1) q = i ? RGBQUAD{0x80, 0xC0, 0xF0, 0} : RGBQUAD{0x60, 0x40, 0x20, 0};
  }
  uint8_t* bits = base + header;
  for (int y = 0; y < p.height; ++y) {
    uint8_t* r = bits + row * static_cast<size_t>(p.topDown ? y : p.height - 1 - y);
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = Pixel24(n, x, y);
      switch (p.bits) {
        case 1:
          if ((x * x + y + n) % 3 == 0) r[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          break;
        case 4: r[x / 2] |= static_cast<uint8_t>(((x + y + n) & 15) << (x % 2 ? 0 : 4)); break;
        case 8: r[x] = static_cast<uint8_t>((x + 2 * y + n) & 255); break;
        case 16: {
          const uint32_t rr = (3 * x + n) & 31, bb = (x + y) & 31;
          const uint32_t v = masks ? rr << 11 | ((5 * y + x) & 63) << 5 | bb : rr << 10 | ((5 * y + x) & 31) << 5 | bb;
          r[2 * x] = static_cast<uint8_t>(v);
          r[2 * x + 1] = static_cast<uint8_t>(v >> 8);
          break;
        }
        case 24:
          r[3 * x] = static_cast<uint8_t>(c);
          r[3 * x + 1] = static_cast<uint8_t>(c >> 8);
          r[3 * x + 2] = static_cast<uint8_t>(c >> 16);
          break;
        case 32: {
          // Swapped masks put red in the lowest byte; BI_RGB keeps blue there.
          const uint32_t v = masks ? (c >> 16 & 255) | (c & 0xFF00) | (c & 255) << 16 : c;
          std::memcpy(r + 4 * x, &v, 4);
          break;
        }
      }
    }
  }
  if (!src.config.dump.empty()) {
    const std::string path = src.config.dump + "\\sent_" + std::to_string(n) + ".bmp";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      BITMAPFILEHEADER fh{};
      fh.bfType = 0x4D42;
      fh.bfSize = static_cast<DWORD>(sizeof fh + size);
      fh.bfOffBits = static_cast<DWORD>(sizeof fh + header);
      std::fwrite(&fh, sizeof fh, 1, f);
      std::fwrite(base, 1, size, f);
      std::fclose(f);
    }
  }
  GlobalUnlock(h);
  return h;
}

// ---------------------------------------------------------------- the protocol

size_t Pending() { return src.config.pictures.size() - src.next; }

// The user's next action reaches the application as a message to its window.
void PostNextEvent() {
  if (src.enabled && src.eventIndex < src.config.events.size()) PostMessageA(src.parent, src.eventMessage, 0, 0);
}

TW_UINT16 Fail(TW_UINT16 condition) {
  src.condition = condition;
  return TWRC_FAILURE;
}

TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  switch (dat) {
    case DAT_IDENTITY: {
      auto* id = static_cast<TW_IDENTITY*>(data);
      if (msg == MSG_GET) {
        if (!src.open) src.config = LoadConfig();
        if (id) FillIdentity(*id);
        return TWRC_SUCCESS;
      }
      if (msg == MSG_OPENDS) {
        src.config = LoadConfig();
        Log("OPENDS");
        if (src.config.failOpen) return Fail(TWCC_OPERATIONERROR);
        src.open = true;
        src.enabled = false;
        src.next = src.eventIndex = 0;
        src.failuresDone = 0;
        src.failuresLeft = src.config.failTimes > 0 ? src.config.failTimes : -1;
        if (id) FillIdentity(*id);
        return TWRC_SUCCESS;
      }
      if (msg == MSG_CLOSEDS) {
        // The source manager may close a second time: that is fine.
        if (src.open) Log("CLOSEDS");
        src.open = src.enabled = false;
        return TWRC_SUCCESS;
      }
      return Fail(TWCC_BADPROTOCOL);
    }
    case DAT_USERINTERFACE: {
      auto* ui = static_cast<TW_USERINTERFACE*>(data);
      if (msg == MSG_ENABLEDS) {
        Log("ENABLEDS %d", ui ? ui->ShowUI : -1);
        if (src.config.failEnable || !src.open || !ui) return Fail(TWCC_OPERATIONERROR);
        src.parent = static_cast<HWND>(ui->hParent);
        src.enabled = true;
        PostNextEvent();
        return TWRC_SUCCESS;
      }
      if (msg == MSG_DISABLEDS) {
        Log("DISABLEDS");
        src.enabled = false;
        return TWRC_SUCCESS;
      }
      return Fail(TWCC_BADPROTOCOL);
    }
    case DAT_EVENT: {
      auto* ev = static_cast<TW_EVENT*>(data);
      if (msg != MSG_PROCESSEVENT || !ev) return Fail(TWCC_BADPROTOCOL);
      ev->TWMessage = MSG_NULL;
      const MSG* m = static_cast<const MSG*>(ev->pEvent);
      if (!src.enabled || !m || m->message != src.eventMessage) return TWRC_NOTDSEVENT;
      if (src.eventIndex >= src.config.events.size()) return TWRC_DSEVENT;
      const std::string& event = src.config.events[src.eventIndex++];
      Log("EVENT %s", event.c_str());
      if (event == "xfer" && Pending() > 0) {
        ev->TWMessage = MSG_XFERREADY;
      } else if (event == "closereq") {
        ev->TWMessage = MSG_CLOSEDSREQ;
      } else {
        PostNextEvent();
      }
      return TWRC_DSEVENT;
    }
    case DAT_PENDINGXFERS: {
      auto* p = static_cast<TW_PENDINGXFERS*>(data);
      if (!p) return Fail(TWCC_BADPROTOCOL);
      if (msg == MSG_ENDXFER) {
        if (src.next < src.config.pictures.size()) ++src.next;
        p->Count = static_cast<TW_UINT16>(Pending());
        Log("ENDXFER %u", static_cast<unsigned>(p->Count));
        if (p->Count == 0) PostNextEvent();
        return TWRC_SUCCESS;
      }
      if (msg == MSG_RESET) {
        src.next = src.config.pictures.size();
        p->Count = 0;
        Log("RESET");
        PostNextEvent();
        return TWRC_SUCCESS;
      }
      if (msg == MSG_GET) {
        p->Count = static_cast<TW_UINT16>(Pending());
        return TWRC_SUCCESS;
      }
      return Fail(TWCC_BADPROTOCOL);
    }
    case DAT_STATUS: {
      auto* s = static_cast<TW_STATUS*>(data);
      if (s) {
        s->ConditionCode = src.condition;
        s->Reserved = 0;
      }
      src.condition = TWCC_SUCCESS;
      return TWRC_SUCCESS;
    }
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (dat != DAT_IMAGENATIVEXFER || msg != MSG_GET || !data) return Fail(TWCC_BADPROTOCOL);
  if (!src.enabled || Pending() == 0) return Fail(TWCC_SEQERROR);
  const int n = static_cast<int>(src.next) + 1;
  if (src.config.cancel.count(n)) {
    Log("XFER %d cancel", n);
    return TWRC_CANCEL;
  }
  if (n == src.config.failXfer && src.failuresLeft != 0) {
    if (src.failuresLeft > 0) --src.failuresLeft;
    Log("XFER %d fail", n);
    return Fail(TWCC_OPERATIONERROR);
  }
  HGLOBAL h = MakePicture(src.config.pictures[src.next], n);
  if (!h) return Fail(TWCC_LOWMEMORY);
  *static_cast<HGLOBAL*>(data) = h;
  Log("XFER %d done", n);
  return TWRC_XFERDONE;
}

}  // namespace

extern "C" __declspec(dllexport) TW_UINT16 WINAPI
    DS_Entry(TW_IDENTITY* /*origin*/, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  try {
    if (!src.eventMessage) src.eventMessage = RegisterWindowMessageA("RvTwainTestSourceEvent");
    if (dg == DG_CONTROL) return Control(dat, msg, data);
    if (dg == DG_IMAGE) return Image(dat, msg, data);
    return Fail(TWCC_BADPROTOCOL);
  } catch (...) {
    return Fail(TWCC_BUMMER);
  }
}
