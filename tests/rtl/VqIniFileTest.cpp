/*
 * Checks how TVqIniFile reads and writes Booleans and how it saves a file. Text read from a
 * hand-edited file goes through TextToShortCut, ReadBool and ReadInteger. After Clear the values
 * are written back, and UpdateFile must give fixed bytes: CRLF lines, no spaces around =, keys in
 * the order of their first write, and a blank line after each section.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "lib/rtl/VqIniFile.h"
#include "lib/rtl/ShortCut.h"
#include "lib/rtl/SysUtils.h"

TEST(VqIniFile, ReadsBooleanText) {
  struct Case {
    const wchar_t* text;  // nullptr: the key is absent
    bool withDefaultFalse;
    bool withDefaultTrue;
  };
  // Only true, yes and 1, in any letter case, read as true. Any other text, even on, 01 or the
  // empty string, reads as false whichever default is passed; only an absent key yields the
  // default.
  const Case cases[] = {
      {L"true", true, true},    {L"TRUE", true, true},  {L"True", true, true}, {L"yes", true, true},
      {L"Yes", true, true},     {L"YES", true, true},   {L"1", true, true},    {L"false", false, false},
      {L"0", false, false},     {L"on", false, false},  {L"no", false, false}, {L"", false, false},
      {L"2", false, false},     {L"-1", false, false},  {L"01", false, false}, {L"y", false, false},
      {L"truth", false, false}, {nullptr, false, true},
  };
  TVqIniFile ini(L"");
  for (const Case& c : cases) {
    // Deleting first makes each case start without the key, so the nullptr case really reads an
    // absent key.
    ini.DeleteKey(L"General", L"Flag");
    if (c.text) ini.WriteString(L"General", L"Flag", c.text);
    std::string label = c.text ? rtl::WideToUtf8(c.text) : "(absent)";
    EXPECT_EQ(ini.ReadBool(L"General", L"Flag", false), c.withDefaultFalse) << label;
    EXPECT_EQ(ini.ReadBool(L"General", L"Flag", true), c.withDefaultTrue) << label;
  }
}

TEST(VqIniFile, WritesTrueAndFalse) {
  TVqIniFile ini(L"");
  ini.WriteBool(L"Save", L"Warning", true);
  ini.WriteBool(L"Save", L"SkipExistIndex", false);
  EXPECT_EQ(ini.ReadString(L"Save", L"Warning", L""), L"true");
  EXPECT_EQ(ini.ReadString(L"Save", L"SkipExistIndex", L""), L"false");
  // Through the base class, as the settings code holds it.
  TMemIniFile& base = ini;
  // Through the base reference the value is still the word false, so the written form does not
  // depend on the type the caller holds.
  base.WriteBool(L"Save", L"Warning", false);
  EXPECT_EQ(ini.ReadString(L"Save", L"Warning", L""), L"false");
  EXPECT_FALSE(base.ReadBool(L"Save", L"Warning", true));
}

// A hand-edited settings file read and written again, as the program does on
// every start and exit: Booleans and shortcuts come back in their written forms,
// keys that are not written again are gone.
TEST(VqIniFile, HandEditedFileIsNormalisedOnSave) {
  TempDir dir;
  std::wstring name = dir.File(L"Ravl_ap.INI");
  WriteBytes(name,
             "[CaptureSetting]\r\n"
             "Key3 = Ctrl+Shift+F4\r\n"
             "Key4=\r\n"
             "HideForm3=Yes\r\n"
             "Cursor3=1\r\n"
             "OutPut3=1\r\n"
             "[Save]\n"
             "Warning=TRUE\n"
             "IndexDigit=three\n");
  struct {
    TShortCut key3, key4;
    bool hideForm3, cursor3, warning;
    int32_t indexDigit;
  } v{};
  {
    TVqIniFile ini(name);
    // The spaces around = in the file do not keep Key3 from being found.
    v.key3 = TextToShortCut(ini.ReadString(L"CaptureSetting", L"Key3", L""));
    // Key4 is present but empty, so the empty text wins over the Ctrl+F5 default and
    // TextToShortCut gives 0.
    v.key4 = TextToShortCut(ini.ReadString(L"CaptureSetting", L"Key4", L"Ctrl+F5"));
    v.hideForm3 = ini.ReadBool(L"CaptureSetting", L"HideForm3", false);
    v.cursor3 = ini.ReadBool(L"CaptureSetting", L"Cursor3", false);
    v.warning = ini.ReadBool(L"Save", L"Warning", false);
    // three is no number, so ReadInteger falls back to its default of 1.
    v.indexDigit = ini.ReadInteger(L"Save", L"IndexDigit", 1);
  }
  EXPECT_EQ(v.key3, scCtrl | scShift | 0x73);
  EXPECT_EQ(v.key4, 0);  // an empty text is no hot key
  EXPECT_TRUE(v.hideForm3);
  EXPECT_TRUE(v.cursor3);
  EXPECT_TRUE(v.warning);
  EXPECT_EQ(v.indexDigit, 1);

  TVqIniFile ini(name);
  // Clear drops what was loaded, so Cursor3 and OutPut3, never written again, are gone from the
  // saved file.
  ini.Clear();
  ini.WriteString(L"CaptureSetting", L"HideForm3", L"x");  // order of first write
  ini.WriteString(L"CaptureSetting", L"Key3", ShortCutToText(v.key3));
  ini.WriteString(L"CaptureSetting", L"Key4", ShortCutToText(v.key4));
  // HideForm3 keeps the place of its first write, ahead of Key3, though its value is replaced
  // here.
  ini.WriteBool(L"CaptureSetting", L"HideForm3", v.hideForm3);
  ini.WriteBool(L"Save", L"Warning", v.warning);
  ini.WriteInteger(L"Save", L"IndexDigit", v.indexDigit);
  ini.UpdateFile();
  // The [Save] lines had bare LF endings in the source file, yet they come out with CRLF like the
  // other section.
  EXPECT_EQ(ReadBytes(name),
            "[CaptureSetting]\r\nHideForm3=true\r\nKey3=Shift+Ctrl+F4\r\nKey4=\r\n\r\n"
            "[Save]\r\nWarning=true\r\nIndexDigit=1\r\n\r\n");
}
