#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "lib/rtl/AnsiText.h"
#include "lib/rtl/Classes.h"
#include "lib/rtl/FileReplace.h"
#include "lib/rtl/IniFiles.h"
#include "lib/rtl/SysUtils.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

using Names = std::vector<std::wstring>;

TEST(MemIniFile, ParsesHandWrittenText) {
  TempDir dir;
  std::wstring name = dir.File(L"hand.ini");
  WriteBytes(name,
             "orphan=before any section\r\n"
             "; a comment=not a key\r\n"
             "[General]\r\n"
             "  Alpha  =  one two  \r\n"
             "\tBeta=\r\n"
             "no equals sign here\n"
             "ALPHA=second alpha is ignored\n"
             "  ;Gamma=commented out\n"
             "Delta=a=b\n"
             "[ Other ]\n"
             "x=1\n"
             "[general]\n"
             "Beta=ignored too\n"
             "Epsilon=5");  // no line break at the end
  TMemIniFile ini(name);

  Names sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections, (Names{L"General", L"Other"}));
  Names keys;
  ini.ReadSection(L"GENERAL", keys);
  EXPECT_EQ(keys, (Names{L"Alpha", L"Beta", L"Delta", L"Epsilon"}));

  EXPECT_EQ(ini.ReadString(L"general", L"alpha", L"d"), L"one two");
  EXPECT_EQ(ini.ReadString(L"General", L"Beta", L"d"), L"");  // present but empty
  EXPECT_EQ(ini.ReadString(L"General", L"Delta", L"d"), L"a=b");
  EXPECT_EQ(ini.ReadString(L"General", L"Epsilon", L"d"), L"5");
  EXPECT_EQ(ini.ReadString(L"Other", L"X", L"d"), L"1");
  EXPECT_EQ(ini.ReadString(L"General", L"Gamma", L"d"), L"d");
  EXPECT_EQ(ini.ReadString(L"General", L"orphan", L"d"), L"d");
  EXPECT_EQ(ini.ReadString(L"Missing", L"Alpha", L"d"), L"d");
  EXPECT_TRUE(ini.ValueExists(L"general", L"BETA"));
  EXPECT_FALSE(ini.ValueExists(L"General", L"Gamma"));
  EXPECT_TRUE(ini.SectionExists(L"other"));
  EXPECT_FALSE(ini.SectionExists(L"orphan"));
}

TEST(MemIniFile, KeepsOrderOfFirstWriteAndWritesFile) {
  TempDir dir;
  std::wstring name = dir.File(L"order.ini");
  TMemIniFile ini(name);  // no such file: an empty object
  Names sections;
  ini.ReadSections(sections);
  EXPECT_TRUE(sections.empty());

  ini.WriteString(L"DXCaptureSetting", L"Key", L"Alt+F1");
  ini.WriteInteger(L"CaptureSetting", L"Method0", 1);
  ini.WriteString(L"Save", L"Default", L"0");
  ini.WriteString(L"General", L"DeleteWarning", L"true");
  ini.WriteString(L"SPI", L"UseJPEGSPI", L"false");
  ini.WriteString(L"Save", L"Warning", L"true");            // a later group of an earlier section
  ini.WriteString(L"general", L"WindowRange", L"3");        // found whatever the case
  ini.WriteString(L"DXCaptureSetting", L"KEY", L"Alt+F2");  // rewritten in place
  ini.UpdateFile();

  EXPECT_EQ(ReadBytes(name),
            "[DXCaptureSetting]\r\nKey=Alt+F2\r\n\r\n"
            "[CaptureSetting]\r\nMethod0=1\r\n\r\n"
            "[Save]\r\nDefault=0\r\nWarning=true\r\n\r\n"
            "[General]\r\nDeleteWarning=true\r\nWindowRange=3\r\n\r\n"
            "[SPI]\r\nUseJPEGSPI=false\r\n\r\n");

  TMemIniFile again(name);
  EXPECT_EQ(again.GetText(), ini.GetText());
}

TEST(MemIniFile, EditingKeysAndSections) {
  TMemIniFile ini(L"");
  ini.WriteString(L"A", L"k1", L"1");
  ini.WriteString(L"A", L"k2", L"2");
  ini.WriteString(L"A", L"k3", L"3");
  ini.WriteString(L"B", L"k", L"b");
  ini.DeleteKey(L"a", L"K2");
  ini.WriteString(L"A", L"k2", L"again");  // a deleted key comes back at the end
  Names keys;
  ini.ReadSection(L"A", keys);
  EXPECT_EQ(keys, (Names{L"k1", L"k3", L"k2"}));
  EXPECT_EQ(ini.ReadString(L"A", L"k3", L""), L"3");

  ini.EraseSection(L"a");
  EXPECT_FALSE(ini.SectionExists(L"A"));
  ini.WriteString(L"A", L"new", L"x");
  Names sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections, (Names{L"B", L"A"}));

  // Line breaks in a value would start a new key in the file.
  ini.WriteString(L"B", L"multi", L"one\r\n[Evil]\nx=1");
  EXPECT_EQ(ini.ReadString(L"B", L"multi", L""), L"one  [Evil] x=1");
  ini.SetText(ini.GetText());
  EXPECT_FALSE(ini.SectionExists(L"Evil"));

  ini.Clear();
  ini.ReadSections(sections);
  EXPECT_TRUE(sections.empty());
  EXPECT_EQ(ini.GetText(), L"");
  ini.UpdateFile();  // no file name: nothing to write, no error
}

TEST(MemIniFile, IntegersAreSignedDecimal) {
  struct Case {
    const wchar_t* text;
    int32_t expected;
  };
  const Case cases[] = {
      {L"12", 12},
      {L"-7", -7},
      {L"+5", 5},
      {L"007", 7},
      {L"2147483647", 2147483647},
      {L"-2147483648", -2147483647 - 1},
      {L"2147483648", -99},
      {L"-2147483649", -99},
      {L"99999999999999999999", -99},
      {L"", -99},
      {L"-", -99},
      {L"abc", -99},
      {L"12abc", -99},
      {L"1.5", -99},
      {L"$10", -99},
      {L"0x10", -99},
      {L"1 2", -99},
      {L"\uFF11", -99},  // a full-width digit
  };
  TMemIniFile ini(L"");
  for (const Case& c : cases) {
    ini.WriteString(L"N", L"v", c.text);
    EXPECT_EQ(ini.ReadInteger(L"N", L"v", -99), c.expected) << rtl::WideToUtf8(c.text);
  }
  EXPECT_EQ(ini.ReadInteger(L"N", L"absent", 42), 42);
  ini.WriteInteger(L"N", L"v", -16777201);
  EXPECT_EQ(ini.ReadString(L"N", L"v", L""), L"-16777201");

  // The library's own Booleans are integers.
  ini.WriteBool(L"N", L"b", true);
  EXPECT_EQ(ini.ReadString(L"N", L"b", L""), L"1");
  ini.WriteString(L"N", L"b", L"2");
  EXPECT_TRUE(ini.ReadBool(L"N", L"b", false));
  ini.WriteString(L"N", L"b", L"0");
  EXPECT_FALSE(ini.ReadBool(L"N", L"b", true));
}

TEST(MemIniFile, TextIsInTheAnsiCodePage) {
  // Half-width katakana (single bytes in Shift-JIS) and kanji whose second
  // Shift-JIS byte is '\' (0x5C) or ']' (0x5D): the parser must not see them.
  const std::wstring jp = L"\uFF83\uFF7D\uFF84\u753B\u50CF";  // "ﾃｽﾄ画像"
  const std::wstring tricky = L"\u8868\u30BD\u2010";          // "表ソ‐"
  std::string jpBytes, trickyBytes;
  if (rtl::AnsiCodePage() == 932) {
    // From iconv -f UTF-8 -t SHIFT_JIS.
    jpBytes = "\xC3\xBD\xC4\x89\xE6\x91\x9C";
    trickyBytes = "\x95\x5C\x83\x5C\x81\x5D";
  } else if (rtl::AnsiCodePage() == 65001) {
    jpBytes = "\xEF\xBE\x83\xEF\xBD\xBD\xEF\xBE\x84\xE7\x94\xBB\xE5\x83\x8F";
    trickyBytes = "\xE8\xA1\xA8\xE3\x82\xBD\xE2\x80\x90";
  } else {
    GTEST_SKIP() << "code page " << rtl::AnsiCodePage();
  }
  TempDir dir;
  std::wstring name = dir.File(L"jp.ini");
  {
    TMemIniFile ini(name);
    ini.WriteString(L"Save", L"Name", jp);
    ini.WriteString(tricky, L"k", tricky);
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadBytes(name),
            "[Save]\r\nName=" + jpBytes + "\r\n\r\n[" + trickyBytes + "]\r\nk=" + trickyBytes + "\r\n\r\n");
  TMemIniFile back(name);
  EXPECT_EQ(back.ReadString(L"save", L"name", L""), jp);
  EXPECT_EQ(back.ReadString(tricky, L"k", L""), tricky);
}

// Values the ANSI code page cannot hold (Latin letters with accents, a
// simplified Chinese character, an emoji outside the 16-bit range, a lone
// surrogate) come back whole from the file, each alone and together with
// Japanese text.
TEST(MemIniFile, TextOutsideTheCodePageSurvivesTheFile) {
  const std::wstring values[] = {
      L"\u00E9t\u00E9\u4EEC\U0001F600",                   // "été们😀"
      L"caf\u00E9",                                       // "café": best fit would give "cafe"
      L"\u672A\u8A2D\u5B9A \u00E9t\u00E9",                // Japanese beside Latin
      L"C:\\\u4EEC\\\U0001F600\\pic.png",                 // a path
      std::wstring(L"x") + static_cast<wchar_t>(0xD800),  // a lone surrogate
  };
  TempDir dir;
  for (const std::wstring& value : values) {
    const std::wstring name = dir.File(L"u.ini");
    {
      TMemIniFile ini(name);
      ini.Clear();
      ini.WriteString(L"Save", L"Name", value);
      ini.WriteString(L"Sub\u00E9", L"K\u4EEC", L"plain");  // names too
      ini.UpdateFile();
    }
    TMemIniFile back(name);
    EXPECT_EQ(back.ReadString(L"Save", L"Name", L"?"), value) << rtl::WideToUtf8(value);
    EXPECT_EQ(back.ReadString(L"Sub\u00E9", L"K\u4EEC", L"?"), L"plain") << rtl::WideToUtf8(value);
  }
  if (rtl::AnsiCodePage() == 932) {
    // The file in the form written: UTF-16LE with its mark (the bytes from
    // iconv -f UTF-8 -t UTF-16LE).
    const std::wstring name = dir.File(L"bytes.ini");
    TMemIniFile ini(name);
    ini.WriteString(L"Save", L"Name", values[0]);
    ini.UpdateFile();
    const std::string utf16(
        "\xFF\xFE"
        "\x5b\x00\x53\x00\x61\x00\x76\x00\x65\x00\x5d\x00\x0d\x00\x0a\x00\x4e\x00\x61\x00\x6d\x00\x65\x00\x3d\x00"
        "\xe9\x00\x74\x00\xe9\x00\xec\x4e\x3d\xd8\x00\xde\x0d\x00\x0a\x00\x0d\x00\x0a\x00",
        2 + 46);
    EXPECT_EQ(ReadBytes(name), utf16);
  }
}

// Files with a byte-order mark are Unicode (the bytes from iconv); without
// one the same characters' ANSI bytes are read as the code page's, as files
// of every earlier version are.
TEST(MemIniFile, ReadsFilesByTheirByteOrderMark) {
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring name;
  };
  const Case cases[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBF[Save]\r\nName=\xC3\xA9t\xC3\xA9\xE4\xBB\xAC\xF0\x9F\x98\x80\r\n",
       L"\u00E9t\u00E9\u4EEC\U0001F600"},
      {"UTF-16LE with its mark",
       std::string("\xFF\xFE[\0S\0a\0v\0e\0]\0\r\0\n\0N\0a\0m\0e\0=\0\xe9\0t\0\xe9\0\xec\x4e\x3d\xd8\x00\xde\r\0\n\0",
                   44),
       L"\u00E9t\u00E9\u4EEC\U0001F600"},
      {"UTF-16LE with its mark, no line break, an odd last byte",
       std::string("\xFF\xFE[\0S\0a\0v\0e\0]\0\n\0N\0a\0m\0e\0=\0\xe9\0t", 29), L"\u00E9"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::wstring name = dir.File(L"bom.ini");
    WriteBytes(name, c.bytes);
    TMemIniFile ini(name);
    EXPECT_EQ(ini.ReadString(L"Save", L"Name", L"?"), c.name) << c.what;
  }
  if (rtl::AnsiCodePage() == 932) {
    // A Shift-JIS file without a mark: "未設定\画像" (iconv -f UTF-8 -t SHIFT_JIS).
    const std::wstring name = dir.File(L"sjis.ini");
    WriteBytes(name, "[Save]\r\nName=\x96\xa2\x90\xdd\x92\xe8\x5c\x89\xe6\x91\x9c\r\n");
    TMemIniFile ini(name);
    EXPECT_EQ(ini.ReadString(L"Save", L"Name", L"?"), L"\u672A\u8A2D\u5B9A\\\u753B\u50CF");
  }
}

TEST(MemIniFile, SaveReplacesTheWholeFile) {
  TempDir dir;
  std::wstring name = dir.File(L"s.ini");
  WriteBytes(name, "[Old]\r\nUnknown=1\r\n" + std::string(5000, ';') + "\r\n");
  TMemIniFile ini(name);
  ini.Clear();
  ini.WriteString(L"New", L"k", L"v");
  ini.UpdateFile();
  EXPECT_EQ(ReadBytes(name), "[New]\r\nk=v\r\n\r\n");
  EXPECT_EQ(dir.EntryCount(), 1u);  // no temporary file left beside it
}

TEST(MemIniFile, FailedSaveLeavesOldFileIntact) {
  TempDir dir;
  // The target is a folder: the replace fails.
  std::wstring folder = dir.File(L"folder.ini");
  std::filesystem::create_directory(std::filesystem::path(folder));
  {
    TMemIniFile ini(folder);  // not a file: read as empty
    ini.WriteString(L"S", L"k", L"v");
    EXPECT_THROW(ini.UpdateFile(), EFCreateError);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(folder)));
  }
  // The folder of the target does not exist: nothing is created.
  {
    TMemIniFile ini(dir.File(L"no such folder/x.ini"));
    ini.WriteString(L"S", L"k", L"v");
    try {
      ini.UpdateFile();
      FAIL() << "no error";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message().rfind(L"Cannot create file \"" + ini.FileName() + L"\". ", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(dir.EntryCount(), 1u);

  const std::string old = "[S]\r\nk=old\r\n\r\n";
  std::wstring name = dir.File(L"old.ini");
  WriteBytes(name, old);
  TMemIniFile ini(name);
  ini.WriteString(L"S", L"k", std::wstring(100000, L'x'));
#ifdef _WIN32
  // A read-only file is not replaced.
  std::filesystem::permissions(std::filesystem::path(name), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
  std::filesystem::permissions(std::filesystem::path(name), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
#else
  // A full disk, imitated by a file-size limit below the new text's size.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool threw = false;
  try {
    ini.UpdateFile();
  } catch (const EFCreateError&) {
    threw = true;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(threw);
#endif
  EXPECT_TRUE(ReadBytes(name) == old);  // (not EXPECT_EQ: the new text is 100 kB)
  EXPECT_EQ(dir.EntryCount(), 2u);      // the folder and the old file; no temporary file
}

#ifdef _WIN32
// A writer that fails on the temporary file beside the target: its error keeps
// its class and names the file asked for, never the temporary name the user
// never made; nothing is left beside the target.
TEST(WriteFileReplacing, ErrorsNameTheFileAskedFor) {
  TempDir dir;
  const std::wstring target = dir.File(L"Image12.png");
  std::wstring seen;  // the temporary name the writer was given
  struct Case {
    const char* what;
    std::function<void(const std::wstring&)> write;
    std::wstring messageStart;
    bool createError;
  };
  const Case cases[] = {
      // The temporary name is taken by a folder: the file stream cannot be made.
      {"stream on a taken name",
       [&](const std::wstring& temp) {
         seen = temp;
         std::filesystem::create_directory(std::filesystem::path(temp));
         TFileStream f(temp, fmCreate);
       },
       L"Cannot create file \"" + target + L"\". ", true},
      // A writer that names the file without its folder.
      {"name part only",
       [&](const std::wstring& temp) {
         seen = temp;
         throw EWriteError(L"Stream write error (" + temp.substr(temp.find_last_of(L'\\') + 1) + L")");
       },
       L"Stream write error (Image12.png)", false},
  };
  for (const Case& c : cases) {
    try {
      rtl::WriteFileReplacing(target, c.write);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Message().rfind(c.messageStart, 0), 0u) << c.what << ": " << e.what();
      EXPECT_EQ(dynamic_cast<const EFCreateError*>(&e) != nullptr, c.createError) << c.what;
    }
    std::filesystem::remove(std::filesystem::path(seen));
    EXPECT_EQ(dir.EntryCount(), 0u) << c.what;
  }
}
#endif
