// Classes of the publishing tests, included by two translation units that see them after different amounts of
// other macro use.
#pragma once

#include <string>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"

namespace korvella::test {

class TSlotProbe : public TComponent {
 public:
  KV_CLASS(TSlotProbe, TComponent)
  int First = 1;
  KV_PUBLISHED_VAR(First)

  // A registered class nested between two published members of its enclosing class publishes its own.
  class TInner : public TPersistent {
   public:
    KV_CLASS(TInner, TPersistent)
    std::string Label = "inner";
    KV_PUBLISHED_VAR(Label)
  };

  std::string Second = "two";
  KV_PUBLISHED_VAR(Second)
  void Handler(TObject*) {}
  KV_PUBLISHED_METHOD(Handler)

 private:
  // Published members may stand in any section; KV_CLASS left the class's access as it was.
  bool Third = true;
  KV_PUBLISHED_VAR(Third)
};

// The slot numbers of TSlotProbe as the other translation unit sees them.
std::vector<int> SlotsSeenByTheOtherUnit();

}  // namespace korvella::test
