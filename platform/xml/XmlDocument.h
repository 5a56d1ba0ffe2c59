// XML documents built in memory and written out as text: a declaration, one root element and nested elements with
// attributes and text. The document owns its elements; an element handed out stays valid as long as its document.
// Writers give names and texts as they are: the text is escaped on output, and characters XML cannot carry (control
// bytes, invalid UTF-8) are filtered out first, so the written document is always well-formed.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace korvella {

class TXmlDocument;

class TXmlNode {
  // Only a document makes elements.
  class TKey {
    friend class TXmlDocument;
    TKey() = default;
  };

 public:
  TXmlNode(TKey, TXmlDocument& ADocument, void* AHandle) : FDocument(ADocument), FHandle(AHandle) {}
  TXmlNode(const TXmlNode&) = delete;
  TXmlNode& operator=(const TXmlNode&) = delete;

  std::string Name() const;
  // Appends a new child element and returns it.
  TXmlNode& NodeNew(std::string_view AName);
  // Replaces the element's text.
  void SetValue(std::string_view AText);
  std::string Value() const;
  // Sets (or adds) an attribute.
  void SetAttribute(std::string_view AName, std::string_view AValue);

 private:
  friend class TXmlDocument;

  TXmlDocument& FDocument;
  void* FHandle;  // the element in the document's tree
};

class TXmlDocument {
 public:
  // An empty document whose declaration names the version and the encoding.
  explicit TXmlDocument(std::string_view AVersion = "1.0", std::string_view AEncoding = "UTF-8");
  ~TXmlDocument();
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  // Creates the root element (replacing any earlier one) and returns it.
  TXmlNode& SetRoot(std::string_view AName);
  TXmlNode* Root() noexcept { return FRoot; }

  // The whole document: the declaration, then the elements without indentation or line breaks; an empty element
  // is written as an opening and a closing tag.
  std::string WriteToString() const;

 private:
  friend class TXmlNode;
  TXmlNode& Wrap(void* AHandle);

  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::deque<TXmlNode> FNodes;
  TXmlNode* FRoot = nullptr;
};

}  // namespace korvella
