// The content handler registry (see KVContentBase.h).
#include "Lib/content/KVContentBase.h"

#include <map>

#include "Lib/content/KVContentHTML.h"
#include "Lib/content/KVContentRSS.h"
#include "Lib/core/KVException.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/server/KVServer.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kNotAHandler = "%s is no content handler class";

// Lower-case extensions with their handler classes.
std::map<std::string, TClass>& Types() {
  // A function-local static is built on first use, so AddType called from an initialization
  // routine never meets an unconstructed map.
  static std::map<std::string, TClass> types;
  return types;
}

}  // namespace

void TKVContentBase::AddType(std::string_view AExt, TClass AHandlerClass) {
  // Rejects null, a class not below TKVContentBase and one without a factory, because ProcessFile
  // makes handlers through Factory and casts them to TKVContentBase.
  if (AHandlerClass == nullptr || !AHandlerClass->InheritsFrom(&TKVContentBase::StaticClass()) ||
      AHandlerClass->Factory == nullptr)
    EKVException::Toss(Format(kNotAHandler, std::string(AHandlerClass != nullptr ? AHandlerClass->Name : "nil")));
  // emplace does nothing for a key already present, so a second AddType for ".html" leaves the
  // first handler in place.
  Types().emplace(LowerCase(AExt), AHandlerClass);  // an extension already present keeps its handler
}

void TKVContentBase::ClearTypes() { Types().clear(); }

bool TKVContentBase::ProcessFile(TWebRequest& ARequest, const std::string& AFileName, TKVApplication* AApplication,
                                 std::unique_ptr<TStream>& VStream) {
  // Reset first, so every false return leaves the caller with no stream.
  VStream.reset();
  const std::size_t dot = AFileName.rfind('.');
  const std::size_t slash = AFileName.rfind('/');
  // A dot before the last slash belongs to a folder name, as in "/a.b/page", so that name has no
  // extension and gets false.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  // The key keeps its dot and is lower-cased: "/news/Index.HTML" looks up ".html".
  const auto found = Types().find(LowerCase(std::string_view(AFileName).substr(dot)));
  if (found == Types().end()) return false;
  // A new handler is made for each call from the registered factory; the cast relies on AddType
  // having accepted only descendants of TKVContentBase.
  TOwned<TKVContentBase> handler(static_cast<TKVContentBase*>(found->second->Factory()));
  handler->SetFileName(AFileName);
  VStream = handler->Execute(AApplication, ARequest);
  return true;
}

std::string TKVContentBase::ContentPath() {
  EKVException::IfNotAssigned(gServerController, RSNoServerController);
  return gServerController->ContentPath();
}

// Run before requests arrive; afterwards the map is only read, so request threads can share it
// without a lock.
void InitializeKVContentBase() {
  TKVContentBase::AddType(".html", &TKVContentHTML::StaticClass());
  TKVContentBase::AddType(".htm", &TKVContentHTML::StaticClass());
  TKVContentBase::AddType(".rss", &TKVContentRSS::StaticClass());
  // The dispatcher's content-file serving asks the handlers for their pages.
  KVServerServices().ProcessContentFile = &TKVContentBase::ProcessFile;
}

// The dispatcher is unhooked before the map is emptied, so no content file reaches ProcessFile
// while the registry is empty.
void FinalizeKVContentBase() {
  KVServerServices().ProcessContentFile = nullptr;
  TKVContentBase::ClearTypes();
}

}  // namespace korvella
