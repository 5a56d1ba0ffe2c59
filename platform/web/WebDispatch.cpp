// Action items, path matching and the request road of TCustomWebDispatcher.
#include "platform/web/WebDispatch.h"

#include <exception>

#include "platform/rtl/Escape.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

constexpr std::string_view NotFoundPage = "<html><body><h1>Not Found</h1></body></html>";
constexpr std::string_view ErrorPageHead = "<html><body><h1>Internal Server Error</h1><p>";
constexpr std::string_view ErrorPageTail = "</p></body></html>";
constexpr std::string_view UnknownErrorText = "Unknown error";
constexpr std::string_view PageContentType = "text/html; charset=utf-8";

// Drops everything the reply held and makes it a short page with the given status.
void WritePage(TWebResponse& Response, int StatusCode, std::string Page) {
  // Every field an action may have set before it failed or declined (redirect Location, cookies,
  // custom headers, a content stream) is reset, so none of it leaks into the 404 or 500 page.
  Response.SetContentStream(nullptr);
  Response.CustomHeaders.Clear();
  Response.Cookies.Clear();
  Response.Location.clear();
  Response.ContentEncoding.clear();
  Response.WWWAuthenticate.clear();
  Response.Realm.clear();
  Response.Expires = -1;
  Response.LastModified = -1;
  Response.StatusCode = StatusCode;
  Response.ReasonString.clear();
  Response.ContentType = std::string(PageContentType);
  Response.Content = std::move(Page);
}

void WriteErrorPage(TWebResponse& Response, std::string_view Message) {
  // A reply that has already gone out is left as it is; the exception is still swallowed and
  // HandleRequest returns false.
  if (Response.Sent()) return;
  // The message is HTML-escaped, so any markup in it is shown as text.
  WritePage(Response, 500, std::string(ErrorPageHead) + EscapeHTMLText(Message) + std::string(ErrorPageTail));
}

bool MethodFits(TMethodType ItemType, const TWebRequest& Request) {
  return ItemType == mtAny || ItemType == Request.MethodType();
}

}  // namespace

bool PathInfoMatches(std::string_view Pattern, std::string_view PathInfo) {
  if (Pattern.empty()) return true;
  if (Pattern.back() == '*') return StartsText(Pattern.substr(0, Pattern.size() - 1), PathInfo);
  return SameText(Pattern, PathInfo);
}

// --- TWebActionItem -----------------------------------------------------------------------------------------------

void TWebActionItem::SetDefault(bool Value) {
  // Setting true first clears the flag on every item of the collection, leaving this one the only
  // default; setting false clears only this one.
  if (Value)
    for (const auto& Item : FCollection.FItems) Item->FDefault = false;
  FDefault = Value;
}

// The path is not checked here, so a default action can serve any path its method and Enabled
// allow.
bool TWebActionItem::Accepts(const TWebRequest& Request) const { return Enabled && MethodFits(MethodType, Request); }

bool TWebActionItem::Matches(const TWebRequest& Request) const {
  return Accepts(Request) && PathInfoMatches(PathInfo, Request.PathInfo());
}

// --- TWebActionItems ----------------------------------------------------------------------------------------------

TWebActionItem& TWebActionItems::Add() {
  // Each item lives on the heap, so the reference returned stays valid when the vector grows,
  // until that item is deleted.
  FItems.push_back(std::make_unique<TWebActionItem>(*this));
  return *FItems.back();
}

TWebActionItem& TWebActionItems::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  return *FItems[static_cast<std::size_t>(Index)];
}

void TWebActionItems::Delete(int Index) {
  // Called for its bounds check alone: an out-of-range index throws EListError before anything is
  // erased.
  Items(Index);
  FItems.erase(FItems.begin() + Index);
}

// Returns the first item whose name matches ignoring case, or null.
TWebActionItem* TWebActionItems::ActionByName(std::string_view Name) const {
  for (const auto& Item : FItems)
    if (SameText(Item->Name, Name)) return Item.get();
  return nullptr;
}

TWebActionItem* TWebActionItems::DefaultAction() const {
  for (const auto& Item : FItems)
    if (Item->Default()) return Item.get();
  return nullptr;
}

// --- TCustomWebDispatcher -----------------------------------------------------------------------------------------

bool TCustomWebDispatcher::Dispatch(TWebRequest& Request, TWebResponse& Response) {
  // Items run in list order; an item without a handler or that does not match is skipped. Handled
  // starts true, so a handler must clear it to pass the request on. DefaultTried keeps a default
  // item that already ran in the loop from running a second time below.
  bool DefaultTried = false;
  for (int I = 0; I < FActions.Count(); ++I) {
    TWebActionItem& Item = FActions[I];
    if (!Item.OnAction || !Item.Matches(Request)) continue;
    DefaultTried = DefaultTried || Item.Default();
    bool Handled = true;
    Item.OnAction(&Item, Request, Response, Handled);
    if (Handled) return true;
  }
  TWebActionItem* Default = FActions.DefaultAction();
  // The fallback runs the default only when it has a handler, was not already tried, and is
  // enabled for this method, whatever the path.
  if (Default == nullptr || DefaultTried || !Default->OnAction || !Default->Accepts(Request)) return false;
  bool Handled = true;
  Default->OnAction(Default, Request, Response, Handled);
  return Handled;
}

// BeforeDispatch can set Handled to skip the action items. AfterDispatch runs only for a handled
// request, and whatever it sets in its Handled is ignored.
bool TCustomWebDispatcher::HandleRequest(TWebRequest& Request, TWebResponse& Response) {
  bool Handled = false;
  try {
    if (BeforeDispatch) BeforeDispatch(this, Request, Response, Handled);
    if (!Handled) Handled = Dispatch(Request, Response);
    if (Handled && AfterDispatch) {
      bool AfterHandled = true;
      AfterDispatch(this, Request, Response, AfterHandled);
    }
    // An unhandled request that nothing has sent gets the 404 page, and false is returned.
    if (!Handled && !Response.Sent()) WritePage(Response, 404, std::string(NotFoundPage));
    return Handled;
  } catch (const Exception& E) {
    // The message of the framework's own exceptions is shown to the client, escaped.
    WriteErrorPage(Response, E.Message);
  } catch (...) {
    // What a standard or foreign exception says (a library's internals) is not shown to a client.
    WriteErrorPage(Response, UnknownErrorText);
  }
  // Reached only after an exception, which is reported as unhandled.
  return false;
}

}  // namespace korvella
