// A completion handler that continues its connection's own chain of operations (read -> handle -> write -> read).
// An operation that completes at once (a reply the socket took whole, bytes already waiting) queues such a handler
// on the thread that started it, to run after the handler under way, instead of waking another thread of the I/O
// context to run it: that hand-over cost a futex wake, a context switch and a cold cache for every request, and the
// starting thread is free a moment later anyway.
#pragma once

#include <type_traits>
#include <utility>

namespace korvella {

template <class Function>
class TContinuation {
 public:
  explicit TContinuation(Function Call) : FCall(std::move(Call)) {}

  template <class... Args>
  void operator()(Args&&... Arguments) {
    FCall(std::forward<Args>(Arguments)...);
  }

  // Asio's hook, found by argument-dependent lookup (Beast's composed operations forward it to the handler they
  // wrap).
  friend bool asio_handler_is_continuation(TContinuation*) { return true; }

 private:
  Function FCall;
};

template <class Function>
TContinuation<std::decay_t<Function>> Continue(Function&& Call) {
  return TContinuation<std::decay_t<Function>>(std::forward<Function>(Call));
}

}  // namespace korvella
