// The values of one directory entry of the content folder, answered to the tags of an item template: the base
// TKVVar runs the template through a tag reader and hands every tag to DoProcessTag; TKVVarDoc (a file, Doc tags)
// and TKVVarDir (a folder, Dir tags) write the values. Also the small pieces every content unit shares: the
// listing record of an entry, the content folder with the regional settings pages are written in, and reading a
// content file whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Lib/content/KVTag.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Object.h"

namespace korvella {

class TKVApplication;
class TKVContentTrace;
class TWebRequest;

class TStringStream;

// One entry of a folder listing.
struct TKVSearchRec {
  std::string Name;        // with its extension
  std::int64_t Size = 0;   // bytes; 0 for a folder
  bool IsFolder = false;
  TDateTime Time = 0;      // last write, local time
  TDateTime TimeUTC = 0;   // last write in universal time, as the file system keeps it

  static TKVSearchRec FromEntry(const TFileEntry& AEntry);
  // The record of one file or folder by its full name; false when it does not exist.
  static bool FromFile(const std::string& AFileName, TKVSearchRec& VRec);
};

// What every value of a content page is computed against: the content folder (ends with "/"; the upper bound of
// every upward search and the base of every URL) and the regional settings dates and numbers are written with.
struct TKVContentContext {
  std::string Root;
  std::shared_ptr<const TFormatSettings> Settings;
  // What the URLs a page names go behind: a web-server extension's application path (KVContentURLBase), empty for
  // a stand-alone server. Set for each page served.
  std::string URLBase;
  // What the page's processing has read and spent, shared by the processors of its fragments.
  std::shared_ptr<TKVContentTrace> Trace;

  // The content folder with the regional settings current now.
  explicit TKVContentContext(std::string ARoot);
  TKVContentContext(std::string ARoot, std::shared_ptr<const TFormatSettings> ASettings);
};

// The whole file; the platform's file error (EFOpenError) when it cannot be read.
std::string KVReadContentFile(const std::string& AFileName);

// The URL of an entry: APath below the content folder of AContext (keeping a leading "/"), then the name, behind
// AContext's URL base.
std::string KVContentURL(const TKVContentContext& AContext, const std::string& APath, const std::string& AName);

// The application path a web-server extension's pages name their URLs behind: the session's application URL base
// without "/$" (ASession, else the thread's current session), else, with no session, the request's script name.
// Empty for a stand-alone server.
std::string KVContentURLBase(TKVApplication* ASession, const TWebRequest* ARequest);

class TKVVar : public TObject {
 public:
  KV_CLASS(TKVVar, TObject)
  explicit TKVVar(std::string AText) : FText(std::move(AText)) {}

  // The item template with every tag answered by DoProcessTag (escaped blocks lose one "%" on each side).
  std::string ProcessTag();
  // Writes the value of one tag into Output().
  virtual void DoProcessTag(const TKVTag& ATag) = 0;

 protected:
  // Where DoProcessTag writes; null outside ProcessTag unless a caller set one.
  TStringStream* Output() const noexcept { return FOutput; }
  void SetOutput(TStringStream* AOutput) noexcept { FOutput = AOutput; }
  void WriteValue(std::string_view AText);

 private:
  std::string FText;
  TStringStream* FOutput = nullptr;
};

}  // namespace korvella
