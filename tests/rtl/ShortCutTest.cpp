/*
 * Checks the conversion between shortcut values and their display text. ShortCutToText always puts
 * modifiers in the order Shift, Ctrl, Alt before a fixed key name. TextToShortCut reads modifiers
 * in any order and letter case, and gives 0 for text it cannot read. The round-trip test sweeps
 * every key byte with every modifier set. ShortCut and ShortCutToKey pack and unpack a key byte
 * with a shift state.
 */
#include <gtest/gtest.h>

#include "lib/rtl/ShortCut.h"
#include "lib/rtl/SysUtils.h"

TEST(ShortCutText, WritesFixedNamesInOneModifierOrder) {
  struct Case {
    TShortCut shortCut;
    const wchar_t* text;
  };
  // Key codes with no name of their own, such as 0xBA, are written as $ and two upper-case hex
  // digits, still after any modifier.
  const Case cases[] = {
      {scAlt | 0x70, L"Alt+F1"},
      {0x22, L"PgDn"},
      {scCtrl | scShift | 0x73, L"Shift+Ctrl+F4"},
      {scAlt | scCtrl | scShift | 'A', L"Shift+Ctrl+Alt+A"},
      {scAlt | scShift | 0x2E, L"Shift+Alt+Del"},
      {scCtrl | 0x70, L"Ctrl+F1"},
      {0x08, L"BkSp"},
      {0x09, L"Tab"},
      {0x0D, L"Enter"},
      {0x1B, L"Esc"},
      {0x20, L"Space"},
      {0x21, L"PgUp"},
      {0x23, L"End"},
      {0x24, L"Home"},
      {0x25, L"Left"},
      {0x26, L"Up"},
      {0x27, L"Right"},
      {0x28, L"Down"},
      {0x2D, L"Ins"},
      {0x2E, L"Del"},
      {0x30, L"0"},
      {0x39, L"9"},
      {0x41, L"A"},
      {0x5A, L"Z"},
      {0x7B, L"F12"},
      {0x87, L"F24"},
      {0x13, L"Pause"},
      {0x2C, L"PrtSc"},
      {0x60, L"Num 0"},
      {0x69, L"Num 9"},
      {0x6A, L"Num *"},
      {0x6B, L"Num +"},
      {0x6D, L"Num -"},
      {0x6E, L"Num ."},
      {0x6F, L"Num /"},
      {0xBA, L"$BA"},
      {scCtrl | 0x0C, L"Ctrl+$0C"},
      {0, L""},
      {scCtrl | scAlt, L""},  // modifiers without a key are no shortcut
  };
  for (const Case& c : cases) EXPECT_EQ(ShortCutToText(c.shortCut), c.text) << std::hex << c.shortCut;
}

TEST(ShortCutText, ReadsModifiersInAnyOrderAndCase) {
  struct Case {
    const wchar_t* text;
    TShortCut shortCut;
  };
  // Surrounding spaces are ignored. A lone modifier or a trailing + gives 0, as do F0 and F25, a
  // dash in place of +, $00 and a non-hex digit after $.
  const Case cases[] = {
      {L"Ctrl+Shift+F4", scCtrl | scShift | 0x73},
      {L"Shift+Ctrl+F4", scCtrl | scShift | 0x73},
      {L"alt+f1", scAlt | 0x70},
      {L"ALT+F1", scAlt | 0x70},
      {L"Alt+Ctrl+Shift+del", scAlt | scCtrl | scShift | 0x2E},
      {L"sHiFt+aLt+pgdn", scShift | scAlt | 0x22},
      {L"PgDn", 0x22},
      {L"  Alt+F1  ", scAlt | 0x70},
      {L"num 5", 0x65},
      {L"Shift+Num +", scShift | 0x6B},
      {L"$ba", 0xBA},
      {L"a", 'A'},
      {L"", 0},
      {L"Ctrl+", 0},
      {L"Ctrl+Alt", 0},
      {L"F25", 0},
      {L"F0", 0},
      {L"Bogus", 0},
      {L"Ctrl+Bogus", 0},
      {L"Ctrl-F1", 0},
      {L"$00", 0},
      {L"$G1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToShortCut(c.text), c.shortCut) << rtl::WideToUtf8(c.text);
}

TEST(ShortCutText, EveryTextWrittenReadsBack) {
  const TShortCut mods[] = {
      0, scShift, scCtrl, scAlt, scShift | scCtrl, scShift | scAlt, scCtrl | scAlt, scShift | scCtrl | scAlt};
  // Key 0 is left out: with it, modifiers alone are written as empty text, so the round trip would
  // not hold.
  for (int key = 1; key < 256; ++key)
    for (TShortCut m : mods) {
      TShortCut s = static_cast<TShortCut>(m | key);
      std::wstring text = ShortCutToText(s);
      ASSERT_FALSE(text.empty()) << key;
      EXPECT_EQ(TextToShortCut(text), s) << rtl::WideToUtf8(text);
    }
}

TEST(ShortCutText, BuildsAndSplitsShortcuts) {
  // 'A' is 0x41, and Ctrl with Shift adds 0x6000 above the key byte. Alt alone adds 0x8000, so all
  // three give the 0xE000 that ShortCutToKey unpacks below.
  EXPECT_EQ(ShortCut('A', ssCtrl | ssShift), 0x6041);
  EXPECT_EQ(ShortCut(0x70, ssAlt), 0x8070);
  EXPECT_EQ(ShortCut(0x22, 0), 0x22);
  EXPECT_EQ(ShortCut(0x70, ssLeft | ssDouble), 0x70);  // mouse state is no modifier
  EXPECT_EQ(ShortCut(0x141, ssCtrl), 0);               // no key beyond a byte

  uint16_t key = 0;
  TShiftState shift = 0;
  ShortCutToKey(0xE041, key, shift);
  EXPECT_EQ(key, 0x41);
  EXPECT_EQ(shift, ssShift | ssCtrl | ssAlt);
  ShortCutToKey(0x0022, key, shift);
  EXPECT_EQ(key, 0x22);
  EXPECT_EQ(shift, 0);
}
