// The content handler of pages (see KVContentHTML.h).
#include "Lib/content/KVContentHTML.h"

#include "Lib/content/KVKVPProcessor.h"
#include "Lib/content/KVKVPTemplater.h"
#include "platform/rtl/Streams.h"

namespace korvella {

std::unique_ptr<TStringStream> TKVContentHTML::Execute(TKVApplication* AApplication, TWebRequest& ARequest) {
  const std::string root = ContentPath();
  TKVKVPTemplater templater(root, FileName());
  std::unique_ptr<TStringStream> page = templater.Execute();
  TKVKVPProcessor processor(root, FileName());
  return processor.Execute(AApplication, std::move(page), &ARequest, nullptr);
}

}  // namespace korvella
