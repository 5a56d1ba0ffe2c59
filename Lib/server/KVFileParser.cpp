// Multipart bodies read in pieces from the request (what it holds, then ReadClient), files written into temporary
// files as they arrive, and the shared table of temporary-file holders.
#include "Lib/server/KVFileParser.h"

#include <atomic>
#include <map>
#include <mutex>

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

TKVFileParser::~TKVFileParser() = default;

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

void TKVFileParser::Parse() {
  FFields = std::make_unique<TStringList>();
  FFiles = std::make_unique<THTTPFiles>();
  TWebRequest& request = WebRequest();
  const std::int64_t limit = MaxUploadSize();
  // A declared length over the limit is refused before a byte of the body is read.
  if (request.ContentLength() > limit) throw EKVUploadTooLarge(kTooLarge);
  const std::string boundary = Boundary(request.ContentType());
  if (boundary.empty()) return;

  TKVMultipartReader reader(boundary);
  TKVPartHeaders part;
  std::unique_ptr<THTTPFile> file;  // the file part being written
  std::string value;                // the plain part being read
  bool storing = false;             // the part is kept (a plain field, or a file with a usable name)
  reader.OnPartBegin = [&](const TKVPartHeaders& AHeaders) {
    part = AHeaders;
    value.clear();
    storing = true;
    if (!part.HasFileName) return;
    part.FileName = SanitizeUploadFileName(part.FileName);
    storing = !part.FileName.empty();
    if (!storing) return;
    file = std::make_unique<THTTPFile>(part.FieldName, part.FileName,
                                       part.ContentType.empty() ? kDefaultContentType : part.ContentType,
                                       part.DeclaredSize);
  };
  reader.OnPartData = [&](std::string_view AData) {
    if (!storing) return;
    if (file)
      file->Append(AData.data(), AData.size());
    else
      value.append(AData);
  };
  reader.OnPartEnd = [&] {
    if (part.HasFileName) {
      FFields->Add(part.FieldName + "=" + part.FileName);
      if (file) {
        file->CloseStream();
        FFiles->Add(std::move(file));
      }
      return;
    }
    FFields->Add(part.FieldName + "=" + value);
  };

  std::int64_t total = static_cast<std::int64_t>(request.Content().size());
  if (total > limit) throw EKVUploadTooLarge(kTooLarge);
  reader.Feed(request.Content());
  std::string piece(kReadPiece, '\0');
  while (!reader.Done() && !reader.Broken()) {
    const int count = request.ReadClient(piece.data(), kReadPiece);
    if (count <= 0) break;
    total += count;
    // A body of unknown length (chunked) is cut off as soon as it passes the limit.
    if (total > limit) throw EKVUploadTooLarge(kTooLarge);
    reader.Feed(std::string_view(piece.data(), static_cast<std::size_t>(count)));
  }
}

void InitializeKVFileParser() { RegisterContentParser<TKVFileParser>(); }

}  // namespace korvella
