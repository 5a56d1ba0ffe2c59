// The XML reply of an asynchronous callback: a "response" document holding the control updates ("update"), the
// scripts the browser runs in order ("execute", one "literal" element per script) and the new form action
// ("submit"), written into a render stream encoded in UTF-8.
//
// The reply is always well-formed XML: scripts, submit URLs and track numbers are written as character data that
// the browser's XML parser reads back as exactly the text given (characters XML cannot carry at all, and invalid
// UTF-8, excepted: those are dropped or replaced by U+FFFD). Elements and update text handed in are markup and
// go out as they are; their authors escape what they put in them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Lib/core/KVStreams.h"
#include "Lib/forms/KVXMLTag.h"
#include "Lib/server/KVApplication.h"

namespace korvella {

class TKVCallBackResponse : public IKVCallBackReply {
 public:
  static constexpr std::string_view XMLDeclaration =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  static constexpr std::string_view ResponseElement = "response";
  static constexpr std::string_view UpdateElement = "update";
  static constexpr std::string_view ExecuteElement = "execute";
  static constexpr std::string_view LiteralElement = "literal";
  static constexpr std::string_view SubmitElement = "submit";
  static constexpr std::string_view TrackIDElement = "trackid";
  static constexpr std::string_view NotImplementedText = "Operation not implemented";

  // An empty "response" element; AOwner is the session the reply belongs to (not owned).
  explicit TKVCallBackResponse(TObject* AOwner = nullptr);
  ~TKVCallBackResponse() override;
  TKVCallBackResponse(const TKVCallBackResponse&) = delete;
  TKVCallBackResponse& operator=(const TKVCallBackResponse&) = delete;

  TObject* Owner() const noexcept { return FOwner; }

  // Empties "response" and gives it a new "update" and a new "execute" child, in this order. The Add operations
  // below run it first when it has not run yet, so that nothing added is ever lost.
  void Initialize();

  // A "literal" element holding the script, appended to "execute". A script handed in already wrapped as one
  // CDATA section ("<![CDATA[" ... "]]>") is unwrapped first: the browser reads the same script either way.
  void AddJavaScriptToExecute(const std::string& AScript) override;
  // Appends the element to "execute" (the reply owns it from then on); nothing for null.
  void AddTagToExecute(TOwned<TKVXMLTag> ATag);
  // Appends markup to "update" as it is. A text handed over whole is kept as it is, without a copy.
  void AddTagToUpdate(std::string_view AMarkup);
  void AddTagToUpdate(std::string&& AMarkup);
  void AddTagToUpdate(const char* AMarkup) { AddTagToUpdate(std::string_view(AMarkup)); }
  // Appends the element to "update" (the reply owns it from then on); nothing for null.
  void AddTagToUpdate(TOwned<TKVXMLTag> ATag);
  // A "submit" element holding the URL, appended to "response"; each call adds one.
  void SetSubmitURL(std::string_view AURL);
  // A "trackid" element holding the text, appended to "response".
  void SetTrackNumber(std::string_view AText);
  // Raises Exception NotImplementedText.
  [[noreturn]] void DoFullSubmit();

  // Writes the declaration and the "response" tree into AStream, after what it holds. Text is UTF-8 throughout,
  // so what is written is the reply's encoding whatever the controller's CharSet says.
  void StreamResponse(TKVRenderStream& AStream);

 private:
  void EnsureInitialized();
  // An element named AName holding AText as character data, appended to the text of AParent.
  void AddTextElement(std::string& AParent, std::string_view AName, std::string_view AText);
  // One more text of "update", kept as it is.
  void AddUpdateText(std::string&& AText);
  // ATag as it writes itself, on a line of its own.
  static std::string ElementText(TKVXMLTag& ATag);
  // The declaration and the "response" element, appended to AText.
  void WriteDocument(std::string& AText) const;

  TObject* FOwner = nullptr;
  // The reply is kept as the texts its elements write, filled as items come and written out together: the contents
  // of "update" and of "execute", and the elements after them ("submit", "trackid") in the order they came. The
  // update texts are kept apart, as they came, and copied once, into the document: joining them as they come
  // would copy the whole text again each time it outgrew its room, and a reply's updates are most of it.
  std::vector<std::string> FUpdates;
  std::string FExecute;
  std::string FTail;
  // "update" and "execute" are there: Initialize ran.
  bool FInitialized = false;
  // Initialize ran and nothing was added since.
  bool FFresh = false;
};

}  // namespace korvella
