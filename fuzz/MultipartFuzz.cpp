// Fuzz target of the multipart push parser: any body is read without fault, in pieces of any size the same as
// whole (the parts, their headers and their bytes), and the bytes reported never outnumber the body's. The first
// byte chooses the piece size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/server/KVMultipartReader.h"

using namespace korvella;

namespace {

constexpr const char* kBoundary = "b0und";

struct TEvents {
  std::vector<std::string> Log;
  std::size_t DataBytes = 0;
  bool Done = false;
  bool Broken = false;
};

TEvents Read(std::string_view ABody, std::size_t APiece) {
  TEvents events;
  std::string data;  // the bytes of the open part, joined
  TKVMultipartReader reader(kBoundary);
  reader.OnPartBegin = [&](const TKVPartHeaders& AHeaders) {
    events.Log.push_back("begin " + AHeaders.FieldName + "|" + std::to_string(AHeaders.HasFileName) + "|" +
                         AHeaders.FileName + "|" + AHeaders.ContentType + "|" +
                         std::to_string(AHeaders.DeclaredSize));
    data.clear();
  };
  reader.OnPartData = [&](std::string_view AData) {
    events.DataBytes += AData.size();
    data.append(AData);
  };
  reader.OnPartEnd = [&] { events.Log.push_back("end " + data); };
  for (std::size_t at = 0; at < ABody.size(); at += APiece) reader.Feed(ABody.substr(at, APiece));
  events.Done = reader.Done();
  events.Broken = reader.Broken();
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 1) return 0;
  const std::size_t piece = 1 + AData[0] % 64;
  const std::string_view body(reinterpret_cast<const char*>(AData + 1), ASize - 1);
  const TEvents whole = Read(body, body.size() + 1);
  const TEvents pieces = Read(body, piece);
  if (whole.Log != pieces.Log || whole.Done != pieces.Done) std::abort();
  if (whole.DataBytes > body.size()) std::abort();
  return 0;
}
