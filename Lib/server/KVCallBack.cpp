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

// Each element of the reply is written on a line of its own, one step in, as its element tree would write it.
constexpr std::string_view kChildBreak = "\r\n  ";
// The room of the document around the texts of its parts.
constexpr std::size_t kDocumentRoom = 160;
// Room for the update texts of a reply at the first one, so that the list does not grow through every small size.
constexpr std::size_t kFirstUpdates = 16;

// "<name>", what AContents appends, "</name>".
template <class F>
void AppendElement(std::string& AText, std::string_view AName, F&& AContents) {
  AText += '<';
  AText += AName;
  AText += '>';
  AContents(AText);
  AText += "</";
  AText += AName;
  AText += '>';
}

// The script a caller meant: the inside of a script wrapped whole as one CDATA section, else the script itself.
std::string_view UnwrapCData(std::string_view AScript) {
  if (AScript.size() < kCDataOpen.size() + kCDataClose.size()) return AScript;
  if (!AScript.starts_with(kCDataOpen) || !AScript.ends_with(kCDataClose)) return AScript;
  return AScript.substr(kCDataOpen.size(), AScript.size() - kCDataOpen.size() - kCDataClose.size());
}

}  // namespace

TKVCallBackResponse::TKVCallBackResponse(TObject* AOwner) : FOwner(AOwner) {}

TKVCallBackResponse::~TKVCallBackResponse() = default;

void TKVCallBackResponse::Initialize() {
  // A callback initialises its reply before the execution and again before the handler: a reply nothing was added
  // to since is already what this would make. The texts keep their room for the next reply.
  if (FFresh) return;
  FUpdates.clear();
  FExecute.clear();
  FTail.clear();
  FInitialized = true;
  FFresh = true;
}

void TKVCallBackResponse::EnsureInitialized() {
  if (!FInitialized) Initialize();
}

void TKVCallBackResponse::AddTextElement(std::string& AParent, std::string_view AName, std::string_view AText) {
  FFresh = false;
  AParent += kChildBreak;
  AppendElement(AParent, AName, [AText](std::string& AOut) { AppendEscapedXMLCharacterData(AOut, AText); });
}

std::string TKVCallBackResponse::ElementText(TKVXMLTag& ATag) {
  TKVRenderStream stream;
  ATag.Render(stream);
  std::string text(kChildBreak);
  text += stream.Extract();
  return text;
}

void TKVCallBackResponse::AddJavaScriptToExecute(const std::string& AScript) {
  EnsureInitialized();
  AddTextElement(FExecute, LiteralElement, UnwrapCData(AScript));
}

void TKVCallBackResponse::AddTagToExecute(TOwned<TKVXMLTag> ATag) {
  if (!ATag) return;
  EnsureInitialized();
  FFresh = false;
  FExecute += ElementText(*ATag);
}

void TKVCallBackResponse::AddTagToUpdate(std::string_view AMarkup) {
  EnsureInitialized();
  FFresh = false;
  if (!AMarkup.empty()) AddUpdateText(std::string(AMarkup));
}

void TKVCallBackResponse::AddTagToUpdate(std::string&& AMarkup) {
  EnsureInitialized();
  FFresh = false;
  if (!AMarkup.empty()) AddUpdateText(std::move(AMarkup));
}

void TKVCallBackResponse::AddTagToUpdate(TOwned<TKVXMLTag> ATag) {
  if (!ATag) return;
  EnsureInitialized();
  FFresh = false;
  AddUpdateText(ElementText(*ATag));
}

void TKVCallBackResponse::AddUpdateText(std::string&& AText) {
  if (FUpdates.capacity() == 0) FUpdates.reserve(kFirstUpdates);
  FUpdates.push_back(std::move(AText));
}

void TKVCallBackResponse::SetSubmitURL(std::string_view AURL) { AddTextElement(FTail, SubmitElement, AURL); }

void TKVCallBackResponse::SetTrackNumber(std::string_view AText) { AddTextElement(FTail, TrackIDElement, AText); }

void TKVCallBackResponse::DoFullSubmit() { throw Exception(std::string(NotImplementedText)); }

void TKVCallBackResponse::StreamResponse(TKVRenderStream& AStream) {
  // Text is UTF-8 throughout (the system code page included): what is written is already the reply's encoding,
  // whatever the controller's CharSet says, and needs no copy for it. The document goes straight into the stream's
  // own text when it keeps one, else it is put together first.
  std::string* target = AStream.BeginAppend();
  if (target != nullptr) {
    WriteDocument(*target);
    AStream.EndAppend();
    return;
  }
  std::string text;
  WriteDocument(text);
  AStream.WriteString(text);
}

void TKVCallBackResponse::WriteDocument(std::string& AText) const {
  std::size_t updates = 0;
  for (const std::string& update : FUpdates) updates += update.size();
  AText.reserve(AText.size() + kDocumentRoom + updates + FExecute.size() + FTail.size());
  AText += XMLDeclaration;
  AppendElement(AText, ResponseElement, [this](std::string& AOut) {
    if (FInitialized) {
      AOut += kChildBreak;
      AppendElement(AOut, UpdateElement, [this](std::string& AIn) {
        for (const std::string& update : FUpdates) AIn += update;
      });
      AOut += kChildBreak;
      AppendElement(AOut, ExecuteElement, [this](std::string& AIn) { AIn += FExecute; });
    }
    AOut += FTail;
  });
}

}  // namespace korvella
