// The content handler of feeds (see KVContentRSS.h).
#include "Lib/content/KVContentRSS.h"

#include "Lib/content/KVContentTrace.h"
#include "Lib/content/KVKVPProcessor.h"
#include "platform/rtl/Streams.h"

namespace korvella {

std::unique_ptr<TStringStream> TKVContentRSS::Execute(TKVApplication* /*AApplication*/, TWebRequest& ARequest) {
  TKVKVPProcessor processor(ContentPath(), FileName());
  return processor.Trace().Run([&] { return processor.ExecuteRSS(ARequest); });
}

}  // namespace korvella
