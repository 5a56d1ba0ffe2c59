// The content handler of ".html" and ".htm" pages: the page in its templates, then through the page processor.
#pragma once

#include "Lib/content/KVContentBase.h"

namespace korvella {

class TKVContentHTML : public TKVContentBase {
 public:
  KV_CLASS(TKVContentHTML, TKVContentBase)
  TKVContentHTML() = default;
  // Null when the page does not exist.
  std::unique_ptr<TStringStream> Execute(TKVApplication* AApplication, TWebRequest& ARequest) override;
};

}  // namespace korvella
