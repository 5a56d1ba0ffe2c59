// Operating-system errors raised as EOSError with the system's own text, and the report of swallowed failures.
#include "platform/rtl/Exceptions.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace korvella {

namespace {
std::atomic<TSwallowedFailureProc> gSwallowedFailureProc{nullptr};
}  // namespace

void SetSwallowedFailureProc(TSwallowedFailureProc AProc) noexcept { gSwallowedFailureProc.store(AProc); }

std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const Exception& E) {
    return std::string(E.ClassName()) + ": " + E.Message;
  } catch (const std::exception& E) {
    return E.what();
  } catch (...) {
    return "an exception that is no std::exception";
  }
}

void ReportSwallowedFailure(std::string_view AWhere) noexcept {
  const TSwallowedFailureProc proc = gSwallowedFailureProc.load();
  if (proc == nullptr) return;
  try {
    proc(std::string(AWhere) + ": " + CurrentExceptionText());
  } catch (...) {
    // The receiver failed in turn; the report is lost, the teardown goes on.
  }
}

void RaiseLastOSError() { RaiseLastOSError(errno); }

void RaiseLastOSError(int Code) {
  char buffer[256] = {};
  const char* text = strerror_r(Code, buffer, sizeof buffer);
  throw EOSError("System Error.  Code: " + std::to_string(Code) + ".\r\n" + text, Code);
}

}  // namespace korvella
