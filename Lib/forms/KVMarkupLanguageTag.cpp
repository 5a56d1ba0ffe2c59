// The markup element tree and its serializer: construction through class references, parent-link routing of
// rendering and freeing, copies, and the byte-exact output of tags.
#include "Lib/forms/KVMarkupLanguageTag.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kTagEnd = ">";
constexpr std::string_view kSimpleTagEnd = "/>";
constexpr std::string_view kTagFailurePrefix = "Tag: ";
constexpr std::string_view kTrueText = "true";
constexpr std::string_view kFalseText = "false";
constexpr std::string_view kInvalidCast = "Invalid class typecast";
constexpr std::string_view kIndexOutOfBounds = "List index out of bounds (%d)";
// Elements that always start on a new line of the output.
constexpr std::string_view kLineStartNames[] = {"div", "form"};
// Collected output goes to the stream once it reaches this size (and at the end of a write).
constexpr std::size_t kWriterPiece = 32 * 1024;
// The room collected output starts with: a tag of a control fits.
constexpr std::size_t kWriterStart = 256;
// The room a stream that is written from nothing starts with. The element of a control in a reply mostly fits;
// the allocator keeps blocks of this size at hand (a larger first block costs more than the rare growth).
constexpr std::size_t kDirectStart = 1024;
// The room a collection makes for its first elements.
constexpr std::size_t kFirstItems = 4;
// The room an attribute list makes for its first lines.
constexpr std::size_t kFirstParams = 8;

// Sets a flag for the lifetime of the guard and gives it back its old value on every way out.
class TFlagScope {
 public:
  explicit TFlagScope(bool& AFlag) : FFlag(AFlag), FOld(AFlag) { FFlag = true; }
  ~TFlagScope() { FFlag = FOld; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

// EInvalidCast unless AClass is a constructible descendant of T.
template <class T>
void CheckInstantiable(TClass AClass) {
  if (AClass == nullptr || AClass->Factory == nullptr || !AClass->InheritsFrom(&T::StaticClass()))
    throw EInvalidCast(std::string(kInvalidCast));
}

// Makes an instance of AClass, which must be a constructible descendant of T; no construction chain runs yet.
template <class T>
TOwned<T> Instantiate(TClass AClass) {
  CheckInstantiable<T>(AClass);
  return TOwned<T>(static_cast<T*>(AClass->Factory()));
}

bool StartsOnNewLine(std::string_view ALowerName) {
  return std::find(std::begin(kLineStartNames), std::end(kLineStartNames), ALowerName) !=
         std::end(kLineStartNames);
}

// The position of the first "=" of an attribute line, npos when it has none. Attribute lines are short: a plain
// loop beats the library search here.
std::size_t SeparatorOf(std::string_view ALine) noexcept {
  for (std::size_t i = 0; i < ALine.size(); ++i)
    if (ALine[i] == '=') return i;
  return std::string_view::npos;
}

// Equal ignoring the case of ASCII letters, as the lists compare names; both of the same length.
bool SameNameText(std::string_view A, std::string_view B) noexcept {
  for (std::size_t i = 0; i < A.size(); ++i) {
    const char a = A[i] >= 'A' && A[i] <= 'Z' ? static_cast<char>(A[i] - 'A' + 'a') : A[i];
    const char b = B[i] >= 'A' && B[i] <= 'Z' ? static_cast<char>(B[i] - 'A' + 'a') : B[i];
    if (a != b) return false;
  }
  return true;
}

bool HasUpperCase(std::string_view AText) noexcept {
  return std::any_of(AText.begin(), AText.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The elements of the chain of parent links from AStart, AStart first; a chain that runs into itself ends
// before the repeat. Chains are short (a tag and the frame around it, say): the first few elements are kept in
// place, so that adding a tag to a collection costs no block.
class TChain {
 public:
  explicit TChain(const TKVMarkupLanguageElement* AStart) {
    for (const TKVMarkupLanguageElement* e = AStart; e != nullptr; e = e->ParentElement()) {
      if (Holds(e)) break;
      Push(e);
    }
  }

  bool Holds(const TKVMarkupLanguageElement* AElement) const noexcept {
    const std::size_t few = std::min(FCount, kKeptInPlace);
    return std::find(FFew.begin(), FFew.begin() + few, AElement) != FFew.begin() + few ||
           std::find(FMore.begin(), FMore.end(), AElement) != FMore.end();
  }
  // The outermost element; nil for an empty chain.
  const TKVMarkupLanguageElement* Last() const noexcept {
    if (FCount == 0) return nullptr;
    return FCount <= kKeptInPlace ? FFew[FCount - 1] : FMore.back();
  }

 private:
  static constexpr std::size_t kKeptInPlace = 8;

  void Push(const TKVMarkupLanguageElement* AElement) {
    if (FCount < kKeptInPlace)
      FFew[FCount] = AElement;
    else
      FMore.push_back(AElement);
    ++FCount;
  }

  std::array<const TKVMarkupLanguageElement*, kKeptInPlace> FFew{};
  std::size_t FCount = 0;
  std::vector<const TKVMarkupLanguageElement*> FMore;
};

// Room for the texts among AContents at the end of AText. Many texts side by side (the updates of a reply, say)
// would otherwise make the text grow and be copied several times on the way; the room grows at least twofold, so
// that siblings reserving in turn stay linear.
void ReserveForTexts(std::string& AText, const TKVMarkupLanguageTagCollection& AContents) {
  std::size_t bytes = 0;
  for (const TKVMarkupLanguageElement* element : AContents)
    if (element->ClassType() == &TKVTextElement::StaticClass())
      bytes += static_cast<const TKVTextElement*>(element)->Text().size();
  const std::size_t needed = AText.size() + bytes;
  if (needed > AText.capacity()) AText.reserve(std::max(needed, 2 * AText.capacity()));
}

}  // namespace

// ---- TKVMarkupLanguageElement -----------------------------------------------------------------------------------

TOwned<TKVMarkupLanguageElement> TKVMarkupLanguageElement::NewElement(TClass AClass,
                                                                     TKVMarkupLanguageElement* AParent) {
  TOwned<TKVMarkupLanguageElement> element = Instantiate<TKVMarkupLanguageElement>(AClass);
  try {
    element->CreateElement(AParent);
  } catch (...) {
    // Freeing a half-made element must not reach the parent it was meant to hang under.
    element->FParentElement = nullptr;
    throw;
  }
  return element;
}

void TKVMarkupLanguageElement::SetParentElement(TKVMarkupLanguageElement* AElement) { FParentElement = AElement; }

void TKVMarkupLanguageElement::InitializeElement(TKVMarkupLanguageElement* /*AParent*/) {}

void TKVMarkupLanguageElement::CreateElement(TKVMarkupLanguageElement* AParent) {
  InitializeElement(AParent);
  FDestroying = false;
  FRendering = false;
  SetParentElement(AParent);
}

void TKVMarkupLanguageElement::Render(TKVRenderStream& AStream) {
  // A handle reached again from the top of its tree, or an element whose parent is already being written,
  // writes itself in place; otherwise the walk goes up to the outermost element.
  if (WritesInPlace()) {
    RenderElement(AStream, 0);
    return;
  }
  TFlagScope rendering(FRendering);
  FParentElement->Render(AStream);
}

std::string TKVMarkupLanguageElement::Render() {
  TKVRenderStream stream;
  Render(stream);
  return stream.Extract();
}

bool TKVMarkupLanguageElement::WritesInPlace() const noexcept {
  return FParentElement == nullptr || FRendering || FParentElement->FWriting;
}

void TKVMarkupLanguageElement::Assign(const TPersistent* Source) {
  if (Source == nullptr || !Source->Is<TKVMarkupLanguageElement>()) {
    inherited::Assign(Source);
    return;
  }
  const auto* source = static_cast<const TKVMarkupLanguageElement*>(Source);
  if (source == this) return;
  if (source->FParentElement == nullptr) {
    SetParentElement(nullptr);
    return;
  }
  TOwned<TKVMarkupLanguageElement> parent = NewElement(source->FParentElement->ClassType(), nullptr);
  parent->Assign(source->FParentElement);
  SetParentElement(parent.release());
}

void TKVMarkupLanguageElement::BeforeDestruction() {
  FDestroying = true;
  inherited::BeforeDestruction();
}

void TKVMarkupLanguageElement::Destroy() {
  TKVMarkupLanguageElement* parent = FParentElement;
  FParentElement = nullptr;
  if (parent != nullptr && !parent->FDestroying) Free(parent);
  inherited::Destroy();
}

// ---- TKVTagParamsStringList -------------------------------------------------------------------------------------

int TKVTagParamsStringList::AddObject(const std::string& S, TObject* AObject) {
  const std::size_t separator = SeparatorOf(S);
  // Most lines come from the tag's own setters with their names lower-cased already: those go in as they are.
  if (separator == std::string::npos || !HasUpperCase(std::string_view(S).substr(0, separator)))
    return inherited::AddObject(S, AObject);
  return inherited::AddObject(LowerCase(std::string_view(S).substr(0, separator + 1)) + S.substr(separator + 1),
                              AObject);
}

std::string TKVTagParamsStringList::GetValue(std::string_view AName) const { return std::string(ValueRef(AName)); }

std::string_view TKVTagParamsStringList::ValueRef(std::string_view AName) const {
  // Names compare ignoring case unless the list is set to tell case: lower-casing matters only then.
  const int index = CaseSensitive() ? IndexOfParam(LowerCase(AName)) : IndexOfParam(AName);
  if (index < 0) return {};
  return std::string_view(StringRef(index)).substr(AName.size() + 1);
}

int TKVTagParamsStringList::IndexOfParam(std::string_view ALowerName) const {
  // A name that holds the separator never matches the part before a line's first separator.
  if (ALowerName.find(NameValueSeparator) != std::string_view::npos) return -1;
  const std::size_t length = ALowerName.size();
  const bool caseSensitive = CaseSensitive();
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    const std::string_view line = StringRef(i);
    // The part before the first separator equals the name only when the separator follows right after it.
    if (line.size() <= length || line[length] != NameValueSeparator) continue;
    // Compared here as the list compares its lines, without a call per line: the few attributes of a tag are
    // searched for every attribute set.
    const std::string_view name = line.substr(0, length);
    if (caseSensitive ? name == ALowerName : SameNameText(name, ALowerName)) return i;
  }
  return -1;
}

void TKVTagParamsStringList::SetValue(std::string_view AName, std::string_view AValue) {
  // Names given in code are lower-case already: only others are lower-cased, on a copy.
  if (!HasUpperCase(AName)) {
    SetLowerValue(AName, AValue);
    return;
  }
  std::string lower;
  AppendLowerCase(lower, AName);
  SetLowerValue(lower, AValue);
}

void TKVTagParamsStringList::SetLowerValue(std::string_view ALowerName, std::string_view AValue) {
  const int index = IndexOfParam(ALowerName);
  if (AValue.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  // The line is built once: the name, then the separator and the value.
  std::string line;
  line.reserve(ALowerName.size() + 1 + AValue.size());
  line += ALowerName;
  line += NameValueSeparator;
  line += AValue;
  StoreLine(index, std::move(line));
}

void TKVTagParamsStringList::SetLine(std::size_t ANameLength, std::string&& ALine) {
  StoreLine(IndexOfParam(std::string_view(ALine).substr(0, ANameLength)), std::move(ALine));
}

void TKVTagParamsStringList::StoreLine(int AIndex, std::string&& ALine) {
  if (AIndex >= 0) {
    Put(AIndex, ALine);
    return;
  }
  if (Sorted()) {
    Add(ALine);
    return;
  }
  // A tag of a page holds a handful of attributes: room for them at once instead of growing on the way.
  if (Count() == 0) ReserveItems(kFirstParams);
  InsertItem(Count(), std::move(ALine), nullptr);
}

void TKVTagParamsStringList::AppendParams(const TStrings& AList) {
  const int count = AList.Count();
  for (int i = 0; i < count; ++i) {
    if (AList.Get(i).find('=') == std::string::npos) continue;
    SetValue(AList.Names(i), AList.ValueFromIndex(i));
  }
}

// ---- TKVMarkupLanguageTag ---------------------------------------------------------------------------------------

TOwned<TKVMarkupLanguageTag> TKVMarkupLanguageTag::Create(std::string_view AName,
                                                          TKVMarkupLanguageElement* AParent) {
  return NewTag(&StaticClass(), AName, AParent);
}

TOwned<TKVMarkupLanguageTag> TKVMarkupLanguageTag::NewTag(TClass AClass, std::string_view AName,
                                                          TKVMarkupLanguageElement* AParent) {
  TOwned<TKVMarkupLanguageTag> tag = Instantiate<TKVMarkupLanguageTag>(AClass);
  try {
    tag->CreateTag(AName, AParent);
  } catch (...) {
    tag->FParentElement = nullptr;
    throw;
  }
  return tag;
}

void TKVMarkupLanguageTag::InitializeElement(TKVMarkupLanguageElement* AParent) {
  inherited::InitializeElement(AParent);
  FIsTag = true;
  ClearParams();
  // The contents are made when first asked for (most tags of a page hold attributes only); a class that could not
  // make them fails here all the same.
  CheckInstantiable<TKVMarkupLanguageTagCollection>(ContentsClass());
  FContents.reset();
  FPreformatted = false;
}

TKVMarkupLanguageTagCollection& TKVMarkupLanguageTag::Contents() { return EnsureContents(); }

const TKVMarkupLanguageTagCollection& TKVMarkupLanguageTag::Contents() const { return EnsureContents(); }

TKVMarkupLanguageTagCollection& TKVMarkupLanguageTag::EnsureContents() const {
  if (!FContents) {
    auto* self = const_cast<TKVMarkupLanguageTag*>(this);
    FContents = TKVMarkupLanguageTagCollection::NewCollection(ContentsClass(), self, ClassType());
  }
  return *FContents;
}

void TKVMarkupLanguageTag::CreateTag(std::string_view AName, TKVMarkupLanguageElement* AParent) {
  CreateElement(AParent);
  FCloseTag = cbTrue;
  SetTag(AName);
}

TClass TKVMarkupLanguageTag::ContentsClass() const { return &TKVMarkupLanguageTagCollection::StaticClass(); }

bool TKVMarkupLanguageTag::OpensOnNewLine(std::string_view ALowerName) noexcept { return StartsOnNewLine(ALowerName); }

void TKVMarkupLanguageTag::SetTag(std::string_view AName) {
  // Copied once and lower-cased in place: names are short, and a check for upper case first would read them twice.
  FTag.assign(AName);
  for (char& c : FTag)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

TKVTagParamsStringList& TKVMarkupLanguageTag::ParamsList() const {
  if (FParamsList) return *FParamsList;
  auto list = std::make_unique<TKVTagParamsStringList>();
  // The flat lines are stored as the list stores them (names lower-cased): they go over unchanged.
  FAttributes.ForEach([&list](std::string_view ALine, std::size_t) { list->Add(std::string(ALine)); });
  // The flat lines are no longer read once the list is there; their block goes with the tag.
  FParamsList = std::move(list);
  return *FParamsList;
}

template <class F>
void TKVMarkupLanguageTag::ForEachParamLine(F&& ALine) const {
  // The flat lines know where their first "=" is (their name length; npos for a bare word).
  static_assert(TKVTagAttributes::kNoName == std::string_view::npos);
  if (!FParamsList) {
    FAttributes.ForEach(ALine);
    return;
  }
  const int count = FParamsList->Count();
  for (int i = 0; i < count; ++i) {
    const std::string_view line = FParamsList->StringRef(i);
    ALine(line, SeparatorOf(line));
  }
}

std::string_view TKVMarkupLanguageTag::ParamValue(std::string_view AName) const {
  return FParamsList ? FParamsList->ValueRef(AName) : FAttributes.Value(AName);
}

void TKVMarkupLanguageTag::SetParamValue(std::string_view AName, std::string_view AValue) {
  if (FParamsList)
    FParamsList->SetValue(AName, AValue);
  else
    FAttributes.Set(AName, AValue);
}

void TKVMarkupLanguageTag::SetParamLine(std::size_t ANameLength, std::string&& ALine) {
  if (FParamsList) {
    FParamsList->SetLine(ANameLength, std::move(ALine));
    return;
  }
  const std::string_view line(ALine);
  FAttributes.Set(line.substr(0, ANameLength), line.substr(ANameLength + 1));
}

void TKVMarkupLanguageTag::ClearParams() {
  if (FParamsList)
    FParamsList->Clear();
  else
    FAttributes.Clear();
}

void TKVMarkupLanguageTag::AddStringParam(std::string_view AName, std::string_view AValue) {
  if (!AValue.empty()) SetParamValue(AName, AValue);
}

void TKVMarkupLanguageTag::AddStringParamWhenEmpty(std::string_view AName, std::string_view AValue) {
  if (AValue.empty()) return;
  if (!FParamsList) {
    FAttributes.SetWhenEmpty(AName, AValue);
    return;
  }
  if (FParamsList->ValueRef(AName).empty()) FParamsList->SetValue(AName, AValue);
}

void TKVMarkupLanguageTag::Add(const std::string& ALine) {
  if (ALine.empty()) return;
  if (FParamsList)
    FParamsList->Add(ALine);
  else
    FAttributes.Append(ALine);
}

void TKVMarkupLanguageTag::AddParmsList(const TStrings& AList) {
  const int count = AList.Count();
  for (int i = 0; i < count; ++i) {
    const std::string line = AList.Get(i);
    if (line.empty()) continue;
    // A line of blanks becomes an empty attribute line, written as a lone blank.
    if (FParamsList)
      FParamsList->Add(Trim(line));
    else
      FAttributes.Append(TrimView(line));
  }
}

void TKVMarkupLanguageTag::AddIntegerParam(std::string_view AName, int AValue) {
  // The digits are written on the stack: only the attribute line is made.
  char digits[16];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), AValue);
  AddStringParam(AName, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void TKVMarkupLanguageTag::AddBoolParam(std::string_view AName, bool AValue) {
  AddStringParam(AName, AValue ? kTrueText : kFalseText);
}

void TKVMarkupLanguageTag::AddColor(std::string_view AName, TKVColor AColor) {
  if (AColor != clNone) AddStringParam(AName, ColorToRGBString(AColor));
}

void TKVMarkupLanguageTag::ClearParam(std::string_view AName) { SetParamValue(AName, {}); }

void TKVMarkupLanguageTag::SetParams(const TKVTagParamsStringList& AList) { ParamsList().Assign(&AList); }

void TKVMarkupLanguageTag::CopyParams(const TKVMarkupLanguageTag& ASource) {
  // A source whose lines are a list may hold what a list alone keeps (objects, lines put in place): the copy
  // becomes a list as well and the lists copy as they always did.
  if (ASource.FParamsList) {
    ParamsList().Assign(ASource.FParamsList.get());
    return;
  }
  if (FParamsList) {
    FParamsList->WithUpdate([&] {
      FParamsList->Clear();
      ASource.FAttributes.ForEach([this](std::string_view ALine, std::size_t) { FParamsList->Add(std::string(ALine)); });
    });
    return;
  }
  FAttributes.Clear();
  ASource.FAttributes.ForEach([this](std::string_view ALine, std::size_t) { FAttributes.Append(ALine); });
}

// Collects serialized text and hands it to the stream in large pieces, so that a tree costs a few stream writes
// instead of several per tag. A stream that keeps its bytes in memory takes the text straight into them.
class TKVMarkupLanguageTag::TTagWriter {
 public:
  explicit TTagWriter(TKVRenderStream& AStream) : FStream(AStream), FText(AStream.BeginAppend()) {
    if (FText != nullptr) {
      // A stream written from nothing (one tag rendered on its own, say) starts with room for a whole tag rather
      // than growing through every small size on the way.
      if (FText->empty() && FText->capacity() < kDirectStart) FText->reserve(kDirectStart);
      return;
    }
    FOwnText.reserve(kWriterStart);
    FText = &FOwnText;
  }
  // The stream stands at the end of what was written into it on every way out.
  ~TTagWriter() {
    if (Direct()) FStream.EndAppend();
  }
  TTagWriter(const TTagWriter&) = delete;
  TTagWriter& operator=(const TTagWriter&) = delete;

  std::string& Text() noexcept { return *FText; }
  // The stream, for writers that go to it directly: what was collected is handed over first.
  TKVRenderStream& FlushedStream() {
    Flush();
    return FStream;
  }
  void Flush() {
    if (Direct()) {
      FStream.EndAppend();
      return;
    }
    if (FOwnText.empty()) return;
    FStream.WriteString(FOwnText);
    FOwnText.clear();
  }
  void FlushWhenFull() {
    if (!Direct() && FOwnText.size() >= kWriterPiece) Flush();
  }

 private:
  bool Direct() const noexcept { return FText != &FOwnText; }

  TKVRenderStream& FStream;
  std::string* FText;
  std::string FOwnText;
};

bool TKVMarkupLanguageTag::UsesBaseSerializer() const { return ClassType() == &StaticClass(); }

void TKVMarkupLanguageTag::AppendOpeningText(std::string& AText) const {
  // The text is written into room made once for the longest it can be (every line an attribute with quotes), and
  // the room left over is given back at the end: one size change per tag instead of several appends per line.
  const bool newLine = StartsOnNewLine(FTag);
  std::size_t room = kLineBreak.size() + 1 + FTag.size() + kSimpleTagEnd.size();
  if (FParamsList)
    ForEachParamLine([&room](std::string_view ALine, std::size_t) { room += ALine.size() + 3; });
  else
    room += FAttributes.LineBytes() + 3 * static_cast<std::size_t>(FAttributes.Count());
  const std::size_t start = AText.size();
  AText.resize(start + room);
  char* out = AText.data() + start;
  const auto put = [&out](std::string_view APiece) {
    std::memcpy(out, APiece.data(), APiece.size());
    out += APiece.size();
  };
  if (newLine) put(kLineBreak);
  *out++ = '<';
  put(FTag);
  ForEachParamLine([&](std::string_view ALine, std::size_t separator) {
    *out++ = ' ';
    if (separator == std::string_view::npos) {
      put(ALine);
      return;
    }
    put(ALine.substr(0, separator + 1));
    *out++ = '"';
    put(ALine.substr(separator + 1));
    *out++ = '"';
  });
  put(FCloseTag == cbSimpleClose ? kSimpleTagEnd : kTagEnd);
  AText.resize(static_cast<std::size_t>(out - AText.data()));
}

void TKVMarkupLanguageTag::AppendClosingText(std::string& AText) const {
  if (FCloseTag != cbTrue && (FCloseTag != cbAuto || FTag.empty())) return;
  AText += "</";
  AText += FTag;
  AText += '>';
}

void TKVMarkupLanguageTag::AppendChildBreak(std::string& AText, int AIndent) const {
  const int level = !FTag.empty() && AIndent != -1 ? AIndent + 1 : AIndent;
  AText += kLineBreak;
  AText.append(static_cast<std::size_t>(std::max(0, 2 * level)), ' ');
}

void TKVMarkupLanguageTag::RenderOpening(TKVRenderStream& AStream) const {
  if (FTag.empty()) return;
  TTagWriter writer(AStream);
  AppendOpeningText(writer.Text());
  writer.Flush();
}

void TKVMarkupLanguageTag::RenderClosing(TKVRenderStream& AStream) const {
  TTagWriter writer(AStream);
  AppendClosingText(writer.Text());
  writer.Flush();
}

void TKVMarkupLanguageTag::RenderElement(TKVRenderStream& AStream, int AIndent) {
  TTagWriter writer(AStream);
  WriteInPlace(writer, AIndent, UsesBaseSerializer());
  writer.Flush();
}

void TKVMarkupLanguageTag::RenderElementContent(TKVRenderStream& AStream, int AIndent) {
  TTagWriter writer(AStream);
  WriteContents(writer, AIndent);
  writer.Flush();
}

void TKVMarkupLanguageTag::WriteInPlace(TTagWriter& AWriter, int AIndent, bool AContentsInPlace) {
  struct TClearRendering {
    bool& Flag;
    ~TClearRendering() { Flag = false; }
  } clearRendering{FRendering};
  TFlagScope writing(FWriting);

  if (!FTag.empty()) AppendOpeningText(AWriter.Text());
  try {
    if (AContentsInPlace)
      WriteContents(AWriter, AIndent);
    else
      RenderElementContent(AWriter.FlushedStream(), AIndent);
  } catch (...) {
    // The failure is reported under the name of the outermost tag whose contents failed.
    throw Exception(std::string(kTagFailurePrefix) + FTag);
  }
  AppendClosingText(AWriter.Text());
  AWriter.FlushWhenFull();
}

void TKVMarkupLanguageTag::WriteContents(TTagWriter& AWriter, int AIndent) {
  if (!FContents) return;
  if (FContents->Count() > 1) ReserveForTexts(AWriter.Text(), *FContents);
  for (TKVMarkupLanguageElement* element : *FContents) {
    if (!element->FIsTag) {
      if (element->ClassType() == &TKVTextElement::StaticClass())
        AWriter.Text() += static_cast<const TKVTextElement*>(element)->Text();
      else
        element->RenderElement(AWriter.FlushedStream(), AIndent);
      continue;
    }
    if (!FPreformatted) AppendChildBreak(AWriter.Text(), AIndent);
    auto* tag = static_cast<TKVMarkupLanguageTag*>(element);
    // A child that writes in place as this class does joins the collected text; any other goes its own way.
    if (tag->WritesInPlace() && tag->UsesBaseSerializer())
      tag->WriteInPlace(AWriter, 0, true);
    else
      tag->Render(AWriter.FlushedStream());
  }
}

void TKVMarkupLanguageTag::Assign(const TPersistent* Source) {
  if (Source == nullptr || !Source->Is<TKVMarkupLanguageTag>()) {
    inherited::Assign(Source);
    return;
  }
  const auto* source = static_cast<const TKVMarkupLanguageTag*>(Source);
  if (source == this || source->FRendering) return;
  TFlagScope copying(source->FRendering);
  CopyParams(*source);
  if (source->FContents)
    Contents().Assign(*source->FContents);
  else if (FContents)
    FContents->Clear();
  SetTag(source->FTag);
  FPreformatted = source->FPreformatted;
  FCloseTag = source->FCloseTag;
  inherited::Assign(Source);
  if (FParentElement != nullptr && FParentElement->FIsTag)
    static_cast<TKVMarkupLanguageTag*>(FParentElement)->Contents().FItems.push_back(this);
}

void TKVMarkupLanguageTag::Destroy() {
  FContents.reset();
  inherited::Destroy();
}

// ---- TKVTextElement ---------------------------------------------------------------------------------------------

TOwned<TKVTextElement> TKVTextElement::Create(std::string_view AText, TKVMarkupLanguageElement* AParent) {
  TOwned<TKVTextElement> element(static_cast<TKVTextElement*>(NewElement(&StaticClass(), nullptr).release()));
  // Most texts of a reply are made empty and then take a text made for them: an empty one is not assigned.
  if (!AText.empty()) element->SetText(AText);
  element->SetParentElement(AParent);
  return element;
}

void TKVTextElement::RenderElement(TKVRenderStream& AStream, int /*AIndent*/) { AStream.WriteString(FText); }

void TKVTextElement::Assign(const TPersistent* Source) {
  if (Source != nullptr && Source != this && Source->Is<TKVTextElement>())
    FText = static_cast<const TKVTextElement*>(Source)->FText;
  inherited::Assign(Source);
}

// ---- TKVBinaryElement -------------------------------------------------------------------------------------------

TKVBinaryElement::TKVBinaryElement() = default;
TKVBinaryElement::~TKVBinaryElement() = default;

TOwned<TKVBinaryElement> TKVBinaryElement::Create(TKVMarkupLanguageElement* AParent) {
  return TOwned<TKVBinaryElement>(static_cast<TKVBinaryElement*>(NewElement(&StaticClass(), AParent).release()));
}

void TKVBinaryElement::InitializeElement(TKVMarkupLanguageElement* AParent) {
  inherited::InitializeElement(AParent);
  FBuffer = std::make_unique<TKVRenderStream>();
}

void TKVBinaryElement::RenderElement(TKVRenderStream& AStream, int /*AIndent*/) {
  AStream.WriteRenderStream(*FBuffer);
}

void TKVBinaryElement::Assign(const TPersistent* Source) {
  if (Source != nullptr && Source != this && Source->Is<TKVBinaryElement>()) {
    FBuffer->SetSize(0);
    FBuffer->WriteRenderStream(*static_cast<const TKVBinaryElement*>(Source)->FBuffer);
  }
  inherited::Assign(Source);
}

// ---- TKVMarkupLanguageTagCollection -----------------------------------------------------------------------------

TKVMarkupLanguageTagCollection::~TKVMarkupLanguageTagCollection() { FreeItems(); }

TOwned<TKVMarkupLanguageTagCollection> TKVMarkupLanguageTagCollection::NewCollection(TClass AClass,
                                                                                     TKVMarkupLanguageTag* AOwner,
                                                                                     TClass ATagClass) {
  TOwned<TKVMarkupLanguageTagCollection> collection = Instantiate<TKVMarkupLanguageTagCollection>(AClass);
  collection->CreateCollection(AOwner, ATagClass);
  return collection;
}

TOwned<TKVMarkupLanguageTagCollection> TKVMarkupLanguageTagCollection::Create(TKVMarkupLanguageTag* AOwner,
                                                                              TClass ATagClass) {
  return NewCollection(&StaticClass(), AOwner, ATagClass);
}

void TKVMarkupLanguageTagCollection::CreateCollection(TKVMarkupLanguageTag* AOwner, TClass ATagClass) {
  FOwnerElement = AOwner;
  FTagClass = ATagClass;
}

TKVMarkupLanguageElement* TKVMarkupLanguageTagCollection::GetHTMLElement(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(Format(kIndexOutOfBounds, AIndex));
  return FItems[static_cast<std::size_t>(AIndex)];
}

void TKVMarkupLanguageTagCollection::ReserveOne() {
  // Room is made before an element is made, so that appending it cannot fail; the list grows by doubling, not
  // by one, or a long list would be moved on every addition.
  if (FItems.size() < FItems.capacity()) return;
  FItems.reserve(std::max(kFirstItems, 2 * FItems.size()));
}

TKVMarkupLanguageElement* TKVMarkupLanguageTagCollection::LinkFor(bool ALink) const noexcept {
  return ALink ? FOwnerElement : nullptr;
}

void TKVMarkupLanguageTagCollection::Append(TOwned<TKVMarkupLanguageElement> AElement) {
  FItems.push_back(AElement.get());
  AElement.release();
}

TKVMarkupLanguageTag* TKVMarkupLanguageTagCollection::AddTag(std::string_view AName, bool ALink) {
  ReserveOne();
  TOwned<TKVMarkupLanguageTag> tag = TKVMarkupLanguageTag::NewTag(FTagClass, AName, LinkFor(ALink));
  TKVMarkupLanguageTag* result = tag.get();
  Append(std::move(tag));
  return result;
}

TKVTextElement* TKVMarkupLanguageTagCollection::AddText(std::string_view AText, bool ALink) {
  ReserveOne();
  TOwned<TKVTextElement> text = TKVTextElement::Create(AText, LinkFor(ALink));
  TKVTextElement* result = text.get();
  Append(std::move(text));
  return result;
}

TKVBinaryElement* TKVMarkupLanguageTagCollection::AddBuffer(TKVRenderStream& AStream, bool ALink) {
  ReserveOne();
  TOwned<TKVBinaryElement> binary = TKVBinaryElement::Create(nullptr);
  binary->Buffer().WriteRenderStream(AStream);
  binary->SetParentElement(LinkFor(ALink));
  TKVBinaryElement* result = binary.get();
  Append(std::move(binary));
  return result;
}

TKVBinaryElement* TKVMarkupLanguageTagCollection::TakeBuffer(TKVRenderStream& AStream, bool ALink) {
  ReserveOne();
  TOwned<TKVBinaryElement> binary = TKVBinaryElement::Create(nullptr);
  binary->Buffer().Swap(AStream);
  binary->SetParentElement(LinkFor(ALink));
  TKVBinaryElement* result = binary.get();
  Append(std::move(binary));
  return result;
}

bool TKVMarkupLanguageTagCollection::ReachesOwner(const TKVMarkupLanguageElement* ARoot) const {
  return FOwnerElement != nullptr && TChain(FOwnerElement).Holds(ARoot);
}

TKVMarkupLanguageTag* TKVMarkupLanguageTagCollection::AddTagAsObject(TKVMarkupLanguageTag* ATag, bool ALink) {
  if (ATag == nullptr) return nullptr;
  const auto* root = TChain(ATag).Last();
  if (ReachesOwner(root)) return ATag;
  // The outermost element is linked and appended; for an unlinked tag that is the tag itself.
  auto* appended = const_cast<TKVMarkupLanguageElement*>(ALink ? root : ATag);
  ReserveOne();
  if (ALink) appended->SetParentElement(FOwnerElement);
  FItems.push_back(appended);
  return ATag;
}

void TKVMarkupLanguageTagCollection::AddTagCollection(TKVMarkupLanguageTagCollection* ASource, bool AFreeSource,
                                                      bool ALink) {
  if (ASource == nullptr) return;
  // Ownership of the source was handed over with the flag: it goes on every way out.
  TOwned<TKVMarkupLanguageTagCollection> freed(AFreeSource && ASource != this ? ASource : nullptr);
  const std::size_t count = ASource->FItems.size();
  for (std::size_t i = 0; i < count; ++i) {
    const TKVMarkupLanguageElement* item = ASource->FItems[i];
    ReserveOne();
    TOwned<TKVMarkupLanguageElement> copy = TKVMarkupLanguageElement::NewElement(item->ClassType(), LinkFor(ALink));
    TKVMarkupLanguageElement* element = copy.get();
    Append(std::move(copy));
    element->Assign(item);
  }
}

void TKVMarkupLanguageTagCollection::Assign(const TKVMarkupLanguageTagCollection& ASource) {
  if (&ASource == this) return;
  Clear();
  for (const TKVMarkupLanguageElement* item : ASource.FItems) {
    if (item->FRendering) continue;
    TOwned<TKVMarkupLanguageElement> copy = TKVMarkupLanguageElement::NewElement(item->ClassType(), nullptr);
    copy->Assign(item);
    Append(std::move(copy));
  }
}

void TKVMarkupLanguageTagCollection::FreeItems() noexcept {
  TItems items;
  items.swap(FItems);
  for (TKVMarkupLanguageElement* element : items) {
    if (element->FDestroying) continue;
    if (FOwnerElement != nullptr && element->FParentElement == FOwnerElement) element->FParentElement = nullptr;
    Free(element);
  }
}

void TKVMarkupLanguageTagCollection::Clear() { FreeItems(); }

void TKVMarkupLanguageTagCollection::Destroy() {
  Clear();
  inherited::Destroy();
}

}  // namespace korvella
