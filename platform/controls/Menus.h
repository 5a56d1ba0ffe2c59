// A small menu model: a main menu holding a tree of menu items (caption, enabled, visible, separator, picture index,
// click). The web menu control renders it; a chosen item's Click raises its OnClick on the server. Items are
// components owned by the menu's owner (the form); an item holds its children in order and leaves its parent when
// it is freed.
#pragma once

#include <string>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/rtl/Object.h"

namespace korvella {

class TMenuItem : public TComponent {
 public:
  KV_CLASS(TMenuItem, TComponent)
  // "&" marks the access key; "-" makes a separator line.
  std::string Caption;
  bool Enabled = true;
  bool Visible = true;
  // Index into the menu's picture list; -1 for none.
  int ImageIndex = -1;
  TNotifyEvent OnClick;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // EListError outside 0..Count-1.
  TMenuItem* Items(int AIndex) const;
  TMenuItem* Parent() const noexcept { return FParent; }
  // Appends AItem (taken from its former parent).
  void Add(TMenuItem* AItem);
  // Puts AItem (taken from its former parent) at AIndex, before the item there; EListError outside 0..Count.
  void Insert(int AIndex, TMenuItem* AItem);
  // The position of AItem among the children; -1 when it is none of them.
  int IndexOf(const TMenuItem* AItem) const;
  void Remove(TMenuItem* AItem);
  // A new item with this item's owner, appended.
  TMenuItem* AddItem(const std::string& ACaption);
  bool IsLine() const { return Caption == "-"; }
  // Raises OnClick for an enabled item.
  virtual void Click();

  KV_PUBLISHED_VAR(Caption)
  KV_PUBLISHED_VAR(Enabled)
  KV_PUBLISHED_VAR(Visible)
  KV_PUBLISHED_VAR(ImageIndex)
  KV_PUBLISHED_VAR(OnClick)

  void Destroy() override;

 private:
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
};

class TMainMenu : public TComponent {
 public:
  KV_CLASS(TMainMenu, TComponent)
  // The root item, whose children are the menu bar's items; made with the menu.
  TMenuItem* Items() const noexcept { return FItems; }
  // The picture list the items' ImageIndex refers to; null for none.
  TComponent* Images = nullptr;

  void Destroy() override;

 protected:
  void AfterConstruction() override;

 private:
  TMenuItem* FItems = nullptr;
};

}  // namespace korvella
