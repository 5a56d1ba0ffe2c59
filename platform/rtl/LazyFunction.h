// An event slot that costs one pointer while it is unassigned: controls carry dozens of event properties of
// which a page assigns a few, and a std::function held in place costs four pointers each. Assigned, the handler
// lives in a std::function on the heap. It reads like a std::function: assign a callable or nullptr, test it, call
// it, ask for its target; copies copy the handler.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace korvella {

template <class Sig>
class TLazyFunction;

template <class R, class... A>
class TLazyFunction<R(A...)> {
 public:
  using Function = std::function<R(A...)>;

  TLazyFunction() noexcept = default;
  TLazyFunction(std::nullptr_t) noexcept {}
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TLazyFunction> && std::is_constructible_v<Function, F &&>)
  TLazyFunction(F&& AHandler) {
    Set(Function(std::forward<F>(AHandler)));
  }
  TLazyFunction(const TLazyFunction& AOther) { *this = AOther; }
  TLazyFunction(TLazyFunction&&) noexcept = default;
  ~TLazyFunction() = default;

  TLazyFunction& operator=(const TLazyFunction& AOther) {
    if (this != &AOther) FHandler = AOther.FHandler ? std::make_unique<Function>(*AOther.FHandler) : nullptr;
    return *this;
  }
  TLazyFunction& operator=(TLazyFunction&&) noexcept = default;
  TLazyFunction& operator=(std::nullptr_t) noexcept {
    FHandler.reset();
    return *this;
  }
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TLazyFunction> && std::is_constructible_v<Function, F &&>)
  TLazyFunction& operator=(F&& AHandler) {
    Set(Function(std::forward<F>(AHandler)));
    return *this;
  }

  explicit operator bool() const noexcept { return FHandler != nullptr; }
  friend bool operator==(const TLazyFunction& AEvent, std::nullptr_t) noexcept { return !AEvent; }

  // Raises std::bad_function_call when unassigned, as a std::function does.
  R operator()(A... Args) const {
    if (!FHandler) throw std::bad_function_call();
    return (*FHandler)(std::forward<A>(Args)...);
  }

  template <class T>
  const T* target() const noexcept {
    return FHandler ? FHandler->template target<T>() : nullptr;
  }

 private:
  void Set(Function&& AHandler) {
    if (!AHandler)
      FHandler.reset();
    else if (FHandler)
      *FHandler = std::move(AHandler);
    else
      FHandler = std::make_unique<Function>(std::move(AHandler));
  }

  std::unique_ptr<Function> FHandler;
};

}  // namespace korvella
