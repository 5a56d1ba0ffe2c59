// The multipart upload parser: a form submit that carries files is read as it arrives, in pieces, its plain fields
// collected and each file's bytes written straight into a private temporary file of the session, never held whole
// in memory. Temporary files are shared by every copy of an upload and deleted with the last one.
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

// A body larger than the upload limit; the dispatcher answers it with 413.
KV_DECLARE_KV_EXCEPTION(EKVUploadTooLarge, EKVException);

// The holders of temporary upload files: a name registered once, one more holder per copy; the file is deleted when
// its last holder lets go. Guarded for use from any request thread.
void RegisterTempFileHolder(const std::string& AFileName);
void AddTempFileHolder(const std::string& AFileName);
// Raises Exception "Incorrect unlock" for a name that is not registered.
void ReleaseTempFileHolder(const std::string& AFileName);

// The name a posted file keeps: its last path component ("/" and "\" both separate), control characters removed;
// "" when nothing usable is left (empty, "." or "..").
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
  // Makes the file hold another temporary upload file of the server instead of its own: the stream is closed, it
  // becomes one more holder of AName and gives up its old file (deleted when it was the last holder). A name that is
  // no temporary file of the server raises Exception "Incorrect unlock" and changes nothing, so that freeing the
  // file never deletes a file the server did not make.
  void SetTmpStreamName(const std::string& AName);
  // Appends bytes to the temporary file (opened for writing).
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

  // A POST whose content type, up to its first ";", is "multipart/form-data" (any case).
  static bool CanParse(const TWebRequest& ARequest);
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

 private:
  struct TPass;
  void ParseOnce();
  void Parse();
  void BeginPass();
  bool TakePiece(std::string_view AData);

  std::exception_ptr FFailure;
  std::unique_ptr<TPass> FPass;
  std::unique_ptr<TStringList> FFields;
  std::unique_ptr<THTTPFiles> FFiles;
};

// Offers the parser to every request; the host calls this once at start-up (offering it again changes nothing).
void InitializeKVFileParser();

}  // namespace korvella
