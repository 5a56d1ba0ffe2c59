// Apache request_rec <-> web-layer bridge of the web-server module (see ApacheExchange.h).
#include "host/apache/ApacheExchange.h"

#include <apr_strings.h>
#include <apr_tables.h>
#include <http_log.h>
#include <http_protocol.h>
#include <http_ssl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include "host/BodySpool.h"
#include "Lib/server/KVServer.h"
#include "host/HostWebRequest.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/ContentParser.h"
#include "platform/web/WebResponse.h"

namespace korvella {

namespace {

// Where a log line comes from: this adapter, which is no module of its own in the log's module table.
#define KV_LOG_MARK __FILE__, __LINE__, APLOG_NO_MODULE

// The server's own fields of a request: answered from what Apache knows, never from a header of the same name.
constexpr std::string_view kHTTPSField = "HTTPS";
constexpr std::string_view kAuthUserField = "Auth_User";
constexpr std::string_view kAuthPassField = "Auth_Pass";
constexpr std::string_view kUploadContentType = "multipart/form-data";
constexpr std::string_view kContentTypeHeader = "Content-Type";
constexpr std::string_view kConnectionHeader = "Connection";
constexpr std::string_view kCloseToken = "close";
// Framing belongs to Apache, which writes these from the body it sends.
constexpr std::string_view kFramingHeaders[] = {"Content-Length", "Transfer-Encoding"};
constexpr const char* kNoSniffHeader = "X-Content-Type-Options";
constexpr const char* kNoSniff = "nosniff";
constexpr const char* kRetryAfterHeader = "Retry-After";
constexpr const char* kRetryAfterSeconds = "1";
// Bodies up to this size are not counted against MaxBodyBytesTotal, as in the stand-alone listener.
constexpr std::uint64_t kUncountedBodyBytes = 16 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;
// The bytes a path keeps as they are; every other byte ("%" included) is written as %XX, so that the layer's
// decoding gives back the path Apache matched.
constexpr std::string_view kPathBytes =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$&'()*+,;=:@/";

// Body memory held by the requests under way, all together.
std::atomic<std::uint64_t> GBodyBytesHeld{0};

// Holds body memory for one request's body and lets go of it when the request ends.
class TBodyHold {
 public:
  explicit TBodyHold(std::uint64_t ALimit) : FLimit(ALimit) {}
  ~TBodyHold() { GBodyBytesHeld.fetch_sub(FHeld); }
  TBodyHold(const TBodyHold&) = delete;
  TBodyHold& operator=(const TBodyHold&) = delete;

  // Holds enough for a body of ATotal bytes; false when all bodies together would pass the limit.
  bool Hold(std::uint64_t ATotal) {
    const std::uint64_t counted = ATotal > kUncountedBodyBytes ? ATotal : 0;
    if (counted <= FHeld) return true;
    const std::uint64_t more = counted - FHeld;
    std::uint64_t held = GBodyBytesHeld.load();
    do {
      if (more > FLimit || held > FLimit - more) return false;
    } while (!GBodyBytesHeld.compare_exchange_weak(held, held + more));
    FHeld = counted;
    return true;
  }

 private:
  std::uint64_t FLimit;
  std::uint64_t FHeld = 0;
};

std::string EscapedPath(const char* APath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string path;
  for (const char* at = APath; *at != '\0'; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    if (kPathBytes.find(*at) != std::string_view::npos) {
      path += *at;
    } else {
      path += '%';
      path += kHex[byte >> 4];
      path += kHex[byte & 0xF];
    }
  }
  return path;
}

TWebRequestInfo MakeRequestInfo(request_rec* r, const std::string& AScriptName, std::string AContent) {
  TWebRequestInfo info;
  info.Method = r->method;
  info.Target = EscapedPath(r->uri != nullptr ? r->uri : "/");
  if (r->args != nullptr) info.Target += std::string("?") + r->args;
  if (r->protocol != nullptr) info.ProtocolVersion = r->protocol;
  const apr_array_header_t* fields = apr_table_elts(r->headers_in);
  const auto* entries = reinterpret_cast<const apr_table_entry_t*>(fields->elts);
  info.Headers.reserve(static_cast<std::size_t>(fields->nelts));
  for (int i = 0; i < fields->nelts; ++i)
    if (entries[i].key != nullptr) info.Headers.push_back({entries[i].key, entries[i].val ? entries[i].val : ""});
  info.Content = std::move(AContent);
  info.RemoteAddr = r->useragent_ip != nullptr ? r->useragent_ip : "";
  info.LocalAddr = r->connection->local_ip != nullptr ? r->connection->local_ip : "";
  info.ServerPort = r->connection->local_addr != nullptr ? r->connection->local_addr->port : 0;
  info.Secure = ap_ssl_conn_is_ssl(r->connection) != 0;
  // As the target is: written as in a URL. Pages, redirects and cookie paths name the application by it, and the
  // layer finds the path below it in the target.
  info.ScriptName = EscapedPath(AScriptName.c_str());
  return info;
}

// A request Apache received. The server's own fields come from Apache: "HTTPS" from the connection, "Auth_User" and
// "Auth_Pass" from the user Apache authenticated.
class TApacheWebRequest : public THostWebRequest {
 public:
  KV_CLASS(TApacheWebRequest, THostWebRequest)
  TApacheWebRequest(request_rec* ARequest, TWebRequestInfo AInfo)
      : THostWebRequest(std::move(AInfo), nullptr), FApache(ARequest) {}

  std::string GetFieldByName(std::string_view AName) const override {
    if (SameText(AName, kHTTPSField)) return IsSecure() ? "on" : "off";
    if (SameText(AName, kAuthUserField)) return FApache->user != nullptr ? FApache->user : "";
    if (SameText(AName, kAuthPassField)) return AuthenticatedPassword();
    return THostWebRequest::GetFieldByName(AName);
  }

 private:
  // The password of the user Apache authenticated with Basic credentials; "" otherwise.
  std::string AuthenticatedPassword() const {
    const char* user = nullptr;
    const char* password = nullptr;
    if (FApache->user == nullptr ||
        ap_get_basic_auth_components(FApache, &user, &password) != APR_SUCCESS || user == nullptr ||
        password == nullptr || std::strcmp(user, FApache->user) != 0)
      return {};
    return password;
  }

  request_rec* FApache;
};

// Writes what the handler sends into Apache's reply: status, header lines and cookies (the body follows once the
// handler is done).
class TApacheWebResponse : public TWebResponse {
 public:
  KV_CLASS(TApacheWebResponse, TWebResponse)
  TApacheWebResponse(TWebRequest& ARequest, request_rec* AApache) : TWebResponse(ARequest), FApache(AApache) {}

 protected:
  void DoSendHeaderViews(const THTTPHeaderViews& AHeaders) override {
    request_rec* r = FApache;
    r->status = StatusCode;
    const std::string reason = ReasonPhrase();
    if (reason != StatusText(StatusCode))
      r->status_line = apr_psprintf(r->pool, "%03d %s", StatusCode, reason.c_str());
    for (const THTTPHeaderView& header : AHeaders) {
      if (SameText(header.Name, kContentTypeHeader)) {
        ap_set_content_type(r, apr_pstrmemdup(r->pool, header.Value.data(), header.Value.size()));
      } else if (SameText(header.Name, kConnectionHeader)) {
        if (SameText(header.Value, kCloseToken)) r->connection->keepalive = AP_CONN_CLOSE;
      } else if (!IsFraming(header.Name)) {
        apr_table_addn(r->headers_out, apr_pstrmemdup(r->pool, header.Name.data(), header.Name.size()),
                       apr_pstrmemdup(r->pool, header.Value.data(), header.Value.size()));
      }
    }
    apr_table_setn(r->headers_out, kNoSniffHeader, kNoSniff);
  }

 private:
  static bool IsFraming(std::string_view AName) {
    for (const std::string_view framing : kFramingHeaders)
      if (SameText(AName, framing)) return true;
    return false;
  }

  request_rec* FApache;
};

// A POST whose content type, up to its parameters, is "multipart/form-data" (any case, blanks allowed).
bool TakesUploadRoad(request_rec* r) {
  if (r->method_number != M_POST) return false;
  const char* type = apr_table_get(r->headers_in, "Content-Type");
  if (type == nullptr) return false;
  std::string_view value(type);
  return SameText(Trim(value.substr(0, value.find(';'))), kUploadContentType);
}

// Reads the body piece by piece into ATake (false: the piece could not be taken). Answers OK, 413 past ALimit,
// 400 when the client's body could not be read, 500 when a piece could not be taken.
template <class F>
int ReadBody(request_rec* r, std::uint64_t ALimit, F&& ATake) {
  if (!ap_should_client_block(r)) return OK;
  auto buffer = std::make_unique<char[]>(kReadChunk);
  std::uint64_t total = 0;
  for (;;) {
    const long got = ap_get_client_block(r, buffer.get(), kReadChunk);
    if (got == 0) return OK;
    if (got < 0) return HTTP_BAD_REQUEST;
    total += static_cast<std::uint64_t>(got);
    if (total > ALimit) {
      r->connection->keepalive = AP_CONN_CLOSE;
      return HTTP_REQUEST_ENTITY_TOO_LARGE;
    }
    if (!ATake(buffer.get(), static_cast<std::size_t>(got), total)) return HTTP_INTERNAL_SERVER_ERROR;
  }
}

// The dispatcher's verdict on a body its road takes none of (the path below the application's location, as the
// layer decodes it), before a byte of it is read; 0 takes it, as does a request without a body.
int BodyRefusal(request_rec* r, const std::string& AScriptName) {
  if (!r->read_chunked && r->remaining <= 0) return 0;
  std::string_view path = r->uri != nullptr ? r->uri : "/";
  path.remove_prefix(std::min(path.size(), AScriptName.size()));
  const char* type = apr_table_get(r->headers_in, kContentTypeHeader.data());
  return TKVServer::BodyRefusal(r->method, path, type != nullptr ? type : "");
}

// The request with its body read, or the status that refused it.
int ReceiveRequest(request_rec* r, const std::string& AScriptName, const TExtensionLimits& ALimits, TBodyHold& AHold,
                   std::unique_ptr<TApacheWebRequest>& VRequest) {
  if (const int setup = ap_setup_client_block(r, REQUEST_CHUNKED_DECHUNK); setup != OK) return setup;
  // Refused unread: the connection ends with the reply, so that Apache does not read the body either.
  if (const int refusal = BodyRefusal(r, AScriptName); refusal != 0) {
    r->connection->keepalive = AP_CONN_CLOSE;
    return refusal;
  }
  const bool upload = TakesUploadRoad(r);
  const std::uint64_t limit = upload ? ALimits.MaxUploadBytes : ALimits.MaxBodyBytes;
  const bool declared = !r->read_chunked;
  if (declared && static_cast<std::uint64_t>(r->remaining) > limit) {
    r->connection->keepalive = AP_CONN_CLOSE;
    return HTTP_REQUEST_ENTITY_TOO_LARGE;
  }
  if (!upload) {
    if (declared && !AHold.Hold(static_cast<std::uint64_t>(r->remaining))) return HTTP_SERVICE_UNAVAILABLE;
    std::string content;
    if (declared) content.reserve(static_cast<std::size_t>(r->remaining));
    bool refused = false;
    const int status = ReadBody(r, limit, [&](const char* AData, std::size_t ASize, std::uint64_t ATotal) {
      if (!AHold.Hold(ATotal)) return !(refused = true);
      content.append(AData, ASize);
      return true;
    });
    if (refused) return HTTP_SERVICE_UNAVAILABLE;
    if (status != OK) return status;
    VRequest = std::make_unique<TApacheWebRequest>(r, MakeRequestInfo(r, AScriptName, std::move(content)));
    return OK;
  }
  // A form post carrying files is never held in memory: its parser takes it as it arrives, else a spool file.
  VRequest = std::make_unique<TApacheWebRequest>(r, MakeRequestInfo(r, AScriptName, {}));
  TApacheWebRequest& request = *VRequest;
  if (TAbstractContentParser* parser = request.PushedContentParser()) {
    const int status = ReadBody(r, limit, [&](const char* AData, std::size_t ASize, std::uint64_t) {
      try {
        parser->FeedContent(std::string_view(AData, ASize));
      } catch (...) {
        return false;  // the parser keeps its own failures; anything else cannot let the body go on
      }
      request.CountPushed(ASize);
      return true;
    });
    if (status != OK) return status;
    parser->EndContent();
    return OK;
  }
  std::shared_ptr<TBodySpool> spool = TBodySpool::Create();
  if (!spool) return HTTP_SERVICE_UNAVAILABLE;
  const int status = ReadBody(r, limit, [&](const char* AData, std::size_t ASize, std::uint64_t) {
    return spool->Append(AData, ASize);
  });
  if (status != OK) return status;
  request.SetSpool(std::move(spool));
  return OK;
}

// Writes the reply's body: the whole ContentStream from its start when there is one, otherwise Content.
void SendBody(request_rec* r, TWebResponse& AResponse) {
  if (r->status == HTTP_NOT_MODIFIED || r->status == HTTP_NO_CONTENT) return;
  TStream* stream = AResponse.ContentStream();
  if (stream == nullptr) {
    ap_set_content_length(r, static_cast<apr_off_t>(AResponse.Content.size()));
    if (!r->header_only) ap_rwrite(AResponse.Content.data(), static_cast<int>(AResponse.Content.size()), r);
    return;
  }
  const std::int64_t size = stream->Size();
  ap_set_content_length(r, static_cast<apr_off_t>(size));
  if (r->header_only) return;
  stream->SetPosition(0);
  auto buffer = std::make_unique<char[]>(kReadChunk);
  std::int64_t left = size;
  while (left > 0) {
    std::int64_t got = 0;
    try {
      got = stream->Read(buffer.get(), std::min<std::int64_t>(left, kReadChunk));
    } catch (...) {
      got = 0;
    }
    if (got <= 0) break;  // the promised length cannot be kept: Apache ends the connection
    if (ap_rwrite(buffer.get(), static_cast<int>(got), r) < 0) break;
    left -= got;
  }
}

}  // namespace

int ServeApacheRequest(request_rec* r, const std::string& AScriptName, const TExtensionLimits& ALimits,
                       const TExtensionHandler& AHandler) {
  TBodyHold hold(ALimits.MaxBodyBytesTotal);
  std::unique_ptr<TApacheWebRequest> request;
  if (const int status = ReceiveRequest(r, AScriptName, ALimits, hold, request); status != OK) {
    if (status == HTTP_SERVICE_UNAVAILABLE) apr_table_setn(r->err_headers_out, kRetryAfterHeader, kRetryAfterSeconds);
    return status;
  }
  try {
    TApacheWebResponse response(*request, r);
    AHandler(*request, response);
    if (!response.Sent()) response.SendResponse();
    SendBody(r, response);
    return OK;
  } catch (const std::exception& E) {
    ap_log_rerror(KV_LOG_MARK, APLOG_ERR, 0, r, "korvella: %s", E.what());
  } catch (...) {
    ap_log_rerror(KV_LOG_MARK, APLOG_ERR, 0, r, "korvella: the handler failed");
  }
  // Nothing of the refused reply goes out: Apache answers with its own page.
  apr_table_clear(r->headers_out);
  r->status = HTTP_OK;
  r->status_line = nullptr;
  return HTTP_INTERNAL_SERVER_ERROR;
}

}  // namespace korvella
