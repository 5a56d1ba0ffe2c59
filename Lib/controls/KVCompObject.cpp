// The embedded object (see KVCompObject.h).
#include "Lib/controls/KVCompObject.h"

#include <algorithm>
#include <array>

#include "Lib/controls/KVHTMLControls.h"
#include "Lib/core/KVFileReference.h"
#include "Lib/core/KVGlobal.h"
#include "Lib/forms/KVHTMLTag.h"
#include "Lib/forms/KVXMLTag.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Listed in the order of TKVObjectParamValueType, so a ValueType indexes its text directly: vtRef
// gives "ref", vtData "data", vtObject "object"; reordering either list changes what is written.
constexpr std::array<std::string_view, 3> kValueTypes = {"ref", "data", "object"};
// Appended to the control's HTML name for the EMBED element's NAME and ID, so they never equal the
// DIV's name or the OBJECT's ID.
constexpr std::string_view kEmbedSuffix = "_EMBED";
// Parameters whose values the players load or follow as addresses.
constexpr std::array<std::string_view, 6> kAddressParams = {"MOVIE", "SRC", "HREF", "URL", "FILENAME", "QTSRC"};

std::string Quoted(std::string_view AValue) { return EscapeHTMLQuotedAttribute(AValue); }

// SameText compares without regard to case, so "src" or "Movie" count as address parameters too.
bool IsAddressParam(std::string_view AName) {
  return std::any_of(kAddressParams.begin(), kAddressParams.end(),
                     [&](std::string_view AParam) { return SameText(AName, AParam); });
}

// A parameter name the EMBED element can carry as an attribute: letters, digits, "-", "_", ":" and ".".
bool IsAttributeName(std::string_view AName) {
  // An empty name can never be written as an attribute.
  if (AName.empty()) return false;
  // Only ASCII letters, digits and the four marks pass, so a name holding a space, quote, "=" or
  // ">" (such as `a b` or `a"b`) is rejected as a whole.
  return std::all_of(AName.begin(), AName.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':' || c == '.';
  });
}

// An address attribute: escaped, and only when its scheme is one an object may load.
void AddAddress(TKVHTMLTag& ATag, std::string_view AName, const std::string& AValue) {
  // A value that fails the check leaves the attribute out entirely rather than writing it empty.
  if (TKVCustomObject::IsSafeAddress(AValue)) ATag.AddStringParam(AName, Quoted(AValue));
}

// Parameters that are not addresses are always written; an address parameter is written only when
// IsSafeAddress accepts its value, so SRC=movie.swf is kept and SRC=file:movie.swf is dropped.
bool IsParamWritable(const TKVObjectParam& AParam) {
  return !IsAddressParam(AParam.Name) || TKVCustomObject::IsSafeAddress(AParam.Value);
}

}  // namespace

// ---- TKVObjectParam ---------------------------------------------------------------------------------------------------

void TKVObjectParam::AssignTo(TPersistent* Dest) const {
  // Only another TKVObjectParam receives Name, Value and ValueType; any other target goes to the
  // inherited assignment.
  auto* target = dynamic_cast<TKVObjectParam*>(Dest);
  if (target == nullptr) {
    inherited::AssignTo(Dest);
    return;
  }
  target->Name = Name;
  target->Value = Value;
  target->ValueType = ValueType;
}

// ---- TKVObjectParams --------------------------------------------------------------------------------------------------

TKVObjectParams::TKVObjectParams(TPersistent* AOwner) : TCollection(&TKVObjectParam::StaticClass(), AOwner) {}

TKVObjectParam* TKVObjectParams::Add(const std::string& AName, const std::string& AValue,
                                     TKVObjectParamValueType AType) {
  // The collection's Add makes the item, so the collection owns it before the three values are
  // set.
  TKVObjectParam* param = Add();
  param->Name = AName;
  param->Value = AValue;
  param->ValueType = AType;
  return param;
}

void TKVObjectParams::SetItem(int AIndex, const TKVObjectParam* AValue) { GetItem(AIndex)->Assign(AValue); }

// ---- TKVCustomObject --------------------------------------------------------------------------------------------------

void TKVCustomObject::InitControl() {
  // The inherited set-up runs first; the parameters are owned by this control.
  inherited::InitControl();
  FParams = std::make_unique<TKVObjectParams>(this);
  RenderEMBED = true;
}

bool TKVCustomObject::IsSafeAddress(std::string_view AURL) {
  // A relative address has no scheme and yields an empty string, so it passes along with http: and
  // https:.
  const std::string scheme = AddressScheme(AURL);
  return scheme.empty() || scheme == "http:" || scheme == "https:";
}

std::string TKVCustomObject::FileLocation(const TKVFileReference& AReference) {
  const IKVControllerSettings* settings = ServerControllerSettings();
  // Without controller settings the reference is located against an empty base.
  return AReference.Location(settings != nullptr ? settings->GetFilesURL() : std::string());
}

TOwned<TKVHTMLTag> TKVCustomObject::RenderHTML(TKVCompContext* /*AContext*/) {
  // Without RenderEMBED the OBJECT element is returned on its own, with no DIV around it.
  if (!RenderEMBED) return RenderObject();
  TOwned<TKVHTMLTag> div = TKVHTMLTag::Create("DIV");
  div->AddStringParam("NAME", get_HTMLName());
  RenderInnerHTML(div.get());
  return div;
}

TOwned<TKVHTMLTag> TKVCustomObject::RenderObject() {
  TOwned<TKVHTMLTag> object = TKVHTMLTag::Create("OBJECT");
  object->AddStringParam("ID", get_HTMLName());
  object->AddStringParam("CLASSID", Quoted(ClassID));
  AddAddress(*object, "CODEBASE", CodeBase);
  object->AddStringParam("TYPE", Quoted(ObjectType));
  AddAddress(*object, "ARCHIVE", Archive);
  object->AddStringParam("CODETYPE", Quoted(CodeType));
  AddAddress(*object, "DATA", Data);
  // A width or height of zero or less leaves the attribute out.
  if (Width() > 0) object->AddIntegerParam("WIDTH", Width());
  if (Height() > 0) object->AddIntegerParam("HEIGHT", Height());
  if (Declare) object->Add("DECLARE");
  object->AddStringParam("STANDBY", Quoted(StandBy));
  for (int i = 0; i < FParams->Count(); ++i) {
    const TKVObjectParam& param = *FParams->GetItem(i);
    // Skipped parameters get no PARAM element at all.
    if (!IsParamWritable(param)) continue;
    object->GetContents().AddText("<param name=\"" + Quoted(param.Name) + "\" value=\"" + Quoted(param.Value) +
                                  "\" valuetype=\"" + std::string(kValueTypes.at(param.ValueType)) + "\">");
  }
  return object;
}

TOwned<TKVHTMLTag> TKVCustomObject::RenderInnerHTML(TKVHTMLTag* ATag) {
  // Stays empty when ATag is given, so the caller then receives a null result and the element
  // lives in ATag's contents.
  TOwned<TKVHTMLTag> alone;
  TKVHTMLTag* embed = nullptr;
  if (ATag != nullptr) {
    embed = ATag->GetContents().AddTag("EMBED");
  } else {
    alone = TKVHTMLTag::Create("EMBED");
    embed = alone.get();
  }
  // For example, a control named "MOVIE1" gives an EMBED element named and identified
  // "MOVIE1_EMBED".
  const std::string name = get_HTMLName() + std::string(kEmbedSuffix);
  embed->AddStringParam("NAME", name);
  embed->AddStringParam("ID", name);
  AddAddress(*embed, "SRC", FEmbedSource);
  if (Width() > 0) embed->AddIntegerParam("WIDTH", Width());
  if (Height() > 0) embed->AddIntegerParam("HEIGHT", Height());
  AddAddress(*embed, "PLUGINSPAGE", PluginsPage);
  for (int i = 0; i < FParams->Count(); ++i) {
    const TKVObjectParam& param = *FParams->GetItem(i);
    // A name that is no attribute name would break the element open.
    if (!IsAttributeName(param.Name) || !IsParamWritable(param)) continue;
    // EMBED takes its parameters as attributes rather than as PARAM children.
    embed->AddStringParam(param.Name, Quoted(param.Value));
  }
  embed->GetContents().AddText("");
  return alone;
}

TOwned<TKVXMLTag> TKVCustomObject::RenderAsync(TKVCompContext* AContext) {
  // The type comes from the class name, upper-cased with one leading "T" removed:
  // "TKVCustomObject" becomes "KVCUSTOMOBJECT".
  std::string type = UpperCase(ClassName());
  if (!type.empty() && type[0] == 'T') type.erase(0, 1);
  TOwned<TKVXMLTag> tag = NewAsyncElement(type);
  tag->AddStringParam("NAME", get_HTMLName());
  if (RenderEMBED) {
    // Rendered alone (no tag passed), then turned into text for the innerHTML property.
    TOwned<TKVHTMLTag> embed = RenderInnerHTML(nullptr);
    RenderAsyncPropertyAsString("innerHTML", tag.get(), embed->Render());
  }
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

}  // namespace korvella
