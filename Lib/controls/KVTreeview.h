// The tree view: a hierarchy of items as nested HTML with plus/minus toggles, folder and document pictures and
// clickable captions. Client mode (the default) sends the whole tree and the tree script opens and closes branches
// in the browser, keeping its open list in the hidden field N + "status" that the tree reads back; server mode
// (DoServerSidePlusMinus) submits each toggle and renders only the expanded branches. Item clicks submit the form
// and raise the item's OnClick and the tree's TreeItemClick.
//
// The items live in one flat collection; each item's ParentItem keeps the hierarchy. Captions and hints are
// escaped; names are escaped for the script literals and attributes they appear in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Lib/core/KVFileReference.h"
#include "Lib/forms/KVControl.h"
#include "Lib/forms/KVFont.h"
#include "platform/rtl/Collection.h"

namespace korvella {

class TKVTreeView;
class TKVTreeViewItem;

// What a design-time editor of a tree's items (the node window) hears from the item collection it is hooked into.
class IKVTreeViewDesigner {
 public:
  // The items changed: one came or went, or a caption changed.
  virtual void RefreshItems() = 0;
  // The collection is being destroyed: none of its items may be used any more.
  virtual void ItemsFreed() = 0;

 protected:
  ~IKVTreeViewDesigner() = default;
};

// The five pictures of a tree or an item; an empty reference means the built-in picture.
class TKVTreeViewImages : public TPersistent {
 public:
  KV_CLASS(TKVTreeViewImages, TPersistent)
  TKVFileReference OpenFolderImage;
  TKVFileReference ClosedFolderImage;
  TKVFileReference DocumentImage;
  TKVFileReference PlusImage;
  TKVFileReference MinusImage;
  TKVFileReference* GetOpenFolderImage() const noexcept { return const_cast<TKVFileReference*>(&OpenFolderImage); }
  TKVFileReference* GetClosedFolderImage() const noexcept { return const_cast<TKVFileReference*>(&ClosedFolderImage); }
  TKVFileReference* GetDocumentImage() const noexcept { return const_cast<TKVFileReference*>(&DocumentImage); }
  TKVFileReference* GetPlusImage() const noexcept { return const_cast<TKVFileReference*>(&PlusImage); }
  TKVFileReference* GetMinusImage() const noexcept { return const_cast<TKVFileReference*>(&MinusImage); }
  KV_PUBLISHED_READONLY(OpenFolderImage, GetOpenFolderImage)
  KV_PUBLISHED_READONLY(ClosedFolderImage, GetClosedFolderImage)
  KV_PUBLISHED_READONLY(DocumentImage, GetDocumentImage)
  KV_PUBLISHED_READONLY(PlusImage, GetPlusImage)
  KV_PUBLISHED_READONLY(MinusImage, GetMinusImage)

 protected:
  void AssignTo(TPersistent* Dest) const override;
};

class TKVTreeViewItemSpace : public TPersistent {
 public:
  KV_CLASS(TKVTreeViewItemSpace, TPersistent)
  int HorizontalSpace = 3;
  int VerticalSpace = 3;
  KV_PUBLISHED_VAR(HorizontalSpace)
  KV_PUBLISHED_VAR(VerticalSpace)
};

class TKVTreeViewItem : public TCollectionItem {
 public:
  KV_CLASS(TKVTreeViewItem, TCollectionItem)
  TKVTreeViewItem();

  int Tag = 0;
  std::string URL;
  std::string Css;

  const std::string& Hint() const noexcept { return FHint; }
  // Stores and refreshes the tree view.
  void SetHint(const std::string& AValue);
  const TNotifyEvent& OnClick() const noexcept { return FOnClick; }
  // Stores and refreshes the tree view: an item with a handler is written as a link.
  void SetOnClick(const TNotifyEvent& AValue);

  const std::string& Caption() const noexcept { return FCaption; }
  // Stores the caption and tells the designer hooked into the collection (RefreshItems).
  void SetCaption(const std::string& AValue);
  bool Expanded() const noexcept { return FExpanded; }
  // Stores and refreshes the tree view.
  void SetExpanded(bool AValue);
  const std::string& Name() const noexcept { return FName; }
  // Stored with every blank replaced by "_".
  void SetName(const std::string& AValue);
  TKVFont* Font() const noexcept { return FFont.get(); }
  TKVTreeViewImages* ItemImages() const noexcept { return const_cast<TKVTreeViewImages*>(&FItemImages); }

  TKVTreeViewItem* ParentItem() const noexcept { return FParentItem; }
  // Moves the item under AParent (null: a root) and marks it as of the current streaming form. EKVException when
  // AParent is the item itself or below it.
  void SetParentItem(TKVTreeViewItem* AParent);
  // The streaming form: 0 an item of the older form (its children nested as "SubItems"), 1 an item that names its
  // parent's index ("ParentItem"). Set only while it is 0.
  int Version() const noexcept { return FVersion; }
  void SetVersion(int AValue) noexcept {
    if (FVersion == 0) FVersion = AValue;
  }
  const std::vector<TKVTreeViewItem*>& Children() const noexcept { return FChildren; }
  bool HasChild() const noexcept { return !FChildren.empty(); }
  TKVTreeView* TreeView() const noexcept { return FTreeView; }
  void SetTreeView(TKVTreeView* ATreeView) noexcept { FTreeView = ATreeView; }
  // The name; asking for it marks the item as of the current streaming form, as SetParentItem does.
  std::string GetDisplayName() const override;

  // The picture locations: the item's own pictures first, then the tree's; "" without a tree view.
  std::string GetOpenFolderImageLocation() const;
  std::string GetClosedFolderImageLocation() const;
  std::string GetDocumentImageLocation() const;
  std::string GetPlusImageLocation() const;
  std::string GetMinusImageLocation() const;

  // The item's SPAN, with its children below it.
  TOwned<TKVHTMLTag> RenderItem(int ALevel, bool AVisible, bool AClickable);

  KV_PUBLISHED_PROP(Caption, Caption, SetCaption)
  KV_PUBLISHED_PROP(Expanded, Expanded, SetExpanded)
  KV_PUBLISHED_READONLY(Font, Font)
  KV_PUBLISHED_PROP(Hint, Hint, SetHint)
  KV_PUBLISHED_READONLY(ItemImages, ItemImages)
  KV_PUBLISHED_PROP(Name, Name, SetName)
  KV_PUBLISHED_VAR(Tag)
  KV_PUBLISHED_VAR(URL)
  KV_PUBLISHED_PROP(Version, Version, SetVersion)
  KV_PUBLISHED_PROP(OnClick, OnClick, SetOnClick)
  KV_PUBLISHED_VAR(Css)

  // Leaves the parent, then frees the children one by one.
  void Destroy() override;

 protected:
  void AssignTo(TPersistent* Dest) const override;
  // Version 1 streams "ParentItem" (the parent's index, -1 for none); version 0 reads the older "SubItems".
  void DefineProperties(TFiler& Filer) override;

 private:
  friend class TKVTreeView;
  friend class TKVTreeViewItems;
  TOwned<TKVHTMLTag> CaptionElement(bool AClickable, bool AWithBreak) const;

  // The older form's nested children: each becomes an item of the tree's collection under this one.
  void ReadSubItems(const TFormValue& AValue);

  void InvalidateTree();

  std::string FCaption;
  bool FExpanded = true;
  // Raised by GetDisplayName, which the collection's designer asks of a constant item.
  mutable int FVersion = 0;
  // The parent index read from a form file, set once the whole collection is there (a parent may come later).
  std::optional<std::int64_t> FStreamedParent;
  std::string FName;
  std::string FHint;
  TNotifyEvent FOnClick;
  std::unique_ptr<TKVFont> FFont;
  TKVTreeViewImages FItemImages;
  TKVTreeViewItem* FParentItem = nullptr;
  std::vector<TKVTreeViewItem*> FChildren;
  TKVTreeView* FTreeView = nullptr;
};

class TKVTreeViewItems : public TCollection {
 public:
  KV_CLASS(TKVTreeViewItems, TCollection)
  TKVTreeViewItems() = default;
  explicit TKVTreeViewItems(TKVTreeView* ATreeView);

  // A new item under AParent (null: a root), named "i" + the tree's next number, its caption that name.
  TKVTreeViewItem* Add(TKVTreeViewItem* AParent = nullptr);
  TKVTreeViewItem* GetItem(int AIndex) const { return static_cast<TKVTreeViewItem*>(Items(AIndex)); }
  // The SPANs of the root items in collection order.
  TOwned<TKVMarkupLanguageTagCollection> RenderTreeView(bool AClickable);
  TKVTreeView* TreeView() const noexcept { return FTreeView; }
  // Hooks a design-time editor into the collection (null: none): it hears of every change and of the end of the
  // collection.
  void SetDesigner(IKVTreeViewDesigner* ADesigner) noexcept { FDesigner = ADesigner; }
  IKVTreeViewDesigner* Designer() const noexcept { return FDesigner; }
  // Tells the designer that the collection goes (ItemsFreed), then frees the items.
  void Destroy() override;

 protected:
  // After items came in (one by one, or a whole read at its end): every item knows the tree and has a name, and
  // the parents read from a form file are set, now that every item they may name exists. The designer hears of it.
  void Update(TCollectionItem* AItem) override;

 private:
  void Adopt(TKVTreeViewItem* AItem);
  void SetStreamedParents();

  TKVTreeView* FTreeView = nullptr;
  IKVTreeViewDesigner* FDesigner = nullptr;
};

using TKVTreeViewClickEvent = TLazyFunction<void(TObject* Sender, TKVTreeViewItem* ATreeViewItem)>;
using TTreeViewPlusMinusProc = TLazyFunction<void(TKVTreeViewItem* aSender, bool aIsPlus)>;

class TKVTreeView : public TKVCustomControl,
                    public virtual IKVInputControl,
                    public virtual IKVInputControl40,
                    public virtual IKVSubmitControl {
 public:
  KV_CLASS(TKVTreeView, TKVCustomControl)
  bool AutoIndent = true;
  std::string TreeNodes;
  bool UseItemImages = true;
  TKVTreeViewClickEvent TreeItemClick;
  std::string ScrollToName;
  bool WrapItems = false;
  bool DoServerSidePlusMinus = false;
  TTreeViewPlusMinusProc OnPlusMinus;
  // The item of the last click or toggle; null when a click named no item.
  TKVTreeViewItem* SelectedItem = nullptr;

  TKVTreeViewItems* Items() const noexcept { return FItems.get(); }
  TKVTreeViewItemSpace* ItemSpace() const noexcept { return const_cast<TKVTreeViewItemSpace*>(&FItemSpace); }
  TKVTreeViewImages* TreeViewImages() const noexcept { return const_cast<TKVTreeViewImages*>(&FTreeViewImages); }
  int TreeViewImagesWidth() const noexcept { return FImagesWidth; }
  void SetTreeViewImagesWidth(int AValue);
  int TreeViewImagesHeigth() const noexcept { return FImagesHeight; }
  void SetTreeViewImagesHeigth(int AValue);
  // "i1", "i2", ...
  std::string GetUniqueName();
  // A name read from a form file: the generated names that follow do not repeat it.
  void NoteItemName(const std::string& AName);
  // The first item named exactly AName; null for none.
  TKVTreeViewItem* FindItem(const std::string& AName) const;
  // Frees every item and picture setting.
  void ClearAll();

  std::string GetOpenFolderImageLocation() const;
  std::string GetClosedFolderImageLocation() const;
  std::string GetDocumentImageLocation() const;
  std::string GetPlusImageLocation() const;
  std::string GetMinusImageLocation() const;
  // The session's internal URL base ("" outside a rendering with a session).
  std::string InternalBase() const;

  TOwned<TKVHTMLTag> RenderHTML(TKVCompContext* AContext) override;
  TOwned<TKVHTMLTag> RenderServerSidePlusMinus(TKVCompContext* AContext);
  void RenderInnerHTML(TKVHTMLTag* ATag);
  TOwned<TKVXMLTag> RenderAsync(TKVCompContext* AContext) override;
  // The nearest item on AItem's ancestor chain (itself first) whose ancestors are all expanded; "" for none.
  std::string PositionableNodeName(const TKVTreeViewItem* AItem) const;
  // The script of the client-side items.
  std::string ItemScript() const;

  // The hidden field N + "status" carries the expanded list.
  void GetInputControlNames(TStrings* ANames) override;
  bool IsForThisControl(const std::string& AName) override;
  // ",a,,b,": exactly the named items are expanded; an empty value changes nothing.
  void SetValue(const std::string& AValue) override;
  void Submit(const std::string& AParam) override;

  KV_PUBLISHED_PROP(FriendlyName, GetStoredFriendlyName, SetFriendlyName)
  KV_PUBLISHED_READONLY(Font, get_WebFont)
  KV_PUBLISHED_PROP(UseFrame, get_UseFrame, set_UseFrame)
  KV_PUBLISHED_VAR(AutoIndent)
  KV_PUBLISHED_READONLY(ItemSpace, ItemSpace)
  KV_PUBLISHED_VAR(TreeNodes)
  KV_PUBLISHED_READONLY(TreeViewImages, TreeViewImages)
  KV_PUBLISHED_VAR(UseItemImages)
  KV_PUBLISHED_PROP(TreeViewImagesWidth, TreeViewImagesWidth, SetTreeViewImagesWidth)
  KV_PUBLISHED_PROP(TreeViewImagesHeigth, TreeViewImagesHeigth, SetTreeViewImagesHeigth)
  KV_PUBLISHED_VAR(TreeItemClick)
  KV_PUBLISHED_VAR(ScrollToName)
  KV_PUBLISHED_VAR(WrapItems)
  KV_PUBLISHED_VAR(DoServerSidePlusMinus)
  KV_PUBLISHED_VAR(OnPlusMinus)
  // The items stream as one collection, each item naming its parent.
  KV_PUBLISHED_READONLY(Items, Items)

 protected:
  TKVDefaultSize DefaultSize() const override;
  void InitControl() override;
  void Dispose(bool Freeing) override;

 private:
  friend class TKVTreeViewItem;
  void RenderServerItem(TKVTreeViewItem* AItem, int ALevel, TKVHTMLTag* AParent, int& VCount);
  std::string ListScript(const std::vector<TKVTreeViewItem*>& AItems, int ADepth) const;
  std::vector<TKVTreeViewItem*> RootItems() const;
  // The scroll function and the last init code, when ScrollToName names a reachable item.
  void AddScrolling(TKVHTMLTag* AResult, TKVCompContext* AContext);

  std::unique_ptr<TKVTreeViewItems> FItems;
  TKVTreeViewItemSpace FItemSpace;
  TKVTreeViewImages FTreeViewImages;
  int FImagesWidth = 16;
  int FImagesHeight = 16;
  int FNameCounter = 0;
  std::string FInternalBase;
};

}  // namespace korvella
