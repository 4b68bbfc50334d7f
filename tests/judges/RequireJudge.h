// Tests judged by a peer tool (ImageMagick, netpbm, pngcheck, the CUPS PDF
// printer): a judge that is missing fails the test under CI=true, where every
// judge must be present; elsewhere the test is skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool JudgesRequired() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

// Ends the test: a failure under CI, a skip elsewhere. What names the judge.
#define RV_JUDGE_MISSING(what)                                 \
  do {                                                         \
    if (JudgesRequired()) FAIL() << "judge missing: " << what; \
    GTEST_SKIP() << what << " missing";                        \
  } while (0)
