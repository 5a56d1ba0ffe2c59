// A user/password checker that reads its users from the file "#Auth.ini" of the application folder: one section
// per user, named by the user name, whose value "Password" holds the password or, better, a salted crypt hash of
// it (see KVPasswordMatches). The file is read at every check, so users can be changed while the server runs. Its
// name begins with "#", which no road of the dispatcher serves.
#pragma once

#include <string>
#include <string_view>

#include "Lib/server/KVAuther.h"

namespace korvella {

class TKVAutherINI : public TKVAuther {
 public:
  KV_CLASS(TKVAutherINI, TKVAuther)
  static constexpr std::string_view FileName = "#Auth.ini";
  static constexpr std::string_view PasswordKey = "Password";

  // The Password of the user's section must match APassword; a missing file, section or value fails.
  bool Check(const std::string& AUser, const std::string& APassword) override;
};

}  // namespace korvella
