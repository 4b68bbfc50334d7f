// The image filters of the main window: the "加工" actions (main menu, list
// pop-up, tool bar) on every selected entry, their twins in the displayed
// picture's pop-up on the displayed entry, and the colour count.
#include <windows.h>

#include "app/main/Main.h"
#include "app/settings/Settings.h"
#include "filters/RVFilter.h"
#include "lib/ui/Application.h"

namespace {

// The main window as the filters see it, for one entry.
class TMainFilterHost : public TFilterHost {
 public:
  TMainFilterHost(TMainForm& form, int index) : form_(form), index_(index) {}
  void SetFilterStatus(const std::wstring& text) override { form_.StatusBar.SetPanelText(0, text); }
  void SetFilterProgress(int position) override { form_.ProgressBar1.SetPosition(position); }
  void ShowFilterProgress(bool visible) override { form_.ProgressBar1.SetVisible(visible); }
  void DropSelection() override {
    form_.SelValid = false;
    form_.UpdateSelShape();
  }
  void EntryResized() override { form_.UpdateImage(index_); }

 private:
  TMainForm& form_;
  int index_;
};

TMenuItem* FindCaption(TMenuItem& parent, const std::wstring& caption) {
  for (int i = 0; i < parent.Count(); ++i)
    if (parent.Items(i)->Caption() == caption) return parent.Items(i);
  return nullptr;
}

bool IsAutoClip(const TFilterCommand& c) { return std::wstring(c.Name) == L"autoclip"; }
bool IsCount(const TFilterCommand& c) { return std::wstring(c.Name) == L"count"; }
// Separators of the menus: before the mirrors and before the resize.
bool SeparatorBefore(const TFilterCommand& c) {
  return std::wstring(c.Name) == L"mirror-v" || std::wstring(c.Name) == L"resize";
}

}  // namespace

uint32_t TMainForm::RunFilter(const TFilterCommand& c, int i) {
  TPicData& p = Store[i];
  TMainFilterHost host(*this, i);
  TFilterEntry entry{*p.Image, p.Name, p.Saved, p.Scale};
  TFilterSettings settings;
  settings.ResizeMethod = Settings.App.ResizeMethod;
  settings.AutoClipRange = Settings.App.AutoClipRange;
  settings.ViewColor = ImageViewScrollBox.Color();
  return c.Run(host, entry, c.Arg, NormalizeRect(GetTargetRect(i)), settings);
}

void TMainForm::RunFilterOnSelected(const TFilterCommand& c) {
  // Entries already done stay done when a later one fails.
  for (int i = 0; i < ImageListLView.Count() && i < Store.Count(); ++i) {
    if (!ImageListLView.Item(i)->Selected()) continue;
    RunFilter(c, i);
    if (!IsAutoClip(c)) UpdateImage(i);  // margin removal refreshes a cropped entry itself
  }
  ShowCurrentImage();
}

void TMainForm::RunFilterOnDisplayed(const TFilterCommand& c) {
  const int i = SelectedIndex();
  if (!Store.Valid(i)) return;
  if (IsCount(c)) {
    ::ShowMessage(ColorCountMessage(RunFilter(c, i)));
    return;
  }
  RunFilter(c, i);
  if (!IsAutoClip(c)) UpdateImage(i);
  ShowCurrentImage();
}

void TMainForm::AddFilterItems(TMenuItem& parent, bool twins) {
  for (const TFilterCommand& c : FilterCommands()) {
    if (IsAutoClip(c) || IsCount(c)) continue;
    if (SeparatorBefore(c)) parent.AddSeparator();
    if (twins) {
      TMenuItem* twin = parent.Add(c.TwinCaption);
      twin->OnClick = [this, &c](TObject*) { RunFilterOnDisplayed(c); };
    } else {
      parent.Add(L"")->SetAction(FilterAction(c));
    }
  }
}

void TMainForm::AddFilterButtons(TToolBar& bar, const std::function<void(TAction*)>& addButton) {
  // The menu order, but rotate left before rotate right.
  std::vector<const TFilterCommand*> order;
  for (const TFilterCommand& c : FilterCommands())
    if (!IsAutoClip(c) && !IsCount(c)) order.push_back(&c);
  for (size_t k = 0; k + 1 < order.size(); ++k)
    if (std::wstring(order[k]->Name) == L"rotate-right") {
      std::swap(order[k], order[k + 1]);
      break;
    }
  for (const TFilterCommand* c : order) {
    if (SeparatorBefore(*c)) bar.AddSeparator();
    addButton(FilterAction(*c));
  }
}

TAction* TMainForm::FilterAction(const TFilterCommand& c) {
  for (TAction* a : ProcessActions)
    if (a->Name == c.Action) return a;
  return nullptr;
}

void TMainForm::BuildFilterCommands() {
  for (const TFilterCommand& c : FilterCommands()) {
    if (TAction* a = FilterAction(c)) a->OnExecute = [this, &c](TObject*) { RunFilterOnSelected(c); };
    // Margin removal and the colour count sit at the top level of the picture's pop-up.
    if (IsAutoClip(c) || IsCount(c)) {
      if (TMenuItem* it = FindCaption(PopupMenu2.Items, c.TwinCaption)) {
        it->SetEnabled(true);
        it->OnClick = [this, &c](TObject*) { RunFilterOnDisplayed(c); };
      }
    }
  }
}
