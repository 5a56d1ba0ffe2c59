// What a 100 MB upload costs the server: the multipart parser reads a body that arrives in 64 KiB pieces (made on
// the fly, so the request itself holds nothing) and writes the file part to its temporary file. Reported: the
// growth of the process's resident memory over the parse (goal: under 8 MB) and the parse's speed against writing
// the same bytes to a file in the same pieces (goal: at least half). Every upload is checked (one file of the full
// size and the plain field's value); "wrong" counts the ones that were not right.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "Lib/server/KVFileParser.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"
#include "platform/web/MemoryWeb.h"

namespace korvella {
namespace {

constexpr std::int64_t kFileBytes = 100LL * 1000 * 1000;
constexpr int kPiece = 64 * 1024;
const std::string kHead =
    "--bench\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nsize check\r\n"
    "--bench\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n"
    "Content-Type: application/octet-stream\r\n\r\n";
const std::string kTail = "\r\n--bench--\r\n";

// Body bytes made as they are read: the head, kFileBytes of data, the tail.
class TGeneratedUpload : public TMemoryWebRequest {
 public:
  TGeneratedUpload() : TMemoryWebRequest(Info()) {}
  int ReadClient(void* ABuffer, int ACount) override {
    const std::int64_t total = Total();
    const int count = static_cast<int>(std::min<std::int64_t>(ACount, total - FPos));
    auto* out = static_cast<char*>(ABuffer);
    for (int i = 0; i < count; ++i) out[i] = At(FPos + i);
    FPos += count;
    return count;
  }

 protected:
  std::int64_t UnreadContentLength() const override { return Total() - FPos; }

 private:
  static TWebRequestInfo Info() {
    TWebRequestInfo info;
    info.Method = "POST";
    info.Target = "/$/upload/";
    info.Headers = {{"Content-Type", "multipart/form-data; boundary=bench"}};
    return info;
  }
  static std::int64_t Total() { return static_cast<std::int64_t>(kHead.size() + kTail.size()) + kFileBytes; }
  static char At(std::int64_t APos) {
    const auto head = static_cast<std::int64_t>(kHead.size());
    if (APos < head) return kHead[APos];
    if (APos < head + kFileBytes) return static_cast<char>('a' + (APos % 23));
    return kTail[APos - head - kFileBytes];
  }
  std::int64_t FPos = 0;
};

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  return 0;
}

double Seconds(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

void BM_Upload100MB(benchmark::State& AState) {
  const std::int64_t savedLimit = TKVFileParser::MaxUploadSize();
  TKVFileParser::SetMaxUploadSize(2 * kFileBytes);
  std::int64_t wrong = 0;
  double growthMB = 0;
  double ratio = 0;
  for (auto _ : AState) {
    // Writing the same bytes in the same pieces, for comparison.
    TGeneratedUpload source;
    std::string piece(kPiece, '\0');
    const auto writeStart = std::chrono::steady_clock::now();
    {
      TTempFile target("", "BENCH");
      TFileStream out(target.FileName(), fmCreate);
      for (int n; (n = source.ReadClient(piece.data(), kPiece)) > 0;) out.WriteBuffer(piece.data(), n);
    }
    const double writeSeconds = Seconds(writeStart);

    TGeneratedUpload upload;
    const long before = ResidentKiB();
    const auto parseStart = std::chrono::steady_clock::now();
    {
      TKVFileParser parser(upload);
      TAbstractWebRequestFiles& files = parser.GetFiles();
      const double parseSeconds = Seconds(parseStart);
      growthMB = static_cast<double>(ResidentKiB() - before) / 1024;
      ratio = writeSeconds / parseSeconds;
      if (files.Count() != 1 || files.Items(0)->Stream()->Size() != kFileBytes ||
          parser.GetContentFields().Values("note") != "size check")
        ++wrong;
    }
  }
  AState.counters["rss_growth_MB"] = growthMB;
  AState.counters["speed_vs_file_write"] = ratio;
  AState.counters["wrong"] = static_cast<double>(wrong);
  TKVFileParser::SetMaxUploadSize(savedLimit);
}
BENCHMARK(BM_Upload100MB)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvella

BENCHMARK_MAIN();
