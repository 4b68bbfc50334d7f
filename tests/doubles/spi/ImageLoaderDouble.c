/* An image-loader DLL of our own for the tests, exporting the five entry
 * points under their decorated names (see the .def files).
 *
 * Loading "*.rvl" hands back exactly the container the file describes, so
 * that a test can produce every container a DLL might return:
 *   0 "RVLC"   4 result code (returned at once when not 0)
 *   8 Width  12 Height  16 BytesPerLine  20 Format   (int32 each)
 *  24 flags: 1 null pixels, 2 a 768-byte palette follows the pixels
 *  28 colour model, 16 bytes: "" leaves the options pointer as it came, "-" sets it null
 *  44 number of pixel bytes, then the pixel bytes (then the palette)
 *
 * Saving "*.jp2" writes what it was given, and loading "*.jp2"/"*.j2k" reads it back:
 *   0 "RVJ2"  4 length of the options text, the text, then Width, Height,
 *   BytesPerLine, Format, palette flag (int32 each), BytesPerLine x Height
 *   pixel bytes and, with the flag, 768 palette bytes.
 *
 * IL_SAVE_RESULT: the result code of every save (0 by default).
 * Extra exports for the tests: IlDoubleCounts (loads, frees, saves).
 */
#include <windows.h>
#include <string.h>

#ifndef IL_SAVE_RESULT
#define IL_SAVE_RESULT 0
#endif

typedef struct {
  int Width, Height, BytesPerLine, Format;
  void* Pixels;
  void* Palette;
  char* Options;
} TImageContainer;

static int g_loads = 0, g_frees = 0, g_saves = 0;
static char g_model[16];

static int ReadAll(const char* name, BYTE** data, DWORD* size) {
  HANDLE f = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  DWORD got = 0;
  if (f == INVALID_HANDLE_VALUE) return 0;
  *size = GetFileSize(f, NULL);
  *data = (BYTE*)HeapAlloc(GetProcessHeap(), 0, *size + 1);
  if (*data && *size && !ReadFile(f, *data, *size, &got, NULL)) got = 0;
  CloseHandle(f);
  if (!*data || got != *size) {
    if (*data) HeapFree(GetProcessHeap(), 0, *data);
    return 0;
  }
  return 1;
}

static int I32(const BYTE* p) {
  int v;
  memcpy(&v, p, 4);
  return v;
}

static void* Copy(const BYTE* p, DWORD n) {
  void* out = HeapAlloc(GetProcessHeap(), 0, n ? n : 1);
  if (out && n) memcpy(out, p, n);
  return out;
}

static int ExtIs(const char* ext, const char* want) { return ext && lstrcmpiA(ext, want) == 0; }

int WINAPI LibLoadImage(char* fileName, char* ext, TImageContainer* image) {
  BYTE* d;
  DWORD size;
  int result = 0;
  ++g_loads;
  if (!ReadAll(fileName, &d, &size)) return 2;
  if (ExtIs(ext, "RVL")) {
    DWORD n;
    int flags;
    if (size < 48 || memcmp(d, "RVLC", 4) != 0) {
      result = 3;
    } else if ((result = I32(d + 4)) == 0) {
      n = (DWORD)I32(d + 44);
      flags = I32(d + 24);
      if (48 + n + ((flags & 2) ? 768u : 0u) > size) {
        result = 3;
      } else {
        image->Width = I32(d + 8);
        image->Height = I32(d + 12);
        image->BytesPerLine = I32(d + 16);
        image->Format = I32(d + 20);
        image->Pixels = (flags & 1) ? NULL : Copy(d + 48, n);
        image->Palette = (flags & 2) ? Copy(d + 48 + n, 768) : NULL;
        memcpy(g_model, d + 28, 15);
        g_model[15] = 0;
        if (g_model[0] == '-' && g_model[1] == 0)
          image->Options = NULL;
        else if (g_model[0])
          image->Options = g_model;
      }
    }
  } else if (ExtIs(ext, "JP2") || ExtIs(ext, "J2K")) {
    DWORD opt, at, pixels;
    if (size < 8 || memcmp(d, "RVJ2", 4) != 0) {
      result = 3;
    } else {
      opt = (DWORD)I32(d + 4);
      at = 8 + opt;
      if (at + 20 > size) {
        result = 3;
      } else {
        image->Width = I32(d + at);
        image->Height = I32(d + at + 4);
        image->BytesPerLine = I32(d + at + 8);
        image->Format = I32(d + at + 12);
        pixels = (DWORD)image->BytesPerLine * (DWORD)image->Height;
        if (at + 20 + pixels + (I32(d + at + 16) ? 768u : 0u) > size) {
          result = 3;
        } else {
          image->Pixels = Copy(d + at + 20, pixels);
          image->Palette = I32(d + at + 16) ? Copy(d + at + 20 + pixels, 768) : NULL;
        }
      }
    }
  } else {
    result = 4;
  }
  HeapFree(GetProcessHeap(), 0, d);
  return result;
}

int WINAPI LibFreeImage(TImageContainer* image) {
  ++g_frees;
  if (image->Pixels) HeapFree(GetProcessHeap(), 0, image->Pixels);
  if (image->Palette) HeapFree(GetProcessHeap(), 0, image->Palette);
  image->Pixels = image->Palette = NULL;
  return 0;
}

/* Clears *ok when the bytes could not all be written (a full disk). */
static void Put(HANDLE f, const void* p, DWORD n, int* ok) {
  DWORD done = 0;
  if (!WriteFile(f, p, n, &done, NULL) || done != n) *ok = 0;
}

int WINAPI LibSaveImage(char* fileName, char* ext, TImageContainer* image) {
  HANDLE f;
  int opt = image->Options ? (int)strlen(image->Options) : 0, pal = image->Palette ? 1 : 0, ok = 1;
  ++g_saves;
  if (IL_SAVE_RESULT != 0) return IL_SAVE_RESULT;
  if (!ExtIs(ext, "JP2")) return 4;
  f = CreateFileA(fileName, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (f == INVALID_HANDLE_VALUE) return 2;
  Put(f, "RVJ2", 4, &ok);
  Put(f, &opt, 4, &ok);
  if (opt) Put(f, image->Options, (DWORD)opt, &ok);
  Put(f, &image->Width, 4, &ok);
  Put(f, &image->Height, 4, &ok);
  Put(f, &image->BytesPerLine, 4, &ok);
  Put(f, &image->Format, 4, &ok);
  Put(f, &pal, 4, &ok);
  Put(f, image->Pixels, (DWORD)image->BytesPerLine * (DWORD)image->Height, &ok);
  if (pal) Put(f, image->Palette, 768, &ok);
  CloseHandle(f);
  return ok ? 0 : 2;
}

char* WINAPI LibGetLoadFilter(void) { return (char*)"RVL container (*.rvl)|*.rvl|JPEG 2000 (*.jp2;*.j2k)|*.jp2;*.j2k"; }
char* WINAPI LibGetSaveFilter(void) { return (char*)"JPEG 2000 (*.jp2)|*.jp2"; }

void WINAPI IlDoubleCounts(int* loads, int* frees, int* saves) {
  *loads = g_loads;
  *frees = g_frees;
  *saves = g_saves;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
