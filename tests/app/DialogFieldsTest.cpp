// Every control of the three settings dialogs against the field it edits, as
// the dialogs' tables of controls and settings give them: the options dialog
// shows each setting in its control and OK/Apply writes each control back; the
// capture settings show the selected command's fields and write each change
// into it at once; the special options show and apply the snapshot and
// clipboard commands. Each binding is walked with two or more values of its
// setting, so that a control bound to the wrong field or the wrong way round
// shows.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/settings/DXOption.h"
#include "app/main/Main.h"
#include "app/settings/Option.h"
#include "app/settings/Setting.h"
#include "lib/rtl/ShortCut.h"
#include "lib/ui/Application.h"

namespace {

// One control bound to one setting: values of the setting, each with what the
// control shows for it.
struct Binding {
  std::string Name;
  std::function<int64_t()> Field;
  std::function<void(int64_t)> SetField;
  std::function<int64_t()> Control;
  std::function<void(int64_t)> SetControl;
  std::vector<std::pair<int64_t, int64_t>> Values;  // {setting, control}
};

template <typename T>
std::function<int64_t()> Get(T& field) {
  return [&field] { return static_cast<int64_t>(field); };
}
template <typename T>
std::function<void(int64_t)> Set(T& field) {
  return [&field](int64_t v) { field = static_cast<T>(v); };
}

template <typename T>
Binding Box(const std::string& name, TCheckBox& box, T& field, bool negated = false) {
  return {name,
          Get(field),
          Set(field),
          [&box] { return int64_t{box.Checked()}; },
          [&box](int64_t v) { box.SetChecked(v != 0); },
          {{1, negated ? 0 : 1}, {0, negated ? 1 : 0}}};
}

template <typename T>
Binding Spin(const std::string& name, TSpinEdit& spin, T& field, int64_t a, int64_t b) {
  return {name,
          Get(field),
          Set(field),
          [&spin] { return int64_t{spin.Value()}; },
          [&spin](int64_t v) { spin.SetValue(static_cast<int>(v)); },
          {{a, a}, {b, b}}};
}

// A radio group or combo box whose chosen item stands for Values[i].first.
template <typename C, typename T>
Binding Item(const std::string& name, C& list, T& field, std::vector<std::pair<int64_t, int64_t>> values) {
  return {name,
          Get(field),
          Set(field),
          [&list] { return int64_t{list.ItemIndex()}; },
          [&list](int64_t v) { list.SetItemIndex(static_cast<int>(v)); },
          std::move(values)};
}

template <typename T>
Binding Colour(const std::string& name, TLabel& label, T& field, COLORREF a, COLORREF b) {
  return {name,
          Get(field),
          Set(field),
          [&label] { return static_cast<int64_t>(label.Color()); },
          [&label](int64_t v) { label.SetColor(static_cast<TColor>(v)); },
          {{a, a}, {b, b}}};
}

// Show runs the dialog's field-to-control walk, Write its control-to-field
// walk (empty where each control writes at once). Pass k shows value k of
// every binding and writes value k + 1 back.
void Walk(std::vector<Binding>& bindings, const std::function<void()>& show, const std::function<void()>& write) {
  size_t passes = 0;
  for (const Binding& b : bindings) passes = std::max(passes, b.Values.size());
  for (size_t k = 0; k < passes; ++k) {
    for (Binding& b : bindings) b.SetField(b.Values[k % b.Values.size()].first);
    show();
    for (Binding& b : bindings)
      EXPECT_EQ(b.Control(), b.Values[k % b.Values.size()].second) << b.Name << " shows value " << k;
    for (Binding& b : bindings) b.SetControl(b.Values[(k + 1) % b.Values.size()].second);
    if (write) write();
    for (Binding& b : bindings)
      EXPECT_EQ(b.Field(), b.Values[(k + 1) % b.Values.size()].first) << b.Name << " writes value " << k + 1;
  }
}

struct OptionsFields : ::testing::Test {
  void SetUp() override {
    GetApplication()->Initialize();
    d = std::make_unique<TPagesDlg>(nullptr, settings);
    d->Show();
  }
  void TearDown() override {
    d.reset();
    GetApplication()->ProcessMessages();
  }
  TSettings settings;  // what the dialog shows and edits
  std::unique_ptr<TPagesDlg> d;
};

// A stored number that names no item ticks none, and OK or Apply keeps it as
// stored (the program sounds, saves and resizes with it as with the default).
TEST_F(OptionsFields, NumbersWithoutAnItemTickNoneAndStayAsStored) {
  TAppOptions& a = settings.App;
  TCaptureOptions& c = settings.Capture;
  TFormatOptions& f = settings.Format;
  c.BeepType = 7;
  a.ResizeMethod = 3;
  a.ViewMode256 = 5;
  f.J2KRateMethod = 9;
  f.PNGCompressionLevel = 7;
  f.PNGFilter = -1;
  d->FormShow();
  EXPECT_FALSE(d->RadioButton1.Checked());
  EXPECT_FALSE(d->RadioButton2.Checked());
  EXPECT_EQ(d->RadioGroup7.ItemIndex(), -1);
  EXPECT_EQ(d->RadioGroup5.ItemIndex(), -1);
  EXPECT_EQ(d->ComboBox1.ItemIndex(), -1);
  EXPECT_EQ(d->RadioGroup3.ItemIndex(), -1);
  EXPECT_EQ(d->RadioGroup4.ItemIndex(), -1);
  d->ApplySettings();
  EXPECT_EQ(c.BeepType, 7);
  EXPECT_EQ(a.ResizeMethod, 3);
  EXPECT_EQ(a.ViewMode256, 5);
  EXPECT_EQ(f.J2KRateMethod, 9);
  EXPECT_EQ(f.PNGCompressionLevel, 7);
  EXPECT_EQ(f.PNGFilter, -1);
  // A choice the user makes is written.
  d->RadioButton2.SetChecked(true);
  d->ApplySettings();
  EXPECT_EQ(c.BeepType, 1);
}

TEST_F(OptionsFields, EveryControlShowsItsSettingAndWritesItBack) {
  ASSERT_EQ(MainForm, nullptr);  // the view colours come from the settings
  TAppOptions& a = settings.App;
  TCaptureOptions& c = settings.Capture;
  TFormatOptions& f = settings.Format;
  std::vector<Binding> b{
      Box("SaveWarning", d->CheckBox2, a.SaveWarning),
      Box("PauseProcess", d->CheckBox9, c.PauseProcess),
      Box("MouseHook", d->CheckBox10, c.MouseHook),
      Box("DeleteWarning", d->CheckBox25, a.DeleteWarning),
      Box("DeleteNotWarningWithCtrl", d->CheckBox26, a.DeleteNotWarningWithCtrl),
      Box("AllowMultipleInstance", d->CheckBox27, a.AllowMultipleInstance),
      Box("Minimized", d->CheckBox1, a.Minimized),
      Box("MinimizeHide", d->CheckBox3, a.MinimizeHide),
      Box("CloseButton", d->CheckBox5, a.CloseButton, true),
      Box("SaveAsNoCareDir", d->CheckBox18, a.SaveAsNoCareDir),
      Box("IgnoreSaveError", d->CheckBox19, f.IgnoreSaveError),
      Spin("StartIndex", d->SpinEdit6, c.StartIndex, 1000000000, 0),
      Spin("IndexDigit", d->SpinEdit8, c.IndexDigit, 10, 1),
      Spin("DeltaIndex", d->SpinEdit7, c.DeltaIndex, 0, 77),
      Box("SkipExistIndex", d->CheckBox16, c.SkipExistIndex),
      Item("SaveDefault", d->RadioGroup2, f.SaveDefault, {{8, 8}, {1, 1}, {6, 6}}),
      Spin("JPEGQuality", d->SpinEdit3, f.JPEGQuality, 37, 100),
      Box("JPEGProgressive", d->CheckBox4, f.JPEGProgressive),
      Item("PNGCompressionLevel", d->RadioGroup3, f.PNGCompressionLevel, {{3, 3}, {0, 0}, {2, 2}}),
      Box("PNGInterlace", d->CheckBox7, f.PNGInterlace),
      Item("PNGFilter", d->RadioGroup4, f.PNGFilter, {{5, 5}, {0, 0}, {2, 2}}),
      Box("GIFLzw", d->CheckBox15, f.GIFLzw, true),
      Box("GIFInterlace", d->CheckBox20, f.GIFInterlace),
      Item("J2KRateMethod", d->ComboBox1, f.J2KRateMethod, {{4, 4}, {0, 0}, {2, 2}}),
      Spin("J2KTargetRate", d->SpinEdit9, f.J2KTargetRate, 1, 999),
      Box("J2KFloatMode", d->CheckBox24, f.J2KFloatMode),
      Colour("ImageViewColor", d->Label8, a.ImageViewColor, RGB(1, 2, 3), RGB(250, 10, 90)),
      Spin("ThumbnailSize", d->SpinEdit5, a.ThumbnailSize, 640, 24),
      Colour("ImageListColor", d->Label7, a.ImageListColor, RGB(9, 8, 7), RGB(0, 200, 100)),
      Colour("ImageListTextColor", d->Label9, a.ImageListTextColor, RGB(4, 5, 6), RGB(128, 0, 255)),
      Spin("WindowRange", d->SpinEdit1, c.WindowRange, 10, 1),
      Spin("RectRange", d->SpinEdit2, c.RectRange, 7, 2),
      Item("ViewMode256", d->RadioGroup5, a.ViewMode256, {{2, 2}, {0, 0}, {1, 1}}),
      Spin("AutoClipRange", d->SpinEdit4, a.AutoClipRange, 100, 0),
      Item("ResizeMethod", d->RadioGroup7, a.ResizeMethod, {{0, 0}, {2, 2}, {1, 1}}),
      Item("FineConv", d->RadioGroup1, a.FineConv, {{1, 1}, {0, 0}}),
      // Items 0, 1, 2, 3 are the right, middle, left button and none.
      Item("StopMouseKey", d->RadioGroup6, c.StopMouseKey, {{2, 0}, {4, 1}, {1, 2}, {0, 3}}),
      {"StopKey",
       Get(c.StopKey),
       Set(c.StopKey),
       [&] { return int64_t{d->HotKey1.HotKey()}; },
       [&](int64_t v) { d->HotKey1.SetHotKey(static_cast<TShortCut>(v)); },
       {{VK_END, VK_END}, {'P', 'P'}}},
      Box("UseSPI", d->CheckBox6, f.UseSPI),
      Box("UseBMPSPI", d->CheckBox11, f.UseBMPSPI, true),
      Box("UseJPEGSPI", d->CheckBox12, f.UseJPEGSPI, true),
      Box("UsePNGSPI", d->CheckBox13, f.UsePNGSPI, true),
      Box("UseMAGSPI", d->CheckBox14, f.UseMAGSPI, true),
      Box("UseGIFSPI", d->CheckBox21, f.UseGIFSPI, true),
      Box("UseJ2KSPI", d->CheckBox22, f.UseJ2KSPI, true),
      Box("UsePCXSPI", d->CheckBox28, f.UsePCXSPI, true),
      Box("FreqBeep", d->CheckBox8, c.FreqBeep),
      Box("NormalBeep", d->CheckBox23, c.NormalBeep),
      // BeepType 0 ticks the first button, 1 the second.
      {"BeepType",
       Get(c.BeepType),
       Set(c.BeepType),
       [&] {
         return int64_t{d->RadioButton1.Checked() ? 0 : d->RadioButton2.Checked() ? 1 : 2};
       },
       [&](int64_t v) { (v == 0 ? d->RadioButton1 : d->RadioButton2).SetChecked(true); },
       {{0, 0}, {1, 1}}},
      Colour("DesktopBackgroundColor", d->Label20, c.DesktopBackgroundColor, RGB(10, 20, 30), RGB(255, 255, 255)),
  };
  Walk(
      b, [&] { d->FormShow(); }, [&] { d->ApplySettings(); });

  // The texts; the save folder exists and ends in a separator, so it is kept as it is.
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  f.SaveDir = tmp;
  c.SaveName = L"名前";
  c.ImgNameFormat = L"%F-%I";
  c.WavFileName = L"C:\\a.wav";
  d->FormShow();
  EXPECT_EQ(d->Edit1.Text(), tmp);
  EXPECT_EQ(d->Edit2.Text(), L"名前");
  EXPECT_EQ(d->LabeledEdit1.Text(), L"%F-%I");
  EXPECT_EQ(d->LabeledEdit2.Text(), L"C:\\a.wav");
  d->Edit2.SetText(L"other");
  d->LabeledEdit1.SetText(L"%I");
  d->LabeledEdit2.SetText(L"b.wav");
  d->ApplySettings();
  EXPECT_EQ(f.SaveDir, tmp);
  EXPECT_EQ(c.SaveName, L"other");
  EXPECT_EQ(c.ImgNameFormat, L"%I");
  EXPECT_EQ(c.WavFileName, L"b.wav");

  // Numbers beyond a spin edit's range show and go back as its nearest end;
  // any other BeepType ticks neither button and stays as stored.
  c.IndexDigit = 99;
  c.StartIndex = -5;
  f.JPEGQuality = 0;
  c.BeepType = 7;
  d->FormShow();
  EXPECT_EQ(d->SpinEdit8.Value(), 10);
  EXPECT_EQ(d->SpinEdit6.Value(), 0);
  EXPECT_EQ(d->SpinEdit3.Value(), 1);
  EXPECT_FALSE(d->RadioButton1.Checked());
  EXPECT_FALSE(d->RadioButton2.Checked());
  d->ApplySettings();
  EXPECT_EQ(c.IndexDigit, 10);
  EXPECT_EQ(c.StartIndex, 0);
  EXPECT_EQ(f.JPEGQuality, 1);
  EXPECT_EQ(c.BeepType, 7);
}

TEST(CaptureFields, EveryControlShowsTheCommandsFieldAndWritesItAtOnce) {
  GetApplication()->Initialize();
  TCaptureOptions opts;
  for (int i = 0; i < 12; ++i) opts.CaptureSettings[i].Method = cmWindow;  // every page in use
  TPagesDlg1 dlg(nullptr, opts);
  dlg.Show();
  TCaptureSet& r = opts.CaptureSettings[2];
  auto bit = [&r](const std::string& name, TCheckBox& box, uint8_t mask) {
    return Binding{name,
                   [&r, mask] { return int64_t{(r.OutPut & mask) != 0}; },
                   [&r, mask](int64_t v) { r.OutPut = static_cast<uint8_t>(v ? r.OutPut | mask : r.OutPut & ~mask); },
                   [&box] { return int64_t{box.Checked()}; },
                   [&box](int64_t v) { box.SetChecked(v != 0); },
                   {{1, 1}, {0, 0}}};
  };
  std::vector<Binding> b{
      Item("Method", dlg.RadioGroup1, r.Method, {{cmWindowClient, cmWindowClient}, {cmObject, cmObject}}),
      Item("SelectMouse", dlg.RadioGroup3, r.SelectMouse, {{1, 1}, {0, 0}}),
      Box("WaitTimer", dlg.CheckBox1, r.WaitTimer),
      Spin("WaitTime", dlg.SpinEdit1, r.WaitTime, 2000000000, 0),
      Box("FreqTimer", dlg.CheckBox2, r.FreqTimer),
      Spin("FreqTime", dlg.SpinEdit2, r.FreqTime, 0, 35),
      Spin("MaxCapture", dlg.SpinEdit3, r.MaxCapture, 1, 400),
      Box("FixPosition", dlg.CheckBox5, r.FixPosition),
      Item("SaveFormat", dlg.RadioGroup4, r.SaveFormat, {{8, 8}, {0, 0}, {3, 3}}),
      Item("Color", dlg.RadioGroup5, r.Color, {{6, 6}, {0, 0}, {4, 4}}),
      bit("OutPut image list", dlg.CheckBox7, coImageList),
      bit("OutPut file", dlg.CheckBox8, coFile),
      bit("OutPut clipboard", dlg.CheckBox9, coClipBoard),
      bit("OutPut printer", dlg.CheckBox10, coPrinter),
      Item("ScrollMethod", dlg.RadioGroup2, r.ScrollMethod, {{smMouseWheel, smMouseWheel}, {smKey, smKey}}),
      Spin("ScrollWait", dlg.SpinEdit4, r.ScrollWait, 10000, 0),
      Spin("ScrollMinWait", dlg.SpinEdit5, r.ScrollMinWait, 0, 9999),
      Box("ScrollMarkerDefaultPos", dlg.CheckBox12, r.ScrollMarkerDefaultPos, true),
      Box("ScrollPageDown", dlg.CheckBox11, r.ScrollPageDown),
      Spin("ScrollDelta", dlg.SpinEdit6, r.ScrollDelta, -250, 250),
      Box("Cursor", dlg.CheckBox3, r.Cursor),
      Box("HideForm", dlg.CheckBox4, r.HideForm),
      Box("MDIChild", dlg.CheckBox6, r.MDIChild),
  };
  Walk(
      b,
      [&] {
        dlg.SelectCommand(0);
        dlg.SelectCommand(2);
      },
      nullptr);

  // The name and the scroll key, shown as its key's text.
  r.Name = L"巻物";
  r.ScrollKey = VK_NEXT;
  dlg.SelectCommand(0);
  dlg.SelectCommand(2);
  EXPECT_EQ(dlg.Edit1.Text(), L"巻物");
  EXPECT_EQ(dlg.Edit2.Text(), L"PgDn");
  dlg.Edit1.SetText(L"改名");
  SendMessageW(dlg.Edit2.Handle(), WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(r.Name, L"改名");
  EXPECT_EQ(r.ScrollKey, VK_HOME);
  EXPECT_EQ(opts.CaptureSettings[0].Name, TCaptureSet{}.Name) << "the other command keeps its own";
}

TEST(SpecialFields, EveryControlShowsItsSettingAndOkWritesItBack) {
  GetApplication()->Initialize();
  ASSERT_EQ(MainForm, nullptr);
  TCaptureOptions opts;
  TDXOptionDlg d(nullptr, opts);
  d.Show();
  TCaptureSet& dx = opts.DXCaptureSet;
  TCaptureSet& clip = opts.ClipCaptureSet;
  // Output boxes in the order image list, file, printer, clipboard.
  auto bit = [](const std::string& name, TCheckBox& box, TCaptureSet& r, uint8_t mask) {
    return Binding{name,
                   [&r, mask] { return int64_t{(r.OutPut & mask) != 0}; },
                   [&r, mask](int64_t v) { r.OutPut = static_cast<uint8_t>(v ? r.OutPut | mask : r.OutPut & ~mask); },
                   [&box] { return int64_t{box.Checked()}; },
                   [&box](int64_t v) { box.SetChecked(v != 0); },
                   {{1, 1}, {0, 0}}};
  };
  std::vector<Binding> b{
      Box("DirectXSnap", d.CheckBox1, opts.DirectXSnap),
      {"DX Key",
       Get(dx.Key),
       Set(dx.Key),
       [&] { return int64_t{d.HotKey1.HotKey()}; },
       [&](int64_t v) { d.HotKey1.SetHotKey(static_cast<TShortCut>(v)); },
       {{scAlt | VK_F3, scAlt | VK_F3}, {scCtrl | scShift | 'S', scCtrl | scShift | 'S'}}},
      Box("DX Cursor", d.CheckBox7, dx.Cursor),
      bit("DX image list", d.CheckBox3, dx, coImageList),
      bit("DX file", d.CheckBox4, dx, coFile),
      bit("DX printer", d.CheckBox5, dx, coPrinter),
      bit("DX clipboard", d.CheckBox6, dx, coClipBoard),
      Item("DX SaveFormat", d.RadioGroup1, dx.SaveFormat, {{7, 7}, {0, 0}, {5, 5}}),
      Item("DX Color", d.RadioGroup3, dx.Color, {{5, 5}, {0, 0}, {2, 2}}),
      // The snapshot areas: the screen, the foreground window, its client area.
      Item("DX Method", d.DirectXMethodRGroup, dx.Method,
           {{cmPrimaryScreen, 0}, {cmCurrentWindow, 1}, {cmCurrentWindowClient, 2}}),
      Box("ClipCopy", d.CheckBox2, opts.ClipCopy),
      bit("clip image list", d.CheckBox8, clip, coImageList),
      bit("clip file", d.CheckBox9, clip, coFile),
      bit("clip printer", d.CheckBox10, clip, coPrinter),
      bit("clip clipboard", d.CheckBox11, clip, coClipBoard),
      Item("clip SaveFormat", d.RadioGroup2, clip.SaveFormat, {{4, 4}, {8, 8}, {1, 1}}),
      Item("clip Color", d.RadioGroup4, clip.Color, {{3, 3}, {6, 6}, {0, 0}}),
  };
  Walk(
      b, [&] { d.FormShow(); }, [&] { d.Apply(); });
}

}  // namespace
