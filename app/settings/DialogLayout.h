// Placing the controls of the dialogs that are built in code.
#pragma once

#include <initializer_list>
#include <utility>

#include "app/settings/SettingsTable.h"
#include "lib/ui/Forms.h"
#include "lib/ui/StdCtrls.h"

// Puts C on Parent at (X, Y) with the size W x H.
inline void Place(TControl& c, TWinControl* parent, int x, int y, int w, int h) {
  c.SetParent(parent);
  c.SetBounds(x, y, w, h);
}

// A label, 16 pixels high.
inline void PlaceLabel(TLabel& l, TWinControl* parent, const wchar_t* caption, int x, int y, int w) {
  Place(l, parent, x, y, w, 16);
  l.SetCaption(caption);
}

// A check box, 20 pixels high.
inline void PlaceCheck(TCheckBox& c, TWinControl* parent, const wchar_t* caption, int x, int y, int w) {
  Place(c, parent, x, y, w, 20);
  c.SetCaption(caption);
}

// The dialog's own buttons in a row on Form: 75 x 25 each, from (X, Y) to the
// right, 82 apart. The first is the default button (Enter), the second the
// cancel button (Escape).
inline void PlaceDialogButtons(TForm& form, int x, int y,
                               std::initializer_list<std::pair<TButton*, const wchar_t*>> buttons) {
  for (auto [button, caption] : buttons) {
    Place(*button, &form, x, y, 75, 25);
    button->SetCaption(caption);
    x += 82;
  }
  TButton* ok = buttons.begin()[0].first;
  TButton* cancel = buttons.size() > 1 ? buttons.begin()[1].first : nullptr;
  ok->SetDefault(true);
  form.SetDefaultButton(ok);
  if (cancel) {
    cancel->SetCancel(true);
    form.SetCancelButton(cancel);
  }
}

// A spin edit with the range and default of a key of the settings file.
inline void SettingRange(TSpinEdit& s, const wchar_t* section, const wchar_t* key, int step = 1) {
  const TSettingLimits l = SettingLimits(section, key);
  s.SetRange(l.Lo, l.Hi);
  s.SetIncrement(step);
  s.SetValue(static_cast<int>(l.Default));
}
