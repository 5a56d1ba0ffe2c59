// The content handler registry: a file of the content folder whose extension has a handler is answered with what
// the handler produces instead of its bytes. ".html" and ".htm" pages go through the templater and the page
// processor (TKVContentHTML), ".rss" names the feed of the page of the same name (TKVContentRSS).
//
// The registry is filled by InitializeKVContentBase before requests arrive and only read afterwards; handlers are
// made per request.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Object.h"

namespace korvella {

class TKVApplication;
class TStream;
class TStringStream;
class TWebRequest;

class TKVContentBase : public TObject {
 public:
  KV_CLASS(TKVContentBase, TObject)
  // Registers the handler class (a descendant of TKVContentBase that can be made) for the extension, lower-cased,
  // with its leading dot. An extension already registered keeps its first handler.
  static void AddType(std::string_view AExt, TClass AHandlerClass);
  // Asks the handler of the file's extension (from its last dot, any case) for the reply body: false when no
  // handler is registered; otherwise true, with VStream the handler's result (null when it produced none, as for a
  // page that does not exist). The caller owns the stream.
  static bool ProcessFile(TWebRequest& ARequest, const std::string& AFileName, TKVApplication* AApplication,
                          std::unique_ptr<TStream>& VStream);
  // Empties the registry.
  static void ClearTypes();

  const std::string& FileName() const noexcept { return FFileName; }
  void SetFileName(std::string AFileName) { FFileName = std::move(AFileName); }

  // The reply body for the file; null for none.
  virtual std::unique_ptr<TStringStream> Execute(TKVApplication* AApplication, TWebRequest& ARequest) = 0;

 protected:
  TKVContentBase() = default;
  // The content folder of the running server controller; EKVException RSNoServerController without one.
  static std::string ContentPath();

 private:
  std::string FFileName;
};

// Registers ".html", ".htm" and ".rss" / empties the registry.
void InitializeKVContentBase();
void FinalizeKVContentBase();

}  // namespace korvella
