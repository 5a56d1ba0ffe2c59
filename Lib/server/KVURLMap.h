// The process-wide URL map: which URL responder answers a request path. Keys are compared without regard to case.
// A responder registered with a Document answers that one document of its Path (the exact list; the Document "*"
// answers every document of the path); one registered without answers its Path and everything below it (the prefix
// list, where the longest matching key wins).
//
// Threads: the map is read by every request thread and may be changed while requests run (a responder made at run
// time, a responder freed with its owner); one reader-writer lock guards it. A responder found by FindMatch stays
// valid as long as the application does not free it while a request uses it.
#pragma once

#include <string>

#include "platform/rtl/Object.h"

namespace korvella {

class TKVURLResponderBase;
class TKVURLResponderRawBase;
class TKVURLResponderAppFormBase;

class TKVURLMap : public TObject {
 public:
  KV_CLASS(TKVURLMap, TObject)

  // Register a responder. The path is trimmed and upper-cased, the document trimmed (its case kept). EKVException
  // for an empty path or one that does not begin and end with "/". A key registered already keeps its first
  // responder; the later one is ignored without an error.
  static void Add(const std::string& APath, const std::string& ADocument, TClass AFormClass);
  static void Add(const std::string& APath, const std::string& ADocument, TKVURLResponderRawBase* AResponder);
  static void Add(const std::string& APath, const std::string& ADocument, TKVURLResponderAppFormBase* AResponder);
  // The responder for the request path, or null.
  static TKVURLResponderBase* FindMatch(const std::string& APath);
  // Takes every key of the responder out of the map (a responder calls it when it is freed).
  static void Remove(const TKVURLResponderBase* AResponder);
};

// Creates the single map (and frees it with the application-form responders Add made for form classes).
void InitializeKVURLMap();
void FinalizeKVURLMap();

}  // namespace korvella
