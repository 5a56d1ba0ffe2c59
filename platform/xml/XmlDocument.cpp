// XML documents (see XmlDocument.h), built and written with the system's XML library.
#include "platform/xml/XmlDocument.h"

#include <pugixml.hpp>

#include <sstream>
#include <string>

#include "platform/rtl/Escape.h"

namespace korvella {

namespace {

// Wraps a raw tree pointer back into pugixml's lightweight handle, so no element is copied.
pugi::xml_node NodeOf(void* AHandle) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(AHandle)); }

// Every name and text passes through here before it enters the tree, which is how the written
// document stays well-formed.
std::string Filtered(std::string_view AText) { return FilterXMLText(AText); }

}  // namespace

struct TXmlDocument::TImpl {
  pugi::xml_document Document;
};

// ---- TXmlNode ---------------------------------------------------------------------------------------------------

std::string TXmlNode::Name() const { return NodeOf(FHandle).name(); }

TXmlNode& TXmlNode::NodeNew(std::string_view AName) {
  pugi::xml_node child = NodeOf(FHandle).append_child(Filtered(AName).c_str());
  return FDocument.Wrap(child.internal_object());
}

void TXmlNode::SetValue(std::string_view AText) { NodeOf(FHandle).text().set(Filtered(AText).c_str()); }

std::string TXmlNode::Value() const { return NodeOf(FHandle).text().get(); }

void TXmlNode::SetAttribute(std::string_view AName, std::string_view AValue) {
  pugi::xml_node node = NodeOf(FHandle);
  const std::string name = Filtered(AName);
  // An existing attribute is looked up first, so setting the same name again updates it rather
  // than writing a duplicate, which XML forbids.
  pugi::xml_attribute attribute = node.attribute(name.c_str());
  if (!attribute) attribute = node.append_attribute(name.c_str());
  attribute.set_value(Filtered(AValue).c_str());
}

// ---- TXmlDocument -----------------------------------------------------------------------------------------------

TXmlDocument::TXmlDocument(std::string_view AVersion, std::string_view AEncoding) : FImpl(std::make_unique<TImpl>()) {
  // The declaration is the document's first child, so it is written before the root that SetRoot
  // appends later.
  pugi::xml_node declaration = FImpl->Document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value(std::string(AVersion).c_str());
  declaration.append_attribute("encoding").set_value(std::string(AEncoding).c_str());
}

TXmlDocument::~TXmlDocument() = default;

TXmlNode& TXmlDocument::SetRoot(std::string_view AName) {
  pugi::xml_document& document = FImpl->Document;
  // The earlier root element is removed from the tree first, so the document keeps a single root.
  if (FRoot != nullptr) document.remove_child(NodeOf(FRoot->FHandle));
  FRoot = &Wrap(document.append_child(Filtered(AName).c_str()).internal_object());
  return *FRoot;
}

// A std::deque keeps earlier elements' addresses on emplace_back, so references already handed out
// stay valid.
TXmlNode& TXmlDocument::Wrap(void* AHandle) { return FNodes.emplace_back(TXmlNode::TKey(), *this, AHandle); }

std::string TXmlDocument::WriteToString() const {
  std::ostringstream out;
  // The declaration node written here is the one the constructor added, with its version and
  // encoding.
  FImpl->Document.save(out, "", pugi::format_raw | pugi::format_no_empty_element_tags, pugi::encoding_utf8);
  return out.str();
}

}  // namespace korvella
