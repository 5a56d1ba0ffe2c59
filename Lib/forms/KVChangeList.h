// The components of a page's tree whose refresh flag was set since the flags were last cleared, kept by the tree's
// root (the form) as the components mark themselves, so that an asynchronous reply and the next clearing of the
// flags look at the changed components only instead of walking the whole tree.
//
// The list is trusted only while it is exact: from a clearing of every flag of a tree that holds nothing the list
// cannot follow (frames, containers of other kinds, components that keep their flag where the list does not hear of
// it) until a component joins the tree anywhere. While it is not exact the walks of the whole tree do the work.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/classes/Classes.h"

namespace korvella {

class TKVFreeWatch;
class TKVContainer;

class TKVChangeList {
 public:
  TKVChangeList();
  ~TKVChangeList();
  TKVChangeList(const TKVChangeList&) = delete;
  TKVChangeList& operator=(const TKVChangeList&) = delete;

  // Whether every component of the root's tree with its refresh flag set is in Items (and the tree holds nothing
  // whose marks the list cannot hear of).
  bool Exact() const noexcept { return FExact; }
  // The components noted since the last clearing; a component freed since is no longer among them. A component may
  // be in it twice, or have its flag cleared again since.
  const std::vector<TComponent*>& Items() const noexcept { return FItems; }

  // AComponent set its refresh flag.
  void Note(TComponent* AComponent);
  // The tree changed in a way the list did not follow: it is not used until the next clearing of the whole tree.
  void Forget();
  // Every flag of ARoot's tree was just cleared: the list starts empty, and exact when ARoot's tree allows it.
  void Restart(TComponent* ARoot);
  // Clears the flag of every noted component still in ARoot's tree (an exact list only): the same as clearing every
  // flag of the tree. The list is empty afterwards and stays exact.
  void ClearNoted(TComponent* ARoot);

 private:
  void Drop(TComponent* AComponent);
  void UnwatchAll();

  std::vector<TComponent*> FItems;
  // Hears that a noted component is freed, so that the list never holds a freed one.
  TOwned<TKVFreeWatch> FWatch;
  bool FExact = false;
};

// ---- the tree as the lists see it -------------------------------------------------------------------------------

// The component whose component list holds AComponent in a page's tree: a control's parent, another component's
// owner. Null at the top.
TComponent* HolderOf(TComponent* AComponent);
// The topmost holder above AComponent (AComponent itself when it has none).
TComponent* RootOf(TComponent* AComponent);
// The list ARoot keeps (ARoot a form at the top of its tree); null when it keeps none.
TKVChangeList* ChangeListOf(TComponent* ARoot);
// The exact list of the root above AComponent; null when that root keeps no exact list.
TKVChangeList* ExactChangeListAbove(TComponent* AComponent);

// Whether AComponent is listed by AContainer's tree, through the component lists from AContainer down; AIndexes
// receives the place of each component on the way in its holder's list, from AContainer's list down (the path
// leading to AComponent, AComponent last) when given. The search reads AComponent's tab order (as a hint to its
// place) when it has one: ATabOrder, when given, receives it then, so that a caller ordering by it reads it once.
bool ListedUnder(TComponent* AContainer, TComponent* AComponent, std::vector<std::pair<TComponent*, int>>* APath,
                 int* ATabOrder = nullptr);

// ---- what components and containers report ----------------------------------------------------------------------

// AComponent set its refresh flag (it was clear): the list of its tree's root hears of it.
void NoteRefreshFlagSet(TComponent* AComponent);
// AComponent joined AContainer's component list: the list of AContainer's root, and the list AComponent kept as a
// root of its own (a form), are no longer exact.
void NoteComponentJoined(TComponent* AContainer, TComponent* AComponent);

}  // namespace korvella
