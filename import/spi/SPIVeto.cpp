/*
 * Decides which plug-ins and plug-in formats the host lets in, judging each plug-in by its API
 * version and each extension against the format settings.
 */
#include "import/spi/SPIVeto.h"

namespace {

std::wstring LowerAscii(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return s;
}

}  // namespace

// Each listed extension follows its settings flag, with jpg and jpeg sharing one flag and jp2 and
// jpc another; any extension not listed is accepted.
bool SPIExtensionAccepted(const std::wstring& extension, const TSPIPreferences& prefs) {
  struct Rule {
    const wchar_t* Ext;
    bool TFormatOptions::*Flag;
  };
  static const Rule rules[] = {
      {L"jpg", &TFormatOptions::UseJPEGSPI}, {L"jpeg", &TFormatOptions::UseJPEGSPI},
      {L"bmp", &TFormatOptions::UseBMPSPI},  {L"png", &TFormatOptions::UsePNGSPI},
      {L"mag", &TFormatOptions::UseMAGSPI},  {L"gif", &TFormatOptions::UseGIFSPI},
      {L"jp2", &TFormatOptions::UseJ2KSPI},  {L"jpc", &TFormatOptions::UseJ2KSPI},
      {L"pcx", &TFormatOptions::UsePCXSPI},
  };
  const std::wstring ext = LowerAscii(extension);
  for (const Rule& r : rules)
    if (ext == r.Ext) return prefs.*r.Flag;
  return true;
}

// An exact, case-sensitive match; every other version is accepted.
bool SPIKindAccepted(const std::wstring& apiVersion) { return apiVersion != L"00AM"; }
