/*
 * Resets a settings object to the built-in commands: the snapshot and clipboard commands get their
 * defaults, and the twelve slots are cleared, then filled from a table.
 */
#include "capture/CaptureSettings.h"

void InitCaptureSettings(TCaptureOptions& options) {
  options.DXCaptureSet = DefaultDXCaptureSet();
  options.ClipCaptureSet = TCaptureSet{};
  struct TDef {
    const wchar_t* Name;
    uint8_t Method;
    bool Select;
    uint8_t Out;
  };
  static const TDef kDefs[12] = {
      {L"スクリーンスナップショット", 1, false, 1},
      {L"ウィンドウスナップショット", 2, false, 1},
      {L"クライアントスナップショット", 3, false, 1},
      {L"オブジェクトスナップショット", 4, false, 1},
      {L"矩形キャプチャ", 5, false, 1},
      {L"ウィンドウキャプチャ", 2, true, 1},
      {L"クライアントキャプチャ", 3, true, 1},
      {L"オブジェクトキャプチャ", 4, true, 1},
      {L"矩形＞クリップボード", 5, false, 4},
      {L"ウィンドウ＞クリップボード", 2, true, 4},
      {L"クライアント＞クリップボード", 3, true, 4},
      {L"スクロールキャプチャ", 4, true, 1},
  };
  constexpr int kF1 = 0x70;  // VK_F1
  // Clearing each slot first gives the fields the table leaves alone, such as waits and scroll
  // settings, their defaults.
  for (TCaptureSet& c : options.CaptureSettings) c = TCaptureSet{};
  for (int i = 0; i < 12; ++i) {
    TCaptureSet& c = options.CaptureSettings[i];
    // Slots 0 to 7 get Ctrl+F1 to Ctrl+F8 and slots 8 to 11 Ctrl+Shift+F1 to F4; slot 9 gets
    // Ctrl+Shift+(0x70+1), F2.
    c.Key = static_cast<TShortCut>(i < 8 ? (scCtrl | (kF1 + i)) : (scCtrl | scShift | (kF1 + i - 8)));
    c.Name = kDefs[i].Name;
    c.Method = kDefs[i].Method;
    c.SelectMouse = kDefs[i].Select;
    c.OutPut = kDefs[i].Out;
  }
  options.CaptureSettings[0].Cursor = true;
  options.CaptureSettings[0].HideForm = true;
  options.CaptureSettings[0].WaitTimer = true;
  // The last slot hides the window, waits five tenths of a second and scrolls by key.
  options.CaptureSettings[11].HideForm = true;
  options.CaptureSettings[11].WaitTimer = true;
  options.CaptureSettings[11].WaitTime = 5;
  options.CaptureSettings[11].ScrollMethod = smKey;
}
