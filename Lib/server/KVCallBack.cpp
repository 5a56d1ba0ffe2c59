// The XML reply of an asynchronous callback (see KVCallBack.h).
#include "Lib/server/KVCallBack.h"

#include <array>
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
// A raw CR would reach the script as LF (XML parsers normalise line ends), so it goes as a reference.
constexpr std::string_view kCarriageReturnRef = "&#13;";

// Entities that character data does not need: written back as the character, so that ordinary scripts and URLs
// keep their bytes. "&gt;" stays only where it ends "]]", the one place XML text forbids a plain ">".
struct TNeedlessEntity {
  std::string_view Entity;
  char Character;
};
constexpr std::array<TNeedlessEntity, 3> kNeedlessEntities{{{"&quot;", '"'}, {"&#39;", '\''}, {"&gt;", '>'}}};

bool EndsWith(std::string_view S, std::string_view Suffix) {
  return S.size() >= Suffix.size() && S.substr(S.size() - Suffix.size()) == Suffix;
}

bool StartsWith(std::string_view S, std::string_view Prefix) { return S.substr(0, Prefix.size()) == Prefix; }

// Character data that an XML parser reads back as AText: EscapeXMLText makes it well-formed (markup characters as
// entities, characters XML forbids dropped, invalid UTF-8 as U+FFFD); then the entities it needs not are undone
// and CR is made a reference.
std::string XMLCharacterData(std::string_view AText) {
  const std::string escaped = EscapeXMLText(AText);
  std::string out;
  out.reserve(escaped.size());
  std::size_t i = 0;
  while (i < escaped.size()) {
    const std::string_view rest = std::string_view(escaped).substr(i);
    if (rest.front() == '\r') {
      out += kCarriageReturnRef;
      ++i;
      continue;
    }
    bool undone = false;
    for (const TNeedlessEntity& e : kNeedlessEntities) {
      if (!StartsWith(rest, e.Entity)) continue;
      if (e.Character == '>' && EndsWith(out, "]]")) break;
      out += e.Character;
      i += e.Entity.size();
      undone = true;
      break;
    }
    if (undone) continue;
    out += rest.front();
    ++i;
  }
  return out;
}

// The script a caller meant: the inside of a script wrapped whole as one CDATA section, else the script itself.
std::string_view UnwrapCData(std::string_view AScript) {
  if (AScript.size() < kCDataOpen.size() + kCDataClose.size()) return AScript;
  if (!StartsWith(AScript, kCDataOpen) || !EndsWith(AScript, kCDataClose)) return AScript;
  return AScript.substr(kCDataOpen.size(), AScript.size() - kCDataOpen.size() - kCDataClose.size());
}

bool ControllerUsesUTF8() {
  return gServerController != nullptr && LowerCase(gServerController->CharSet) == kUTF8CharSet;
}

}  // namespace

TKVCallBackResponse::TKVCallBackResponse(TObject* AOwner)
    : FOwner(AOwner), FResponse(TKVXMLTag::Create(ResponseElement)) {}

TKVCallBackResponse::~TKVCallBackResponse() = default;

void TKVCallBackResponse::Initialize() {
  FUpdate = nullptr;
  FExecute = nullptr;
  FResponse->Contents().Clear();
  FUpdate = FResponse->Contents().AddTagAsObject(TKVXMLTag::Create(UpdateElement));
  FExecute = FResponse->Contents().AddTagAsObject(TKVXMLTag::Create(ExecuteElement));
}

void TKVCallBackResponse::EnsureInitialized() {
  if (FUpdate == nullptr || FExecute == nullptr) Initialize();
}

TKVXMLTag* TKVCallBackResponse::AddTextElement(TKVXMLTag& AParent, std::string_view AName, std::string_view AText) {
  TKVXMLTag* tag = AParent.Contents().AddTagAsObject(TKVXMLTag::Create(AName));
  tag->Contents().AddText(XMLCharacterData(AText));
  return tag;
}

void TKVCallBackResponse::AddJavaScriptToExecute(const std::string& AScript) {
  EnsureInitialized();
  AddTextElement(*FExecute, LiteralElement, UnwrapCData(AScript));
}

void TKVCallBackResponse::AddTagToExecute(TOwned<TKVXMLTag> ATag) {
  if (!ATag) return;
  EnsureInitialized();
  FExecute->Contents().AddTagAsObject(std::move(ATag));
}

void TKVCallBackResponse::AddTagToUpdate(std::string_view AMarkup) {
  EnsureInitialized();
  FUpdate->Contents().AddText(AMarkup);
}

void TKVCallBackResponse::AddTagToUpdate(TOwned<TKVXMLTag> ATag) {
  if (!ATag) return;
  EnsureInitialized();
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
  const std::string text = AStream.Extract();
  AStream.WriteString(ControllerUsesUTF8() ? text : AnsiToUtf8(text));
}

}  // namespace korvella
