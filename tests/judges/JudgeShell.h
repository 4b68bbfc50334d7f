// Running the peer tools that judge our files (POSIX tests): whether a tool
// is installed, running a command line, writing whole files; the scratch
// folders and whole-file reads are TempDir.h's.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "tests/judges/RequireJudge.h"

namespace judge {

inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; returns its standard output and sets Status.
inline std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int s = pclose(p);
  if (status) *status = s;
  return out;
}

// Bytes is a contiguous container of 1-byte elements (std::string, std::vector<uint8_t>).
template <typename Bytes>
void SaveFile(const std::string& name, const Bytes& data) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

}  // namespace judge

// Ends the test when any of the named tools is missing (see RV_JUDGE_MISSING).
#define RV_REQUIRE_TOOLS(...)            \
  for (const char* tool : {__VA_ARGS__}) \
    if (!judge::HaveTool(tool)) RV_JUDGE_MISSING(tool)
