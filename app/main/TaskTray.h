// TTaskTray: an icon with a tip in the notification area; its mouse messages
// become events and pop-up menus. Components of one process share one hidden
// notification window and a registry of icon identifiers.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include "lib/ui/Forms.h"
#include "lib/ui/Menus.h"

constexpr UINT WM_TASKTRAY = 0x466;

class TTaskTray : public TComponent {
 public:
  explicit TTaskTray(TForm* owner = nullptr);
  ~TTaskTray() override;
  TTaskTray(const TTaskTray&) = delete;
  TTaskTray& operator=(const TTaskTray&) = delete;

  const std::wstring& TipString() const { return tip_; }
  void SetTipString(const std::wstring& v);
  // The icon (copied); nullptr removes the icon from the notification area.
  HICON Icon() const { return icon_; }
  void SetIcon(HICON icon);
  int IconID() const { return id_; }
  void SetIconID(int v);
  bool Registered() const { return registered_; }
  void SetRegistered(bool v);
  bool Added() const { return added_; }
  // After the properties are set (the form's "loaded" step).
  void Loaded() { AddOrModifyIcon(); }

  TPopupMenu* PopupMenuL = nullptr;
  TPopupMenu* PopupMenuR = nullptr;
  std::function<void(TObject*, TMouseButton)> OnDblClick;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseDown, OnMouseUp;

  // The block last given to the Shell (for tests).
  const NOTIFYICONDATAW& Data() const { return data_; }
  static HWND NotifyWindow();

  // Shell_NotifyIconW; tests replace it.
  static std::function<BOOL(DWORD, NOTIFYICONDATAW*)> ShellNotify;

 protected:
  virtual void DeleteIcon();
  virtual void AddOrModifyIcon();
  virtual void DblClick(TMouseButton button);
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

 private:
  static bool HandleNotify(TMessage& m);
  TForm* owner_;
  std::wstring tip_;
  HICON icon_ = nullptr;
  int id_ = 1;
  bool registered_ = false;
  bool added_ = false;
  NOTIFYICONDATAW data_{};
};

// The tip cut to fit the Shell's 64-character field without splitting a character.
std::wstring TrimTip(const std::wstring& tip);
