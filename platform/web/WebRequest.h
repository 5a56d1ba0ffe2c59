// The request half of the web-dispatch layer: TWebRequest, the one view of an HTTP request that the dispatcher and
// the framework read (method, path, query, headers, body), with its decoded query, body and cookie fields.
//
// A hosting program derives from TWebRequest and hands the raw request over as a TWebRequestInfo; everything the
// framework reads is derived from that here, so every host decodes the same way. The base holds no socket code.
//
// Decoding of outside input (query strings, form bodies, Cookie headers) never fails on odd bytes: a "%" that is
// not followed by two hexadecimal digits is kept as it is, NUL and non-UTF-8 bytes are kept as bytes, and a list
// that would grow beyond MaxRequestFields entries raises EWebRequestError instead. Names and values are not limited
// in length here: the host's limits on header and body size bound them.
//
// A request belongs to the one thread that serves it; its lazily decoded lists are not guarded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TAbstractContentParser;
class TAbstractWebRequestFiles;

// A request that cannot be decoded within the layer's limits.
KV_DECLARE_EXCEPTION(EWebRequestError, Exception);

// The most name=value entries one decoded list (query, body or cookies) may hold.
inline constexpr int MaxRequestFields = 10000;

// The request method as the dispatcher's action items select it; methods without their own value are mtAny.
enum TMethodType { mtAny, mtGet, mtPut, mtPost, mtHead };

// One header line: a name and its value, as received or as to be sent.
struct THTTPHeader {
  std::string Name;
  std::string Value;
  bool operator==(const THTTPHeader&) const = default;
};
using THTTPHeaders = std::vector<THTTPHeader>;

// What a host knows about a request before the framework looks at it.
struct TWebRequestInfo {
  std::string Method = "GET";
  // The request target as sent: a path with an optional "?" and query ("/a/b?x=1"), or the absolute form
  // ("http://host/a/b?x=1"), whose scheme and authority are ignored.
  std::string Target = "/";
  std::string ProtocolVersion = "HTTP/1.1";
  THTTPHeaders Headers;
  // The body bytes already received (all of it, for a host that reads whole bodies).
  std::string Content;
  std::string RemoteAddr;
  // The address the request came in on (the connection's own end); "" when the host does not tell.
  std::string LocalAddr;
  int ServerPort = 80;
  bool Secure = false;  // received over TLS
  // The path prefix under which the application is mounted, written as the target writes it (%-encoded, so that
  // the path below it is found by comparing like with like, and the URLs made from it are URLs); "" for a
  // stand-alone server.
  std::string ScriptName;
};

class TWebRequest : public TObject {
 public:
  KV_CLASS(TWebRequest, TObject)
  ~TWebRequest() override;

  const std::string& Method() const { return FInfo.Method; }
  TMethodType MethodType() const { return FMethodType; }
  const std::string& ProtocolVersion() const { return FInfo.ProtocolVersion; }

  // The path of the target as sent (still %-encoded), without the query; "/?a=1" gives "/".
  const std::string& URL() const { return FURL; }
  // The path with %XX decoded ("+" stays "+"), after ScriptName when the path lies below it.
  const std::string& PathInfo() const { return FPathInfo; }
  // The query as sent (still encoded), without the "?".
  const std::string& Query() const { return FQuery; }
  const std::string& ScriptName() const { return FInfo.ScriptName; }

  // The host name of the Host header without its port. A name that holds anything but letters, digits, ".",
  // "-" and "_" (or a bracketed IPv6 literal) is answered as "" so that it cannot reach markup or redirects.
  const std::string& Host() const { return FHost; }
  std::string Referer() const { return GetFieldByName("Referer"); }
  std::string UserAgent() const { return GetFieldByName("User-Agent"); }
  std::string Authorization() const { return GetFieldByName("Authorization"); }
  std::string ContentType() const { return GetFieldByName("Content-Type"); }

  const std::string& RemoteAddr() const { return FInfo.RemoteAddr; }
  const std::string& LocalAddr() const { return FInfo.LocalAddr; }
  int ServerPort() const { return FInfo.ServerPort; }
  bool IsSecure() const { return FInfo.Secure; }
  // "https" over TLS, else "http".
  std::string Scheme() const { return IsSecure() ? "https" : "http"; }

  // The body bytes held so far. A host that streams may hold less than ContentLength; ReadClient yields the rest.
  const std::string& Content() const { return FInfo.Content; }
  // The length of the whole body: what Content holds plus what ReadClient can still deliver. The declared
  // Content-Length header is not trusted for this (it stays readable through GetFieldByName).
  std::int64_t ContentLength() const;
  // Reads up to Count further body bytes into Buffer; returns how many (0 at the end of the body).
  virtual int ReadClient(void* Buffer, int Count);

  // Any request header by name, ignoring case; several lines of one name are joined with ", " ("; " for
  // Cookie). "" when absent. Only header names are known: no server-variable names are translated.
  virtual std::string GetFieldByName(std::string_view Name) const;
  const THTTPHeaders& Headers() const { return FInfo.Headers; }

  // The query's name=value entries, decoded ("+" is a blank, %XX a byte), repeated names kept in order.
  TStrings& QueryFields();
  // The body's fields, decoded on first use by the content parser registered for the request's content type
  // (a form-encoded body by default). Changeable: the dispatcher edits its parameter list in place.
  TStrings& ContentFields();
  // The name=value pairs of the Cookie header(s), in the order sent, duplicates kept.
  TStrings& CookieFields();
  // Visit(name, value) for each named cookie in the order sent, as CookieFields holds them (a cookie without "="
  // names nothing and is passed over), until Visit returns true. The request's own readers ask for two or three
  // cookies: read from the header in place, most cookies need neither a decoding nor a copy. Once CookieFields has
  // been read, its lines are visited, so that what was changed there counts. The views last until the next call.
  template <class F>
  void ForEachCookie(F&& Visit) {
    VisitCookies([](void* AVisit, std::string_view AName,
                    std::string_view AValue) { return (*static_cast<std::remove_reference_t<F>*>(AVisit))(AName, AValue); },
                 &Visit);
  }
  // Whether cookie names are told apart by case (only when CookieFields was read and made case-sensitive).
  bool CookieNamesCaseSensitive() const { return FCookieFields != nullptr && FCookieFields->CaseSensitive(); }
  // The uploaded files found by the content parser (none unless a multipart parser is registered).
  TAbstractWebRequestFiles& Files();
  // Whether the body broke its format or ended before its end (see TAbstractContentParser::ContentBroken): the
  // fields and files then hold only what came before the break. Parses the body when it has not been yet.
  bool ContentBroken();
  // For a host that receives the body in pieces: the request's content parser when it takes the body as it arrives
  // (see TAbstractContentParser::TakesPushedContent), else null. Asked before any body byte is handed over.
  TAbstractContentParser* PushedContentParser();

 protected:
  explicit TWebRequest(TWebRequestInfo Info);
  // The number of body bytes ReadClient can still deliver; 0 for a host that hands over whole bodies.
  virtual std::int64_t UnreadContentLength() const { return 0; }
  // The number of body bytes the host handed straight to the content parser (counted in ContentLength).
  virtual std::int64_t PushedContentLength() const { return 0; }

 private:
  TAbstractContentParser& ContentParser();
  std::string HeaderValue(std::string_view Name) const;
  using TCookieVisitor = bool (*)(void* AVisit, std::string_view AName, std::string_view AValue);
  void VisitCookies(TCookieVisitor AVisitor, void* AVisit);
  // The Cookie header(s) joined, read once.
  const std::string& CookieHeader();

  TWebRequestInfo FInfo;
  TMethodType FMethodType = mtAny;
  std::string FURL;
  std::string FPathInfo;
  std::string FQuery;
  std::string FHost;
  std::unique_ptr<TStringList> FQueryFields;
  std::unique_ptr<TStringList> FCookieFields;
  std::string FCookieHeader;
  bool FCookieHeaderRead = false;
  std::string FCookieScratch;  // the decoded line of a cookie that holds an escape, while it is visited
  std::unique_ptr<TAbstractContentParser> FContentParser;
};

// The decoded path of a request target (PathInfo as a request made from it reads it): without the query, the
// scheme and authority of an absolute-form target, and ScriptName when the path lies below it; "/" for none.
std::string RequestPathOf(std::string_view Target, std::string_view ScriptName = {});

// The refusal of a decoded list that would hold more than MaxRequestFields entries.
EWebRequestError TooManyRequestFields();

// Method name to TMethodType ("GET" -> mtGet; names compare exactly, as HTTP methods are case-sensitive).
TMethodType MethodTypeOf(std::string_view Method);

// Appends the entries of a form-encoded text ("a=1&b=x+y&c") to Fields: split at "&", empty items skipped, then
// "+" and %XX decoded in names and values; an item without "=" is kept as it is (decoded). Raises
// EWebRequestError, leaving Fields as it was, when Fields would hold more than MaxRequestFields entries.
void ExtractFormFields(std::string_view Text, TStrings& Fields);

// Appends the cookies of a Cookie header ("a=1; b=\"x y\"") to Fields as name=value: split at ";", blanks around
// names and values dropped, one pair of double quotes around a value removed, %XX decoded ("+" kept), empty items
// skipped. Same limit as ExtractFormFields.
void ExtractCookieFields(std::string_view Header, TStrings& Fields);

}  // namespace korvella
