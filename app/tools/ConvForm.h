// The batch converter: a list of picture files (dropped, folders searched to
// any depth, or chosen in the open dialog) converted into one format, into an
// output folder or beside each input file. Modeless, with a task-bar button of
// its own; it frees itself when closed and clears the global that refers to it.
#pragma once

#include <string>

#include "app/main/ControlHook.h"
#include "formats/RVGraphicFmts.h"
#include "lib/ui/ComCtrls.h"
#include "lib/ui/ExtCtrls.h"
#include "lib/ui/Forms.h"
#include "lib/ui/Menus.h"
#include "lib/ui/StdCtrls.h"

class TConvForm : public TForm {
 public:
  // Starts with the save folder and format of Fmt and writes with its
  // encoder settings.
  TConvForm(TForm* owner, const TFormatOptions& fmt);
  ~TConvForm() override;

  TGroupBox GroupBox1;  // 入力ファイル
  TListBox ListBox1;
  TGroupBox GroupBox2;  // 出力フォーマット
  TComboBox ComboBox1;
  TGroupBox GroupBox3;  // 出力ディレクトリ
  TEdit Edit1;
  TButton Button4;
  TCheckBox CheckBox1, CheckBox3;
  TGroupBox GroupBox4;  // プレビュー
  TImage Image1;
  TButton Button1, Button2, Button3;
  TStatusBar StatusBar1;
  TPopupMenu PopupMenu1;
  TMenuItem *A1, *Delete1, *N2, *N3;
  TDropDst DropDst1;

  // A folder adds every file below it (links to folders are not followed, so
  // a folder loop ends); a file is appended.
  void AddPath(const std::wstring& path);
  bool SaveConverted(TGraphic& graphic, TSaveFormat format, const std::wstring& path);
  void Button1Click();  // the conversion run
  void A1Click();
  void Delete1Click();
  void SelectAll(bool select);
  void ListBox1Click();
  void CheckBox1Click();
  void Button4Click();
  void DropFiles(const std::vector<std::wstring>& files);

 private:
  void AddFolder(const std::wstring& folder);
  const TFormatOptions& fmt_;
};

extern TConvForm* ConvForm;
