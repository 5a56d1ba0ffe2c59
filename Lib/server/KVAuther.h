// The base of authenticators: components that decide whether a user name and password pass HTTP Basic
// authentication. An application assigns one to the server controller's Auther; the dispatcher then checks the
// credentials of the requests its authentication road covers. The unit also holds the password comparison every
// ready-made checker uses.
#pragma once

#include <string>
#include <string_view>

#include "platform/classes/Classes.h"
#include "platform/classes/TypInfo.h"

namespace korvella {

class TKVApplication;
class TWebRequest;

// apRestrictAll: every form requires authentication; apRestrictNone: none does (credentials given are still
// checked and recorded).
KV_ENUM(TAutherPolicy, apRestrictAll, apRestrictNone)

class TKVAuther : public TComponent {
 public:
  KV_CLASS(TKVAuther, TComponent)
  TAutherPolicy AutherPolicy = apRestrictAll;
  // Whether an authenticated session keeps the password it was given (in memory only; never logged). Off: the
  // session keeps the user name alone.
  bool KeepPassword = false;
  KV_PUBLISHED_VAR(AutherPolicy)
  KV_PUBLISHED_VAR(KeepPassword)

  // Whether the user name and password pass. Runs on request threads, several at a time.
  virtual bool Check(const std::string& AUser, const std::string& APassword) = 0;
};

// Whether the password given matches the stored one. A stored value that begins with "$" is a salted hash of the C
// library's crypt formats (yescrypt "$y$...", SHA-512 "$6$...", bcrypt "$2b$..."): the given password is hashed
// with its setting and the results compared. Any other stored value is a plain password. Both comparisons are
// case-sensitive and take the same time wherever the texts differ. An empty stored value never matches.
bool KVPasswordMatches(std::string_view AStored, std::string_view AGiven);

// Whether the session may not be served before it is authenticated: an authenticator is assigned, no check passed
// for the session yet, and its active form requires authentication for the request.
bool SessionAwaitsAuthentication(TKVApplication& ASession, TWebRequest& ARequest);
// Whether a request that works with no form (a raw URL responder, a static or content file) requires
// authentication: the authenticator's policy restricts every form.
bool RequestWithoutFormRequiresAuth();
// Whether the authenticator (a TKVAuther or another component) asks that sessions keep the password.
bool AutherKeepsPassword(const TComponent* AAuther);

// Fills the dispatcher's authentication entries (the authenticator's verdict, the form's RequestAuth answer);
// finalizing empties them.
void InitializeKVAuther();
void FinalizeKVAuther();

}  // namespace korvella
