// The content handler of ".rss" names: the RSS 2.0 feed of an enumeration of the page of the same name.
#pragma once

#include "Lib/content/KVContentBase.h"

namespace korvella {

class TKVContentRSS : public TKVContentBase {
 public:
  KV_CLASS(TKVContentRSS, TKVContentBase)
  TKVContentRSS() = default;
  std::unique_ptr<TStringStream> Execute(TKVApplication* AApplication, TWebRequest& ARequest) override;
};

}  // namespace korvella
