// The list checker (see KVAutherList.h).
#include "Lib/addons/KVAutherList.h"

namespace korvella {

// The list is made only here, after the inherited set-up, so List, SetList and Check need
// InitControl to have run first.
void TKVAutherList::InitControl() {
  inherited::InitControl();
  FList = std::make_unique<TStringList>();
}

void TKVAutherList::SetList(const TStrings* AValue) {
  // Null empties the list rather than keeping the old users.
  if (AValue == nullptr) {
    FList->Clear();
    return;
  }
  FList->Assign(AValue);
}

bool TKVAutherList::Check(const std::string& AUser, const std::string& APassword) {
  if (AUser.empty()) return false;
  // IndexOfName gives the first line whose part before "=" names the user, or -1, so an unknown
  // user fails.
  const int at = FList->IndexOfName(AUser);
  if (at < 0) return false;
  return KVPasswordMatches(FList->ValueFromIndex(at), APassword);
}

}  // namespace korvella
