// The markup element tree every renderer builds, and its serializer: elements, named tags with an attribute list
// and contents, text and binary elements, the contents collection and the attribute list.
//
// Parent links: an element whose parent link is set is a handle of the tree it links to. Rendering or freeing the
// handle renders or frees the whole tree from its outermost element, once. A control can so wrap its own tag in
// another element and still hand out its own tag as "the" tag.
//
// Life cycle: elements are made by the static Create functions (or the class-reference factories NewElement and
// NewTag), which run the virtual construction chain after the C++ constructor; they are freed with Free (TOwned
// does that), which routes the freeing of a handle to its tree. The serializer writes names and values as given:
// callers escape what they put in.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/core/KVStreams.h"
#include "Lib/forms/KVColor.h"
#include "Lib/forms/KVTagAttributes.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/NodePool.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/StringList.h"

namespace korvella {

class TKVMarkupLanguageTag;
class TKVMarkupLanguageTagCollection;

// How a tag is closed.
//   cbAuto: "</name>" when the tag has a name;  cbFalse: never;  cbTrue: always;
//   cbSimpleClose: the opening tag ends with "/>" and nothing closes it.
KV_ENUM(TKVCloseTag, cbAuto, cbFalse, cbTrue, cbSimpleClose)

// Base of every node.
class TKVMarkupLanguageElement : public TPersistent {
 public:
  KV_CLASS(TKVMarkupLanguageElement, TPersistent)
  // Trees are built and freed whole for every render: their blocks come from the thread's pool.
  KV_POOLED_ALLOCATION
  // The virtual constructor Create(parent) through a class reference: an element of AClass (a descendant of this
  // class) with AParent as its parent link. EInvalidCast when AClass is no element class that can be made.
  static TOwned<TKVMarkupLanguageElement> NewElement(TClass AClass, TKVMarkupLanguageElement* AParent);

  TKVMarkupLanguageElement* ParentElement() const noexcept { return FParentElement; }
  virtual void SetParentElement(TKVMarkupLanguageElement* AElement);
  // Set once the freeing of the element has begun.
  bool Destroying() const noexcept { return FDestroying; }
  // Set while the element is rendered through its parent link, and while it is the source of a copy.
  bool Rendering() const noexcept { return FRendering; }

  // Serializes the element; a handle writes its whole tree from the outermost element.
  void Render(TKVRenderStream& AStream);
  // The same into a new in-memory stream, returned as text.
  std::string Render();
  // Writes the element itself in place.
  virtual void RenderElement(TKVRenderStream& AStream, int AIndent) = 0;

  // From another element: copies the chain of parent links (a fresh copy of each parent). Other sources go to
  // TPersistent, which raises EConvertError.
  void Assign(const TPersistent* Source) override;

  void BeforeDestruction() override;
  // Frees the element the parent link names (unless that one is being freed already) instead of leaving it.
  void Destroy() override;

 protected:
  TKVMarkupLanguageElement() = default;

  // Creates the parts the element owns; empty here.
  virtual void InitializeElement(TKVMarkupLanguageElement* AParent);
  // The body of the virtual constructor Create(parent): InitializeElement, both flags cleared, parent stored.
  virtual void CreateElement(TKVMarkupLanguageElement* AParent);

 private:
  friend class TKVMarkupLanguageTag;
  friend class TKVMarkupLanguageTagCollection;

  // True when Render writes the element itself: it has no parent link, it is reached again from the top of its
  // tree, or its parent is being written right now.
  bool WritesInPlace() const noexcept;

  TKVMarkupLanguageElement* FParentElement = nullptr;
  bool FDestroying = false;
  mutable bool FRendering = false;
  // Set while a tag writes itself: its contents then never route back to it.
  bool FWriting = false;
  // Set for tags, which the serializer treats apart from texts and buffers.
  bool FIsTag = false;
};

// The attribute list of a tag: one line per attribute in insertion order, either "name=value" or a bare word
// (such as "DISABLED") written unchanged. Every line added has the part up to its first "=" lower-cased. SetValue
// appends its line through InsertItem, as AddObject does on an unsorted list.
class TKVTagParamsStringList : public TStringList {
 public:
  KV_CLASS(TKVTagParamsStringList, TStringList)
  int AddObject(const std::string& S, TObject* AObject) override;

  // The value of the attribute AName (lower-cased), "" when absent.
  std::string GetValue(std::string_view AName) const;
  // The same without a copy: a view into the list, valid until the list changes.
  std::string_view ValueRef(std::string_view AName) const;
  // A non-empty value replaces the attribute in place or appends it; "" removes it.
  void SetValue(std::string_view AName, std::string_view AValue);
  // SetValue for a line made by the caller: ALine is "name=value" with a lower-case name of ANameLength bytes and
  // a non-empty value, and is taken over without a copy.
  void SetLine(std::size_t ANameLength, std::string&& ALine);
  // Sets every name=value line of AList here (bare words of AList carry no name and are not taken).
  void AppendParams(const TStrings& AList);

 private:
  // The line named ALowerName, as IndexOfName finds it, reading the stored lines directly: a tag asks for its few
  // attributes often.
  int IndexOfParam(std::string_view ALowerName) const;
  // SetValue once the name is lower-case.
  void SetLowerValue(std::string_view ALowerName, std::string_view AValue);
  // Replaces line AIndex by ALine, or appends ALine when AIndex is -1.
  void StoreLine(int AIndex, std::string&& ALine);
};

// A named element with attributes and contents. The name is always lower-case and may be empty (a nameless tag
// writes only its contents).
class TKVMarkupLanguageTag : public TKVMarkupLanguageElement {
 public:
  KV_CLASS(TKVMarkupLanguageTag, TKVMarkupLanguageElement)
  // Only factories use this constructor directly; Create / NewTag / NewElement return ready tags.
  TKVMarkupLanguageTag() = default;

  // A tag named AName closed with cbTrue (subclasses may change that in SetTag).
  static TOwned<TKVMarkupLanguageTag> Create(std::string_view AName, TKVMarkupLanguageElement* AParent = nullptr);
  // The virtual constructor Create(name, parent) through a class reference (a descendant of this class).
  static TOwned<TKVMarkupLanguageTag> NewTag(TClass AClass, std::string_view AName,
                                             TKVMarkupLanguageElement* AParent);

  const std::string& GetTag() const noexcept { return FTag; }
  // Stores the lower-cased name.
  virtual void SetTag(std::string_view AName);
  // True when a tag of this lower-case name starts on a line of its own wherever it is written.
  static bool OpensOnNewLine(std::string_view ALowerName) noexcept;
  TKVCloseTag GetCloseTag() const noexcept { return FCloseTag; }
  void SetCloseTag(TKVCloseTag AValue) noexcept { FCloseTag = AValue; }
  // A preformatted tag writes its child tags without line breaks or indentation.
  bool GetPreformatted() const noexcept { return FPreformatted; }
  void SetPreformatted(bool AValue) noexcept { FPreformatted = AValue; }

  // The attributes as a string list. The tag keeps its attributes flat until a caller asks for the list; from
  // then on the list holds them, and every attribute operation of the tag goes to it.
  TKVTagParamsStringList& Params() { return ParamsList(); }
  const TKVTagParamsStringList& Params() const { return ParamsList(); }
  // Made when first asked for.
  TKVMarkupLanguageTagCollection& Contents();
  const TKVMarkupLanguageTagCollection& Contents() const;

  // ---- attributes ----------------------------------------------------------------------------------------------
  // Sets attribute AName (lower-cased) to a non-empty AValue, in place when it exists; "" changes nothing.
  void AddStringParam(std::string_view AName, std::string_view AValue);
  // Appends a raw attribute line unless it is empty.
  void Add(const std::string& ALine);
  // Appends each non-empty line of AList trimmed of surrounding blanks.
  void AddParmsList(const TStrings& AList);
  void AddIntegerParam(std::string_view AName, int AValue);
  // Always sets "true" or "false".
  void AddBoolParam(std::string_view AName, bool AValue);
  // The colour as "#RRGGBB" ("transparent" for clWebTransparent); clNone adds nothing.
  void AddColor(std::string_view AName, TKVColor AColor);
  void ClearParam(std::string_view AName);
  // Replaces all attribute lines by those of AList.
  void SetParams(const TKVTagParamsStringList& AList);
  // The value of attribute AName (compared ignoring case), "" when absent: a view valid until the attributes
  // change. Unlike Params().ValueRef it leaves the attributes as they are kept.
  std::string_view ParamValue(std::string_view AName) const;
  // As Params().SetValue, without making the list: a non-empty AValue replaces attribute AName (lower-cased) in
  // place or appends it; "" removes it.
  void SetParamValue(std::string_view AName, std::string_view AValue);
  // As AddStringParam, only when the attribute is absent or empty (a value it holds stays): as asking ParamValue
  // first, with one search.
  void AddStringParamWhenEmpty(std::string_view AName, std::string_view AValue);
  // Sets a line made by the caller: ALine is "name=value" with a lower-case name of ANameLength bytes and a
  // non-empty value (as Params().SetLine, without making the list).
  void SetParamLine(std::size_t ANameLength, std::string&& ALine);
  // Removes every attribute line.
  void ClearParams();

  // ---- serializing ---------------------------------------------------------------------------------------------
  // Writes the tag in place: opening text, contents, closing text. The text of a tree of tags that keep this
  // serializer is collected and reaches the stream in pieces of about 32 KB.
  void RenderElement(TKVRenderStream& AStream, int AIndent) override;
  // The text the serializer writes ahead of the contents and after them. A tag whose contents a caller writes
  // itself between the two (a buffer, say) comes out exactly as if it had been rendered with them.
  void RenderOpening(TKVRenderStream& AStream) const;
  void RenderClosing(TKVRenderStream& AStream) const;
  // Writes the contents in order: texts and buffers as they are, each child tag after a line break and
  // indentation unless this tag is preformatted. A failure surfaces as Exception "Tag: " + name.
  virtual void RenderElementContent(TKVRenderStream& AStream, int AIndent);
  // The class of the contents collection.
  virtual TClass ContentsClass() const;

  // From another tag: attributes, contents (without elements that are themselves being copied), name,
  // preformatted flag and closing mode, then the chain of parent links; a copy that ends up with a parent link is
  // appended to that parent's contents. Nothing happens while Source is already being copied. Other elements go
  // to the element's Assign.
  void Assign(const TPersistent* Source) override;
  void Destroy() override;

 protected:
  void InitializeElement(TKVMarkupLanguageElement* AParent) override;
  // The body of the virtual constructor Create(name, parent): the element constructor, cbTrue, then SetTag.
  virtual void CreateTag(std::string_view AName, TKVMarkupLanguageElement* AParent);

  // True when the class writes itself exactly as this class does (RenderElement and RenderElementContent
  // unchanged), so that its tags join the text collected for the whole tree. The answer here is true for this
  // class alone: a descendant that keeps the base serializer says so by overriding this, and every other
  // descendant is written through its own virtual operations.
  virtual bool UsesBaseSerializer() const;

  // A tag of class T (which declares its own KV_CLASS) through the virtual constructor Create(name, parent).
  template <class T>
  static TOwned<T> MakeTag(std::string_view AName, TKVMarkupLanguageElement* AParent) {
    return TOwned<T>(static_cast<T*>(NewTag(&T::StaticClass(), AName, AParent).release()));
  }

 private:
  class TTagWriter;

  void AppendOpeningText(std::string& AText) const;
  void AppendClosingText(std::string& AText) const;
  void AppendChildBreak(std::string& AText, int AIndent) const;
  // Writes the tag itself (RenderElement) into the collected text, and its contents there too when
  // AContentsInPlace (the answer of UsesBaseSerializer, which the caller has at hand), otherwise through
  // RenderElementContent.
  void WriteInPlace(TTagWriter& AWriter, int AIndent, bool AContentsInPlace);
  void WriteContents(TTagWriter& AWriter, int AIndent);
  TKVMarkupLanguageTagCollection& EnsureContents() const;
  // The list of Params, made from the flat lines when first asked for.
  TKVTagParamsStringList& ParamsList() const;
  // Calls ALine(line, position of its first "=" or npos) for every attribute line in order, wherever the lines
  // are kept.
  template <class F>
  void ForEachParamLine(F&& ALine) const;
  // Copies the attribute lines of ASource here, replacing ours.
  void CopyParams(const TKVMarkupLanguageTag& ASource);

  std::string FTag;
  TKVCloseTag FCloseTag = cbAuto;
  bool FPreformatted = false;
  TKVTagAttributes FAttributes;
  mutable std::unique_ptr<TKVTagParamsStringList> FParamsList;
  mutable TOwned<TKVMarkupLanguageTagCollection> FContents;
};

// One text string, written unchanged.
class TKVTextElement : public TKVMarkupLanguageElement {
 public:
  KV_CLASS(TKVTextElement, TKVMarkupLanguageElement)
  TKVTextElement() = default;
  static TOwned<TKVTextElement> Create(std::string_view AText, TKVMarkupLanguageElement* AParent = nullptr);

  const std::string& Text() const noexcept { return FText; }
  void SetText(std::string_view AText) { FText = AText; }
  // Takes a text made for the element over without copying it.
  void TakeText(std::string&& AText) noexcept { FText = std::move(AText); }
  // Hands the text (and its room) to a writer that goes on with it and gives it back with TakeText.
  std::string ReleaseText() noexcept { return std::move(FText); }
  // The text itself, for a writer that appends to it in place.
  std::string& TextToAppend() noexcept { return FText; }

  void RenderElement(TKVRenderStream& AStream, int AIndent) override;
  // Copies the text of a text element, then the chain of parent links.
  void Assign(const TPersistent* Source) override;

 private:
  std::string FText;
};

// An owned render-stream buffer, written unchanged.
class TKVBinaryElement : public TKVMarkupLanguageElement {
 public:
  KV_CLASS(TKVBinaryElement, TKVMarkupLanguageElement)
  TKVBinaryElement();
  ~TKVBinaryElement() override;
  static TOwned<TKVBinaryElement> Create(TKVMarkupLanguageElement* AParent = nullptr);

  TKVRenderStream& Buffer() noexcept { return *FBuffer; }

  void RenderElement(TKVRenderStream& AStream, int AIndent) override;
  // Copies the bytes of a binary element, then the chain of parent links.
  void Assign(const TPersistent* Source) override;

 protected:
  void InitializeElement(TKVMarkupLanguageElement* AParent) override;

 private:
  std::unique_ptr<TKVRenderStream> FBuffer;
};

// The ordered contents of a tag: any mix of tags, text and binary elements, owned by the collection. Children
// that AddTag makes are of the tag class (the owner's own class).
class TKVMarkupLanguageTagCollection : public TObject {
 public:
  KV_CLASS(TKVMarkupLanguageTagCollection, TObject)
  // Trees are built and freed whole for every render: their blocks come from the thread's pool.
  KV_POOLED_ALLOCATION
  // The list of elements takes its room from the thread's pool as the collection itself does.
  using TItems = std::vector<TKVMarkupLanguageElement*, TNodePoolAllocator<TKVMarkupLanguageElement*>>;
  using const_iterator = TItems::const_iterator;

  TKVMarkupLanguageTagCollection() = default;
  ~TKVMarkupLanguageTagCollection() override;

  // The virtual constructor Create(owner, tagClass) through a class reference. AOwner may be nil for a collection
  // that only carries elements to another one.
  static TOwned<TKVMarkupLanguageTagCollection> NewCollection(TClass AClass, TKVMarkupLanguageTag* AOwner,
                                                              TClass ATagClass);
  static TOwned<TKVMarkupLanguageTagCollection> Create(TKVMarkupLanguageTag* AOwner, TClass ATagClass);

  TKVMarkupLanguageTag* OwnerElement() const noexcept { return FOwnerElement; }
  TClass TagClass() const noexcept { return FTagClass; }

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // The element at AIndex; EListError outside the list.
  TKVMarkupLanguageElement* GetHTMLElement(int AIndex) const;
  const_iterator begin() const noexcept { return FItems.begin(); }
  const_iterator end() const noexcept { return FItems.end(); }

  // Each Add... appends a new element with the owner as its parent link when ALink is set, and returns it.
  TKVMarkupLanguageTag* AddTag(std::string_view AName, bool ALink = false);
  TKVTextElement* AddText(std::string_view AText, bool ALink = false);
  // A binary element holding a copy of the whole of AStream.
  TKVBinaryElement* AddBuffer(TKVRenderStream& AStream, bool ALink = false);
  // A binary element that takes the bytes of AStream over without copying them; AStream is left empty.
  TKVBinaryElement* TakeBuffer(TKVRenderStream& AStream, bool ALink = false);
  // Adds an existing tag, which the collection (or, for a handle, its tree) then owns; returns ATag. Without
  // ALink the tag is appended as it is. With ALink an unlinked tag is linked to the owner and appended; for a
  // handle the outermost element of its chain is linked and appended instead. A nil tag adds nothing, and so does
  // a tag whose tree already holds the owner (adding it would make the tree contain itself).
  TKVMarkupLanguageTag* AddTagAsObject(TKVMarkupLanguageTag* ATag, bool ALink = false);
  template <class T>
  T* AddTagAsObject(TOwned<T> ATag, bool ALink = false) {
    T* tag = ATag.get();
    AddTagAsObject(static_cast<TKVMarkupLanguageTag*>(ATag.release()), ALink);
    return tag;
  }
  // Appends a copy of each element of ASource (linked to the owner when ALink is set); frees ASource (a
  // collection made with Create/NewCollection) afterwards when AFreeSource is set. A nil source does nothing.
  void AddTagCollection(TKVMarkupLanguageTagCollection* ASource, bool AFreeSource, bool ALink);
  // Replaces the elements by copies of those of ASource that are not themselves being copied.
  void Assign(const TKVMarkupLanguageTagCollection& ASource);

  // Frees every element not already being freed and empties the list. An element linked to the owner is freed
  // alone here: clearing the contents must not free the tag that holds them.
  virtual void Clear();
  void Destroy() override;

 protected:
  // The body of the virtual constructor.
  virtual void CreateCollection(TKVMarkupLanguageTag* AOwner, TClass ATagClass);

 private:
  friend class TKVMarkupLanguageTag;

  TKVMarkupLanguageElement* LinkFor(bool ALink) const noexcept;
  // Room for one more element.
  void ReserveOne();
  // Takes ownership of AElement at the end of the list.
  void Append(TOwned<TKVMarkupLanguageElement> AElement);
  // True when linking ARoot to the owner would make the owner's chain run into ARoot.
  bool ReachesOwner(const TKVMarkupLanguageElement* ARoot) const;
  void FreeItems() noexcept;

  TKVMarkupLanguageTag* FOwnerElement = nullptr;
  TClass FTagClass = nullptr;
  TItems FItems;
};

}  // namespace korvella
