// The form-body parser every request falls back to, and the registry of the other body parsers.
#include "platform/web/ContentParser.h"

#include <mutex>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/web/WebRequest.h"

namespace korvella {

namespace {

constexpr std::string_view FormMediaType = "application/x-www-form-urlencoded";
constexpr int ReadChunk = 64 * 1024;

// The files list of a body that cannot carry files.
class TNoWebRequestFiles : public TAbstractWebRequestFiles {
 public:
  int GetCount() const override { return 0; }
  TAbstractWebRequestFile* GetItem(int Index) const override {
    throw EListError(Format("List index out of bounds (%d)", Index));
  }
};

bool IsFormBody(const TWebRequest& Request) {
  const std::string Type = Request.ContentType();
  const std::string_view MediaType = TrimView(std::string_view(Type).substr(0, Type.find(';')));
  // Browsers send the type as it is written here: the byte comparison answers before the one in any case.
  return MediaType.empty() || MediaType == FormMediaType || SameText(MediaType, FormMediaType);
}

// Content plus whatever ReadClient still delivers, up to ContentLength.
std::string WholeBody(TWebRequest& Request) {
  std::string Body = Request.Content();
  const std::int64_t Expected = Request.ContentLength();
  std::string Chunk(ReadChunk, '\0');
  while (static_cast<std::int64_t>(Body.size()) < Expected) {
    const int Read = Request.ReadClient(Chunk.data(), ReadChunk);
    if (Read <= 0) break;
    Body.append(Chunk.data(), static_cast<std::size_t>(Read));
  }
  return Body;
}

// The fields of a form-encoded body. Most bodies arrive whole and are read where the request holds them; only one
// that did not is gathered into a copy first.
void ExtractBodyFields(TWebRequest& Request, TStrings& Fields) {
  if (static_cast<std::int64_t>(Request.Content().size()) >= Request.ContentLength()) {
    ExtractFormFields(Request.Content(), Fields);
    return;
  }
  ExtractFormFields(WholeBody(Request), Fields);
}

struct TParserRegistry {
  std::mutex Lock;
  std::vector<TContentParserClass> Classes;
};

TParserRegistry& Registry() {
  static TParserRegistry Instance;
  return Instance;
}

}  // namespace

TContentParser::TContentParser(TWebRequest& Request) : TAbstractContentParser(Request) {}

TContentParser::~TContentParser() = default;

TStrings& TContentParser::GetContentFields() {
  if (!FContentFields) {
    auto Fields = std::make_unique<TStringList>();
    if (IsFormBody(WebRequest())) ExtractBodyFields(WebRequest(), *Fields);
    FContentFields = std::move(Fields);
  }
  return *FContentFields;
}

TAbstractWebRequestFiles& TContentParser::GetFiles() {
  if (!FFiles) FFiles = std::make_unique<TNoWebRequestFiles>();
  return *FFiles;
}

void RegisterContentParser(const TContentParserClass& ParserClass) {
  TParserRegistry& Reg = Registry();
  const std::lock_guard Guard(Reg.Lock);
  for (const TContentParserClass& Known : Reg.Classes)
    if (Known.Class == ParserClass.Class) return;
  Reg.Classes.push_back(ParserClass);
}

std::unique_ptr<TAbstractContentParser> CreateContentParser(TWebRequest& Request) {
  std::vector<TContentParserClass> Classes;
  {
    TParserRegistry& Reg = Registry();
    const std::lock_guard Guard(Reg.Lock);
    Classes = Reg.Classes;
  }
  for (const TContentParserClass& Candidate : Classes)
    if (Candidate.CanParse(Request)) return Candidate.Create(Request);
  return std::make_unique<TContentParser>(Request);
}

}  // namespace korvella
