// What the command-line test drivers share: UTF-8 output, and a top level that
// reports any error on stderr and ends with exit code 1.
#pragma once

#include <cstdio>
#include <string>

#include "lib/rtl/SysUtils.h"

namespace testdriver {

inline void PrintUtf8(FILE* f, const std::wstring& text) {
  const std::string s = rtl::WideToUtf8(text);
  std::fwrite(s.data(), 1, s.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

// Runs `run` and returns its exit code; an exception of any kind is printed
// on stderr and gives 1.
template <class Run>
int RunReportingErrors(Run&& run) {
  try {
    return run();
  } catch (...) {
    PrintUtf8(stderr, CurrentExceptionMessage());
  }
  return 1;
}

}  // namespace testdriver
