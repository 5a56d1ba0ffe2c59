// The replies the dispatcher writes for failures and refusals (server error, session time-out, a missing unit,
// failed authentication), shared by the request road's units and the dispatch events.
#pragma once

#include <string>
#include <string_view>

#include "Lib/core/KVException.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

namespace korvella {

class TKVServerControllerBase;

namespace road {

inline constexpr std::string_view kPragma = "Pragma";
inline constexpr std::string_view kNoCache = "no-cache";

// A road whose unit is missing: answered 501 with a page naming it, without the caching tail.
class ENotAvailable : public EKVException {
 public:
  using EKVException::EKVException;
};

// The entry when it is filled; ENotAvailable naming AWhat when it is not.
template <class F>
const F& Need(const F& AEntry, std::string_view AWhat) {
  if (!AEntry) throw ENotAvailable(std::string(AWhat));
  return AEntry;
}

// The page of the message template AName ("Error", "SESSIONTIMEOUT"), or a short built-in one without the message
// unit.
std::string MessagePage(TWebRequest& ARequest, std::string_view AName, const Exception* AException,
                        const std::string& AMessage);
// The error page of an exception.
std::string ServeError(TWebRequest& ARequest, const Exception& AException);
// The server-error page: the message of a framework exception, a general text for any other.
std::string ServeServerError(TWebRequest& ARequest, const Exception& AException);

void ClearContentStream(TWebResponse& AResponse);
// Status 500 with the server-error page.
void WriteServerError(TWebRequest& ARequest, TWebResponse& AResponse, const Exception& AException);
// Status 500 with the session-time-out page (inside the XML reply for a callback).
void WriteSessionTimeout(TWebRequest& ARequest, TWebResponse& AResponse, bool ACallBack);
// The 501 page naming the unit that is missing.
void WriteNotAvailable(TWebResponse& AResponse, const std::string& AWhat);
// The 401 reply asking for Basic credentials in the application's realm.
void WriteAuthFailed(TWebResponse& AResponse, const TKVServerControllerBase& AController);

}  // namespace road
}  // namespace korvella
