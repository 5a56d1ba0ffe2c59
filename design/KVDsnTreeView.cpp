// The tree view's node editor.
#include "design/KVDsnTreeView.h"

#include <memory>
#include <utility>

#include "Lib/controls/KVTreeview.h"
#include "Lib/core/KVResourceStrings.h"
#include "platform/ide/DesignIntf.h"
#include "platform/ide/IDEServices.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr const char* kEditTreeNodes = "Edit tree nodes";

// Owns the one node window; EditTreeNodes makes it, and Close resets it, which frees the window.
std::unique_ptr<TKVDsnTreeView> gTreeWindow;

}  // namespace

TKVDsnTreeView* KVDsnTreeViewWindow() { return gTreeWindow.get(); }

namespace {

// The destroyer the tree view already owns (one made for a window opened before); null when none.
TKVDesignerDestroyer* DestroyerOf(TKVTreeView* ATreeView) {
  // Looks through the components the tree view owns and returns the first destroyer found, so a
  // later window reuses it instead of adding another.
  for (int i = 0; i < ATreeView->ComponentCount(); ++i)
    if (auto* destroyer = ObjectAs<TKVDesignerDestroyer>(ATreeView->Components(i))) return destroyer;
  return nullptr;
}

}  // namespace

void EditTreeNodes(IDesigner* ADesigner, TKVTreeView* ATreeView) {
  if (ATreeView == nullptr) return;
  // When a window is already open, it is only shown and refreshed: ADesigner and ATreeView are
  // used only to make a new window.
  if (!gTreeWindow) {
    gTreeWindow = std::make_unique<TKVDsnTreeView>(ADesigner, ATreeView);
    // Opening the window again and again leaves the tree view with one destroyer, pointed at the window of now.
    TKVDesignerDestroyer* destroyer = DestroyerOf(ATreeView);
    // Created with the tree view as its owner, so it is freed with the tree view, and its Destroy
    // then closes the window.
    if (destroyer == nullptr) destroyer = TComponent::Create<TKVDesignerDestroyer>(ATreeView);
    // The link goes both ways: the destroyer closes this window, and the window's Close clears the
    // destroyer's pointer before the window is freed.
    destroyer->SetWindow(gTreeWindow.get());
    gTreeWindow->SetDestroyer(destroyer);
  }
  gTreeWindow->Show();
  gTreeWindow->RefreshItems();
}

// ---- TKVDsnTreeView -----------------------------------------------------------------------------------------------------

TKVDsnTreeView::TKVDsnTreeView(IDesigner* ADesigner, TKVTreeView* ATreeView)
    : FDesigner(ADesigner), FTreeView(ATreeView) {
  Tree.Align = alClient;
  Tree.Anchors = AnchorAlign[alClient];
  // From here on the collection reports added and freed items, and its own end, to this window.
  if (FTreeView != nullptr) FTreeView->Items()->SetDesigner(this);
  Fill();
}

TKVDsnTreeView::~TKVDsnTreeView() { Unhook(); }

void TKVDsnTreeView::Unhook() noexcept {
  TKVTreeViewItems* items = FTreeView != nullptr ? FTreeView->Items() : nullptr;
  // Cleared only while this window is still the designer, so a collection hooked by another window
  // keeps that hook.
  if (items != nullptr && items->Designer() == this) items->SetDesigner(nullptr);
}

std::string TKVDsnTreeView::MenuItemCaption(TMenuItem AItem) const {
  // The array follows the order of TMenuItem, so each enum value is the index of its caption.
  const std::string* captions[] = {&RSNewRoot, &RSNewItem, &RSDeleteItem, &RSEditCaption};
  return *captions[AItem];
}

void TKVDsnTreeView::Fill() {
  FNodes.clear();
  FSelected = -1;
  if (FTreeView == nullptr) return;
  TKVTreeViewItems* items = FTreeView->Items();
  for (int i = 0; i < items->Count(); ++i) {
    TKVTreeViewItem* item = items->GetItem(i);
    // The parent index is looked up among the nodes filled so far; a parent that comes later in
    // the collection isn't there yet and gives -1, as for a root.
    FNodes.push_back({item, item->Caption(), NodeOf(item->ParentItem()), item->Expanded()});
  }
}

bool TKVDsnTreeView::NodesMatchItems() const {
  TKVTreeViewItems* items = FTreeView->Items();
  // A different count means items came or went, and RefreshItems then rebuilds the nodes.
  if (static_cast<int>(FNodes.size()) != items->Count()) return false;
  for (int i = 0; i < items->Count(); ++i) {
    const TNode& node = FNodes[static_cast<std::size_t>(i)];
    // Parents are compared as node indices looked up among the current nodes, so an item under a
    // new parent also forces a rebuild.
    if (node.Item != items->GetItem(i) || node.Parent != NodeOf(items->GetItem(i)->ParentItem())) return false;
  }
  return true;
}

int TKVDsnTreeView::NodeOf(const TKVTreeViewItem* AItem) const {
  if (AItem == nullptr) return -1;
  for (std::size_t i = 0; i < FNodes.size(); ++i)
    if (FNodes[i].Item == AItem) return static_cast<int>(i);
  return -1;
}

void TKVDsnTreeView::RefreshItems() {
  if (FTreeView == nullptr) return;
  FCaption = FTreeView->Name();
  if (!NodesMatchItems()) {
    // The selected item is kept as an address because Fill resets the selection; NodeOf then finds
    // it again, or gives -1 when it is gone.
    const TKVTreeViewItem* selected = FSelected >= 0 ? FNodes[static_cast<std::size_t>(FSelected)].Item : nullptr;
    Fill();
    FSelected = NodeOf(selected);
  }
  // Texts follow the items' captions whether or not the nodes were rebuilt.
  for (TNode& node : FNodes)
    if (node.Text != node.Item->Caption()) node.Text = node.Item->Caption();
}

void TKVDsnTreeView::Select(int ANode) {
  FSelected = ANode;
  if (FDesigner == nullptr) return;
  // A node selects its item in the designer; -1 selects the tree view itself.
  if (ANode >= 0)
    FDesigner->SelectComponent(FNodes[static_cast<std::size_t>(ANode)].Item);
  else
    FDesigner->SelectComponent(FTreeView);
}

void TKVDsnTreeView::NewRootItem() {
  if (FTreeView == nullptr) return;
  // A null parent makes a root item; the refresh sees the larger count and rebuilds, so NodeOf can
  // find the new item.
  TKVTreeViewItem* item = FTreeView->Items()->Add(nullptr);
  RefreshItems();
  Select(NodeOf(item));
  if (FDesigner != nullptr) FDesigner->Modified();
}

void TKVDsnTreeView::NewItem() {
  if (FTreeView == nullptr || FSelected < 0) return;
  // The new item goes under the selected node's item.
  TKVTreeViewItem* item = FTreeView->Items()->Add(FNodes[static_cast<std::size_t>(FSelected)].Item);
  RefreshItems();
  Select(NodeOf(item));
  if (FDesigner != nullptr) FDesigner->Modified();
}

void TKVDsnTreeView::DeleteItem() {
  if (FTreeView == nullptr || FSelected < 0) return;
  // Copied so its text and item stay usable while the nodes are rebuilt below.
  const TNode node = FNodes[static_cast<std::size_t>(FSelected)];
  if (IDEConfirm(Format(RSMsgDeleteItem, {node.Text})) != mrYes) return;
  Free(node.Item);
  // The nodes are rebuilt from the collection with no node selected, and the designer selects the
  // tree view.
  Fill();
  if (FDesigner != nullptr) {
    FDesigner->SelectComponent(FTreeView);
    FDesigner->Modified();
  }
}

void TKVDsnTreeView::EditCaption(const std::string& AText) {
  if (FSelected < 0) return;
  TNode& node = FNodes[static_cast<std::size_t>(FSelected)];
  node.Text = AText;
  node.Item->SetCaption(AText);
  if (FDesigner != nullptr) FDesigner->Modified();
}

void TKVDsnTreeView::SetNodeExpanded(int ANode, bool AExpanded) {
  // Indices outside the nodes are ignored.
  if (ANode < 0 || ANode >= static_cast<int>(FNodes.size())) return;
  TNode& node = FNodes[static_cast<std::size_t>(ANode)];
  node.Expanded = AExpanded;
  node.Item->SetExpanded(AExpanded);
  if (FDesigner != nullptr) FDesigner->Modified();
}

void TKVDsnTreeView::SelectNode(int ANode) {
  // An index outside the nodes selects none, that is, the tree view.
  Select(ANode >= 0 && ANode < static_cast<int>(FNodes.size()) ? ANode : -1);
}

// A root can always be added; the other entries need a selected node.
bool TKVDsnTreeView::MenuItemEnabled(TMenuItem AItem) const { return AItem == miNewRoot || FSelected >= 0; }

void TKVDsnTreeView::ItemsFreed() noexcept {
  // With the tree view null, methods that check it return early, and EditCaption and
  // SetNodeExpanded find no selection and no nodes.
  FTreeView = nullptr;
  FNodes.clear();
  FSelected = -1;
}

void TKVDsnTreeView::Close() {
  Unhook();
  if (FDestroyer != nullptr) FDestroyer->SetWindow(nullptr);
  // Done last: when the global owns this window, the reset frees it.
  if (gTreeWindow.get() == this) gTreeWindow.reset();
}

// ---- TKVDesignerDestroyer / editors ----------------------------------------------------------------------------------

void TKVDesignerDestroyer::Destroy() {
  // The pointer is taken and cleared first, and the window's destroyer set to null, so Close
  // doesn't call back into the destroyer being destroyed.
  if (TKVDsnTreeView* window = std::exchange(FWindow, nullptr)) {
    window->SetDestroyer(nullptr);
    window->Close();
  }
  inherited::Destroy();
}

// Opens the window for the first selected component; a null tree view makes EditTreeNodes return
// at once.
void TTreeViewItemsProperty::Edit() { EditTreeNodes(Designer(), ObjectAs<TKVTreeView>(GetComponent(0))); }

std::string TKVTreeViewComponent::GetVerb(int AIndex) {
  // Verb 1 is this editor's own; other indices come from TKVControlAbout.
  return AIndex == 1 ? std::string(kEditTreeNodes) : inherited::GetVerb(AIndex);
}

void TKVTreeViewComponent::ExecuteVerb(int AIndex) {
  // Only verb 1 acts; any other index does nothing here.
  if (AIndex == 1) Edit();
}

void TKVTreeViewComponent::Edit() { EditTreeNodes(Designer(), ObjectAs<TKVTreeView>(Component())); }

}  // namespace korvella
