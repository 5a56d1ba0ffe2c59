// Room inside a control's own block for the delegate its init chain makes. A delegate in a heap block of its own
// costs every control a second allocation, the block's header and, on a page not touched yet, a fault; in the room
// it is made where the control already is.
#pragma once

#include <memory>
#include <utility>

namespace korvella {

// Holds no object until Make; whoever made the object ends it (std::destroy_at) before the room goes, as the room
// cannot tell whether it holds one.
template <class T>
class TKVDelegateRoom {
 public:
  TKVDelegateRoom() noexcept {}
  ~TKVDelegateRoom() {}
  TKVDelegateRoom(const TKVDelegateRoom&) = delete;
  TKVDelegateRoom& operator=(const TKVDelegateRoom&) = delete;

  template <class... TArgs>
  T* Make(TArgs&&... AArgs) {
    return std::construct_at(&FObject, std::forward<TArgs>(AArgs)...);
  }

 private:
  union {
    T FObject;
  };
};

}  // namespace korvella
