// Forms (built in code or from DIALOGEX templates), the modal loop, and the
// container controls: scroll box, panel and splitter.
#pragma once

#include "lib/ui/Controls.h"

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow };
enum class TPosition { poDesigned, poScreenCenter, poDesktopCenter, poOwnerFormCenter };
enum class TFormStyle { fsNormal, fsStayOnTop };
constexpr int biSystemMenu = 1, biMinimize = 2, biMaximize = 4;
// Modal results: equal to the dialog-box results IDOK, IDCANCEL, ... IDNO.
constexpr int mrNone = 0, mrOk = IDOK, mrCancel = IDCANCEL, mrAbort = IDABORT, mrRetry = IDRETRY, mrIgnore = IDIGNORE,
              mrYes = IDYES, mrNo = IDNO;

class TMainMenu;
class TActionList;
class TButton;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TForm : public TWinControl {
 public:
  // A form built in code; its window class is className.
  explicit TForm(TForm* owner = nullptr, const std::wstring& className = L"TForm");
  // A form from a DIALOGEX template of the executable.
  TForm(TForm* owner, int templateId);
  ~TForm() override;

  std::wstring Caption() { return Text(); }
  void SetCaption(const std::wstring& c) { SetText(c); }
  TForm* Owner() const { return owner_; }

  void Show();
  void SetVisible(bool v) override;
  // Shows the form as SetVisible(true) does, but without activating it: the
  // window that has the keyboard keeps it. A window state still to be applied
  // (a form never shown) is shown the usual way.
  void ShowNoActivate();
  void BringToFront();
  void Close();
  bool CloseQuery();
  // Frees the form after the current message (close action "free").
  void Release();
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int r) { modalResult_ = r; }
  TWindowState WindowState();
  void SetWindowState(TWindowState s);
  void SetClientSize(int w, int h);
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* m);
  void AddActionList(TActionList* list) { actionLists_.push_back(list); }
  // Main-menu and action shortcuts of this form.
  bool IsShortCut(TShortCut sc);
  HWND DlgItem(int id) { return GetDlgItem(Handle(), id); }
  void SetDefaultButton(TButton* b) { defaultButton_ = b; }
  void SetCancelButton(TButton* b) { cancelButton_ = b; }

  int BorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
  TPosition Position = TPosition::poDesigned;
  TFormStyle FormStyle = TFormStyle::fsNormal;
  bool AppWindow = false;  // a task-bar button of its own

  TNotifyEvent OnCreate, OnShow, OnHide, OnDestroy, OnActivate, OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateHandle() override;
  void WndProc(TMessage& m) override;
  virtual void DoClose(TCloseAction& action);

 private:
  // Drops every event handler: from the destructor on, none may run.
  void ClearEvents();

 private:
  static INT_PTR CALLBACK DlgProc(HWND, UINT, WPARAM, LPARAM);
  void PlaceOnFirstShow();

  TForm* owner_;
  std::wstring className_;
  int templateId_ = 0;
  bool modal_ = false;
  int modalResult_ = 0;
  bool placed_ = false;
  TWindowState pendingState_ = TWindowState::wsNormal;
  TMainMenu* menu_ = nullptr;
  std::vector<TActionList*> actionLists_;
  TButton* defaultButton_ = nullptr;
  TButton* cancelButton_ = nullptr;
};

// Scrolls its children: their Left/Top are client coordinates, so they move
// by the scroll amount; the range covers every visible child.
class TScrollBox : public TWinControl {
 public:
  TScrollBox();
  int HorzPosition() const { return hpos_; }
  int VertPosition() const { return vpos_; }
  void SetHorzPosition(int p);
  void SetVertPosition(int p);
  void UpdateScrollRange();

 protected:
  void CreateParams(TCreateParams& p) override;
  void CreateWnd() override { UpdateScrollRange(); }
  void WndProc(TMessage& m) override;
  void ControlBoundsChanged(TControl*) override;

 private:
  void ScrollTo(int h, int v);
  void Extent(int& w, int& h);
  int hpos_ = 0, vpos_ = 0;
  bool updating_ = false;
  bool scrolling_ = false;
};

class TPanel : public TWinControl {
 public:
  TPanel();
  bool BevelOuter = false;
  void SetCaption(const std::wstring& c) {
    caption_ = c;
    Invalidate();
  }

 protected:
  void CreateParams(TCreateParams& p) override;
  void PaintWindow(HDC dc) override;

 private:
  std::wstring caption_;
};

// Resizes the control aligned just before it (same alignment) by dragging.
class TSplitter : public TWinControl {
 public:
  TSplitter();
  int MinSize = 30;
  TNotifyEvent OnMoved;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 protected:
  void CreateParams(TCreateParams& p) override;

 private:
  TControl* FindControl();
  TControl* target_ = nullptr;
  int startX_ = 0, startSize_ = 0;
};

// Called by ShowModal once the form is shown, before the modal loop waits:
// tests answer modal forms through it (setting the modal result ends the loop).
extern std::function<void(TForm& form)> ModalFormHook;

// The form that owns a window (walking up to its root), or nullptr.
TForm* FindForm(HWND wnd);
