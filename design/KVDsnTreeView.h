// The tree view's node editor: a tool window showing the node collection of a tree view as a tree, with a pop-up
// menu to add root and child items, delete items and edit captions; the property editor and the component editor
// that open it; and the small component, owned by the tree view, that closes the window when the tree view goes
// away. At most one window exists at a time, and a tree view owns at most one such component. The window here is
// its model: nodes with their texts, expansion states and the selected node.
//
// The window is hooked into the tree view's item collection as its designer (IKVTreeViewDesigner): it hears of every
// item that comes or goes, wherever it is added or freed, and of the end of the collection, so that no node ever
// keeps an item that is gone.
#pragma once

#include <string>
#include <vector>

#include "Lib/controls/KVTreeview.h"
#include "design/KVDsnControlAbout.h"
#include "design/KVDsnDialogControl.h"
#include "platform/classes/Classes.h"
#include "platform/ide/DesignEditors.h"

namespace korvella {

class IDesigner;
class TKVDesignerDestroyer;

class TKVDsnTreeView : public TObject, public IKVTreeViewDesigner {
 public:
  KV_CLASS(TKVDsnTreeView, TObject)
  struct TNode {
    TKVTreeViewItem* Item = nullptr;
    std::string Text;
    int Parent = -1;  // index of the parent node, -1 for a root node
    bool Expanded = false;
  };
  enum TMenuItem { miNewRoot, miNewItem, miDeleteItem, miEditCaption };

  // Hooks itself into the tree view's items and fills the nodes.
  TKVDsnTreeView(IDesigner* ADesigner, TKVTreeView* ATreeView);
  // Unhooks itself from the items.
  ~TKVDsnTreeView() override;
  TKVDsnTreeView(const TKVDsnTreeView&) = delete;
  TKVDsnTreeView& operator=(const TKVDsnTreeView&) = delete;

  // The window: a sizeable tool window with only the system menu icon, placed where the window system puts new
  // windows; the tree fills it, keeps its selection shown, selects on a right click and has the pop-up menu.
  std::string BorderStyle = "bsSizeToolWin";
  std::string BorderIcons = "[biSystemMenu]";
  std::string Position = "poDefault";
  TKVDialogControl Tree;
  bool HideSelection = false;
  bool RightClickSelect = true;
  // The pop-up menu's items, by TMenuItem (texts from the message table).
  std::string MenuItemCaption(TMenuItem AItem) const;

  const std::vector<TNode>& Nodes() const noexcept { return FNodes; }
  const std::string& Caption() const noexcept { return FCaption; }
  int Selected() const noexcept { return FSelected; }
  bool Visible() const noexcept { return FVisible; }
  TKVTreeView* TreeView() const noexcept { return FTreeView; }

  // Shown and brought to the front.
  void Show() noexcept { FVisible = true; }
  // On activation and when the collection changed: the caption and the node texts follow the tree view; when items
  // came or went outside the window, the nodes are built again (the selected item stays selected while it exists).
  void RefreshItems() override;
  void NewRootItem();
  void NewItem();
  void DeleteItem();
  // In-place editing of the selected node ends with AText.
  void EditCaption(const std::string& AText);
  void SetNodeExpanded(int ANode, bool AExpanded);
  // The user selects node ANode (-1: none).
  void SelectNode(int ANode);
  bool MenuItemEnabled(TMenuItem AItem) const;
  // The collection is being freed: the window forgets the tree view.
  void ItemsFreed() noexcept override;
  // Unhooks, closes and frees the window.
  void Close();

  void SetDestroyer(TKVDesignerDestroyer* ADestroyer) noexcept { FDestroyer = ADestroyer; }

 private:
  void Fill();
  // Whether the nodes stand for the collection's items, in its order, under the same parents (item addresses are
  // compared: a node's item is never read here).
  bool NodesMatchItems() const;
  void Unhook() noexcept;
  int NodeOf(const TKVTreeViewItem* AItem) const;
  void Select(int ANode);

  IDesigner* FDesigner;
  TKVTreeView* FTreeView;
  TKVDesignerDestroyer* FDestroyer = nullptr;
  std::vector<TNode> FNodes;
  std::string FCaption;
  int FSelected = -1;
  bool FVisible = false;
};

// The open node window; null when none.
TKVDsnTreeView* KVDsnTreeViewWindow();
// Opens the node window for ATreeView (or brings the open one forward).
void EditTreeNodes(IDesigner* ADesigner, TKVTreeView* ATreeView);

class TKVDesignerDestroyer : public TComponent {
 public:
  KV_CLASS(TKVDesignerDestroyer, TComponent)
  void SetWindow(TKVDsnTreeView* AWindow) noexcept { FWindow = AWindow; }
  TKVDsnTreeView* Window() const noexcept { return FWindow; }
  // Closes the window it points to.
  void Destroy() override;

 private:
  TKVDsnTreeView* FWindow = nullptr;
};

class TTreeViewItemsProperty : public TPropertyEditor {
 public:
  KV_CLASS(TTreeViewItemsProperty, TPropertyEditor)
  TPropertyAttributes GetAttributes() override { return {paDialog, paReadOnly}; }
  std::string GetValue() override { return "(Items)"; }
  void Edit() override;
};

class TKVTreeViewComponent : public TKVControlAbout {
 public:
  KV_CLASS(TKVTreeViewComponent, TKVControlAbout)
  int GetVerbCount() override { return 2; }
  std::string GetVerb(int AIndex) override;
  void ExecuteVerb(int AIndex) override;
  void Edit() override;
};

}  // namespace korvella
