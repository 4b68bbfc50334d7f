/* A Susie import plug-in of our own for the tests. It reads a tiny private
 * format, from a file or from memory, calling the progress callback for every
 * row:
 *
 *   offset 0  "RVAB"
 *          4  width  (uint16, little-endian)
 *          6  height (uint16)
 *          8  mode   (uint8: how the picture is handed back, below)
 *          9  three zero bytes
 *         12  rows from the top, 3 bytes per pixel (blue, green, red), unpadded
 *
 * Modes (what a well-behaved plug-in may return):
 *   0  24 bits, 40-byte header, bottom-up rows
 *   1  4 bits with a 16-colour table: index = blue & 15, entry i = (i*16, 255-i*16, i*8) as (r, g, b)
 *   2  24 bits, top-down rows (negative height)
 *   3  8 bits, 256 grey entries, index = green
 *   4  24 bits with a 108-byte header
 *   5  24 bits with a 124-byte header
 *   6  32 bits BI_BITFIELDS 8-8-8 after a 40-byte header
 *
 * Built several times with different definitions, the variants misbehave:
 *   SPI_VERSION      the API version text ("" for none)
 *   SPI_INFO_STYLE   0 normal, 1 the description unterminated, 2 endless info entries
 *   SPI_LIE          a lying BITMAPINFOHEADER: 1 biClrUsed 100000, 2 biSize 108 in a
 *                    40-byte block, 3 biSize 124 in a 40-byte block, 4 BI_BITFIELDS with
 *                    no room for the masks, 5 bits shorter than the header says
 *   SPI_EXT, SPI_NAME the first extension entry and its format name
 *
 * Extra exports for the tests: SpiDoubleConfigCalls (how often ConfigurationDlg
 * ran, and the last fnc), SpiDoubleLastHandles (the blocks last handed out),
 * SpiDoubleNameCalls (how many calls were given a file name, and the last one:
 * IsSupported always, the others with flag 0).
 */
#include <windows.h>
#include <string.h>

#ifndef SPI_VERSION
#define SPI_VERSION "00IN"
#endif
#ifndef SPI_INFO_STYLE
#define SPI_INFO_STYLE 0
#endif
#ifndef SPI_LIE
#define SPI_LIE 0
#endif
#ifndef SPI_EXT
#define SPI_EXT "*.abc;*.jpg"
#endif
#ifndef SPI_NAME
#define SPI_NAME "RVAB picture"
#endif

typedef int(WINAPI* ProgressCallback)(int nNum, int nDenom, long lData);

#pragma pack(push, 1)
typedef struct {
  long left, top, width, height;
  WORD x_density, y_density;
  short colorDepth;
  HLOCAL hInfo;
} PictureInfo;
#pragma pack(pop)

static int g_configCalls = 0;
static int g_lastFnc = 0;
static HLOCAL g_lastInfo = 0, g_lastBits = 0;
static int g_nameCalls = 0;
static char g_lastName[MAX_PATH];

static void NoteName(LPCSTR name) {
  ++g_nameCalls;
  lstrcpynA(g_lastName, name ? name : "", MAX_PATH);
}

static int PutText(char* buf, int buflen, const char* text) {
  int n = (int)strlen(text);
  if (buflen <= 0) return 0;
  if (n > buflen - 1) n = buflen - 1;
  memcpy(buf, text, (size_t)n);
  buf[n] = 0;
  return n;
}

int WINAPI GetPluginInfo(int infono, LPSTR buf, int buflen) {
#if SPI_INFO_STYLE == 2
  if (infono < 0) return 0;
  if (infono == 0) return PutText(buf, buflen, SPI_VERSION);
  if (infono == 1) return PutText(buf, buflen, "Endless double");
  return PutText(buf, buflen, (infono & 1) ? "Endless" : "*.end");
#else
  switch (infono) {
    case 0: return PutText(buf, buflen, SPI_VERSION);
    case 1:
#if SPI_INFO_STYLE == 1
      /* Fills the whole buffer without an end and claims more. */
      if (buflen > 0) memset(buf, 'D', (size_t)buflen);
      return buflen + 100;
#else
      return PutText(buf, buflen, "Ravelin test plug-in (RVAB)");
#endif
    case 2: return PutText(buf, buflen, SPI_EXT);
    case 3: return PutText(buf, buflen, SPI_NAME);
    default: return 0;
  }
#endif
}

static int HeadOk(const BYTE* p) { return p[0] == 'R' && p[1] == 'V' && p[2] == 'A' && p[3] == 'B'; }

int WINAPI IsSupported(LPCSTR filename, void* dw) {
  NoteName(filename);
  if (!dw) return 0;
  return HeadOk((const BYTE*)dw) ? 1 : 0;
}

/* The whole data (from a file at an offset, or from memory); the caller frees it. */
static BYTE* ReadData(LPCSTR buf, long len, unsigned flag, DWORD* size) {
  if ((flag & 7) == 0) NoteName(buf);
  if ((flag & 7) == 1) {
    BYTE* copy;
    if (len < 0) return NULL;
    copy = (BYTE*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)len + 1);
    if (!copy) return NULL;
    memcpy(copy, buf, (size_t)len);
    *size = (DWORD)len;
    return copy;
  } else {
    HANDLE f = CreateFileA(buf, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    DWORD total, got = 0;
    BYTE* data;
    if (f == INVALID_HANDLE_VALUE) return NULL;
    total = GetFileSize(f, NULL);
    if (total == INVALID_FILE_SIZE || (DWORD)len > total) {
      CloseHandle(f);
      return NULL;
    }
    SetFilePointer(f, len, NULL, FILE_BEGIN);
    total -= (DWORD)len;
    data = (BYTE*)HeapAlloc(GetProcessHeap(), 0, total + 1);
    if (data && total > 0 && !ReadFile(f, data, total, &got, NULL)) got = 0;
    CloseHandle(f);
    *size = got;
    return data;
  }
}

typedef struct {
  int width, height, mode;
  const BYTE* rows;
} Picture;

static int Parse(const BYTE* data, DWORD size, Picture* p) {
  if (size < 12 || !HeadOk(data)) return 0;
  p->width = data[4] | (data[5] << 8);
  p->height = data[6] | (data[7] << 8);
  p->mode = data[8];
  p->rows = data + 12;
  if (p->width < 1 || p->height < 1) return 0;
  if ((DWORD)p->width * 3u * (DWORD)p->height > size - 12) return 0;
  return 1;
}

int WINAPI GetPictureInfo(LPCSTR buf, long len, unsigned int flag, PictureInfo* lpInfo) {
  DWORD size = 0;
  BYTE* data = ReadData(buf, len, flag, &size);
  Picture p;
  int ok;
  if (!data) return 6;
  ok = Parse(data, size, &p);
  HeapFree(GetProcessHeap(), 0, data);
  if (!ok) return 2;
  memset(lpInfo, 0, sizeof *lpInfo);
  lpInfo->width = p.width;
  lpInfo->height = p.height;
  lpInfo->colorDepth = 24;
  lpInfo->hInfo = LocalAlloc(LMEM_MOVEABLE, 16);
  if (lpInfo->hInfo) {
    char* t = (char*)LocalLock(lpInfo->hInfo);
    strcpy(t, "RVAB double");
    LocalUnlock(lpInfo->hInfo);
  }
  return 0;
}

static DWORD Stride(int width, int bits) { return (((DWORD)width * (DWORD)bits + 31u) / 32u) * 4u; }

int WINAPI GetPicture(LPCSTR buf, long len, unsigned int flag, HLOCAL* pHBInfo, HLOCAL* pHBm, ProgressCallback progress,
                      long lData) {
  DWORD size = 0;
  BYTE* data = ReadData(buf, len, flag, &size);
  Picture p;
  int mode, bits, headerSize, colors = 0, maskBytes = 0, x, y;
  DWORD stride, infoBytes, bitsBytes;
  BITMAPINFOHEADER* h;
  BYTE *info, *out;

  if (!data) return 6;
  if (!Parse(data, size, &p)) {
    HeapFree(GetProcessHeap(), 0, data);
    return 2;
  }
  mode = p.mode;
  bits = mode == 1 ? 4 : mode == 3 ? 8 : mode == 6 ? 32 : 24;
  headerSize = mode == 4 ? 108 : mode == 5 ? 124 : 40;
  if (mode == 1) colors = 16;
  if (mode == 3) colors = 256;
  if (mode == 6) maskBytes = 12;
  stride = Stride(p.width, bits);
  infoBytes = (DWORD)headerSize + (DWORD)maskBytes + (DWORD)colors * 4u;
  bitsBytes = stride * (DWORD)p.height;
#if SPI_LIE == 2 || SPI_LIE == 3
  infoBytes = 40;
#elif SPI_LIE == 4
  infoBytes = 40;
#elif SPI_LIE == 5
  bitsBytes = bitsBytes / 2;
#endif

  if (progress && progress(0, p.height, lData)) {
    HeapFree(GetProcessHeap(), 0, data);
    return 1;
  }
  *pHBInfo = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, infoBytes);
  *pHBm = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, bitsBytes);
  if (!*pHBInfo || !*pHBm) {
    if (*pHBInfo) LocalFree(*pHBInfo);
    if (*pHBm) LocalFree(*pHBm);
    *pHBInfo = *pHBm = 0;
    HeapFree(GetProcessHeap(), 0, data);
    return 4;
  }
  g_lastInfo = *pHBInfo;
  g_lastBits = *pHBm;
  info = (BYTE*)LocalLock(*pHBInfo);
  out = (BYTE*)LocalLock(*pHBm);
  h = (BITMAPINFOHEADER*)info;
  h->biSize = (DWORD)headerSize;
  h->biWidth = p.width;
  h->biHeight = mode == 2 ? -p.height : p.height;
  h->biPlanes = 1;
  h->biBitCount = (WORD)bits;
  h->biCompression = mode == 6 ? BI_BITFIELDS : BI_RGB;
  h->biClrUsed = (DWORD)colors;
#if SPI_LIE == 1
  h->biBitCount = 8;
  h->biClrUsed = 100000;
#elif SPI_LIE == 2
  h->biSize = 108;
#elif SPI_LIE == 3
  h->biSize = 124;
#elif SPI_LIE == 4
  h->biCompression = BI_BITFIELDS;
  h->biBitCount = 32;
#endif
  if (mode == 6 && SPI_LIE == 0) {
    DWORD* masks = (DWORD*)(info + 40);
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
  if (colors > 0 && SPI_LIE == 0) {
    RGBQUAD* table = (RGBQUAD*)(info + headerSize);
    int i;
    for (i = 0; i < colors; ++i) {
      if (mode == 1) {
        table[i].rgbRed = (BYTE)(i * 16);
        table[i].rgbGreen = (BYTE)(255 - i * 16);
        table[i].rgbBlue = (BYTE)(i * 8);
      } else {
        table[i].rgbRed = table[i].rgbGreen = table[i].rgbBlue = (BYTE)i;
      }
    }
  }
  for (y = 0; y < p.height; ++y) {
    const BYTE* src = p.rows + (DWORD)y * (DWORD)p.width * 3u;
    int row = mode == 2 ? y : p.height - 1 - y;
    BYTE* dst = out + (DWORD)row * stride;
    if ((DWORD)row * stride + stride > bitsBytes) continue;
    for (x = 0; x < p.width; ++x) {
      const BYTE* s = src + x * 3;
      switch (bits) {
        case 4: {
          BYTE idx = (BYTE)(s[0] & 15);
          if (x & 1)
            dst[x / 2] |= idx;
          else
            dst[x / 2] = (BYTE)(idx << 4);
          break;
        }
        case 8: dst[x] = s[1]; break;
        case 32:
          dst[x * 4] = s[0];
          dst[x * 4 + 1] = s[1];
          dst[x * 4 + 2] = s[2];
          dst[x * 4 + 3] = 0;
          break;
        default:
          dst[x * 3] = s[0];
          dst[x * 3 + 1] = s[1];
          dst[x * 3 + 2] = s[2];
      }
    }
    if (progress && progress(y + 1, p.height, lData)) {
      LocalUnlock(*pHBInfo);
      LocalUnlock(*pHBm);
      LocalFree(*pHBInfo);
      LocalFree(*pHBm);
      *pHBInfo = *pHBm = 0;
      HeapFree(GetProcessHeap(), 0, data);
      return 1;
    }
  }
  LocalUnlock(*pHBInfo);
  LocalUnlock(*pHBm);
  HeapFree(GetProcessHeap(), 0, data);
  return 0;
}

int WINAPI GetPreview(LPCSTR buf, long len, unsigned int flag, HLOCAL* pHBInfo, HLOCAL* pHBm, ProgressCallback progress,
                      long lData) {
  (void)len;
  if ((flag & 7) == 0) NoteName(buf);
  (void)pHBInfo;
  (void)pHBm;
  (void)progress;
  (void)lData;
  return -1; /* no preview: the host reads the picture instead */
}

int WINAPI ConfigurationDlg(HWND parent, int fnc) {
  ++g_configCalls;
  g_lastFnc = fnc;
  if (fnc == 1) MessageBoxA(parent, "RVAB plug-in settings", "RVAB double", MB_OK);
  return 0;
}

/* Archive entry points: present for "00AM" builds, never called. */
int WINAPI GetArchiveInfo(LPCSTR buf, long len, unsigned int flag, HLOCAL* lphInf) {
  (void)buf;
  (void)len;
  (void)flag;
  (void)lphInf;
  return -1;
}
int WINAPI GetFileInfo(LPCSTR buf, long len, LPCSTR filename, unsigned int flag, void* lpInfo) {
  (void)buf;
  (void)len;
  (void)filename;
  (void)flag;
  (void)lpInfo;
  return -1;
}
int WINAPI GetFile(LPCSTR src, long len, LPSTR dest, unsigned int flag, ProgressCallback prgressCallback, long lData) {
  (void)src;
  (void)len;
  (void)dest;
  (void)flag;
  (void)prgressCallback;
  (void)lData;
  return -1;
}

int WINAPI SpiDoubleConfigCalls(int* lastFnc) {
  if (lastFnc) *lastFnc = g_lastFnc;
  return g_configCalls;
}

void WINAPI SpiDoubleLastHandles(HLOCAL* info, HLOCAL* bits) {
  *info = g_lastInfo;
  *bits = g_lastBits;
}

int WINAPI SpiDoubleNameCalls(LPSTR last, int size) {
  if (last && size > 0) lstrcpynA(last, g_lastName, size);
  return g_nameCalls;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
