// The reply half of the web-dispatch layer: TWebResponse (status, body as text or stream, header properties,
// custom headers, cookies) and the one place where all of it becomes header lines (BuildHeaders).
//
// Sending is a hook: SendResponse validates the headers, marks the reply as sent and calls the host's
// DoSendResponse once with the header lines. A host writes (or collects) the reply there, and after dispatch calls
// SendResponse itself when the dispatcher did not. The body to send is the whole ContentStream from its start
// when there is one, otherwise Content; its length is taken from that final body, never from ContentLength.
//
// Header values are refused (EHeaderValueError) when they hold CR, LF or NUL, and so are header names that are not
// HTTP tokens: no outside text can end a header line or start another one.
//
// A response belongs to the one thread that serves its request.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/web/WebRequest.h"

namespace korvella {

class TWebResponse;

// One header line as views: into the reply's own fields and custom header lines, and into texts made for one send
// (content type, dates, cookies), valid while the send that made them runs.
struct THTTPHeaderView {
  std::string_view Name;
  std::string_view Value;
};
using THTTPHeaderViews = std::vector<THTTPHeaderView>;

// A header name or value that would break the header block.
KV_DECLARE_EXCEPTION(EHeaderValueError, Exception);

// The SameSite attribute of a cookie; cssDefault writes none.
enum TCookieSameSite { cssDefault, cssLax, cssStrict, cssNone };

// One cookie to set. Defaults: HttpOnly and SameSite=Lax; Secure when added to the reply of a TLS request.
class TCookie : public TObject {
 public:
  KV_CLASS(TCookie, TObject)
  std::string Name;
  std::string Value;
  std::string Domain;
  std::string Path;
  // Written as it is, labelled GMT (callers pass universal time); at or below 0: no expiry (a session cookie).
  TDateTime Expires = -1;
  bool Secure = false;
  bool HttpOnly = true;
  TCookieSameSite SameSite = cssLax;

  // The Set-Cookie value: "name=value; domain=D; path=P; expires=E" + "; HttpOnly" + "; Secure" +
  // "; SameSite=Lax", each part only when set. Bytes of the name outside the HTTP token characters, and bytes of
  // the value outside the cookie-octet range (and "%"), are written as %XX, which ExtractCookieFields decodes.
  // A domain or path holding ";" or a control byte raises EHeaderValueError.
  std::string HeaderValue() const;
};

// The cookies of one reply, in the order added; owns them.
class TCookieCollection : public TObject {
 public:
  KV_CLASS(TCookieCollection, TObject)
  explicit TCookieCollection(TWebResponse* Response = nullptr) : FResponse(Response) {}

  // A new cookie at the end, with the defaults above.
  TCookie& Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index out of range.
  TCookie& Items(int Index) const;
  TCookie& operator[](int Index) const { return Items(Index); }
  void Delete(int Index);
  void Clear() { FItems.clear(); }

 private:
  TWebResponse* FResponse;
  std::vector<std::unique_ptr<TCookie>> FItems;
};

class TWebResponse : public TObject {
 public:
  KV_CLASS(TWebResponse, TObject)
  ~TWebResponse() override;

  TWebRequest& HTTPRequest() const { return FHTTPRequest; }

  // --- status ---------------------------------------------------------------------------------------------------
  int StatusCode = 200;
  // "" sends the standard text of StatusCode.
  std::string ReasonString;
  // ReasonString, or the standard text of StatusCode when it is empty.
  std::string ReasonPhrase() const;
  // "HTTP/1.1" unless the request came as HTTP/1.0.
  std::string Version;

  // --- body -----------------------------------------------------------------------------------------------------
  std::string Content;
  std::string ContentType = "text/html";
  // The character set a text body is declared in when ContentType names none: "text/html" goes out as
  // "text/html; charset=utf-8". Text is UTF-8 throughout, so that is the default; empty declares none.
  std::string CharSet = "utf-8";
  // ContentType as the header sends it (with CharSet added to a text type that names no character set).
  std::string DeclaredContentType() const;
  std::string ContentEncoding;
  // The body's length for the framework's own bookkeeping (never sent as it is): the value last given to
  // SetContentLength, else the size of ContentStream when there is one, else the length of Content. Giving a
  // new content stream forgets a value given before; SetContentLength(-1) does too.
  std::int64_t ContentLength() const;
  void SetContentLength(std::int64_t Value) { FContentLength = Value < 0 ? -1 : Value; }

  // The body stream, or null. A stream given here replaces Content as the body.
  TStream* ContentStream() const { return FContentStream.get(); }
  // Takes Stream (null clears); the previous stream is freed unless FreeContentStream is false.
  void SetContentStream(std::unique_ptr<TStream> Stream);
  // While false, the reply lets go of its stream without freeing it (when replaced or when the reply dies): the
  // code that set it keeps it alive and frees it itself.
  bool FreeContentStream = true;

  // --- header properties (each written only when set) -----------------------------------------------------------
  std::string Location;
  std::string Server;
  std::string WWWAuthenticate;  // "Basic"; written with ` realm="Realm"` when Realm is set
  std::string Realm;
  // Local times, written in universal time as RFC 1123 dates; at or below 0: not written.
  TDateTime Date = -1;
  TDateTime Expires = -1;
  TDateTime LastModified = -1;

  // Further headers as "Name=Value" lines ("Name: Value" is accepted too). A line without either separator is not
  // sent. A custom header replaces the property
  // header of the same name; "Content-Length" and "Transfer-Encoding" lines are not sent (the host frames the
  // body).
  TStringList CustomHeaders;
  // Sets (or with an empty Value removes) the custom header Name.
  void SetCustomHeader(std::string_view Name, std::string_view Value);
  // As SetCustomHeader for each of Headers in turn; the lines that are new join the list in one step, without a
  // copy each.
  void SetCustomHeaders(std::span<const THTTPHeaderView> Headers);

  TCookieCollection Cookies{this};

  // Set by the application's dispatcher for a reply that must leave uncompressed (the page that starts a session);
  // never sent.
  bool NoCompression = false;

  // --- sending --------------------------------------------------------------------------------------------------
  // Every header line to send, in this order: Location, Content-Type, Content-Encoding, WWW-Authenticate, Date,
  // Expires, Last-Modified, Server, the custom headers in list order, then one Set-Cookie per cookie. Neither
  // Content-Length nor the status line is included. Raises EHeaderValueError as described above.
  THTTPHeaders BuildHeaders() const;

  // Builds the headers (raising before anything is sent when they are refused), marks the reply sent and hands it
  // to the host (DoSendResponse); once sent, nothing more happens.
  void SendResponse();
  // Status 302 with Location := URI, then SendResponse.
  void SendRedirect(std::string_view URI);
  bool Sent() const { return FSent; }

 protected:
  explicit TWebResponse(TWebRequest& Request);
  // The host's send step with the validated header lines; called at most once per reply, after the reply is
  // marked sent (a send that fails half-way cannot be repeated).
  virtual void DoSendResponse(const THTTPHeaders& Headers) { (void)Headers; }
  // The same step with the lines as views, for a host that copies them straight into its own reply; the views
  // last until it returns. By default the lines are copied and handed to DoSendResponse.
  virtual void DoSendHeaderViews(const THTTPHeaderViews& Headers);

 private:
  // The texts the header lines of one send are made of where the reply holds none to point at.
  struct THeaderTexts;
  // The lines BuildHeaders describes, as views into the reply and into Texts, checked.
  void CollectHeaders(THeaderTexts& Texts, THTTPHeaderViews& Headers) const;
  // The index of the custom header line named Name, as the list matches names; -1 for none.
  int CustomHeaderIndex(std::string_view Name) const;
  void ReleaseContentStream() noexcept;

  TWebRequest& FHTTPRequest;
  std::unique_ptr<TStream> FContentStream;
  std::int64_t FContentLength = -1;
  bool FSent = false;
};

// The standard reason text of an HTTP status code ("OK", "Not Found"); "" for codes without one.
std::string StatusText(int StatusCode);

}  // namespace korvella
