// The capability interface of HTML 4.0 page forms, as the session uses it: the form's bounds follow the browser
// window, and script reaches the page's start-up code and its new-window code.
//
// Classes declare the interface by deriving from it; HTML40FormInterface answers by what the class declares.
#pragma once

#include <string>

#include "platform/rtl/Object.h"

namespace korvella {

class IKVHTML40Form {
 public:
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) = 0;
  // Appends script to the code the page runs when it has loaded (the text as given, no separator).
  virtual void AddToInitProc(const std::string& AScript) = 0;
  // Appends script to the page's code that opens new windows (kept by the form's page context).
  virtual void AddToInitProcNewWindowCode(const std::string& AScript) = 0;

 protected:
  ~IKVHTML40Form() = default;
};

// The HTML 4.0 form interface of an object; null when the object is null or lacks it.
inline IKVHTML40Form* HTML40FormInterface(TObject* AObject) { return dynamic_cast<IKVHTML40Form*>(AObject); }

}  // namespace korvella
