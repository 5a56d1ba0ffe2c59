// The component palette (see ComponentPalette.h).
#include "platform/ide/ComponentPalette.h"

#include "platform/controls/Controls.h"

namespace korvella {

std::vector<TComponentPalette::TEntry> TComponentPalette::Entries() const {
  std::vector<TEntry> entries;
  // The order follows the registry's pages, then each page's class list.
  for (const TPalettePage& page : IDERegistry().Palette)
    for (TClass c : page.Classes) entries.push_back({page.Page, c});
  return entries;
}

bool TComponentPalette::Offered(TFormDesigner& ADesigner, const TEntry& AEntry) const {
  return ADesigner.CanCreate(AEntry.ComponentClass);
}

TComponent* TComponentPalette::Place(IDesigner& ADesigner, const TEntry& AEntry, int X, int Y,
                                     TComponent* AParent) const {
  TComponent* parent = AParent != nullptr ? AParent : ADesigner.GetRoot();
  // A parent that is not a windowed control is dropped, so the component is made with no parent.
  if (ObjectAs<TWinControl>(parent) == nullptr) parent = nullptr;
  // Zero width and height ask for the class's default size.
  TComponent* component = ADesigner.CreateComponent(AEntry.ComponentClass, parent, X, Y, 0, 0);
  // Only an empty text is replaced, so a class that sets its own text keeps it.
  if (auto* control = ObjectAs<TControl>(component); control != nullptr && control->Text().empty())
    control->SetText(control->Name());
  ADesigner.SelectComponent(component);
  return component;
}

const TBitmap* TComponentPalette::Picture(const TEntry& AEntry) const {
  return IDERegistry().FindPalettePicture(AEntry.ComponentClass);
}

}  // namespace korvella
