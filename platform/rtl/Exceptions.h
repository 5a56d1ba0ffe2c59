// The exception classes of the run-time layer. Every failure is raised as an Exception (or a descendant)
// carrying its exact message; ClassName() gives the class's name for error pages and logs.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace korvella {

class Exception : public std::exception {
 public:
  Exception() = default;
  explicit Exception(std::string Msg) : Message(std::move(Msg)) {}
  ~Exception() override = default;

  const char* what() const noexcept override { return Message.c_str(); }
  virtual const char* ClassName() const noexcept { return "Exception"; }

  std::string Message;
};

// KV_DECLARE_EXCEPTION(EFoo, Exception) declares `class EFoo : public Exception` with the base's constructors.
#define KV_DECLARE_EXCEPTION(Name, Base)                                   \
  class Name : public Base {                                               \
   public:                                                                 \
    using Base::Base;                                                      \
    const char* ClassName() const noexcept override { return #Name; }      \
  }

KV_DECLARE_EXCEPTION(EAbort, Exception);            // silent abort: callers stop without showing anything
KV_DECLARE_EXCEPTION(EConvertError, Exception);     // text to number / date conversions, failed Assign
KV_DECLARE_EXCEPTION(EListError, Exception);        // list index out of bounds, duplicates not allowed
KV_DECLARE_EXCEPTION(EStringListError, EListError);
KV_DECLARE_EXCEPTION(EOutOfMemory, Exception);
KV_DECLARE_EXCEPTION(EIntError, Exception);
KV_DECLARE_EXCEPTION(EDivByZero, EIntError);
KV_DECLARE_EXCEPTION(ERangeError, EIntError);
KV_DECLARE_EXCEPTION(EIntOverflow, EIntError);
KV_DECLARE_EXCEPTION(EMathError, Exception);
KV_DECLARE_EXCEPTION(EOverflow, EMathError);
KV_DECLARE_EXCEPTION(EInvalidOp, EMathError);
KV_DECLARE_EXCEPTION(EZeroDivide, EMathError);
KV_DECLARE_EXCEPTION(EInvalidCast, Exception);
KV_DECLARE_EXCEPTION(EInvalidPointer, Exception);
KV_DECLARE_EXCEPTION(EInvalidOperation, Exception);
KV_DECLARE_EXCEPTION(ENotSupportedException, Exception);
KV_DECLARE_EXCEPTION(EArgumentException, Exception);
KV_DECLARE_EXCEPTION(EStreamError, Exception);
KV_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
KV_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
KV_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
KV_DECLARE_EXCEPTION(EReadError, EStreamError);
KV_DECLARE_EXCEPTION(EWriteError, EStreamError);
KV_DECLARE_EXCEPTION(EFilerError, EStreamError);
KV_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
KV_DECLARE_EXCEPTION(EParserError, Exception);
KV_DECLARE_EXCEPTION(EComponentError, Exception);
KV_DECLARE_EXCEPTION(EInOutError, Exception);
KV_DECLARE_EXCEPTION(EThread, Exception);

// An operating-system failure with its error code (errno here).
class EOSError : public Exception {
 public:
  using Exception::Exception;
  EOSError(std::string Msg, int Code) : Exception(std::move(Msg)), ErrorCode(Code) {}
  const char* ClassName() const noexcept override { return "EOSError"; }
  int ErrorCode = 0;
};

// Raises EOSError for the calling thread's last error (errno), with the system's text for it.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int Code);

KV_DECLARE_EXCEPTION(EIniFileException, Exception);  // an INI entry that cannot be written

KV_DECLARE_EXCEPTION(EResNotFound, Exception);      // a form or data module without its resource

// ---- failures that have to be swallowed ---------------------------------------------------------------------------
// Teardown must finish and a background pass must not end its thread, so such code swallows a failure; it reports
// it here first, from inside its catch block. The runtime installs a receiver that hands the text to its warning
// hook (logged by the host); without one nobody hears of it. The receiver must not raise.
using TSwallowedFailureProc = void (*)(const std::string& AText);
void SetSwallowedFailureProc(TSwallowedFailureProc AProc) noexcept;
// Inside a catch block: reports AWhere followed by what the exception being handled says.
void ReportSwallowedFailure(std::string_view AWhere) noexcept;
// Inside a catch block: the text of the exception being handled (class name and message for a framework
// exception, what() for a standard one).
std::string CurrentExceptionText();

}  // namespace korvella
