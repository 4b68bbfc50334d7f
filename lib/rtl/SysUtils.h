// Exceptions and string helpers of the runtime layer.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace rtl {
std::string WideToUtf8(const std::wstring& s);
std::wstring Utf8ToWide(const std::string& s);
}  // namespace rtl

// Root of every exception the library and the program raise. The message is
// kept as wide text; what() gives it as UTF-8 for logs and test output.
class Exception : public std::exception {
 public:
  explicit Exception(std::wstring message);
  virtual ~Exception() = default;
  const std::wstring& Message() const { return message_; }
  void SetMessage(std::wstring message);
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::wstring message_;
  std::string utf8_;
};

// The message of the exception being handled (inside a catch block):
// Exception's text, a standard exception's what(), or "Unknown exception".
std::wstring CurrentExceptionMessage();

#define RV_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {             \
   public:                               \
    using Base::Base;                    \
  };

RV_DECLARE_EXCEPTION(EOutOfMemory, Exception)
RV_DECLARE_EXCEPTION(EOutOfResources, Exception)
RV_DECLARE_EXCEPTION(EConvertError, Exception)
RV_DECLARE_EXCEPTION(EStreamError, Exception)
RV_DECLARE_EXCEPTION(EReadError, EStreamError)
RV_DECLARE_EXCEPTION(EWriteError, EStreamError)
RV_DECLARE_EXCEPTION(EFOpenError, EStreamError)
RV_DECLARE_EXCEPTION(EFCreateError, EStreamError)
RV_DECLARE_EXCEPTION(EInvalidOperation, Exception)
RV_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
RV_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception)
RV_DECLARE_EXCEPTION(EInOutError, Exception)
