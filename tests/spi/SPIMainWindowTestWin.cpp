// The real main window with plug-ins switched on and the plug-in folder named
// in the registry: the veto rules, the open filter, files opened and dropped,
// the plug-in information window and its settings dialog, and plug-ins
// switched off again.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "SpiTestUtil.h"
#include "TempDir.h"
#include "app/main/Main.h"
#include "formats/RVGraphicFmts.h"
#include "import/spi/SPIGraphic.h"
#include "import/spi/SPIInfoForm.h"
#include "lib/ui/Application.h"
#include "tests/app/AppTestUtil.h"

namespace {

// A WM_DROPFILES block with one wide file name, as the shell makes it.
HGLOBAL DropBlock(const std::wstring& file) {
  const size_t bytes = sizeof(DROPFILES) + (file.size() + 2) * sizeof(wchar_t);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* d = static_cast<DROPFILES*>(GlobalLock(h));
  d->pFiles = sizeof(DROPFILES);
  d->fWide = TRUE;
  std::memcpy(reinterpret_cast<uint8_t*>(d) + sizeof(DROPFILES), file.c_str(), file.size() * sizeof(wchar_t));
  GlobalUnlock(h);
  return h;
}

int ConfigCalls(const TSPI* spi, int& lastFnc) {
  using Fn = int(WINAPI*)(int*);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(spi->Handle, "SpiDoubleConfigCalls")));
  return fn ? fn(&lastFnc) : -1;
}

}  // namespace

TEST(SPIMainWindow, PluginsFromTheRegistryFolder) {
  TempDir dir;
  const std::wstring folder = dir.File(L"plugins");
  CreateDirectoryW(folder.c_str(), nullptr);
  for (const wchar_t* n : {L"spi_good", L"spi_archive", L"spi_nopicture"}) CopyDouble(n, folder);
  SetRegistryFolder(folder);

  GetApplication()->Initialize();
  // Plug-ins on in the settings file that the window reads as it starts.
  const TTestSettingsFile settings;
  WriteBytes(settings.Name(), "[General]\r\nUseSPI=true\r\n");
  auto form = std::make_unique<TMainForm>();
  GetApplication()->SetMainForm(form.get());

  // The archive plug-in is refused, the one without GetPicture skipped.
  TSPIs* spis = form->SPIs1.get();
  ASSERT_TRUE(spis);
  ASSERT_EQ(spis->Count(), 1);
  EXPECT_EQ(spis->SPI(0)->FileName, folder + L"\\spi_good.spi");
  // "*.abc;*.jpg": abc goes to the plug-ins, jpg stays with the program's reader.
  EXPECT_EQ(TPicture::FindFileFormat(L"abc"), &GraphicClassOf<TSPIBitmap>());
  EXPECT_NE(TPicture::FindFileFormat(L"jpg"), &GraphicClassOf<TSPIBitmap>());
  EXPECT_EQ(OpenImageFilter,
            L"全ての画像ファイル|*.BMP;*.JPG;*.PNG;*.MAG;*.RLE;*.GIF;*.JP2;*.PCX;*.abc;*.jpg"
            L"|ビットマップ (*.BMP)|*.BMP|JPEG(*.JPG)|*.JPG|PNG(*.PNG)|*.PNG|MAG(*.MAG)|*.MAG|BMP RLE(*.RLE)|*.RLE"
            L"|GIF(*.GIF)|*.GIF|JPEG 2000(*.JP2)|*.JP2|PCX(*.PCX)|*.PCX|"
            L"RVAB picture[*.abc;*.jpg]|*.abc;*.jpg|");

  // A file in the plug-in's format opens like any other, and so does one dropped on the window.
  const std::wstring file = dir.File(L"shot.abc");
  WriteFileBytes(file, RvabBytes(12, 9, 0));
  LoadImageFile(file, MainForm->Settings.Format);
  ASSERT_EQ(form->Store.Count(), 1);
  EXPECT_EQ(form->Store[0].Name, L"shot");
  TBitmap first;
  first.Assign(form->Store[0].Image.get());
  EXPECT_TRUE(PixelsMatch(first, 0, 12, 9));
  const std::wstring dropped = dir.File(L"dropped.abc");
  WriteFileBytes(dropped, RvabBytes(5, 4, 1));
  SendMessageW(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropBlock(dropped)), 0);
  GetApplication()->ProcessMessages();
  ASSERT_EQ(form->Store.Count(), 2);
  EXPECT_EQ(form->Store[1].Name, L"dropped");
  TBitmap second;
  second.Assign(form->Store[1].Image.get());
  EXPECT_TRUE(PixelsMatch(second, 1, 5, 4));

  // A plug-in added to the folder joins at the next set-up; the information
  // window lists both in the host's order with their option column.
  CopyDouble(L"spi_unterminated", folder);
  form->SetupPictureFormats();
  ASSERT_EQ(spis->Count(), 2);
  form->HelpSPIInfo->Execute();
  ASSERT_TRUE(SPIInfoForm);
  EXPECT_EQ(SPIInfoForm->Caption(), L"Susie Plug-in 情報");
  TListView& list = SPIInfoForm->SPILView;
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(0)->Caption(), L"spi_good.spi");
  EXPECT_EQ(list.Item(0)->SubItem(0), L"Ravelin test plug-in (RVAB)");
  EXPECT_EQ(list.Item(0)->SubItem(1), L"00IN");
  EXPECT_EQ(list.Item(0)->SubItem(2), L"Dialog");
  EXPECT_EQ(list.Item(1)->Caption(), L"spi_unterminated.spi");
  EXPECT_EQ(list.Item(1)->SubItem(0), std::wstring(255, L'D'));
  EXPECT_EQ(list.Item(1)->SubItem(2), L"None");
  // Showing the list asked no plug-in anything.
  int fnc = 0;
  EXPECT_EQ(ConfigCalls(spis->SPI(0), fnc), 0);

  // Enter on the first row opens the plug-in's dialog (a message box, answered here).
  std::atomic<bool> seen{false};
  std::thread answer([&] {
    for (int i = 0; i < 200 && !seen; ++i) {
      if (HWND box = FindWindowW(nullptr, L"RVAB double")) {
        seen = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      }
      Sleep(25);
    }
  });
  list.Item(0)->SetSelected(true);
  SendMessageW(list.Handle(), WM_KEYDOWN, VK_RETURN, 0);
  answer.join();
  EXPECT_TRUE(seen);
  EXPECT_EQ(ConfigCalls(spis->SPI(0), fnc), 1);
  EXPECT_EQ(fnc, 1);
  // Enter on the row without a dialog does nothing.
  list.Item(1)->SetSelected(true);
  SendMessageW(list.Handle(), WM_KEYDOWN, VK_RETURN, 0);

  // Plug-ins off: the list is cleared and the window shows none.
  form->Settings.Format.UseSPI = false;
  form->SetupPictureFormats();
  EXPECT_EQ(spis->Count(), 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(OpenImageFilter, BuiltInOpenFilter());

  SPIInfoForm->Close();
  GetApplication()->ProcessMessages();
  EXPECT_EQ(SPIInfoForm, nullptr);
  form.reset();
  GetApplication()->ProcessMessages();
  SetRegistryFolder(L"");
  TPicture::UnregisterGraphicClass(GraphicClassOf<TSPIBitmap>());
}
