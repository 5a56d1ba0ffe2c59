// Allocation failures on demand, for the tests of what the listener does when memory runs out. While an object of
// TFailingAllocations lives, the program's operator new raises std::bad_alloc for allocations made on any thread
// but the one that made the object: the first Skip of them succeed, the Count after those fail, the rest succeed.
#pragma once

namespace korvella::test {

class TFailingAllocations {
 public:
  TFailingAllocations(long Skip, long Count);
  ~TFailingAllocations();
  TFailingAllocations(const TFailingAllocations&) = delete;
  TFailingAllocations& operator=(const TFailingAllocations&) = delete;

  // How many allocations have failed since the object was made.
  static long Failed();
};

}  // namespace korvella::test
