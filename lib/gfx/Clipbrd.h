// The system clipboard, opened with a hidden window of our own as owner
// (without an owner, EmptyClipboard makes the next SetClipboardData fail).
#pragma once

#include <windows.h>

#include <string>

#include "lib/gfx/Persistent.h"

RV_DECLARE_EXCEPTION(EClipboardException, Exception)

class TClipboard : public TPersistent {
 public:
  TClipboard();
  ~TClipboard() override;
  std::wstring ClassName() const override { return L"TClipboard"; }

  // Nested: only the outermost Open and Close reach the system. Open raises
  // EClipboardException "Cannot open clipboard" when another program holds it.
  void Open();
  void Close();
  int OpenCount() const { return openCount_; }
  // Empties the clipboard (and takes it over for our owner window).
  void Clear();

  bool HasFormat(UINT format) const;
  // The clipboard's handle for a format (0 when absent); it stays the clipboard's.
  HANDLE GetAsHandle(UINT format);
  // Puts Data on the clipboard (emptied first, once per open); the clipboard
  // owns it afterwards. On failure the caller keeps it and EClipboardException is raised.
  void SetAsHandle(UINT format, HANDLE data);
  void SetAsText(const std::wstring& text);

  // A TGraphic or TPicture source: the clipboard is emptied and gets the
  // graphic's SaveToClipboardFormat data, plus CF_PALETTE when it has one.
  void Assign(TPersistent* source) override;
  // A TPicture or TGraphic destination loads from the first clipboard format
  // registered for it (TBitmap also reads CF_DIB).
  void AssignTo(TPersistent& dest) override;

  // The hidden top-level window that owns what we put on the clipboard.
  HWND OwnerHandle();

 private:
  void Adding();
  HWND owner_ = nullptr;
  int openCount_ = 0;
  bool emptied_ = false;
};

// The program's clipboard object.
TClipboard& Clipboard();
