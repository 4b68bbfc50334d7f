/*
 * Builds the about box from a dialog resource, binds its controls to the resource's items, and
 * keeps the global AboutBox pointing only at a live instance.
 */
#include "app/tools/AboutBox.h"

#include "app/settings/VqWidgets.h"
#include "lib/rtl/Folders.h"
#include "resources/resource.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(TForm* owner) : TForm(owner, IDD_ABOUTBOX) {
  Position = TPosition::poScreenCenter;
  // The window must exist before DlgItem can find the resource's items for the controls to attach
  // to.
  HandleNeeded();
  Version.AttachHandle(this, DlgItem(IDC_ABOUT_VERSION));
  MailLink.AttachHandle(this, DlgItem(IDC_ABOUT_MAIL));
  WebLink.AttachHandle(this, DlgItem(IDC_ABOUT_WEB));
  BitBtn1.AttachHandle(this, DlgItem(IDC_ABOUT_OK));
  // Being both the default and the cancel button, OK answers Enter and Escape alike.
  BitBtn1.SetDefault(true);
  BitBtn1.SetCancel(true);
  MailLink.URL = L"mailto:ravelin@example.invalid";
  WebLink.URL = L"https://example.invalid/ravelin/";
  BitBtn1.OnClick = [this](TObject*) { Close(); };
  // A link first opens its URL in Click and only then reaches this handler, which closes the box.
  MailLink.OnClick = [this](TObject*) { Close(); };
  WebLink.OnClick = [this](TObject*) { Close(); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
}

TAboutBox::~TAboutBox() {
  if (AboutBox == this) AboutBox = nullptr;
}

void TAboutBox::FormShow(TObject*) { Version.SetCaption(L"Version " + GetVersionString(rtl::ProgramFileName())); }

void TAboutBox::FormClose(TObject*, TCloseAction& action) {
  action = TCloseAction::caFree;
  // caFree makes the form free itself after closing. The global is cleared only if it still refers
  // to this box.
  if (AboutBox == this) AboutBox = nullptr;
}
