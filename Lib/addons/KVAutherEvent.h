// A user/password checker that asks the application: its OnCheck event decides.
#pragma once

#include <functional>
#include <string>

#include "Lib/server/KVAuther.h"

namespace korvella {

using TOnCheck = std::function<bool(const std::string& aUser, const std::string& aPass)>;

class TKVAutherEvent : public TKVAuther {
 public:
  KV_CLASS(TKVAutherEvent, TKVAuther)
  TOnCheck OnCheck;
  KV_PUBLISHED_VAR(OnCheck)

  // OnCheck's answer (what it raises reaches the caller); false when it is not assigned.
  bool Check(const std::string& AUser, const std::string& APassword) override;
};

}  // namespace korvella
