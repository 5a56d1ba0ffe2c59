// The root of the framework's own exceptions and the raise helpers every unit uses to fail with a message.
//
// Each class gets its own Toss / IfTrue / IfFalse / IfAssigned / IfNotAssigned, so that a descendant raises
// itself: EKVNoFrameContainer::Toss(RSMissingContainerOnFrame) throws an EKVNoFrameContainer, which a handler for
// EKVException (or for the platform's Exception) still catches. Declare descendants with KV_DECLARE_KV_EXCEPTION.
#pragma once

#include <exception>
#include <string>

#include "platform/rtl/Exceptions.h"

namespace korvella {

// The raise helpers, bound to the class they throw (Self) and stacked on its base class (Base).
template <class Self, class Base>
class TKVExceptionHelpers : public Base {
 public:
  using Base::Base;

  [[noreturn]] static void Toss(const std::string& AMsg) { throw Self(AMsg); }
  static void IfTrue(bool ACondition, const std::string& AMsg) {
    if (ACondition) Toss(AMsg);
  }
  static void IfFalse(bool ACondition, const std::string& AMsg) {
    if (!ACondition) Toss(AMsg);
  }
  // Raises when the value is set: a pointer, smart pointer or handler that is not null.
  template <class P>
  static void IfAssigned(const P& AValue, const std::string& AMsg) {
    if (AValue != nullptr) Toss(AMsg);
  }
  template <class P>
  static void IfNotAssigned(const P& AValue, const std::string& AMsg) {
    if (AValue == nullptr) Toss(AMsg);
  }
};

// KV_DECLARE_KV_EXCEPTION(EFoo, EKVException) declares `class EFoo` deriving from EKVException with its own helpers.
#define KV_DECLARE_KV_EXCEPTION(Name, Base)                                           \
  class Name : public ::korvella::TKVExceptionHelpers<Name, Base> {                   \
   public:                                                                            \
    using ::korvella::TKVExceptionHelpers<Name, Base>::TKVExceptionHelpers;           \
    const char* ClassName() const noexcept override { return #Name; }                 \
  }

KV_DECLARE_KV_EXCEPTION(EKVException, Exception);

// A request that is malformed as its client sent it (a query value that must be a whole number and is none):
// answered 400 with the message, never as a failure of the server or of the application.
KV_DECLARE_KV_EXCEPTION(EKVBadRequest, EKVException);

// A frame was placed without the container region it needs.
KV_DECLARE_KV_EXCEPTION(EKVNoFrameContainer, EKVException);

// An exception that is not the framework's (a std::exception or anything else), raised by application code and
// carried to the controller's exception event and the message display as a framework exception. Its Message is a
// text safe to show (RSUnexpectedError); what the original said is kept in Detail for the log and never shown.
class EKVUnexpectedException : public TKVExceptionHelpers<EKVUnexpectedException, EKVException> {
 public:
  using TKVExceptionHelpers::TKVExceptionHelpers;
  // Inside a catch block: the exception being handled.
  static EKVUnexpectedException FromCurrent();
  const char* ClassName() const noexcept override { return "EKVUnexpectedException"; }
  const std::string& Detail() const noexcept { return FDetail; }
  std::exception_ptr Original() const noexcept { return FOriginal; }

 private:
  std::string FDetail;
  std::exception_ptr FOriginal;
};

// Hands the detail of an EKVUnexpectedException that nothing handled to the warning hook (the log): its text is
// never shown to a client. Other exceptions are left alone (they are shown).
void ReportUnhandledException(const Exception& AException);

// Runs AWork; whatever it raises reaches AHandler (called with an Exception&) as a framework exception: a framework
// exception as it is, anything else as an EKVUnexpectedException.
template <class W, class H>
void CatchAsFrameworkException(W&& AWork, H&& AHandler) {
  try {
    AWork();
  } catch (Exception& E) {
    AHandler(E);
  } catch (...) {
    EKVUnexpectedException E = EKVUnexpectedException::FromCurrent();
    AHandler(E);
  }
}

}  // namespace korvella
