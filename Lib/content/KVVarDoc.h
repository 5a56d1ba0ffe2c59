// The values of one file of the content folder (Doc tags): its body, names, size, times, title and URL, and the
// configuration file that can leave it out of enumerations.
#pragma once

#include <optional>
#include <string>

#include "Lib/content/KVVar.h"

namespace korvella {

class TKVVarDoc : public TKVVar {
 public:
  KV_CLASS(TKVVarDoc, TKVVar)
  // AText: the item template; ARec: the file's listing record; APath: the folder that holds it (ends with "/").
  TKVVarDoc(std::string AText, TKVSearchRec ARec, std::string APath, TKVContentContext AContext);

  // Answers Doc tags (other types are dropped). An unknown name raises EKVException "Unkonwn Doc tag name: " +
  // the name; a file that cannot be read raises the platform's file error.
  void DoProcessTag(const TKVTag& ATag) override;
  // The same into AOutput.
  void DoProcessTag(const TKVTag& ATag, TStringStream& AOutput);

  void ProcessBody();
  void ProcessFullName();
  void ProcessName();
  // Bytes, or with ".Base" kb / mb / gb that many kilo-, mega- or gigabytes, in the ".Format" number picture
  // (the general form when empty), with the regional decimal separator.
  void ProcessSize(const TKVTag& ATag);
  // The last-write time in the ".Format" date-time picture (short date, a blank and short time when empty).
  void ProcessTimeCreated(const TKVTag& ATag);
  void ProcessTimeModified(const TKVTag& ATag);
  void ProcessTitle();
  void ProcessURL();

  // The name without extension, backslashes turned into "/".
  std::string GetName() const;
  // The content of the file's title element; GetName when that is empty. Read once per object.
  std::string GetTitle();
  std::string GetURL() const;
  std::string GetTimeCreated(const TKVTag& ATag) const;
  std::string GetTimeModified(const TKVTag& ATag) const;
  // The last-write time in the default date-time form: from the listing record / read from the file system.
  std::string GetTimeCreated() const;
  std::string GetTimeModified() const;
  // Path + the name without extension + "#.cfg".
  std::string GetConfigFileName() const;
  // True when section "Enum" of the configuration file says Exclude=True.
  bool GetExclude() const;

  const TKVSearchRec& Rec() const noexcept { return FRec; }
  const std::string& Path() const noexcept { return FPath; }
  std::string FileName() const { return FPath + FRec.Name; }

 private:
  std::string FormatTime(const TKVTag& ATag, TDateTime ATime) const;
  // The last-write time read from the file system by the file's name.
  TDateTime FileTime() const;

  TKVSearchRec FRec;
  std::string FPath;
  TKVContentContext FContext;
  std::optional<std::string> FTitle;
};

}  // namespace korvella
