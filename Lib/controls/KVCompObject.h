// The embedded object: a control that places a browser plug-in or ActiveX object on the page, either as an EMBED
// element inside a DIV or as an OBJECT element with one PARAM per parameter. The players belong to the browser; the
// control only writes the markup that names them and their parameters. The descendants (ActiveX, Flash, MPEG,
// QuickTime) configure it and publish what applies to them.
//
// Every attribute and parameter value is escaped for its quoted attribute, and a value that is an address (the
// code base, data, archive, source and plug-in page, and the parameters that name a movie or a link) reaches the
// page only when it is http, https or relative: any other scheme leaves the attribute or parameter out.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Lib/forms/KVControl.h"
#include "platform/rtl/Collection.h"

namespace korvella {

class TKVFileReference;

KV_ENUM(TKVObjectParamValueType, vtRef, vtData, vtObject)

// One parameter of an embedded object.
class TKVObjectParam : public TCollectionItem {
 public:
  KV_CLASS(TKVObjectParam, TCollectionItem)
  std::string Name;
  std::string Value;
  TKVObjectParamValueType ValueType = vtData;

 protected:
  // Another TKVObjectParam gets the three values; other targets go to the platform's assignment.
  void AssignTo(TPersistent* Dest) const override;
};

// The parameters of an embedded object, in the order they are written.
class TKVObjectParams : public TCollection {
 public:
  KV_CLASS(TKVObjectParams, TCollection)
  TKVObjectParams() = default;
  explicit TKVObjectParams(TPersistent* AOwner);

  TKVObjectParam* Add() { return static_cast<TKVObjectParam*>(TCollection::Add()); }
  // A new parameter with these values.
  TKVObjectParam* Add(const std::string& AName, const std::string& AValue, TKVObjectParamValueType AType = vtData);
  TKVObjectParam* GetItem(int AIndex) const { return static_cast<TKVObjectParam*>(Items(AIndex)); }
  // Assigns AValue to the parameter at AIndex.
  void SetItem(int AIndex, const TKVObjectParam* AValue);
};

class TKVCustomObject : public TKVCustomControl {
 public:
  KV_CLASS(TKVCustomObject, TKVCustomControl)
  std::string Archive;
  std::string ClassID;
  std::string CodeBase;
  std::string CodeType;
  std::string Data;
  bool Declare = false;
  std::string ObjectType;
  std::string PluginsPage;
  bool RenderEMBED = true;
  std::string StandBy;

  TKVObjectParams* Params() const noexcept { return FParams.get(); }
  // The source address of the EMBED element.
  const std::string& EmbedSource() const noexcept { return FEmbedSource; }
  void SetEmbedSource(const std::string& AValue) { FEmbedSource = AValue; }

  // With RenderEMBED a DIV named after the control holding the EMBED element; otherwise the OBJECT element with
  // its parameters.
  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  // The EMBED element, added to ATag's contents, or made alone (and returned) without a tag.
  virtual TOwned<TKVHTMLTag> RenderInnerHTML(TKVHTMLTag* ATag);
  // The control element: its class name as the type, its name, with RenderEMBED the EMBED element as innerHTML, and
  // the common properties. The parameters are those of the last RenderHTML.
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;

  // Whether an address may reach an attribute of an object: http, https or relative.
  static bool IsSafeAddress(std::string_view AURL);
  // The location of AReference relative to the controller's files URL.
  static std::string FileLocation(const TKVFileReference& AReference);

 protected:
  // The parameters are made; RenderEMBED is true.
  void InitControl() override;
  // The OBJECT element.
  TOwned<TKVHTMLTag> RenderObject();

 private:
  std::string FEmbedSource;
  std::unique_ptr<TKVObjectParams> FParams;
};

// "TRUE" or "FALSE", as the players read their switches.
inline const char* PlayerBool(bool AValue) { return AValue ? "TRUE" : "FALSE"; }

}  // namespace korvella
