// A user/password checker that holds its users as lines "user=password" of a list set in the designer or in code.
// A stored password may be a salted crypt hash (see KVPasswordMatches); a plain one works but is readable by
// whoever reads the form resource.
#pragma once

#include <memory>
#include <string>

#include "Lib/server/KVAuther.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVAutherList : public TKVAuther {
 public:
  KV_CLASS(TKVAutherList, TKVAuther)
  TStrings* List() const noexcept { return FList.get(); }
  // Copies the lines of AValue.
  void SetList(const TStrings* AValue);
  KV_PUBLISHED_READONLY(List, FList)

  // The line named AUser (ignoring case) must hold a password that matches APassword.
  bool Check(const std::string& AUser, const std::string& APassword) override;

 protected:
  void InitControl() override;

 private:
  std::unique_ptr<TStringList> FList;
};

}  // namespace korvella
