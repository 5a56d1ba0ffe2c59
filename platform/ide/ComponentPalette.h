// The component palette: the pages of component classes that the loaded packages registered, in registration order,
// each entry with the picture its package holds for it. Placing an entry on a designed form makes a component of its
// class through the form's designer, which asks the form's design surface (the custom module registered for the
// form's class) whether the class may go there.
#pragma once

#include <string>
#include <vector>

#include "platform/ide/DesignIntf.h"

namespace korvella {

class TBitmap;

class TComponentPalette {
 public:
  struct TEntry {
    std::string Page;
    TClass ComponentClass = nullptr;
  };

  // Every entry, page by page in registration order.
  std::vector<TEntry> Entries() const;
  // Whether the designed form's surface takes the entry's class (the palette offers it there only when it does).
  bool Offered(TFormDesigner& ADesigner, const TEntry& AEntry) const;
  // A component of the entry's class at (X, Y) on AParent (the designed form when null and the form is a windowed
  // control), at its default size, and selected; a control shows its name as its text until it is given one.
  // EDesignError when the form's surface does not take the class.
  TComponent* Place(IDesigner& ADesigner, const TEntry& AEntry, int X, int Y, TComponent* AParent = nullptr) const;
  // The entry's picture; null when no loaded package holds one.
  const TBitmap* Picture(const TEntry& AEntry) const;
};

}  // namespace korvella
