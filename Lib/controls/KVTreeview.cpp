// The tree view (see KVTreeview.h).
#include "Lib/controls/KVTreeview.h"

#include <utility>

#include "Lib/controls/KVCompRendering.h"
#include "Lib/core/KVException.h"
#include "Lib/forms/KVRenderContext.h"
#include "Lib/server/KVApplication.h"
#include "platform/classes/FormReader.h"
#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kSpacer = "/gfx/Tp.gif";
constexpr std::string_view kServerSpacer = "/gfx/tp.gif";
constexpr std::string_view kOpenImage = "/gfx/TreeView_open.gif";
constexpr std::string_view kClosedImage = "/gfx/TreeView_closed.gif";
constexpr std::string_view kDocumentImage = "/gfx/TreeView_document.gif";
constexpr std::string_view kPlusImage = "/gfx/TreeView_plus.gif";
constexpr std::string_view kMinusImage = "/gfx/TreeView_minus.gif";
constexpr std::string_view kHidden = "visibility:hidden; display:none;";
// Prefixes of a server-side toggle's submit parameter; both are three letters long, which Submit
// relies on when it strips them with substr(3).
constexpr std::string_view kCloseParam = "cls";
constexpr std::string_view kOpenParam = "opn";
constexpr std::string_view kAsyncType = "KVTreeView";
// Appended to the control's HTML name to name the hidden input that carries the list of expanded
// items.
constexpr std::string_view kStatusSuffix = "status";
// The read-only nested form of an item's children, read only for items of version 0.
constexpr std::string_view kSubItemsProperty = "SubItems";
constexpr std::string_view kParentItemProperty = "ParentItem";
// Thrown when a ParentItem value is not an integer, or when sub-items are read outside a tree's
// item collection.
constexpr std::string_view kNoParentIndex = "A tree item's parent is given by its index in the tree's items";
constexpr std::string_view kRefusedParent = "A tree item cannot be placed under itself or one of its descendants.";
// Size in pixels of the plus and minus pictures, in both rendering modes.
constexpr int kToggleWidth = 11;
constexpr int kToggleHeight = 9;
// Server-side rendering uses this one size for folder and document pictures, each indent step and
// each row's height.
constexpr int kServerImageSize = 16;
constexpr int kInitialSize = 200;

// The margins of the plus and minus pictures that centre them on a W x H picture.
struct TToggleMargins {
  int Left = 0;
  int Right = 0;
  int Top = 0;
  int Bottom = 0;
};

// Answers the margins that make the 11x9 plus or minus picture fill the same box as a folder
// picture. For W=16, H=16, horizontal 2, vertical 3: Left=(16-11)/2=2 and Right=2+1=3 (even
// width), so 2+11+3=16; Top=(16-9)/2=3 and Bottom=3+3+1=7, so 3+9+7=19, the picture height plus
// the vertical space that folder pictures take as their bottom margin.
TToggleMargins ToggleMargins(int AWidth, int AHeight, int AHorizontal, int AVertical) {
  // With no positive horizontal spacing, every margin stays zero.
  if (AHorizontal <= 0) return {};
  TToggleMargins m;
  m.Left = (AWidth - kToggleWidth) / 2;
  m.Right = m.Left + (AWidth % 2 == 0 ? 1 : 0);
  m.Top = (AHeight - kToggleHeight) / 2;
  m.Bottom = AVertical + m.Top + (AHeight % 2 == 0 ? 1 : 0);
  return m;
}

// A name inside a single-quoted script literal inside a double-quoted attribute.
std::string ScriptName(const std::string& AName) { return EscapeJSString(AName); }

// Appends an IMG to AParent's contents and answers it. The source is attribute-escaped, but AStyle
// goes in unescaped, so callers pass only styles they built themselves.
TKVHTMLTag* AddImage(TKVHTMLTag* AParent, const std::string& ASource, int AWidth, int AHeight,
                     const std::string& AStyle = {}) {
  TKVHTMLTag* image = AParent->GetContents().AddTag("IMG");
  image->AddStringParam("src", EscapeHTMLQuotedAttribute(ASource));
  image->AddIntegerParam("border", 0);
  image->AddIntegerParam("width", AWidth);
  image->AddIntegerParam("height", AHeight);
  if (!AStyle.empty()) image->AddStringParam("style", AStyle);
  image->SetPreformatted(true);
  return image;
}

// The getters below treat an empty location as "no picture of its own" and fall back to the next
// level.
std::string Location(const TKVFileReference& AReference) { return AReference.Location(); }

}  // namespace

// ---- TKVTreeViewImages ----------------------------------------------------------------------------------------------

void TKVTreeViewImages::AssignTo(TPersistent* Dest) const {
  // Copies all five picture references when Dest is another image set; any other target goes to
  // the inherited AssignTo.
  auto* images = ObjectAs<TKVTreeViewImages>(Dest);
  if (images == nullptr) return inherited::AssignTo(Dest);
  images->OpenFolderImage.Assign(&OpenFolderImage);
  images->ClosedFolderImage.Assign(&ClosedFolderImage);
  images->DocumentImage.Assign(&DocumentImage);
  images->PlusImage.Assign(&PlusImage);
  images->MinusImage.Assign(&MinusImage);
}

// ---- TKVTreeViewItem ------------------------------------------------------------------------------------------------

TKVTreeViewItem::TKVTreeViewItem() : FFont(std::make_unique<TKVFont>()) {}

// Detaches from the parent first so the parent's child list no longer holds this item. The loop
// then frees the last child each time until the list is empty, so freeing a child must take it out
// of FChildren, as the SetParentItem(nullptr) at the top of this method does.
void TKVTreeViewItem::Destroy() {
  SetParentItem(nullptr);
  while (!FChildren.empty()) korvella::Free(FChildren.back());
  inherited::Destroy();
}

// Refreshes the designer's list only when the owning collection is a tree item collection that has
// a designer; the tree itself is not invalidated.
void TKVTreeViewItem::SetCaption(const std::string& AValue) {
  FCaption = AValue;
  auto* items = ObjectAs<TKVTreeViewItems>(Collection());
  if (items != nullptr && items->Designer() != nullptr) items->Designer()->RefreshItems();
}

// Does nothing before the item has been adopted into a tree.
void TKVTreeViewItem::InvalidateTree() {
  if (FTreeView != nullptr) FTreeView->Invalidate();
}

void TKVTreeViewItem::SetExpanded(bool AValue) {
  FExpanded = AValue;
  InvalidateTree();
}

void TKVTreeViewItem::SetHint(const std::string& AValue) {
  FHint = AValue;
  InvalidateTree();
}

void TKVTreeViewItem::SetOnClick(const TNotifyEvent& AValue) {
  FOnClick = AValue;
  InvalidateTree();
}

std::string TKVTreeViewItem::GetDisplayName() const {
  // Reading the display name marks a version-0 item as version 1, so it is then streamed in the
  // flat ParentItem form.
  if (FVersion == 0) FVersion = 1;
  return FName;
}

void TKVTreeViewItem::SetName(const std::string& AValue) {
  // The name is used as an element id, in script strings and in the comma-separated status list,
  // so spaces become underscores: "My item" is stored as "My_item".
  FName = StringReplace(AValue, " ", "_", {rfReplaceAll});
}

void TKVTreeViewItem::SetParentItem(TKVTreeViewItem* AParent) {
  // Walks up from the new parent and throws before anything changes if this item is met. With A
  // over B over C, A.SetParentItem(C) meets C, then B, then A, and throws; AParent == this throws
  // at once.
  for (const TKVTreeViewItem* up = AParent; up != nullptr; up = up->FParentItem)
    if (up == this) throw EKVException(std::string(kRefusedParent));
  // The version is set even when the parent does not change.
  SetVersion(1);
  if (AParent == FParentItem) return;
  if (FParentItem != nullptr) std::erase(FParentItem->FChildren, this);
  FParentItem = AParent;
  // A new child goes to the end of its parent's list, so children keep the order in which they
  // were attached.
  if (AParent != nullptr) AParent->FChildren.push_back(this);
}

void TKVTreeViewItem::AssignTo(TPersistent* Dest) const {
  auto* item = ObjectAs<TKVTreeViewItem>(Dest);
  if (item == nullptr) return inherited::AssignTo(Dest);
  // Copies caption, expanded state, parent, name (spaces replaced again), URL, click handler and
  // item images. The copy is placed under the source's parent, which throws if that would close a
  // loop.
  item->SetCaption(FCaption);
  item->FExpanded = FExpanded;
  item->SetParentItem(FParentItem);
  item->SetName(FName);
  item->URL = URL;
  item->SetOnClick(FOnClick);
  item->FItemImages.Assign(&FItemImages);
}

void TKVTreeViewItem::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  // Version-0 items only read the nested SubItems form and never write it; version-1 items read
  // and write ParentItem; any other version defines nothing extra.
  if (FVersion == 0) {
    // Read only: an item with a parent is always of version 1, so the flat form says everything.
    Filer.DefineProperty(kSubItemsProperty, [this](const TFormValue& AValue) { ReadSubItems(AValue); }, nullptr, false);
    return;
  }
  if (FVersion != 1) return;
  Filer.DefineProperty(
      kParentItemProperty,
      [this](const TFormValue& AValue) {
        if (AValue.Type != vaInt) throw EReadError(std::string(kNoParentIndex));
        // Kept until SetStreamedParents runs, because the index may name an item that has not been
        // read yet.
        FStreamedParent = AValue.Int;
      },
      [this] {
        TFormValue value;
        value.Type = vaInt;
        // -1 marks a root; on reading, SetStreamedParents treats it like any index outside the
        // collection.
        value.Int = FParentItem != nullptr ? FParentItem->Index() : -1;
        return value;
      },
      true);
}

void TKVTreeViewItem::ReadSubItems(const TFormValue& AValue) {
  auto* items = dynamic_cast<TKVTreeViewItems*>(Collection());
  if (items == nullptr) throw EReadError(std::string(kNoParentIndex));
  // The entries are read apart first; each then becomes an item of the tree's own collection, taking the entry's
  // children along, under this item unless the entry named a parent of its own.
  auto entries = std::make_unique<TKVTreeViewItems>(items->TreeView());
  // The nested entries are first read into a collection of their own.
  ReadCollectionValue(*entries, AValue);
  for (int i = 0; i < entries->Count(); ++i) {
    TKVTreeViewItem* entry = entries->GetItem(i);
    // The base Add answers a plain new item, with no parent and no tree invalidation as
    // TKVTreeViewItems::Add would give.
    auto* added = static_cast<TKVTreeViewItem*>(items->TCollection::Add());
    added->Assign(entry);
    // Taken as a copy, because each SetParentItem below erases the child from entry->FChildren
    // while the loop runs.
    const std::vector<TKVTreeViewItem*> children = entry->FChildren;
    for (TKVTreeViewItem* child : children) child->SetParentItem(added);
    if (added->FParentItem == nullptr) added->SetParentItem(this);
    added->SetVersion(1);
  }
  SetVersion(1);
}

// Answers empty while the item is in no tree; otherwise the item's own picture, or else the tree's
// picture for the same role.
#define KV_TREE_IMAGE_LOCATION(Getter, Field)                                     \
  std::string TKVTreeViewItem::Getter() const {                                   \
    if (FTreeView == nullptr) return {};                                          \
    if (std::string own = Location(FItemImages.Field); !own.empty()) return own; \
    return FTreeView->Getter();                                                   \
  }
KV_TREE_IMAGE_LOCATION(GetOpenFolderImageLocation, OpenFolderImage)
KV_TREE_IMAGE_LOCATION(GetClosedFolderImageLocation, ClosedFolderImage)
KV_TREE_IMAGE_LOCATION(GetDocumentImageLocation, DocumentImage)
KV_TREE_IMAGE_LOCATION(GetPlusImageLocation, PlusImage)
KV_TREE_IMAGE_LOCATION(GetMinusImageLocation, MinusImage)
#undef KV_TREE_IMAGE_LOCATION

TOwned<TKVHTMLTag> TKVTreeViewItem::CaptionElement(bool AClickable, bool AWithBreak) const {
  // FTreeView is dereferenced at once, so this is only called on items that belong to a tree.
  const std::string name = FTreeView->get_HTMLName();
  // A submitting caption is wanted when the tree handles item clicks or the item has its own
  // handler; a URL also makes the caption a link.
  const bool submits = AClickable || bool(FOnClick);
  const bool link = submits || !Trim(URL).empty();
  TOwned<TKVHTMLTag> tag = TKVHTMLTag::Create(link ? "a" : "span");
  // A non-blank URL takes precedence: an item with URL "page.html" and an OnClick handler gets a
  // plain href to the page and no SubmitClick call.
  if (Trim(URL).empty() && submits) {
    const std::string call = "SubmitClick('" + ScriptName(name) + "', '" + ScriptName(FName) + "')";
    tag->AddStringParam("href", EscapeHTMLQuotedAttribute("javascript:" + call + ";"));
    tag->AddStringParam("onclick", EscapeHTMLQuotedAttribute(call + "; return false;"));
  } else if (!URL.empty()) {
    tag->AddStringParam("href", EscapeHTMLQuotedAttribute(URL));
  }
  if (!Trim(FHint).empty()) tag->AddStringParam("Title", EscapeHTMLText(FHint));
  // A CSS class replaces the font style; the font's style is used only when there is no class and
  // the font is enabled.
  if (!Css.empty())
    tag->AddStringParam("class", EscapeHTMLQuotedAttribute(Css));
  else if (FFont->GetEnabled())
    tag->AddStringParam("style", EscapeHTMLQuotedAttribute(FFont->FontToStringStyle(RenderBrowser(
                                     static_cast<const TKVCompContext*>(nullptr)))));
  tag->Contents().AddText(EscapeHTMLText(FCaption));
  // Only the server-side rendering asks for the break; the client rendering adds its own break
  // after the caption.
  if (AWithBreak) tag->GetContents().AddTag("br");
  tag->SetPreformatted(true);
  return tag;
}

// Builds one SPAN per item, holding the indent, the toggles or document picture, the caption and,
// nested inside it, the SPANs of all children.
TOwned<TKVHTMLTag> TKVTreeViewItem::RenderItem(int ALevel, bool AVisible, bool AClickable) {
  TKVTreeView* tree = FTreeView;
  const std::string base = tree->InternalBase();
  const int w = tree->TreeViewImagesWidth();
  const int h = tree->TreeViewImagesHeigth();
  const int hs = tree->FItemSpace.HorizontalSpace;
  const int vs = tree->FItemSpace.VerticalSpace;
  const TToggleMargins m = ToggleMargins(w, h, hs, vs);
  const std::string toggleStyle = "vertical-align:middle;  margin-top:" + std::to_string(m.Top) +
                                  "px; margin-bottom:" + std::to_string(m.Bottom) +
                                  "px; margin-left:" + std::to_string(m.Left) + "px; margin-right:" +
                                  std::to_string(m.Right) + "px";
  const std::string folderStyle = "vertical-align: middle;margin-bottom: " + std::to_string(vs) + "px;";
  // The item's name serves as the SPAN id and as the name passed to the page object's open and
  // close calls.
  const std::string id = EscapeHTMLQuotedAttribute(FName);
  const std::string call = EscapeHTMLQuotedAttribute(ScriptName(FName));
  // The name of the page-side tree object, the same one the init script in RenderHTML fills with
  // the item list.
  const std::string kvcl = tree->get_HTMLName() + "KVCL";

  TOwned<TKVHTMLTag> span = TKVHTMLTag::Create("SPAN");
  span->AddStringParam("id", id);
  span->AddStringParam("class", EscapeHTMLQuotedAttribute(Css + "Container"));
  // An item is hidden when any ancestor is collapsed; hidden items are still rendered so the page
  // can show them without a round trip.
  if (!AVisible) span->AddStringParam("style", kHidden);
  span->SetPreformatted(true);
  // The indent is a spacer w*level pixels wide, shown only with AutoIndent; for w=16 at level 2 it
  // is 32 pixels.
  if (ALevel > 0 && tree->AutoIndent) AddImage(span.get(), base + std::string(kSpacer), w * ALevel, h, "vertical-align:middle");
  // Both the plus and the minus anchor are always rendered, and the one that does not fit
  // FExpanded is hidden. Their ids, plusImg_ and minusImg_ followed by the item id, tell them
  // apart.
  if (HasChild()) {
    TKVHTMLTag* plus = span->GetContents().AddTag("A");
    plus->AddStringParam("href", "javascript:" + kvcl + ".OpenTreeItem('" + call + "');");
    plus->AddStringParam("id", "plusImg_" + id);
    if (FExpanded) plus->AddStringParam("style", kHidden);
    plus->SetPreformatted(true);
    AddImage(plus, GetPlusImageLocation(), kToggleWidth, kToggleHeight, toggleStyle);
    if (tree->UseItemImages) AddImage(plus, GetClosedFolderImageLocation(), w, h, folderStyle);
    TKVHTMLTag* minus = span->GetContents().AddTag("A");
    minus->AddStringParam("href", "javascript:" + kvcl + ".CloseTreeItem('" + call + "');");
    minus->AddStringParam("id", "minusImg_" + id);
    if (!FExpanded) minus->AddStringParam("style", kHidden);
    minus->SetPreformatted(true);
    AddImage(minus, GetMinusImageLocation(), kToggleWidth, kToggleHeight, toggleStyle);
    if (tree->UseItemImages) AddImage(minus, GetOpenFolderImageLocation(), w, h, folderStyle);
  } else if (tree->UseItemImages) {
    AddImage(span.get(), base + std::string(kSpacer), w, h, folderStyle);
    AddImage(span.get(), GetDocumentImageLocation(), w, h, folderStyle);
  }
  // A gap as wide as the horizontal item spacing before the caption.
  AddImage(span.get(), base + std::string(kSpacer), hs, h, "vertical-align:middle");
  span->GetContents().AddTagAsObject(CaptionElement(AClickable, false));
  span->Contents().AddText("<br>");
  for (TKVTreeViewItem* child : FChildren)
    span->GetContents().AddTagAsObject(child->RenderItem(ALevel + 1, FExpanded && AVisible, AClickable));
  return span;
}

// ---- TKVTreeViewItems -----------------------------------------------------------------------------------------------

TKVTreeViewItems::TKVTreeViewItems(TKVTreeView* ATreeView)
    : TCollection(&TKVTreeViewItem::StaticClass(), ATreeView), FTreeView(ATreeView) {}

// Adds an item under AParent (a root when null) and answers it.
TKVTreeViewItem* TKVTreeViewItems::Add(TKVTreeViewItem* AParent) {
  TKVTreeViewItem* item = nullptr;
  // One change report, once the item stands under its parent.
  WithUpdate([&] {
    item = static_cast<TKVTreeViewItem*>(TCollection::Add());
    Adopt(item);
    item->SetParentItem(AParent);
  });
  if (FTreeView != nullptr) FTreeView->Invalidate();
  return item;
}

// Acts only on items that are not yet in a tree. An unnamed item gets the next unique name; a
// named one moves the name counter past it. An empty caption defaults to the name.
void TKVTreeViewItems::Adopt(TKVTreeViewItem* AItem) {
  if (FTreeView == nullptr || AItem->TreeView() != nullptr) return;
  AItem->SetTreeView(FTreeView);
  if (AItem->Name().empty())
    AItem->SetName(FTreeView->GetUniqueName());
  else
    FTreeView->NoteItemName(AItem->Name());
  if (AItem->Caption().empty()) AItem->SetCaption(AItem->Name());
}

void TKVTreeViewItems::Update(TCollectionItem* AItem) {
  inherited::Update(AItem);
  // Items that arrive by streaming are adopted here, before their streamed parent indexes are
  // resolved.
  for (int i = 0; i < Count(); ++i) Adopt(GetItem(i));
  SetStreamedParents();
  if (FDesigner != nullptr) FDesigner->RefreshItems();
}

void TKVTreeViewItems::Destroy() {
  // exchange clears the field before the call, so the designer is told once and is never reached
  // again.
  if (IKVTreeViewDesigner* designer = std::exchange(FDesigner, nullptr)) designer->ItemsFreed();
  inherited::Destroy();
}

void TKVTreeViewItems::SetStreamedParents() {
  for (int i = 0; i < Count(); ++i) {
    TKVTreeViewItem* item = GetItem(i);
    if (!item->FStreamedParent) continue;
    const std::int64_t index = *item->FStreamedParent;
    // Cleared first, so each streamed index is resolved only once.
    item->FStreamedParent.reset();
    // An index outside the collection, or a parent that would close a loop, leaves the item a root.
    if (index < 0 || index >= Count()) {
      item->SetParentItem(nullptr);
      continue;
    }
    TKVTreeViewItem* parent = GetItem(static_cast<int>(index));
    bool loop = false;
    // Walks up from the proposed parent; meeting the item itself (which includes parent == item)
    // means a loop.
    for (const TKVTreeViewItem* up = parent; up != nullptr && !loop; up = up->ParentItem()) loop = up == item;
    // On a loop no call is made, so the item keeps whatever parent it already had, and
    // SetParentItem never gets the chance to throw.
    if (!loop) item->SetParentItem(parent);
  }
}

// Renders only the roots, in collection order; each root renders its whole subtree.
TOwned<TKVMarkupLanguageTagCollection> TKVTreeViewItems::RenderTreeView(bool AClickable) {
  TOwned<TKVMarkupLanguageTagCollection> result =
      TKVMarkupLanguageTagCollection::Create(nullptr, &TKVHTMLTag::StaticClass());
  for (int i = 0; i < Count(); ++i)
    if (TKVTreeViewItem* item = GetItem(i); item->ParentItem() == nullptr)
      result->AddTagAsObject(item->RenderItem(0, true, AClickable));
  return result;
}

// ---- TKVTreeView ----------------------------------------------------------------------------------------------------

TKVTreeView::TKVDefaultSize TKVTreeView::DefaultSize() const { return {kInitialSize, kInitialSize}; }

void TKVTreeView::InitControl() {
  inherited::InitControl();
  FItems = std::make_unique<TKVTreeViewItems>(this);
  set_RenderSize(true);
  set_SupportsPartial(false);
}

// The items are destroyed, which also tells their designer, before the selection is cleared.
void TKVTreeView::Dispose(bool Freeing) {
  if (FItems) {
    FItems->Destroy();
    FItems.reset();
  }
  SelectedItem = nullptr;
  inherited::Dispose(Freeing);
}

// Replaces the items and resets the pictures to those of a fresh image set. The name counter is
// not reset, so new names keep counting on from it.
void TKVTreeView::ClearAll() {
  if (FItems) FItems->Destroy();
  FItems = std::make_unique<TKVTreeViewItems>(this);
  FTreeViewImages.Assign(std::make_unique<TKVTreeViewImages>().get());
  SelectedItem = nullptr;
  Invalidate();
}

// Repaints only when the value actually changes.
void TKVTreeView::SetTreeViewImagesWidth(int AValue) {
  if (AValue == FImagesWidth) return;
  FImagesWidth = AValue;
  RepaintControl();
}

void TKVTreeView::SetTreeViewImagesHeigth(int AValue) {
  if (AValue == FImagesHeight) return;
  FImagesHeight = AValue;
  RepaintControl();
}

// Pre-increment, so the first name given is "i1".
std::string TKVTreeView::GetUniqueName() { return "i" + std::to_string(++FNameCounter); }

// Keeps the counter ahead of names in the form "i" plus a number: "i7" raises the counter to 7, so
// the next name is "i8"; "item", "i" and "x3" are ignored.
void TKVTreeView::NoteItemName(const std::string& AName) {
  int number = 0;
  if (AName.size() < 2 || AName[0] != 'i' || !TryStrToInt(std::string_view(AName).substr(1), number)) return;
  if (number > FNameCounter) FNameCounter = number;
}

// A linear, case-sensitive search that answers the first item with that name, or null.
TKVTreeViewItem* TKVTreeView::FindItem(const std::string& AName) const {
  for (int i = 0; i < FItems->Count(); ++i)
    if (FItems->GetItem(i)->Name() == AName) return FItems->GetItem(i);
  return nullptr;
}

// Prefers the base cached by the last render. Without one it asks the current thread's
// application, and with neither it answers empty, which leaves the picture paths relative to the
// site root.
std::string TKVTreeView::InternalBase() const {
  if (!FInternalBase.empty()) return FInternalBase;
  if (GGetWebApplicationThreadVar)
    if (const TKVApplication* session = GGetWebApplicationThreadVar()) return session->GetInternalURLBase();
  return {};
}

// Answers the tree's own picture for the role, or else the runtime's built-in picture under the
// internal base.
#define KV_TREE_IMAGE_LOCATION(Getter, Field, Builtin)                                \
  std::string TKVTreeView::Getter() const {                                           \
    if (std::string own = Location(FTreeViewImages.Field); !own.empty()) return own; \
    return InternalBase() + std::string(Builtin);                                     \
  }
KV_TREE_IMAGE_LOCATION(GetOpenFolderImageLocation, OpenFolderImage, kOpenImage)
KV_TREE_IMAGE_LOCATION(GetClosedFolderImageLocation, ClosedFolderImage, kClosedImage)
KV_TREE_IMAGE_LOCATION(GetDocumentImageLocation, DocumentImage, kDocumentImage)
KV_TREE_IMAGE_LOCATION(GetPlusImageLocation, PlusImage, kPlusImage)
KV_TREE_IMAGE_LOCATION(GetMinusImageLocation, MinusImage, kMinusImage)
#undef KV_TREE_IMAGE_LOCATION

std::vector<TKVTreeViewItem*> TKVTreeView::RootItems() const {
  std::vector<TKVTreeViewItem*> roots;
  for (int i = 0; i < FItems->Count(); ++i)
    if (FItems->GetItem(i)->ParentItem() == nullptr) roots.push_back(FItems->GetItem(i));
  return roots;
}

// Each call takes (object, name, children, next sibling), so siblings form a chain closed by one
// ')' per item. For a leaf A followed by B with a child C it gives A's call with null children,
// then on a new line B's call with C's own call as its children and null as its next sibling, and
// then "))".
std::string TKVTreeView::ListScript(const std::vector<TKVTreeViewItem*>& AItems, int ADepth) const {
  const std::string kvcl = get_HTMLName() + "KVCL";
  std::string script;
  for (std::size_t i = 0; i < AItems.size(); ++i) {
    const TKVTreeViewItem* item = AItems[i];
    script += std::string(static_cast<std::size_t>(ADepth) * 2, ' ') + "new AddTVItem(" + kvcl + ", \"" +
              EscapeJSString(item->Name()) + "\", ";
    if (item->HasChild())
      script += std::string(kCRLF) + ListScript(item->Children(), ADepth + 1) + ", ";
    else
      script += "null, ";
    // The last sibling gets null as its next sibling; any other item is followed by a line break
    // and the next sibling's call, which becomes its fourth argument.
    script += i + 1 == AItems.size() ? std::string("null") : std::string(kCRLF);
  }
  return script + std::string(AItems.size(), ')');
}

std::string TKVTreeView::ItemScript() const { return ListScript(RootItems(), 1); }

// Writes the hidden status input first, then the container DIV that holds the rendered items.
void TKVTreeView::RenderInnerHTML(TKVHTMLTag* ATag) {
  const std::string name = get_HTMLName();
  TOwned<TKVHTMLTag> inner = TKVHTMLTag::Create("DIV");
  inner->GetContents().AddTagCollection(FItems->RenderTreeView(bool(TreeItemClick)).release(), true, false);
  inner->AddStringParam("id", name + "Container");
  std::string style;
  if (get_StyleRenderOptions()->RenderPosition) style += "position: absolute; left: 0; top: 0;";
  if (!WrapItems) style += "white-space:nowrap;";
  if (!style.empty()) inner->AddStringParam("style", style);
  std::string expanded;
  for (int i = 0; i < FItems->Count(); ++i)
    if (FItems->GetItem(i)->Expanded()) expanded += "," + FItems->GetItem(i)->Name() + ",";
  TKVHTMLTag* input = ATag->GetContents().AddTag("INPUT");
  input->AddStringParam("type", "hidden");
  input->AddStringParam("name", name + std::string(kStatusSuffix));
  if (!get_UseFrame()) input->AddStringParam("ID", name + std::string(kStatusSuffix));
  input->AddStringParam("value", EscapeURLComponent(expanded));
  ATag->GetContents().AddTagAsObject(std::move(inner));
}

// Always defines the page function position<name>Tree. It schedules a call to it only when
// ScrollToName finds an item that is shown or has a shown ancestor.
void TKVTreeView::AddScrolling(TKVHTMLTag* AResult, TKVCompContext* AContext) {
  const std::string name = get_HTMLName();
  if (!ScrollToName.empty())
    if (const std::string node = PositionableNodeName(FindItem(ScrollToName)); !node.empty())
      AContext->AddToInitProcDoLastCode("position" + name + "Tree( \"" + EscapeJSString(node) + "\" );");
  TKVHTMLTag* script = AResult->GetContents().AddTag("script");
  script->AddStringParam("language", "javascript");
  script->Contents().AddText("function position" + name + "Tree( iNodeID ) {");
  script->Contents().AddText("  FindElem( \"" + name + "\").scrollTop =");
  // Scrolls the control's element so that the node sits 40 pixels below its top.
  script->Contents().AddText("    FindElem( iNodeID ).offsetTop - 40;");
  script->Contents().AddText("  return true;");
  script->Contents().AddText("}");
}

// Answers the nearest item, starting with AItem and going up, whose ancestors are all expanded.
// With A expanded over B collapsed over C, C is hidden, so the answer is B. A null item gives an
// empty name.
std::string TKVTreeView::PositionableNodeName(const TKVTreeViewItem* AItem) const {
  for (const TKVTreeViewItem* item = AItem; item != nullptr; item = item->ParentItem()) {
    bool open = true;
    for (const TKVTreeViewItem* up = item->ParentItem(); up != nullptr; up = up->ParentItem()) open = open && up->Expanded();
    if (open) return item->Name();
  }
  return {};
}

TOwned<TKVHTMLTag> TKVTreeView::RenderHTML(TKVCompContext* AContext) {
  // Caches the internal base for the picture getters, which are also called when no context is at
  // hand.
  if (AContext->WebApplication() != nullptr) FInternalBase = AContext->WebApplication()->GetInternalURLBase();
  if (DoServerSidePlusMinus) return RenderServerSidePlusMinus(AContext);
  set_Clip(get_UseFrame());
  // An empty tree renders nothing at all.
  if (FItems->Count() == 0) return nullptr;
  const std::string name = get_HTMLName();
  AContext->AddScriptFile("/js/KVTree.js");
  // Registered as init code so it runs once the page's tree object exists, filling its item list
  // and then initialising the view on the container.
  AContext->AddToInitProc("if (" + name + "KVCL){" + name + "KVCL.Items = " + std::string(kCRLF) + ItemScript() + ";" +
                          std::string(kCRLF) + "InitTreeView(" + name + "KVCL, \"" + name + "Container\");" +
                          std::string(kCRLF) + "}");
  AContext->CacheImage(name + "_Blank", InternalBase() + std::string(kSpacer));
  TOwned<TKVHTMLTag> div = TKVHTMLTag::Create("DIV");
  RenderInnerHTML(div.get());
  AddScrolling(div.get(), AContext);
  return div;
}

// Unlike the client rendering, only the children of expanded items are rendered. VCount counts
// every row that is actually rendered.
void TKVTreeView::RenderServerItem(TKVTreeViewItem* AItem, int ALevel, TKVHTMLTag* AParent, int& VCount) {
  const std::string base = InternalBase();
  const std::string name = get_HTMLName();
  TKVHTMLTag* span = AParent->GetContents().AddTag("SPAN");
  span->AddStringParam("id", EscapeHTMLQuotedAttribute(AItem->Name()));
  if (!AItem->Css.empty()) span->AddStringParam("class", EscapeHTMLQuotedAttribute(AItem->Css));
  span->AddStringParam("style", "white-space: nowrap");
  if (ALevel > 0) AddImage(span, base + std::string(kServerSpacer), ALevel * kServerImageSize, kServerImageSize);
  std::string picture;
  if (!AItem->HasChild()) {
    // A leaf gets a toggle-sized spacer so its picture lines up with those of folders.
    AddImage(span, base + std::string(kServerSpacer), kToggleWidth, kToggleHeight);
    picture = AItem->GetDocumentImageLocation();
  } else {
    const bool open = AItem->Expanded();
    // The parameter is the prefix followed by the item name: an open item "i4" submits "clsi4",
    // and a closed one submits "opni4".
    const std::string call = "SubmitClick('" + EscapeJSString(name) + "', '" + std::string(open ? kCloseParam : kOpenParam) +
                             EscapeJSString(AItem->Name()) + "')";
    TKVHTMLTag* toggle = span->GetContents().AddTag("a");
    toggle->AddStringParam("href", EscapeHTMLQuotedAttribute("javascript:" + call + ";"));
    toggle->AddStringParam("onclick", EscapeHTMLQuotedAttribute(call + "; return false;"));
    AddImage(toggle, open ? AItem->GetMinusImageLocation() : AItem->GetPlusImageLocation(), kToggleWidth,
             kToggleHeight);
    picture = open ? AItem->GetOpenFolderImageLocation() : AItem->GetClosedFolderImageLocation();
  }
  AddImage(span, picture, kServerImageSize, kServerImageSize);
  span->GetContents().AddTagAsObject(AItem->CaptionElement(bool(TreeItemClick), true));
  ++VCount;
  if (AItem->Expanded())
    for (TKVTreeViewItem* child : AItem->Children()) RenderServerItem(child, ALevel + 1, span, VCount);
}

TOwned<TKVHTMLTag> TKVTreeView::RenderServerSidePlusMinus(TKVCompContext* AContext) {
  set_Clip(get_UseFrame());
  if (FItems->Count() == 0) return nullptr;
  TOwned<TKVHTMLTag> outer = TKVHTMLTag::Create("DIV");
  TKVHTMLTag* inner = outer->GetContents().AddTag("DIV");
  inner->AddStringParam("id", get_HTMLName() + "Container");
  int count = 0;
  for (TKVTreeViewItem* root : RootItems()) RenderServerItem(root, 0, inner, count);
  // The container's height is one picture size per rendered row: 5 rows give 80.
  inner->AddStringParam("style", "position:absolute; left:0; top:0; height:" + std::to_string(count * kServerImageSize) + ";");
  AddScrolling(outer.get(), AContext);
  return outer;
}

// Answers the control's XML element, whose innerHTML child carries the same markup RenderInnerHTML
// produces for a full page.
TOwned<TKVXMLTag> TKVTreeView::RenderAsync(TKVCompContext* AContext) {
  if (AContext->WebApplication() != nullptr) FInternalBase = AContext->WebApplication()->GetInternalURLBase();
  TOwned<TKVXMLTag> tag = TKVXMLTag::Create("control");
  tag->AddStringParam("id", get_HTMLName());
  tag->AddStringParam("type", kAsyncType);
  TOwned<TKVHTMLTag> holder = TKVHTMLTag::Create("");
  RenderInnerHTML(holder.get());
  std::string html;
  // Only the holder's contents are rendered, so the unnamed holder tag itself never reaches the
  // output.
  for (TKVMarkupLanguageElement* element : holder->Contents()) html += element->Render();
  auto* inner = static_cast<TKVXMLTag*>(tag->Contents().AddTag("innerHTML"));
  inner->CheckCDATA();
  inner->Contents().AddText(html);
  RenderAsyncCommonProperties(AContext, tag.get(), AllAsyncCommonProps);
  return tag;
}

void TKVTreeView::GetInputControlNames(TStrings* ANames) {
  ANames->Clear();
  ANames->Add(get_HTMLName() + std::string(kStatusSuffix));
}

bool TKVTreeView::IsForThisControl(const std::string& AName) {
  // The match with the status input's name ignores case.
  return SameText(AName, get_HTMLName() + std::string(kStatusSuffix));
}

void TKVTreeView::SetValue(const std::string& AValue) {
  // The parent is told about every value, even an empty one.
  if (IKVUpdateNotified* parent = UpdateNotifiedInterface(Parent())) parent->NotifyUpdate(this, AValue);
  const std::string value = Trim(DecodeURLComponent(AValue, false));
  // An empty value leaves all expansion states as they are; otherwise all items are collapsed and
  // only the listed ones expanded.
  if (value.empty()) return;
  for (int i = 0; i < FItems->Count(); ++i) FItems->GetItem(i)->FExpanded = false;
  std::size_t start = 0;
  // The loop runs until start passes the end. For ",i1,,i3," the pieces are "", "i1", "", "i3" and
  // "", and only i1 and i3 are looked up; an unknown name is skipped.
  while (start <= value.size()) {
    const std::size_t comma = std::min(value.find(',', start), value.size());
    if (comma > start)
      if (TKVTreeViewItem* item = FindItem(value.substr(start, comma - start))) item->FExpanded = true;
    start = comma + 1;
  }
  Invalidate();
}

void TKVTreeView::Submit(const std::string& AParam) {
  const bool close = AParam.starts_with(kCloseParam);
  // A close request is always honoured, but an open request only in server-side mode.
  const bool open = AParam.starts_with(kOpenParam) && DoServerSidePlusMinus;
  if (close || open) {
    TKVTreeViewItem* item = FindItem(AParam.substr(3));
    if (item == nullptr) return;
    SelectedItem = item;
    // Expansion is toggled, not set from the prefix; OnPlusMinus is told whether the request was
    // an open.
    item->SetExpanded(!item->Expanded());
    ScrollToName = item->Name();
    if (OnPlusMinus) OnPlusMinus(item, open);
    return;
  }
  // Any other parameter is taken as the name of the clicked item. The item's own handler runs
  // first, then the tree's TreeItemClick.
  TKVCustomControl::Submit(AParam);
  SelectedItem = FindItem(AParam);
  if (SelectedItem == nullptr) return;
  if (const TNotifyEvent& click = SelectedItem->OnClick()) click(SelectedItem);
  if (TreeItemClick) TreeItemClick(this, SelectedItem);
}

}  // namespace korvella
