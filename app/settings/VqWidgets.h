// Small widgets: the link label, the track bar whose selection range can be
// switched off, and the program version from the version resource.
#pragma once

#include "lib/ui/StdCtrls.h"

class TVqURLShortcut : public TLabel {
 public:
  TVqURLShortcut();
  std::wstring URL;
  TColor ClickColor = 255;
  // Shows ClickColor while the shell opens URL, then fires OnClick.
  void Click() override;

 protected:
  virtual void OpenURL();
};

class TTrackEx : public TTrackBar {
 public:
  bool SelectRange() const { return selectRange_; }
  void SetSelectRange(bool v);

 protected:
  void CreateParams(TCreateParams& p) override;

 private:
  bool selectRange_ = true;
};

// The four version numbers of a file's fixed version information.
bool GetFileVersionWords(const std::wstring& fileName, int (&words)[4]);
// "major.minor", or "" for a file without version information.
std::wstring GetVersionString(const std::wstring& fileName);
