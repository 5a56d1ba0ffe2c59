// Beast <-> web-layer bridge of the listener (see WebExchange.h).
#include "host/WebExchange.h"

#include "host/BodySpool.h"
#include "host/HostWebRequest.h"
#include "platform/rtl/Streams.h"
#include "platform/web/ContentParser.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

namespace korvella {

namespace {

constexpr std::string_view ConnectionHeader = "Connection";
constexpr std::string_view CloseToken = "close";
// Header lines the listener writes itself for every reply, from the body it really sends.
constexpr std::array<std::string_view, 3> ListenersOwnHeaders{"Content-Length", "Transfer-Encoding",
                                                              "X-Content-Type-Options"};
// Room for the lines the listener adds after the handler's (nosniff and the length).
constexpr std::size_t ListenersLinesBytes = 64;
// Streams up to this size are sent from memory (see THostWebResponse::TakeWhole).
constexpr std::int64_t HeldStreamBytes = 64 * 1024;

TWebRequestInfo MakeRequestInfo(const TConnectionInfo& Connection, const TBeastRequest::header_type& Request,
                                std::string Content) {
  TWebRequestInfo Info;
  Info.Method = std::string(Request.method_string());
  Info.Target = std::string(Request.target());
  Info.ProtocolVersion = Request.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
  Info.Headers.reserve(static_cast<std::size_t>(std::distance(Request.begin(), Request.end())));
  for (const auto& Field : Request)
    Info.Headers.push_back({std::string(Field.name_string()), std::string(Field.value())});
  Info.Content = std::move(Content);
  Info.RemoteAddr = Connection.RemoteAddr;
  Info.ServerPort = Connection.LocalPort;
  Info.LocalAddr = Connection.LocalAddr;
  Info.Secure = Connection.Secure;
  return Info;
}

// An upload handed to the request's content parser as it arrives; the request, made from the head before the
// body, goes on to the handler.
class TPushedBody : public TBodySink {
 public:
  TPushedBody(std::unique_ptr<THostWebRequest> Request, TAbstractContentParser& Parser)
      : FRequest(std::move(Request)), FParser(Parser) {}

  bool Append(const char* Data, std::size_t Size) override {
    if (FFailed) return false;
    try {
      FParser.FeedContent(std::string_view(Data, Size));
    } catch (...) {
      FFailed = true;  // the parser keeps its own failures; anything else cannot let the body go on
      return false;
    }
    FRequest->CountPushed(Size);
    // A body the parser refused is not read any further: the client gets the refusal at once.
    FRefusal = static_cast<unsigned>(std::max(0, FParser.PushRefusal()));
    FFailed = FRefusal != 0;
    return !FFailed;
  }

  void End() override { FParser.EndContent(); }
  bool Failed() const override { return FFailed; }
  unsigned Refusal() const override { return FRefusal; }
  std::uint64_t HeldBytes() const override {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, FParser.HeldContentBytes()));
  }

  std::unique_ptr<THostWebRequest> TakeRequest() { return std::move(FRequest); }

 private:
  std::unique_ptr<THostWebRequest> FRequest;
  TAbstractContentParser& FParser;
  bool FFailed = false;
  unsigned FRefusal = 0;
};

// RFC 9110 reason-phrase: blanks, tabs and visible bytes (obs-text included), nothing that ends the line.
bool IsValidReason(std::string_view Reason) {
  return std::none_of(Reason.begin(), Reason.end(), [](char C) {
    const auto Byte = static_cast<unsigned char>(C);
    return (Byte < 0x20 && Byte != '\t') || Byte == 0x7F;
  });
}

// The bytes of a header name: visible ASCII but the separators. A table, because every header of every reply is
// checked byte by byte.
constexpr std::array<bool, 256> HeaderNameBytes = [] {
  constexpr std::string_view Separators = "()<>@,;:\\\"/[]?={} \t";
  std::array<bool, 256> Table{};
  for (int Byte = 0x21; Byte < 0x7F; ++Byte)
    Table[static_cast<std::size_t>(Byte)] = Separators.find(static_cast<char>(Byte)) == std::string_view::npos;
  return Table;
}();

// The bytes a header value may not hold: those that would end its line, or the text.
constexpr std::array<bool, 256> ValueStopBytes = [] {
  std::array<bool, 256> Table{};
  Table['\r'] = Table['\n'] = Table['\0'] = true;
  return Table;
}();

// The web layer already refuses these; the check is repeated here because a malformed line on the wire would
// let one reply smuggle another, whoever built the headers.
bool IsValidHeader(const THTTPHeaderView& Header) {
  if (Header.Name.empty()) return false;
  for (const char C : Header.Name)
    if (!HeaderNameBytes[static_cast<unsigned char>(C)]) return false;
  for (const char C : Header.Value)
    if (ValueStopBytes[static_cast<unsigned char>(C)]) return false;
  return true;
}

// Writes what the handler sends straight into the listener's reply, once the whole reply is found valid.
class THostWebResponse : public TWebResponse {
 public:
  KV_CLASS(THostWebResponse, TWebResponse)
  THostWebResponse(TWebRequest& Request, TBeastResponse& Reply) : TWebResponse(Request), FReply(Reply) {}

  // The stream that the reply still has to read its body from, once the handler is done; null for none.
  TStream* PendingStream() const { return FPendingStream; }
  std::uint64_t PendingLength() const { return FPendingLength; }

  // Whether the send step refused the reply (the web layer marks it sent before calling it).
  bool SendFailed() const { return FSendFailed; }

 protected:
  void DoSendHeaderViews(const THTTPHeaderViews& Headers) override {
    try {
      Fill(Headers);
    } catch (...) {
      FSendFailed = true;
      throw;
    }
  }

 private:
  // The listener's reply comes with its version and keep-alive set and nothing else. A refusal leaves it to be
  // replaced by the listener's own error reply.
  void Fill(const THTTPHeaderViews& Headers) {
    FReply.result(static_cast<unsigned>(StatusCode));  // raises std::invalid_argument beyond 999
    const std::string Reason = ReasonPhrase();
    if (!IsValidReason(Reason))
      throw EHeaderValueError("Invalid reason phrase for status " + std::to_string(StatusCode));
    for (const THTTPHeaderView& Header : Headers)
      if (!IsValidHeader(Header)) throw EHeaderValueError("Invalid header line '" + std::string(Header.Name) + "'");
    // The status's own text is what the reply writes when it is given none.
    if (Reason != boost::beast::http::obsolete_reason(FReply.result())) FReply.reason(Reason);
    // The lines go into the reply as one text, written as it is: a field per line would cost a heap block and a
    // tree insert each, on every reply.
    // The text is sized once and each line copied into place.
    std::string& Head = FReply.body().Head;
    const std::size_t Start = Head.size();
    const std::size_t Lines = HeadSize(Headers);
    Head.reserve(Start + Lines + ListenersLinesBytes);
    Head.resize(Start + Lines);
    char* End = Head.data() + Start;
    for (const THTTPHeaderView& Header : Headers)
      if (Writes(FReply, Header)) End = PutHeadLine(End, Header.Name, Header.Value);
    Head.resize(static_cast<std::size_t>(End - Head.data()));
    SetBody(FReply);
  }

  static std::size_t HeadSize(const THTTPHeaderViews& Headers) {
    std::size_t Size = 0;
    for (const THTTPHeaderView& Header : Headers) Size += Header.Name.size() + Header.Value.size() + HeadLineExtra;
    return Size;
  }

  // Whether the handler's line goes into the reply as it is.
  static bool Writes(TBeastResponse& Reply, const THTTPHeaderView& Header) {
    // Framing and connection handling belong to the listener; a handler can only ask to close.
    if (boost::beast::iequals(Header.Name, ConnectionHeader)) {
      if (boost::beast::iequals(Header.Value, CloseToken)) Reply.keep_alive(false);
      return false;
    }
    // The listener replaces these with its own from the body it sends, as it does for fields.
    return !IsListenersOwn(Header.Name);
  }

  static bool IsListenersOwn(std::string_view Name) {
    return std::any_of(ListenersOwnHeaders.begin(), ListenersOwnHeaders.end(),
                       [Name](std::string_view Own) { return boost::beast::iequals(Own, Name); });
  }

  void SetBody(TBeastResponse& Reply) {
    FPendingStream = nullptr;
    TStream* Stream = ContentStream();
    if (!Stream) return Reply.body().SetData(Content);
    const std::int64_t Size = Stream->Size();
    // A stream the reply does not own may be freed by its owner as soon as dispatch ends: copy it now.
    if (!FreeContentStream) {
      Stream->SetPosition(0);
      return Reply.body().SetData(Stream->ReadBytesAsString(Size));
    }
    if (Size <= HeldStreamBytes && TakeWhole(*Stream, Size, Reply)) return;
    FPendingStream = Stream;
    FPendingLength = static_cast<std::uint64_t>(std::max<std::int64_t>(Size, 0));
    Reply.body().SetData({});
  }

  // A stream as small as one piece of a streamed reply (a rendered page, most often) is read now: the listener then
  // writes it from one header block of its own, without turning the header lines into fields and pulling the body
  // through the serializer. A stream that does not yield its whole size is left to the streamed road, which ends
  // the connection where the bytes stop, as it always did.
  static bool TakeWhole(TStream& Stream, std::int64_t Size, TBeastResponse& Reply) {
    try {
      Stream.SetPosition(0);
      std::string Bytes = Stream.ReadBytesAsString(Size);
      if (static_cast<std::int64_t>(Bytes.size()) != Size) return false;
      Reply.body().SetData(std::move(Bytes));
      return true;
    } catch (...) {
      return false;
    }
  }

  TBeastResponse& FReply;
  TStream* FPendingStream = nullptr;
  std::uint64_t FPendingLength = 0;
  bool FSendFailed = false;
};

// Keeps the request/response pair alive while the reply's body is being read from the response's stream on the
// connection's strand, after the handler has returned.
struct TExchange {
  TExchange(std::unique_ptr<THostWebRequest> TheRequest, TBeastResponse& Reply)
      : Request(std::move(TheRequest)), Response(*Request, Reply) {}
  std::unique_ptr<THostWebRequest> Request;
  THostWebResponse Response;
};

// The web-layer request for a received Beast request: the one its upload's parser was fed through, or a new one.
std::unique_ptr<THostWebRequest> WebRequestOf(const TConnectionInfo& Connection, TBeastRequest& Request) {
  const std::shared_ptr<TBodySink>& Sink = Request.body().Sink;
  if (auto* Pushed = dynamic_cast<TPushedBody*>(Sink.get()))
    if (auto Made = Pushed->TakeRequest()) return Made;
  return std::make_unique<THostWebRequest>(MakeRequestInfo(Connection, Request, std::move(Request.body().Data)),
                                           std::dynamic_pointer_cast<TBodySpool>(Sink));
}

TSourceBody::TReader MakeStreamReader(std::shared_ptr<TExchange> Exchange, TStream* Stream) {
  Stream->SetPosition(0);
  return [Exchange = std::move(Exchange), Stream](char* Dest, std::size_t Size) -> std::size_t {
    // Replaced or dropped after it was sent: the promised length can no longer be kept.
    if (Exchange->Response.ContentStream() != Stream) return 0;
    try {
      const std::int64_t Got = Stream->Read(Dest, static_cast<std::int64_t>(Size));
      return Got > 0 ? static_cast<std::size_t>(Got) : 0;
    } catch (...) {
      return 0;  // ends the connection: the header already promised the length
    }
  };
}

}  // namespace

std::shared_ptr<TBodySink> MakeUploadSink(const TConnectionInfo& Connection,
                                          const TBeastRequest::header_type& Request) {
  auto WebRequest = std::make_unique<THostWebRequest>(MakeRequestInfo(Connection, Request, {}), nullptr);
  TAbstractContentParser* Parser = WebRequest->PushedContentParser();
  if (!Parser) return nullptr;
  return std::make_shared<TPushedBody>(std::move(WebRequest), *Parser);
}

void RunWebHandler(const THttpHandler& Handler, const TConnectionInfo& Connection, TBeastRequest& Request,
                   TBeastResponse& Reply) {
  auto Exchange = std::make_shared<TExchange>(WebRequestOf(Connection, Request), Reply);
  Handler(*Exchange->Request, Exchange->Response);
  if (!Exchange->Response.Sent()) Exchange->Response.SendResponse();
  // A handler that swallowed the refusal must not get the empty default reply sent in its place.
  if (Exchange->Response.SendFailed()) throw EHeaderValueError("The reply was refused");
  if (TStream* Stream = Exchange->Response.PendingStream()) {
    const std::uint64_t Length = Exchange->Response.PendingLength();
    Reply.body().SetReader(MakeStreamReader(std::move(Exchange), Stream), Length);
  }
}

}  // namespace korvella
