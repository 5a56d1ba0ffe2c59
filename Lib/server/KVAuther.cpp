// The authenticator base and the password comparison (see KVAuther.h).
#include "Lib/server/KVAuther.h"

#include <crypt.h>

#include <memory>

#include "Lib/forms/KVAppForm.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"

namespace korvella {

namespace {

constexpr char kHashMark = '$';

// Compares every byte of the longer text, so the time taken does not tell where the texts first differ.
bool ConstantTimeEquals(std::string_view A, std::string_view B) {
  const std::size_t length = std::max(A.size(), B.size());
  unsigned difference = A.size() == B.size() ? 0U : 1U;
  for (std::size_t at = 0; at < length; ++at) {
    const unsigned char a = at < A.size() ? static_cast<unsigned char>(A[at]) : 0;
    const unsigned char b = at < B.size() ? static_cast<unsigned char>(B[at]) : 0;
    difference |= static_cast<unsigned>(a ^ b);
  }
  return difference == 0;
}

// The hash of AGiven with the setting (method, cost and salt) of AStored; empty when the library refuses it.
std::string CryptWithSetting(std::string_view AStored, std::string_view AGiven) {
  auto data = std::make_unique<crypt_data>();
  const std::string phrase(AGiven);
  const std::string setting(AStored);
  const char* hashed = crypt_rn(phrase.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
  // A refused setting gives null or a text beginning with "*", which never equals a stored hash.
  if (hashed == nullptr || *hashed == '*') return {};
  return hashed;
}

bool CheckUser(TComponent* AAuther, const std::string& AUser, const std::string& APassword) {
  auto* auther = dynamic_cast<TKVAuther*>(AAuther);
  return auther != nullptr && auther->Check(AUser, APassword);
}

bool FormRequiresAuth(TKVBaseForm* AForm, TWebRequest& ARequest) {
  std::string user;
  if (const auto* appForm = dynamic_cast<const TKVAppForm*>(AForm)) return appForm->RequestAuth(ARequest, user);
  return gServerController != nullptr && gServerController->GetAuthRestrictsAll();
}

}  // namespace

bool KVPasswordMatches(std::string_view AStored, std::string_view AGiven) {
  if (AStored.empty()) return false;
  if (AStored.front() != kHashMark) return ConstantTimeEquals(AStored, AGiven);
  const std::string hashed = CryptWithSetting(AStored, AGiven);
  return !hashed.empty() && ConstantTimeEquals(AStored, hashed);
}

bool SessionAwaitsAuthentication(TKVApplication& ASession, TWebRequest& ARequest) {
  if (gServerController == nullptr || !gServerController->AuthActive() || ASession.Authenticated) return false;
  const auto& requestAuth = KVServerServices().RequestAuth;
  return requestAuth ? requestAuth(ASession.GetActiveForm(), ARequest) : true;
}

bool RequestWithoutFormRequiresAuth() {
  return gServerController != nullptr && gServerController->GetAuthRestrictsAll();
}

bool AutherKeepsPassword(const TComponent* AAuther) {
  const auto* auther = dynamic_cast<const TKVAuther*>(AAuther);
  return auther != nullptr && auther->KeepPassword;
}

void InitializeKVAuther() {
  KVServerServices().CheckUser = CheckUser;
  KVServerServices().RequestAuth = FormRequiresAuth;
}

void FinalizeKVAuther() {
  KVServerServices().RequestAuth = nullptr;
  KVServerServices().CheckUser = nullptr;
}

}  // namespace korvella
