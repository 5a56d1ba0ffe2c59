// Multipart bodies read in pieces from the request (what it holds, then ReadClient), files written into temporary
// files as they arrive, and the shared table of temporary-file holders.
#include "Lib/server/KVFileParser.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVMultipartReader.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/WebRequest.h"

namespace korvella {

namespace {

constexpr const char* kIncorrectUnlock = "Incorrect unlock";
constexpr const char* kNoFileName = "A file name is needed to save an upload";
constexpr const char* kTooLarge = "The upload is larger than the server accepts";
constexpr std::string_view kMultipart = "MULTIPART/FORM-DATA";
constexpr std::string_view kBoundary = "boundary";
constexpr const char* kTempPrefix = "MIME";
constexpr const char* kDefaultContentType = "application/octet-stream";
constexpr int kReadPiece = 64 * 1024;

std::atomic<std::int64_t> GMaxUploadSize{TKVFileParser::DefaultMaxUploadSize};

// Temporary file name -> number of holders beyond the first.
struct THolders {
  std::mutex Lock;
  std::map<std::string, int> Extra;
};

THolders& Holders() {
  static THolders holders;
  return holders;
}

}  // namespace

void RegisterTempFileHolder(const std::string& AFileName) {
  THolders& holders = Holders();
  std::lock_guard<std::mutex> guard(holders.Lock);
  holders.Extra.emplace(AFileName, 0);
}

void AddTempFileHolder(const std::string& AFileName) {
  THolders& holders = Holders();
  std::lock_guard<std::mutex> guard(holders.Lock);
  auto found = holders.Extra.find(AFileName);
  if (found == holders.Extra.end()) throw Exception(kIncorrectUnlock);
  ++found->second;
}

void ReleaseTempFileHolder(const std::string& AFileName) {
  THolders& holders = Holders();
  std::lock_guard<std::mutex> guard(holders.Lock);
  auto found = holders.Extra.find(AFileName);
  if (found == holders.Extra.end()) throw Exception(kIncorrectUnlock);
  if (found->second > 0) {
    --found->second;
    return;
  }
  holders.Extra.erase(found);
  DeleteFile(AFileName);
}

std::string SanitizeUploadFileName(std::string_view AName) {
  const std::size_t cut = AName.find_last_of("/\\");
  if (cut != std::string_view::npos) AName.remove_prefix(cut + 1);
  std::string name;
  for (const char c : AName)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name += c;
  if (name == "." || name == "..") return {};
  return name;
}

// ---- THTTPFile -------------------------------------------------------------------------------------------------

namespace {

// Where a new upload goes: the session's own folder when the request is already bound to its session; a body read
// before the session is known (the dispatcher reads the fields first) goes to the server's private cache folder,
// whose "MIME" files are never served.
bool InSessionFolder() { return GGetWebApplicationThreadVar && GGetWebApplicationThreadVar() != nullptr; }

}  // namespace

THTTPFile::THTTPFile() : FTmpFileName(TKVServerControllerBase::NewCacheFile(kTempPrefix, InSessionFolder())) {
  RegisterTempFileHolder(FTmpFileName);
}

THTTPFile::THTTPFile(std::string AFieldName, std::string AFileName, std::string AContentType,
                     std::int64_t AFileSize)
    : THTTPFile() {
  FFieldName = std::move(AFieldName);
  FFileName = std::move(AFileName);
  FContentType = std::move(AContentType);
  FDeclaredSize = AFileSize;
  FStream = std::make_unique<TFileStream>(FTmpFileName, fmCreate);
}

THTTPFile::THTTPFile(const THTTPFile& AOther)
    : TAbstractWebRequestFile(),
      FFieldName(AOther.FFieldName),
      FFileName(AOther.FFileName),
      FContentType(AOther.FContentType),
      FTmpFileName(AOther.FTmpFileName) {
  AddTempFileHolder(FTmpFileName);
}

THTTPFile::~THTTPFile() {
  FStream.reset();
  try {
    ReleaseTempFileHolder(FTmpFileName);
  } catch (const Exception&) {  // a destructor does not throw; the name was never registered
  }
}

TStream* THTTPFile::GetStream() {
  if (!FStream) FStream = std::make_unique<TFileStream>(FTmpFileName, fmOpenRead);
  return FStream.get();
}

std::int64_t THTTPFile::GetFileSize() { return GetStream()->Size(); }

void THTTPFile::CloseStream() { FStream.reset(); }

void THTTPFile::SetTmpStreamName(const std::string& AName) {
  if (AName == FTmpFileName) return;
  AddTempFileHolder(AName);
  FStream.reset();
  std::string old = std::exchange(FTmpFileName, AName);
  ReleaseTempFileHolder(old);
}

void THTTPFile::Append(const char* AData, std::size_t ACount) {
  if (!FStream) FStream = std::make_unique<TFileStream>(FTmpFileName, fmOpenReadWrite);
  FStream->Seek(0, soEnd);
  FStream->WriteBuffer(AData, static_cast<std::int64_t>(ACount));
}

void THTTPFile::SaveToStream(TStream& AStream) {
  TStream* stream = GetStream();
  stream->SetPosition(0);
  AStream.CopyFrom(*stream, 0);
}

void THTTPFile::SaveToFile(const std::string& AFileName) {
  if (AFileName.empty()) throw EKVException(kNoFileName);
  TFileStream out(AFileName, fmCreate);
  SaveToStream(out);
}

// ---- THTTPFiles ------------------------------------------------------------------------------------------------

void THTTPFiles::Assign(const TAbstractWebRequestFiles* AOther) {
  const auto* other = dynamic_cast<const THTTPFiles*>(AOther);
  if (other == nullptr) return;
  for (int i = 0; i < other->GetCount(); ++i) {
    THTTPFile* source = other->Items(i);
    source->CloseStream();
    Add(std::make_unique<THTTPFile>(*source));
  }
}

// ---- TKVFileParser ---------------------------------------------------------------------------------------------

TKVFileParser::TKVFileParser(TWebRequest& ARequest) : TAbstractContentParser(ARequest) {}


bool TKVFileParser::CanParse(const TWebRequest& ARequest) {
  if (ARequest.MethodType() != mtPost) return false;
  const std::string type = ARequest.ContentType();
  return SameText(Trim(std::string_view(type).substr(0, type.find(';'))), kMultipart);
}

std::string TKVFileParser::Boundary(std::string_view AContentType) {
  const std::size_t semicolon = AContentType.find(';');
  if (semicolon == std::string_view::npos) return {};
  return TKVMultipartReader::Parameter(AContentType.substr(semicolon + 1), kBoundary);
}

void TKVFileParser::SetMaxUploadSize(std::int64_t ABytes) { GMaxUploadSize.store(ABytes); }

std::int64_t TKVFileParser::MaxUploadSize() { return GMaxUploadSize.load(); }

TStrings& TKVFileParser::GetContentFields() {
  ParseOnce();
  return *FFields;
}

TAbstractWebRequestFiles& TKVFileParser::GetFiles() {
  ParseOnce();
  return *FFiles;
}

// A body is read once; a read that failed (over the limit) fails again for every later reader, which must never
// take the fields read up to the failure for the whole post.
void TKVFileParser::ParseOnce() {
  if (FFailure) std::rethrow_exception(FFailure);
  if (FFields) return;
  try {
    Parse();
  } catch (...) {
    FFailure = std::current_exception();
    throw;
  }
}

// What one pass over a body holds between two pieces.
struct TKVFileParser::TPass {
  explicit TPass(std::string ABoundary) : Reader(std::move(ABoundary)) {}
  TKVMultipartReader Reader;
  TKVPartHeaders Part;
  std::unique_ptr<THTTPFile> File;  // the file part being written
  std::string Value;                // the plain part being read
  bool Storing = false;             // the part is kept (a plain field, or a file with a usable name)
  std::int64_t Total = 0;
  std::int64_t Limit = 0;
};

TKVFileParser::~TKVFileParser() = default;

void TKVFileParser::BeginPass() {
  FFields = std::make_unique<TStringList>();
  FFiles = std::make_unique<THTTPFiles>();
  const std::string boundary = Boundary(WebRequest().ContentType());
  if (boundary.empty()) return;
  FPass = std::make_unique<TPass>(boundary);
  FPass->Limit = MaxUploadSize();
  TPass& pass = *FPass;
  pass.Reader.OnPartBegin = [&pass](const TKVPartHeaders& AHeaders) {
    pass.Part = AHeaders;
    pass.Value.clear();
    pass.Storing = true;
    if (!pass.Part.HasFileName) return;
    pass.Part.FileName = SanitizeUploadFileName(pass.Part.FileName);
    pass.Storing = !pass.Part.FileName.empty();
    if (!pass.Storing) return;
    pass.File = std::make_unique<THTTPFile>(pass.Part.FieldName, pass.Part.FileName,
                                            pass.Part.ContentType.empty() ? kDefaultContentType : pass.Part.ContentType,
                                            pass.Part.DeclaredSize);
  };
  pass.Reader.OnPartData = [&pass](std::string_view AData) {
    if (!pass.Storing) return;
    if (pass.File)
      pass.File->Append(AData.data(), AData.size());
    else
      pass.Value.append(AData);
  };
  pass.Reader.OnPartEnd = [this, &pass] {
    if (pass.Part.HasFileName) {
      FFields->Add(pass.Part.FieldName + "=" + pass.Part.FileName);
      if (pass.File) {
        pass.File->CloseStream();
        FFiles->Add(std::move(pass.File));
      }
      return;
    }
    FFields->Add(pass.Part.FieldName + "=" + pass.Value);
  };
}

// Takes the next piece of the body; false once the rest of the body does not matter (its end was read, or it broke
// the format). A body of unknown length (chunked) is cut off as soon as it passes the limit.
bool TKVFileParser::TakePiece(std::string_view AData) {
  if (!FPass) return false;
  FPass->Total += static_cast<std::int64_t>(AData.size());
  if (FPass->Total > FPass->Limit) throw EKVUploadTooLarge(kTooLarge);
  FPass->Reader.Feed(AData);
  if (!FPass->Reader.Done() && !FPass->Reader.Broken()) return true;
  FPass.reset();
  return false;
}

void TKVFileParser::Parse() {
  TWebRequest& request = WebRequest();
  // A declared length over the limit is refused before a byte of the body is read.
  if (request.ContentLength() > MaxUploadSize()) throw EKVUploadTooLarge(kTooLarge);
  BeginPass();
  if (!TakePiece(request.Content())) return;
  std::string piece(kReadPiece, '\0');
  for (;;) {
    const int count = request.ReadClient(piece.data(), kReadPiece);
    if (count <= 0 || !TakePiece(std::string_view(piece.data(), static_cast<std::size_t>(count)))) break;
  }
  FPass.reset();
}

void TKVFileParser::FeedContent(std::string_view AData) {
  if (FFailure) return;
  try {
    if (!FFields) BeginPass();
    TakePiece(AData);
  } catch (...) {
    FFailure = std::current_exception();
    FPass.reset();
  }
}

void TKVFileParser::EndContent() {
  if (!FFields && !FFailure) FeedContent({});
  // A part still open at the end of the body is dropped, as when the body is read from the request.
  FPass.reset();
}

void InitializeKVFileParser() { RegisterContentParser<TKVFileParser>(); }

}  // namespace korvella
