// The tests' temporary folders and whole files, in both trees:
//   TempDir dir;                 a fresh folder under the system's temporary folder,
//                                named after the running test, removed with its
//                                contents at the end of its scope
//   dir.Path()                   the folder as a std::filesystem::path
//   dir.Dir()                    the folder with a trailing separator, for names
//                                built by concatenation (dir.Dir() + L"a.bmp")
//   dir.File(L"a.bmp")           a file in it
//   ReadBytes(name)              the whole file (empty when it cannot be read), as a
//   ReadBytes<Bytes>(name)       std::string or another byte container
//                                (std::vector<uint8_t>); NAME is a std::wstring,
//                                std::string or path
//   WriteBytes(name, bytes)      the file holds BYTES (a test failure when it cannot
//                                be written)
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <process.h>
#define RV_TEMPDIR_PID _getpid()
#else
#include <unistd.h>
#define RV_TEMPDIR_PID getpid()
#endif

class TempDir {
 public:
  // The process id and a count end the name: test programs that run at the
  // same time (other trees of the same tests, parallel runs) and the folders
  // of one test never share a folder; one left by an earlier process of the
  // same id is cleared.
  TempDir() {
    static int made = 0;
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = "rv_" + (t ? std::string(t->test_suite_name()) + "_" + t->name() : std::string("test"));
    leaf += "_" + std::to_string(RV_TEMPDIR_PID) + "_" + std::to_string(++made);
    for (char& c : leaf)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / leaf;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // A folder that is the process's current folder (a file dialog went
    // there) cannot be removed.
    const std::filesystem::path now = std::filesystem::current_path(ec);
    if (!ec && std::mismatch(path_.begin(), path_.end(), now.begin(), now.end()).first == path_.end())
      std::filesystem::current_path(path_.parent_path(), ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::wstring Dir() const {
    return path_.wstring() + static_cast<wchar_t>(std::filesystem::path::preferred_separator);
  }
  std::wstring File(const std::wstring& leaf) const { return (path_ / leaf).wstring(); }
  size_t EntryCount() const {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(path_), std::filesystem::directory_iterator()));
  }

 private:
  std::filesystem::path path_;
};

#undef RV_TEMPDIR_PID

template <typename Bytes = std::string>
Bytes ReadBytes(const std::filesystem::path& name) {
  std::ifstream f(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& name, std::string_view bytes) {
  std::ofstream f(name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (!f) ADD_FAILURE() << "cannot write " << name;
}
