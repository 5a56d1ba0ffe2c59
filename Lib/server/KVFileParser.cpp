// Multipart bodies read in pieces from the request (what it holds, then ReadClient), files written into temporary
// files as they arrive, and the shared table of temporary-file holders with the disk their files take.
#include "Lib/server/KVFileParser.h"

#include <array>
#include <charconv>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVMultipartReader.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVSessionCookies.h"
#include "Lib/server/KVStartLimiter.h"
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
constexpr const char* kFieldTooLarge = "A field of the post is larger than the server accepts";
constexpr const char* kNoRoom = "The server keeps no more uploads for this session or client now";
constexpr const char* kUnproven = "A file is taken only from a page of a live session";
constexpr const char* kTooManyFiles = "The post holds more files than the server accepts";
constexpr std::string_view kRoomPrefix = "\x01room:";  // no file name begins so: the key of a post's room
constexpr int kTooLargeStatus = 413;
constexpr int kRefusedStatus = 403;
constexpr int kUnavailableStatus = 503;
constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::string_view kMultipart = "MULTIPART/FORM-DATA";
constexpr std::string_view kBoundary = "boundary";
constexpr const char* kTempPrefix = "MIME";
constexpr const char* kDefaultContentType = "application/octet-stream";
constexpr int kReadPiece = 64 * 1024;

std::atomic<std::int64_t> GMaxUploadSize{TKVFileParser::DefaultMaxUploadSize};

// A temporary file: its holders beyond the first, and the disk it is counted for, against whom.
struct THeldFile {
  int Extra = 0;
  std::int64_t Counted = 0;
  TKVUploadOwner Owner;
};

// Every temporary upload file, and the disk they take in all, per session and per client address.
struct THolders {
  std::mutex Lock;
  std::map<std::string, THeldFile> Files;
  std::int64_t Total = 0;
  std::unordered_map<std::string, std::int64_t> BySession;
  std::unordered_map<std::string, std::int64_t> ByAddress;
};

THolders& Holders() {
  static THolders holders;
  return holders;
}

// The disk a file of ASize bytes is counted for: whole blocks, at least one (an empty file still takes an entry).
std::int64_t DiskOf(std::int64_t ASize) {
  return std::max<std::int64_t>(1, (ASize + UploadDiskBlock - 1) / UploadDiskBlock) * UploadDiskBlock;
}

// Adds ADelta to a count of AKey (an empty key counts nowhere); counts that reach 0 go.
void AddTo(std::unordered_map<std::string, std::int64_t>& ACounts, const std::string& AKey, std::int64_t ADelta) {
  if (AKey.empty() || ADelta == 0) return;
  std::int64_t& count = ACounts[AKey];
  count += ADelta;
  if (count <= 0) ACounts.erase(AKey);
}

std::int64_t CountOf(const std::unordered_map<std::string, std::int64_t>& ACounts, const std::string& AKey) {
  const auto found = ACounts.find(AKey);
  return found == ACounts.end() ? 0 : found->second;
}

bool Beyond(std::int64_t ACount, std::int64_t ADelta, std::int64_t ALimit) {
  return ALimit > 0 && ACount + ADelta > ALimit;
}

// Counts ADelta more for AFile, unless that takes its owner beyond a limit (nothing is counted then: false).
bool Count(THolders& AHolders, THeldFile& AFile, std::int64_t ADelta, const TKVUploadLimits& ALimits) {
  if (ADelta > 0 && (Beyond(AHolders.Total, ADelta, ALimits.Total) ||
                     (!AFile.Owner.Session.empty() &&
                      Beyond(CountOf(AHolders.BySession, AFile.Owner.Session), ADelta, ALimits.PerSession)) ||
                     (!AFile.Owner.Address.empty() &&
                      Beyond(CountOf(AHolders.ByAddress, AFile.Owner.Address), ADelta, ALimits.PerAddress))))
    return false;
  AFile.Counted += ADelta;
  AHolders.Total += ADelta;
  AddTo(AHolders.BySession, AFile.Owner.Session, ADelta);
  AddTo(AHolders.ByAddress, AFile.Owner.Address, ADelta);
  return true;
}

THeldFile& HeldFile(THolders& AHolders, const std::string& AFileName) {
  const auto found = AHolders.Files.find(AFileName);
  if (found == AHolders.Files.end()) throw Exception(kIncorrectUnlock);
  return found->second;
}

// Counts a registered file for ASize bytes under ALimits; raises EKVUploadTooLarge when that goes beyond one. What
// it grows by comes first out of the room ARoom (a post's, taken before its files arrived; none when empty).
void CountTempFile(const std::string& AFileName, std::int64_t ASize, const TKVUploadLimits& ALimits,
                   const std::string& ARoom) {
  THolders& holders = Holders();
  std::lock_guard<std::mutex> guard(holders.Lock);
  THeldFile& file = HeldFile(holders, AFileName);
  const std::int64_t delta = DiskOf(ASize) - file.Counted;
  THeldFile* room = nullptr;
  std::int64_t taken = 0;
  if (!ARoom.empty() && delta > 0) {
    room = &HeldFile(holders, ARoom);
    taken = std::min(room->Counted, delta);
    Count(holders, *room, -taken, {});
  }
  if (Count(holders, file, delta, ALimits)) return;
  if (room != nullptr) Count(holders, *room, taken, {});
  throw EKVUploadTooLarge(kNoRoom);
}

// Moves a registered file's count to AOwner, under ALimits for the owner.
void OwnTempFile(const std::string& AFileName, const TKVUploadOwner& AOwner, const TKVUploadLimits& ALimits) {
  THolders& holders = Holders();
  std::lock_guard<std::mutex> guard(holders.Lock);
  THeldFile& file = HeldFile(holders, AFileName);
  const std::int64_t counted = file.Counted;
  Count(holders, file, -counted, {});
  file.Owner = AOwner;
  if (!Count(holders, file, counted, ALimits)) throw EKVUploadTooLarge(kNoRoom);
}

}  // namespace

std::string TakeUploadRoom(const TKVUploadOwner& AOwner, std::int64_t ABytes, const TKVUploadLimits& ALimits) {
  static std::atomic<std::uint64_t> next{1};
  std::string key = std::string(kRoomPrefix) + std::to_string(next.fetch_add(1));
  THolders& holders = Holders();
  std::lock_guard<std::mutex> guard(holders.Lock);
  THeldFile room;
  room.Owner = AOwner;
  if (!Count(holders, room, DiskOf(ABytes), ALimits)) throw EKVUploadTooLarge(kNoRoom);
  holders.Files.emplace(key, std::move(room));
  return key;
}

void GiveUploadRoom(const std::string& AKey) {
  if (AKey.empty()) return;
  THolders& holders = Holders();
  std::lock_guard<std::mutex> guard(holders.Lock);
  const auto found = holders.Files.find(AKey);
  if (found == holders.Files.end()) return;
  Count(holders, found->second, -found->second.Counted, {});
  holders.Files.erase(found);
}

std::int64_t UploadDiskInUse() {
  THolders& holders = Holders();
  std::lock_guard<std::mutex> guard(holders.Lock);
  return holders.Total;
}

std::int64_t UploadDiskInUse(std::string_view ASession) {
  THolders& holders = Holders();
  std::lock_guard<std::mutex> guard(holders.Lock);
  return CountOf(holders.BySession, std::string(ASession));
}

void RegisterTempFileHolder(const std::string& AFileName) {
  THolders& holders = Holders();
  std::lock_guard<std::mutex> guard(holders.Lock);
  const auto [at, added] = holders.Files.try_emplace(AFileName);
  if (added) Count(holders, at->second, DiskOf(0), {});
}

void AddTempFileHolder(const std::string& AFileName) {
  THolders& holders = Holders();
  std::lock_guard<std::mutex> guard(holders.Lock);
  ++HeldFile(holders, AFileName).Extra;
}

void ReleaseTempFileHolder(const std::string& AFileName) {
  THolders& holders = Holders();
  std::lock_guard<std::mutex> guard(holders.Lock);
  THeldFile& file = HeldFile(holders, AFileName);
  if (file.Extra > 0) {
    --file.Extra;
    return;
  }
  Count(holders, file, -file.Counted, {});
  holders.Files.erase(AFileName);
  DeleteFile(AFileName);
}

namespace {

// The characters a file name loses besides the C0 controls and DEL, as their UTF-8 bytes: the C1 controls, the
// bidirectional formatting characters (marks, embeddings, overrides, isolates), with which a name such as
// "invoice\u202Efdp.exe" would show as "invoiceexe.pdf", and the characters that show nothing at all (zero-width
// spaces and joiners, the word joiner, the byte-order mark, the line and paragraph separators), with which two names
// that look alike are different files.
struct TDroppedRange {
  std::string_view Lead;  // the bytes before the last one
  unsigned char First;    // the last byte's range
  unsigned char Last;
};
constexpr std::array<TDroppedRange, 9> kDroppedRanges{{
    {"\xC2", 0x80, 0x9F},      // U+0080 .. U+009F
    {"\xD8", 0x9C, 0x9C},      // U+061C ARABIC LETTER MARK
    {"\xE2\x80", 0x8B, 0x8D},  // U+200B .. U+200D zero-width space, non-joiner, joiner
    {"\xE2\x80", 0x8E, 0x8F},  // U+200E, U+200F
    {"\xE2\x80", 0xA8, 0xA9},  // U+2028, U+2029 line and paragraph separators
    {"\xE2\x80", 0xAA, 0xAE},  // U+202A .. U+202E
    {"\xE2\x81", 0xA0, 0xA0},  // U+2060 word joiner
    {"\xE2\x81", 0xA6, 0xA9},  // U+2066 .. U+2069
    {"\xEF\xBB", 0xBF, 0xBF},  // U+FEFF byte-order mark, zero-width no-break space
}};

// The length of the dropped character at AAt of AName; 0 when none starts there.
std::size_t DroppedAt(std::string_view AName, std::size_t AAt) {
  const auto c = static_cast<unsigned char>(AName[AAt]);
  if (c < 0x20 || c == 0x7F) return 1;
  for (const TDroppedRange& range : kDroppedRanges) {
    const std::size_t length = range.Lead.size() + 1;
    if (AName.size() - AAt < length || AName.compare(AAt, range.Lead.size(), range.Lead) != 0) continue;
    const auto last = static_cast<unsigned char>(AName[AAt + range.Lead.size()]);
    if (last >= range.First && last <= range.Last) return length;
  }
  return 0;
}

}  // namespace

std::string SanitizeUploadFileName(std::string_view AName) {
  const std::size_t cut = AName.find_last_of("/\\");
  if (cut != std::string_view::npos) AName.remove_prefix(cut + 1);
  std::string name;
  name.reserve(AName.size());
  for (std::size_t at = 0; at < AName.size();) {
    if (const std::size_t dropped = DroppedAt(AName, at)) {
      at += dropped;
      continue;
    }
    name += AName[at++];
  }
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

void THTTPFile::ChargeTo(const TKVUploadOwner& AOwner, const TKVUploadLimits& ALimits, std::string ARoom) {
  FLimits = ALimits;
  FRoom = std::move(ARoom);
  OwnTempFile(FTmpFileName, AOwner, ALimits);
}

void THTTPFile::SetTmpStreamName(const std::string& AName) {
  if (AName == FTmpFileName) return;
  AddTempFileHolder(AName);
  FStream.reset();
  std::string old = std::exchange(FTmpFileName, AName);
  ReleaseTempFileHolder(old);
  // A later Append counts the file it now holds from that file's size.
  FAppended = GetFileSize();
  FStream.reset();
}

void THTTPFile::Append(const char* AData, std::size_t ACount) {
  // Counted before a byte is written: a file never takes disk beyond its owner's limits.
  CountTempFile(FTmpFileName, FAppended + static_cast<std::int64_t>(ACount), FLimits, FRoom);
  FAppended += static_cast<std::int64_t>(ACount);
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
  return ARequest.MethodType() == mtPost && IsMultipartPost(ARequest.Method(), ARequest.ContentType());
}

bool TKVFileParser::IsMultipartPost(std::string_view AMethod, std::string_view AContentType) {
  return MethodTypeOf(AMethod) == mtPost &&
         SameText(TrimView(AContentType.substr(0, AContentType.find(';'))), kMultipart);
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
    FPass.reset();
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
  std::int64_t FieldLimit = 0;      // bytes of one plain field; 0: no cap of its own
  // With a server controller running, files are taken only from a proven page of a live session (Admitted), and
  // counted against it and the client's address under the controller's disk limits.
  bool Guarded = false;
  bool Admitted = false;
  TKVUploadOwner Owner;
  TKVUploadLimits DiskLimits;
  int MaxFiles = 0;  // files one post may make; 0: no cap of its own
  // The room the rest of a post of known length takes on disk once its first file comes, so that two posts that
  // race for the same room do not both fail halfway: the first takes it whole, the second is refused at once.
  struct TRoom {
    std::string Key;
    ~TRoom() { GiveUploadRoom(Key); }
  } Room;
};

TKVFileParser::~TKVFileParser() = default;

namespace {

// The status a host answers a body with that the parser refused while fed.
int RefusalOf(const std::exception_ptr& AFailure) {
  try {
    std::rethrow_exception(AFailure);
  } catch (const EKVUploadTooLarge&) {
    return kTooLargeStatus;
  } catch (const EWebRequestError&) {
    return kTooLargeStatus;
  } catch (const EKVUploadRefused&) {
    return kRefusedStatus;
  } catch (...) {
    return kUnavailableStatus;
  }
}

std::int64_t MiBOf(int ASetting) { return ASetting > 0 ? ASetting * kMiB : 0; }

// The body length the client declared (the host holds the body to it); -1 for none (a chunked body).
std::int64_t DeclaredLength(const TWebRequest& ARequest) {
  const std::string text = Trim(ARequest.GetFieldByName("Content-Length"));
  std::int64_t length = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  return error == std::errc() && end == text.data() + text.size() ? length : -1;
}

}  // namespace

void TKVFileParser::AddField(std::string ALine) {
  FHeldBytes += static_cast<std::int64_t>(ALine.size());
  FFields->Add(std::move(ALine));
}

// The first file part of a guarded pass must follow the proof of a live session's page: the session cookie and the
// session's proof token, posted before it.
void TKVFileParser::AdmitFile(TPass& APass) {
  if (!APass.Guarded || APass.Admitted) return;
  TWebRequest& request = WebRequest();
  const int at = FFields->IndexOfName(ProofTokenField);
  const std::string token = at >= 0 ? FFields->ValueFromIndex(at) : std::string();
  const std::string session = CookieSessionID(request);
  if (session.empty() || !GSessions || !GSessions->ProofMatches(session, token)) throw EKVUploadRefused(kUnproven);
  APass.Owner = {session, TKVStartLimiter::ClientKey(Trim(request.RemoteAddr()))};
  APass.Admitted = true;
  const std::int64_t rest = DeclaredLength(request) - APass.Total;
  if (rest > 0) APass.Room.Key = TakeUploadRoom(APass.Owner, rest, APass.DiskLimits);
}

void TKVFileParser::BeginPass() {
  FFields = std::make_unique<TStringList>();
  FFiles = std::make_unique<THTTPFiles>();
  const std::string boundary = Boundary(WebRequest().ContentType());
  if (boundary.empty()) return;
  FPass = std::make_unique<TPass>(boundary);
  TPass& pass = *FPass;
  pass.Limit = MaxUploadSize();
  const TKVServerControllerBase* controller = gServerController;
  pass.Guarded = controller != nullptr;
  const int fieldKiB = controller != nullptr ? controller->MaxUploadFieldSize
                                             : TKVServerControllerBase::DefaultMaxUploadFieldSize;
  pass.FieldLimit = fieldKiB > 0 ? fieldKiB * kKiB : 0;
  if (controller != nullptr) {
    pass.DiskLimits = {MiBOf(controller->MaxUploadStoragePerSession), MiBOf(controller->MaxUploadStoragePerAddress),
                       MiBOf(controller->MaxUploadStorage)};
    pass.MaxFiles = controller->MaxUploadFiles;
  }
  pass.Reader.OnPartBegin = [this, &pass](const TKVPartHeaders& AHeaders) {
    // Every part becomes a field: the cap of every posted list holds for the parts.
    if (FFields->Count() >= MaxRequestFields) throw TooManyRequestFields();
    pass.Part = AHeaders;
    pass.Value.clear();
    pass.Storing = true;
    if (!pass.Part.HasFileName) return;
    pass.Part.FileName = SanitizeUploadFileName(pass.Part.FileName);
    pass.Storing = !pass.Part.FileName.empty();
    if (!pass.Storing) return;
    if (pass.MaxFiles > 0 && FFiles->GetCount() >= pass.MaxFiles) throw EKVUploadTooLarge(kTooManyFiles);
    AdmitFile(pass);
    pass.File = std::make_unique<THTTPFile>(pass.Part.FieldName, pass.Part.FileName,
                                            pass.Part.ContentType.empty() ? kDefaultContentType : pass.Part.ContentType,
                                            pass.Part.DeclaredSize);
    pass.File->ChargeTo(pass.Owner, pass.DiskLimits, pass.Room.Key);
  };
  pass.Reader.OnPartData = [this, &pass](std::string_view AData) {
    if (!pass.Storing) return;
    if (pass.File) {
      pass.File->Append(AData.data(), AData.size());
      return;
    }
    if (pass.FieldLimit > 0 && static_cast<std::int64_t>(pass.Value.size() + AData.size()) > pass.FieldLimit)
      throw EKVUploadTooLarge(kFieldTooLarge);
    pass.Value.append(AData);
    FHeldBytes += static_cast<std::int64_t>(AData.size());
  };
  pass.Reader.OnPartEnd = [this, &pass] {
    if (pass.Part.HasFileName) {
      AddField(pass.Part.FieldName + "=" + pass.Part.FileName);
      if (pass.File) {
        pass.File->CloseStream();
        FFiles->Add(std::move(pass.File));
      }
      return;
    }
    FHeldBytes -= static_cast<std::int64_t>(pass.Value.size());
    AddField(pass.Part.FieldName + "=" + pass.Value);
    pass.Value.clear();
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
  EndPass();
  return false;
}

// The end of the body, or of what matters of it. A body that broke its format, or ended after its first delimiter
// without its closing one, is broken: the part cut off keeps its field without a value, and its file goes.
void TKVFileParser::EndPass() {
  if (!FPass) return;
  const TKVMultipartReader& reader = FPass->Reader;
  if (!reader.Done() && (reader.Broken() || reader.Started())) {
    FBroken = true;
    if (reader.InPart() && !FPass->Part.FieldName.empty()) AddField(FPass->Part.FieldName + "=");
  }
  FHeldBytes -= static_cast<std::int64_t>(FPass->Value.size());
  FPass.reset();
}

void TKVFileParser::Parse() {
  TWebRequest& request = WebRequest();
  // A declared length over the limit is refused before a byte of the body is read.
  if (request.ContentLength() > MaxUploadSize()) throw EKVUploadTooLarge(kTooLarge);
  BeginPass();
  if (!TakePiece(request.Content())) return EndPass();
  std::string piece(kReadPiece, '\0');
  for (;;) {
    const int count = request.ReadClient(piece.data(), kReadPiece);
    if (count <= 0 || !TakePiece(std::string_view(piece.data(), static_cast<std::size_t>(count)))) break;
  }
  EndPass();
}

bool TKVFileParser::ContentBroken() {
  ParseOnce();
  return FBroken;
}

void TKVFileParser::FeedContent(std::string_view AData) {
  if (FFailure) return;
  try {
    if (!FFields) BeginPass();
    TakePiece(AData);
  } catch (...) {
    FFailure = std::current_exception();
    FRefusal = RefusalOf(FFailure);
    FPass.reset();
  }
}

void TKVFileParser::EndContent() {
  if (!FFields && !FFailure) FeedContent({});
  EndPass();
}

void InitializeKVFileParser() { RegisterContentParser<TKVFileParser>(); }

}  // namespace korvella
