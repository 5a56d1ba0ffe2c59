// The multipart upload parser: a form submit that carries files is read as it arrives, in pieces, its plain fields
// collected and each file's bytes written straight into a private temporary file of the session, never held whole
// in memory. Temporary files are shared by every copy of an upload and deleted with the last one.
//
// What one client can make the server hold is bounded: a plain field by the controller's MaxUploadFieldSize, the
// parts of one post by the field cap of every posted list (MaxRequestFields), the files of one post by
// MaxUploadFiles, and the files on disk by the totals of uploads per session, per client address and in all
// (MaxUploadStorage...); a post of known length takes the room it may need at its first file. With a server controller running, a file
// part is stored only for a live session whose page the post proves it comes from: the session cookie and the
// session's proof token, posted as a field before the file.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/core/KVException.h"
#include "platform/web/ContentParser.h"

namespace korvella {

class TFileStream;
class TWebRequest;

// A body larger than the upload limit, a field larger than its cap, files beyond a disk total; the dispatcher
// answers it with 413.
KV_DECLARE_KV_EXCEPTION(EKVUploadTooLarge, EKVException);
// A file posted without the proof of a live session's page; the dispatcher answers it as a refused request (403).
KV_DECLARE_KV_EXCEPTION(EKVUploadRefused, EKVException);

// Whom the disk an upload takes counts against: the session it was posted for (its id) and the client address it
// came from (its key, as TKVStartLimiter::ClientKey makes it). Empty parts count in the total only.
struct TKVUploadOwner {
  std::string Session;
  std::string Address;
};

// The most bytes of uploaded files kept on disk: per session, per client address and in all; 0 for no limit.
struct TKVUploadLimits {
  std::int64_t PerSession = 0;
  std::int64_t PerAddress = 0;
  std::int64_t Total = 0;
};

// The disk the temporary upload files take now, each file counted in whole blocks of UploadDiskBlock bytes (at
// least one): in all, and of one session.
inline constexpr std::int64_t UploadDiskBlock = 4096;
std::int64_t UploadDiskInUse();
std::int64_t UploadDiskInUse(std::string_view ASession);
// Room for ABytes of uploads taken at once for AOwner under ALimits (EKVUploadTooLarge when it does not fit), under a
// key of its own; files charged to the key take their bytes out of it first. GiveUploadRoom gives back what is left.
std::string TakeUploadRoom(const TKVUploadOwner& AOwner, std::int64_t ABytes, const TKVUploadLimits& ALimits);
void GiveUploadRoom(const std::string& AKey);

// The holders of temporary upload files: a name registered once, one more holder per copy; the file is deleted when
// its last holder lets go. Guarded for use from any request thread.
void RegisterTempFileHolder(const std::string& AFileName);
void AddTempFileHolder(const std::string& AFileName);
// Raises Exception "Incorrect unlock" for a name that is not registered.
void ReleaseTempFileHolder(const std::string& AFileName);

// The name a posted file keeps: its last path component ("/" and "\" both separate), control characters removed
// (C0, DEL, C1 and the bidirectional formatting characters, which would show the name reordered); "" when nothing
// usable is left (empty, "." or "..").
std::string SanitizeUploadFileName(std::string_view AName);

class THTTPFile : public TAbstractWebRequestFile {
 public:
  KV_CLASS(THTTPFile, TAbstractWebRequestFile)
  // A new, empty, uniquely named temporary file (prefix "MIME") in the current session's cache folder, registered.
  THTTPFile();
  // As above, then the values are stored and the file opened for writing.
  THTTPFile(std::string AFieldName, std::string AFileName, std::string AContentType, std::int64_t AFileSize);
  // One more holder of AOther's temporary file (and its names); no stream open.
  explicit THTTPFile(const THTTPFile& AOther);
  ~THTTPFile() override;
  THTTPFile& operator=(const THTTPFile&) = delete;

  std::string GetFieldName() const override { return FFieldName; }
  std::string GetFileName() const override { return FFileName; }
  std::string GetContentType() const override { return FContentType; }
  // The open stream, opening the temporary file for reading when none is.
  TStream* GetStream() override;
  std::int64_t GetFileSize() override;
  // The size the client declared (-1 when it gave none).
  std::int64_t DeclaredSize() const { return FDeclaredSize; }
  const std::string& TmpFileName() const { return FTmpFileName; }

  void CloseStream();
  // Counts the file's disk against AOwner from now on, under ALimits; raises EKVUploadTooLarge (and counts nothing
  // more) when its first block would go beyond one of them. Before the first Append. ARoom: the room its post took
  // (TakeUploadRoom), which its bytes come out of first; none when empty.
  void ChargeTo(const TKVUploadOwner& AOwner, const TKVUploadLimits& ALimits, std::string ARoom = {});
  // Makes the file hold another temporary upload file of the server instead of its own: the stream is closed, it
  // becomes one more holder of AName and gives up its old file (deleted when it was the last holder). A name that is
  // no temporary file of the server raises Exception "Incorrect unlock" and changes nothing, so that freeing the
  // file never deletes a file the server did not make.
  void SetTmpStreamName(const std::string& AName);
  // Appends bytes to the temporary file (opened for writing); raises EKVUploadTooLarge, writing nothing, when they
  // would take the owner's disk beyond a limit.
  void Append(const char* AData, std::size_t ACount);
  void SaveToStream(TStream& AStream);
  // Raises EKVException for an empty name.
  void SaveToFile(const std::string& AFileName);

 private:
  std::string FFieldName;
  std::string FFileName;
  std::string FContentType;
  std::int64_t FDeclaredSize = -1;
  std::string FTmpFileName;
  std::unique_ptr<TFileStream> FStream;
  TKVUploadLimits FLimits;
  std::string FRoom;
  std::int64_t FAppended = 0;
};

class THTTPFiles : public TAbstractWebRequestFiles {
 public:
  KV_CLASS(THTTPFiles, TAbstractWebRequestFiles)
  int GetCount() const override { return static_cast<int>(FFiles.size()); }
  TAbstractWebRequestFile* GetItem(int Index) const override { return FFiles.at(Index).get(); }
  THTTPFile* Items(int Index) const { return FFiles.at(Index).get(); }
  void Add(std::unique_ptr<THTTPFile> AFile) { FFiles.push_back(std::move(AFile)); }
  // Copies of every file of AOther when it is a THTTPFiles (their streams closed); anything else: nothing.
  void Assign(const TAbstractWebRequestFiles* AOther);

 private:
  std::vector<std::unique_ptr<THTTPFile>> FFiles;
};

class TKVFileParser : public TAbstractContentParser {
 public:
  KV_CLASS(TKVFileParser, TAbstractContentParser)
  // The default of the largest body accepted, in bytes.
  static constexpr std::int64_t DefaultMaxUploadSize = std::int64_t{256} << 20;

  explicit TKVFileParser(TWebRequest& ARequest);
  ~TKVFileParser() override;

  // A POST whose content type, up to its first ";", is "multipart/form-data" (any case, blanks around it).
  static bool CanParse(const TWebRequest& ARequest);
  static bool IsMultipartPost(std::string_view AMethod, std::string_view AContentType);
  // The boundary parameter of a content type (quoted or not, anywhere among its parameters); "" when none.
  static std::string Boundary(std::string_view AContentType);

  // Parse on first use; fields as name=value lines (a file field's value is its file name).
  TStrings& GetContentFields() override;
  TAbstractWebRequestFiles& GetFiles() override;

  // The limit for every later body (any thread may change it).
  static void SetMaxUploadSize(std::int64_t ABytes);
  static std::int64_t MaxUploadSize();

  // The body is taken as the host receives it: its pieces go straight into the parts' files.
  bool TakesPushedContent() const override { return true; }
  void FeedContent(std::string_view AData) override;
  void EndContent() override;
  int PushRefusal() const override { return FRefusal; }
  std::int64_t HeldContentBytes() const override { return FHeldBytes; }
  // A header block too large or without its end, a boundary too long, or a body that ends after its first delimiter
  // and before its closing one. The fields hold what came before the break; a part cut off keeps its field, with no
  // value (and no file), so that its control lets go of an earlier upload.
  bool ContentBroken() override;

 private:
  struct TPass;
  void ParseOnce();
  void Parse();
  void BeginPass();
  bool TakePiece(std::string_view AData);
  void EndPass();
  void AddField(std::string ALine);
  void AdmitFile(TPass& APass);

  std::exception_ptr FFailure;
  std::unique_ptr<TPass> FPass;
  std::unique_ptr<TStringList> FFields;
  std::unique_ptr<THTTPFiles> FFiles;
  std::int64_t FHeldBytes = 0;
  int FRefusal = 0;
  bool FBroken = false;
};

// Offers the parser to every request; the host calls this once at start-up (offering it again changes nothing).
void InitializeKVFileParser();

}  // namespace korvella
