// The dispatcher of the web-dispatch layer: TCustomWebDispatcher routes each request to the first action item
// that answers it, between a before- and an after-dispatch event, and turns failures into replies so that no
// request can bring the host down.
//
// HandleRequest, in order:
//   1. BeforeDispatch (Handled starts false); when it sets Handled, no action runs.
//   2. The enabled action items whose method fits and whose PathInfo pattern matches the request's PathInfo, in
//      list order: each is called with Handled preset to true, and the first that leaves it true ends the search.
//      A pattern matches when it equals the path ignoring case, or, ending in "*", when the path begins with the
//      text before the "*" (ignoring case); an empty pattern matches every path.
//   3. When none handled it: the default item (enabled, method fitting), unless step 2 already called it.
//   4. AfterDispatch, whenever the request was handled (also when the reply was already sent), with Handled
//      true; what it leaves there changes nothing.
//   5. A request nobody handled is answered 404 "Not Found" (a short page), unless its reply was sent.
// An exception escaping any of these (an event, an action, a refused header) is answered 500 "Internal Server
// Error" with the text of a framework exception escaped into a short page ("Unknown error" for any other
// exception, whose text is not shown); what the reply held before is dropped (body,
// stream, custom headers, cookies). A reply already sent is left as it is. AfterDispatch does not run after such
// a failure.
//
// Threads: one dispatcher serves the requests of many connection threads at once. HandleRequest changes nothing
// in the dispatcher or its items; the items and events are set up before the first request and must not change
// while requests run. The events themselves are called concurrently.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/rtl/Object.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

namespace korvella {

class TWebActionItems;

// The handler of an action item and of the dispatch events. Sender is the action item (OnAction) or the
// dispatcher (BeforeDispatch, AfterDispatch).
using THTTPMethodEvent =
    std::function<void(TObject* Sender, TWebRequest& Request, TWebResponse& Response, bool& Handled)>;

class TWebActionItem : public TObject {
 public:
  KV_CLASS(TWebActionItem, TObject)
  explicit TWebActionItem(TWebActionItems& Collection) : FCollection(Collection) {}

  std::string Name;
  std::string PathInfo;  // "/x" exact, "/x*" prefix, "" every path
  TMethodType MethodType = mtAny;
  bool Enabled = true;
  // An item without a handler answers nothing.
  THTTPMethodEvent OnAction;

  // At most one item of a list is the default: setting it clears the others.
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);

  // Enabled, the method fits and PathInfo matches Path.
  bool Matches(const TWebRequest& Request) const;
  // Enabled and the method fits (the default item's test).
  bool Accepts(const TWebRequest& Request) const;

 private:
  friend class TWebActionItems;
  TWebActionItems& FCollection;
  bool FDefault = false;
};

// The action items of a dispatcher, in dispatch order; owns them.
class TWebActionItems : public TObject {
 public:
  KV_CLASS(TWebActionItems, TObject)
  TWebActionItem& Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index out of range.
  TWebActionItem& Items(int Index) const;
  TWebActionItem& operator[](int Index) const { return Items(Index); }
  void Delete(int Index);
  void Clear() { FItems.clear(); }
  // The item named Name (ignoring case), or null.
  TWebActionItem* ActionByName(std::string_view Name) const;
  // The default item, or null.
  TWebActionItem* DefaultAction() const;

 private:
  friend class TWebActionItem;
  std::vector<std::unique_ptr<TWebActionItem>> FItems;
};

// True when PathInfo matches Pattern by the rules above.
bool PathInfoMatches(std::string_view Pattern, std::string_view PathInfo);

// A component, so that an owner can keep it: make it with TComponent::Create<...>(Owner). Derived dispatchers add
// their action items and events in their own constructor or InitControl.
class TCustomWebDispatcher : public TComponent {
 public:
  KV_CLASS(TCustomWebDispatcher, TComponent)

  TWebActionItems& Actions() { return FActions; }
  const TWebActionItems& Actions() const { return FActions; }

  THTTPMethodEvent BeforeDispatch;
  THTTPMethodEvent AfterDispatch;

  // Serves one request as described at the top; answers whether an event or action handled it (false for the
  // 404 and 500 answers). Never throws.
  bool HandleRequest(TWebRequest& Request, TWebResponse& Response);

 private:
  bool Dispatch(TWebRequest& Request, TWebResponse& Response);

  TWebActionItems FActions;
};

}  // namespace korvella
