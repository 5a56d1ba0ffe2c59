// The tab control's verbs.
#include "design/KVDsnTabControl.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Lib/controls/KVCompTabControl.h"
#include "platform/ide/DesignIntf.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// GetVerb and ExecuteVerb share these indices: 0 adds a page, 1 removes one.
constexpr std::array<const char*, 2> kVerbs = {"Add page", "Remove page"};
constexpr const char* kPageSuffix = "Page";
constexpr const char* kTitlePrefix = "Page";
// Pixels above each page left for the tabs.
constexpr int kTabHeight = 20;

}  // namespace

TKVTabControl* TKVDsnTabControl::TabControl() const { return ObjectAs<TKVTabControl>(Component()); }

std::string TKVDsnTabControl::GetVerb(int AIndex) {
  // Any index outside 0 and 1 gives an empty text.
  return AIndex >= 0 && AIndex < static_cast<int>(kVerbs.size()) ? kVerbs[static_cast<std::size_t>(AIndex)] : "";
}

// Any other index does nothing.
void TKVDsnTabControl::ExecuteVerb(int AIndex) {
  if (AIndex == 0) AddPage();
  if (AIndex == 1) RemovePage();
}

TKVTabPage* TKVDsnTabControl::AddPage() {
  TKVTabControl* tabs = TabControl();
  if (tabs == nullptr) return nullptr;
  const std::vector<TKVTabPage*> pages = tabs->SortedPages();
  std::string name;
  // Counts up from 0 until the name is free among this control's pages: for a control "Tabs1"
  // holding Tabs1Page0 and Tabs1Page1 this gives "Tabs1Page2", and after Tabs1Page0 is removed,
  // "Tabs1Page0" again.
  for (int i = 0;; ++i) {
    name = tabs->Name() + kPageSuffix + IntToStr(i);
    if (std::none_of(pages.begin(), pages.end(), [&](TKVTabPage* P) { return P->Name() == name; })) break;
  }
  auto* page = TComponent::Create<TKVTabPage>(tabs->Owner());
  page->SetName(name);
  page->SetParent(tabs);
  // Read after SetParent, so with the new page among the sorted pages, three existing pages give
  // order 3 and the title "Page3".
  const int order = static_cast<int>(tabs->SortedPages().size()) - 1;
  page->set_TabOrder(order);
  page->SetTitle(kTitlePrefix + IntToStr(order));
  // Keeps Left and fills the control below the tabs: on a 300 x 200 control the page is 300 wide
  // and 180 high, starting at top 20.
  page->SetBounds(page->Left(), kTabHeight, tabs->Width(), tabs->Height() - kTabHeight);
  page->SetAnchors({akLeft, akTop, akRight, akBottom});
  page->BringToFront();
  // Without a designer the change is neither reported nor selected.
  if (Designer() != nullptr) {
    Designer()->Modified();
    Designer()->SelectComponent(page);
  }
  tabs->Invalidate();
  return page;
}

void TKVDsnTabControl::RemovePage() {
  TKVTabControl* tabs = TabControl();
  if (tabs == nullptr) return;
  const std::vector<TKVTabPage*> pages = tabs->SortedPages();
  const int active = tabs->GetActivePage();
  // GetActivePage is an index into the sorted pages, so it is checked against their count first.
  if (!pages.empty() && active >= 0 && active < static_cast<int>(pages.size())) {
    TKVTabPage* page = pages[static_cast<std::size_t>(active)];
    // The control is told before the page is freed.
    tabs->pageRemoved(page);
    Free(page);
    if (Designer() != nullptr) Designer()->Modified();
  }
  tabs->Invalidate();
}

}  // namespace korvella
