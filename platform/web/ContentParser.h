// Request-body parsing of the web-dispatch layer: the bases that body parsers and their uploaded files derive
// from, the built-in parser for form-encoded bodies, and the registry through which other parsers (the multipart
// upload parser) offer themselves for the content types they understand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Object.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TStream;
class TWebRequest;

// One uploaded file of a request.
class TAbstractWebRequestFile : public TObject {
 public:
  KV_CLASS(TAbstractWebRequestFile, TObject)
  virtual std::string GetFieldName() const = 0;
  virtual std::string GetFileName() const = 0;
  virtual std::string GetContentType() const = 0;
  // The file's bytes; owned by the file.
  virtual TStream* GetStream() = 0;
  virtual std::int64_t GetFileSize() = 0;

  std::string FieldName() const { return GetFieldName(); }
  std::string FileName() const { return GetFileName(); }
  std::string ContentType() const { return GetContentType(); }
  TStream* Stream() { return GetStream(); }
};

// The uploaded files of a request, in the order they were sent.
class TAbstractWebRequestFiles : public TObject {
 public:
  KV_CLASS(TAbstractWebRequestFiles, TObject)
  virtual int GetCount() const = 0;
  // 0 <= Index < GetCount(); the list keeps ownership.
  virtual TAbstractWebRequestFile* GetItem(int Index) const = 0;

  int Count() const { return GetCount(); }
  TAbstractWebRequestFile* Items(int Index) const { return GetItem(Index); }
};

// Parses one request's body into fields and files. A parser class also provides
//   static bool CanParse(const TWebRequest& Request);
// and a constructor taking the request, and is offered to requests with RegisterContentParser<T>().
class TAbstractContentParser : public TObject {
 public:
  KV_CLASS(TAbstractContentParser, TObject)
  explicit TAbstractContentParser(TWebRequest& Request) : FWebRequest(Request) {}

  virtual TStrings& GetContentFields() = 0;
  virtual TAbstractWebRequestFiles& GetFiles() = 0;

  // A parser that can take the body as it arrives answers true. A host that receives the body in pieces may then
  // hand each piece over (FeedContent) and say when the body is complete (EndContent), before anyone asks for the
  // fields; the parser never reads that body from the request. Neither raises: a failure while fed is kept and
  // raised to whoever asks for the fields or files.
  virtual bool TakesPushedContent() const { return false; }
  virtual void FeedContent(std::string_view) {}
  virtual void EndContent() {}
  // While fed: the status the host answers with and stops reading the body at (413 for a limit, 403 for a body that
  // is not taken from this client), once the parser has refused the body; 0 while it takes it.
  virtual int PushRefusal() const { return 0; }
  // While fed: the bytes of the body the parser holds in memory (fields), for a host that bounds request memory.
  virtual std::int64_t HeldContentBytes() const { return 0; }

  // Whether the body broke its format or ended before its end, so that the fields and files hold only what came
  // before the break. Parses the body when it has not been yet.
  virtual bool ContentBroken() { return false; }

  TWebRequest& WebRequest() const { return FWebRequest; }

 private:
  TWebRequest& FWebRequest;
};

// The parser every request falls back to: a body sent as "application/x-www-form-urlencoded" (or without a
// content type) is decoded like a query string, including the bytes still to be read through ReadClient; any
// other body yields no fields. It never yields files.
class TContentParser : public TAbstractContentParser {
 public:
  KV_CLASS(TContentParser, TAbstractContentParser)
  explicit TContentParser(TWebRequest& Request);
  ~TContentParser() override;

  static bool CanParse(const TWebRequest&) { return true; }

  TStrings& GetContentFields() override;
  TAbstractWebRequestFiles& GetFiles() override;

 private:
  std::unique_ptr<TStringList> FContentFields;
  std::unique_ptr<TAbstractWebRequestFiles> FFiles;
};

// A registered parser class: its descriptor (identity and name), its CanParse and its factory.
struct TContentParserClass {
  TClass Class = nullptr;
  bool (*CanParse)(const TWebRequest& Request) = nullptr;
  std::unique_ptr<TAbstractContentParser> (*Create)(TWebRequest& Request) = nullptr;
};

// Offers a parser class to every later request. A request asks the registered classes in registration order and
// takes the first whose CanParse answers true; TContentParser serves when none does. Registering a class again
// changes nothing. Meant for start-up; safe against requests running at the same time.
void RegisterContentParser(const TContentParserClass& ParserClass);

template <class T>
void RegisterContentParser() {
  RegisterContentParser(TContentParserClass{
      &T::StaticClass(), &T::CanParse,
      [](TWebRequest& Request) -> std::unique_ptr<TAbstractContentParser> { return std::make_unique<T>(Request); }});
}

// The parser for Request: the first registered class that can parse it, else a TContentParser.
std::unique_ptr<TAbstractContentParser> CreateContentParser(TWebRequest& Request);

}  // namespace korvella
