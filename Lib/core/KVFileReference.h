// The setting type of every property that names a file the browser loads (style sheets, backgrounds, images,
// player files): either a file on the server, turned into a URL path below the content or the files folder, or
// a URL used as it is.
#pragma once

#include <functional>
#include <string>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Object.h"

namespace korvella {

class TKVFileReference : public TPersistent {
 public:
  KV_CLASS(TKVFileReference, TPersistent)
  TKVFileReference() = default;
  // Both stored as given.
  TKVFileReference(std::string AFilename, std::string AURL);

  // Called with the reference after every change (the owning control refreshes itself).
  std::function<void(TKVFileReference* AReference)> OnChange;

  bool Empty() const noexcept { return FFilename.empty() && FURL.empty(); }
  // At run time (a server controller exists and is not being designed) every "\" of a name written on another
  // system becomes "/"; otherwise the stored name.
  std::string Filename() const;
  // A non-empty name clears URL.
  void SetFilename(const std::string& Value);
  const std::string& URL() const noexcept { return FURL; }
  // A non-empty URL clears Filename; the URL is stored trimmed.
  void SetURL(const std::string& Value);

  KV_PUBLISHED_TYPED(Filename, "TFileName", Filename, SetFilename)
  KV_PUBLISHED_PROP(URL, URL, SetURL)

  // The URL path of the file relative to the content folder or, when it is not there, the files folder; URL when
  // there is no file name. A name that would lead out of the folder it is taken relative to gives "".
  // AURLBase is not used.
  std::string Location(const std::string& AURLBase = {}) const;
  // The file below the files folder: the part after "files/" (any case) when the name holds it, else the name's
  // last part; "" for an empty name or one that would lead out of the files folder.
  std::string QualifiedPath() const;

 protected:
  // Copies Filename (as the getter gives it) and URL into another TKVFileReference, then fires its OnChange.
  void AssignTo(TPersistent* Dest) const override;

 private:
  void Changed();

  std::string FFilename;
  std::string FURL;
};

}  // namespace korvella
