// The XML reply of an asynchronous callback (see KVCallBack.h).
#include "Lib/server/KVCallBack.h"

#include <utility>

#include "Lib/core/KVGlobal.h"
#include "Lib/core/KVStrings.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";
constexpr std::string_view kUTF8CharSet = "utf-8";

// The script a caller meant: the inside of a script wrapped whole as one CDATA section, else the script itself.
std::string_view UnwrapCData(std::string_view AScript) {
  if (AScript.size() < kCDataOpen.size() + kCDataClose.size()) return AScript;
  if (!AScript.starts_with(kCDataOpen) || !AScript.ends_with(kCDataClose)) return AScript;
  return AScript.substr(kCDataOpen.size(), AScript.size() - kCDataOpen.size() - kCDataClose.size());
}

bool ControllerUsesUTF8() { return gServerController != nullptr && SameText(gServerController->CharSet, kUTF8CharSet); }

}  // namespace

TKVCallBackResponse::TKVCallBackResponse(TObject* AOwner)
    : FOwner(AOwner), FResponse(TKVXMLTag::Create(ResponseElement)) {}

TKVCallBackResponse::~TKVCallBackResponse() = default;

void TKVCallBackResponse::Initialize() {
  // A callback initialises its reply before the execution and again before the handler: a reply nothing was added
  // to since is already what this would make.
  if (FFresh) return;
  FUpdate = nullptr;
  FExecute = nullptr;
  FResponse->Contents().Clear();
  FUpdate = FResponse->Contents().AddTagAsObject(TKVXMLTag::Create(UpdateElement));
  FExecute = FResponse->Contents().AddTagAsObject(TKVXMLTag::Create(ExecuteElement));
  FFresh = true;
}

void TKVCallBackResponse::EnsureInitialized() {
  if (FUpdate == nullptr || FExecute == nullptr) Initialize();
}

TKVXMLTag* TKVCallBackResponse::AddTextElement(TKVXMLTag& AParent, std::string_view AName, std::string_view AText) {
  FFresh = false;
  TKVXMLTag* tag = AParent.Contents().AddTagAsObject(TKVXMLTag::Create(AName));
  tag->Contents().AddText(EscapeXMLCharacterData(AText));
  return tag;
}

void TKVCallBackResponse::AddJavaScriptToExecute(const std::string& AScript) {
  EnsureInitialized();
  AddTextElement(*FExecute, LiteralElement, UnwrapCData(AScript));
}

void TKVCallBackResponse::AddTagToExecute(TOwned<TKVXMLTag> ATag) {
  if (!ATag) return;
  EnsureInitialized();
  FFresh = false;
  FExecute->Contents().AddTagAsObject(std::move(ATag));
}

void TKVCallBackResponse::AddTagToUpdate(std::string_view AMarkup) {
  EnsureInitialized();
  FFresh = false;
  FUpdate->Contents().AddText(AMarkup);
}

void TKVCallBackResponse::AddTagToUpdate(TOwned<TKVXMLTag> ATag) {
  if (!ATag) return;
  EnsureInitialized();
  FFresh = false;
  FUpdate->Contents().AddTagAsObject(std::move(ATag));
}

void TKVCallBackResponse::SetSubmitURL(std::string_view AURL) { AddTextElement(*FResponse, SubmitElement, AURL); }

void TKVCallBackResponse::SetTrackNumber(std::string_view AText) {
  AddTextElement(*FResponse, TrackIDElement, AText);
}

void TKVCallBackResponse::DoFullSubmit() { throw Exception(std::string(NotImplementedText)); }

void TKVCallBackResponse::StreamResponse(TKVRenderStream& AStream) {
  AStream.WriteString(XMLDeclaration);
  FResponse->Render(AStream);
  // Text already in UTF-8 stays where it was written; other text is converted as a whole and, when the stream keeps
  // its bytes in memory, handed back to it without another copy.
  if (ControllerUsesUTF8()) return;
  std::string converted = AnsiToUtf8(AStream.Extract());
  std::string* target = AStream.BeginAppend();
  if (target == nullptr || !target->empty()) {
    if (target != nullptr) AStream.EndAppend();
    AStream.WriteString(converted);
    return;
  }
  *target = std::move(converted);
  AStream.EndAppend();
}

}  // namespace korvella
