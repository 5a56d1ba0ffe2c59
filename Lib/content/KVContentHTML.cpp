// The content handler of pages (see KVContentHTML.h).
#include "Lib/content/KVContentHTML.h"

#include "Lib/content/KVContentTrace.h"
#include "Lib/content/KVKVPProcessor.h"
#include "Lib/content/KVKVPTemplater.h"
#include "platform/rtl/Streams.h"

namespace korvella {

std::unique_ptr<TStringStream> TKVContentHTML::Execute(TKVApplication* AApplication, TWebRequest& ARequest) {
  const std::string root = ContentPath();
  TKVKVPProcessor processor(root, FileName());
  // The templater is made inside Run, so a failure while building the page from its templates is
  // logged just like a failure in the processor's passes.
  return processor.Trace().Run([&] {
    TKVKVPTemplater templater(root, FileName());
    templater.SetTrace(&processor.Trace());
    // The templater's result is the processor's input, and Execute rewinds it before the first
    // pass.
    return processor.Execute(AApplication, templater.Execute(), &ARequest, nullptr);
  });
}

}  // namespace korvella
