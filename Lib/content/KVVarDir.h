// The values of one folder of the content folder (Dir tags): its name, title and URL, and the "#Dir.cfg" that can
// give it a title or leave it out of enumerations.
#pragma once

#include <optional>
#include <string>

#include "Lib/content/KVVar.h"

namespace korvella {

class TKVVarDir : public TKVVar {
 public:
  KV_CLASS(TKVVarDir, TKVVar)
  static constexpr std::string_view ConfigFile = "#Dir.cfg";
  static constexpr std::string_view ConfigSection = "Dir";

  // AText: the item template; ARec: the folder's listing record; APath: the folder that holds it.
  TKVVarDir(std::string AText, TKVSearchRec ARec, std::string APath, TKVContentContext AContext);

  // Answers Dir tags (other types are dropped); an unknown name raises EKVException "Unkonwn Dir tag name: " +
  // the name.
  void DoProcessTag(const TKVTag& ATag) override;

  void ProcessName();
  void ProcessTitle();
  void ProcessURL();

  // The folder name with its last "." part cut off, backslashes turned into "/".
  std::string GetName() const;
  // The trimmed title of the folder's "index.html"; else the value "Title" of section "Dir" of its "#Dir.cfg";
  // else GetName. An empty title counts as none. Read once per object.
  std::string GetTitle();
  std::string GetURL() const;
  // The folder's last-write time as the file system keeps it (universal time), in the default date-time form.
  std::string GetTimeCreated() const;
  std::string GetTimeModified() const;
  // Path + the folder name + "/#Dir.cfg".
  std::string GetConfigFileName() const;
  bool GetExclude() const;

  const TKVSearchRec& Rec() const noexcept { return FRec; }
  const std::string& Path() const noexcept { return FPath; }

 private:
  TKVSearchRec FRec;
  std::string FPath;
  TKVContentContext FContext;
  std::optional<std::string> FTitle;
};

}  // namespace korvella
