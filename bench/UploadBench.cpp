// What a 100 MB upload costs the server, twice: the multipart parser alone reading a body that arrives in 64 KiB
// pieces (made on the fly, so the request itself holds nothing), and the whole road through the real listener on a
// loopback connection (the body spooled to disk as it arrives, then parsed into the file part's temporary file).
// Then the parser's cost for a post of as many tiny parts as a post may have, fed in the pieces the host reads,
// against the same bytes in one part: a parser that did work per part in proportion to the piece (moving the rest
// of the piece, searching it again) falls far behind (goal: at least a tenth of the one part's speed). Last, how
// fast a cache purge deletes expired files: it must keep up with the files clients can make (about 2,000 a second
// from one connection that renders a page again and again; goal: over 20,000 a second).
// Reported: the growth of the process's resident memory (the peak while the upload runs; goal: under 8 MB) and the
// speed against writing the same bytes to a file in the same run (goal: at least half). Every upload is checked
// (one file of the full size, its last bytes and the plain field's value; through the listener also the status);
// "wrong" counts the ones that were not right.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/HttpListener.h"

#include "Lib/server/KVFileParser.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Streams.h"
#include "platform/web/MemoryWeb.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebResponse.h"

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

// --- Through the listener ---

constexpr std::string_view kBrowser =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";
constexpr std::size_t kSendPiece = 256 * 1024;

// The file part's bytes at APos, as TGeneratedUpload makes them.
char FileByte(std::int64_t APos) { return static_cast<char>('a' + (APos % 23)); }

// What the server answers: the file's size, the plain field and the file's last 16 bytes.
std::string ExpectedReply() {
  std::string last;
  for (std::int64_t i = kFileBytes - 16; i < kFileBytes; ++i) last += FileByte(i);
  return std::to_string(kFileBytes) + "|size check|" + last;
}

void DescribeUpload(TWebRequest& ARequest, TWebResponse& AResponse) {
  AResponse.ContentType = "text/plain";
  TAbstractWebRequestFiles& files = ARequest.Files();
  if (files.Count() != 1) {
    AResponse.Content = "files: " + std::to_string(files.Count());
    return;
  }
  TStream* stream = files.Items(0)->Stream();
  const std::int64_t size = stream->Size();
  stream->SetPosition(std::max<std::int64_t>(0, size - 16));
  AResponse.Content = std::to_string(size) + "|" + ARequest.ContentFields().Values("note") + "|" +
                      stream->ReadBytesAsString(std::min<std::int64_t>(size, 16));
}

// Sends one upload on a fresh loopback connection from pieces made before the clock starts, and answers the reply
// ("" when the connection failed). The pieces repeat the file's 23-byte cycle, so a piece boundary keeps it.
class TUploadClient {
 public:
  explicit TUploadClient(std::uint16_t APort) : FPort(APort) {
    FPiece.resize(kSendPiece / 23 * 23);
    for (std::size_t i = 0; i < FPiece.size(); ++i) FPiece[i] = FileByte(static_cast<std::int64_t>(i));
    FHead = "POST /$/upload/ HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: " + std::string(kBrowser) +
            "\r\nContent-Type: multipart/form-data; boundary=bench\r\nContent-Length: " +
            std::to_string(static_cast<std::int64_t>(kHead.size() + kTail.size()) + kFileBytes) +
            "\r\nConnection: close\r\n\r\n" + kHead;
    const std::int64_t whole = kFileBytes / static_cast<std::int64_t>(FPiece.size());
    for (std::int64_t i = whole * static_cast<std::int64_t>(FPiece.size()); i < kFileBytes; ++i) FRest += FileByte(i);
    FRest += kTail;
  }

  // Writes the very bytes an upload sends, in the same pieces, to a new file: what the upload is measured against.
  void WriteToFile() const {
    TTempFile target("", "BENCH");
    TFileStream out(target.FileName(), fmCreate);
    ForEachPiece([&out](const char* AData, std::size_t ASize) {
      out.WriteBuffer(AData, static_cast<std::int64_t>(ASize));
      return true;
    });
  }

  std::string Upload() {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(FPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && SendUpload(sock))
      reply = ReadReply(sock);
    ::close(sock);
    return reply;
  }

 private:
  // The head, the file in whole pieces (each a whole number of the 23-byte cycles long, so every piece starts where
  // the cycle does), then the file's rest and the tail.
  template <class F>
  bool ForEachPiece(F&& ATake) const {
    if (!ATake(FHead.data(), FHead.size())) return false;
    const auto piece = static_cast<std::int64_t>(FPiece.size());
    for (std::int64_t sent = 0; kFileBytes - sent >= piece; sent += piece)
      if (!ATake(FPiece.data(), FPiece.size())) return false;
    return ATake(FRest.data(), FRest.size());
  }

  bool SendUpload(int ASock) const {
    return ForEachPiece([ASock](const char* AData, std::size_t ASize) { return SendAll(ASock, AData, ASize); });
  }

  static bool SendAll(int ASock, const char* AData, std::size_t ASize) {
    while (ASize > 0) {
      const ssize_t n = ::send(ASock, AData, ASize, MSG_NOSIGNAL);
      if (n <= 0) return false;
      AData += n;
      ASize -= static_cast<std::size_t>(n);
    }
    return true;
  }

  static std::string ReadReply(int ASock) {
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(ASock, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
    return reply;
  }

  std::uint16_t FPort;
  std::string FHead;
  std::string FPiece;
  std::string FRest;
};

// The highest resident size seen while it runs, sampled every few milliseconds.
class TResidentPeak {
 public:
  TResidentPeak() : FPeak(ResidentKiB()), FSampler([this] { Sample(); }) {}
  ~TResidentPeak() { Stop(); }
  long Stop() {
    FRunning = false;
    if (FSampler.joinable()) FSampler.join();
    return FPeak;
  }

 private:
  void Sample() {
    while (FRunning) {
      FPeak = std::max(FPeak.load(), ResidentKiB());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::atomic<long> FPeak;
  std::atomic<bool> FRunning{true};
  std::thread FSampler;
};

double Median(std::vector<double> AValues) {
  if (AValues.empty()) return 0;
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

bool ReplyIsRight(const std::string& AReply) {
  return AReply.starts_with("HTTP/1.1 200 ") && AReply.ends_with("\r\n\r\n" + ExpectedReply());
}

void BM_HostUpload100MB(benchmark::State& AState) {
  const std::int64_t savedLimit = TKVFileParser::MaxUploadSize();
  TKVFileParser::SetMaxUploadSize(2 * kFileBytes);
  InitializeKVFileParser();
  THttpListenerOptions options;
  options.MaxUploadBytes = 2 * kFileBytes;
  THttpListener listener(options, DescribeUpload);
  const std::uint16_t port = listener.Start();
  TUploadClient client(port);
  // One upload first, so that the threads, buffers and the allocator's arenas the road uses exist before measuring.
  std::int64_t wrong = ReplyIsRight(client.Upload()) ? 0 : 1;
  double growthMB = 0;
  std::vector<double> ratios, uploadMBs, writeMBs;
  for (auto _ : AState) {
    const auto writeStart = std::chrono::steady_clock::now();
    client.WriteToFile();
    const double writeSeconds = Seconds(writeStart);

    const long before = ResidentKiB();
    TResidentPeak peak;
    const auto uploadStart = std::chrono::steady_clock::now();
    const std::string reply = client.Upload();
    const double uploadSeconds = Seconds(uploadStart);
    growthMB = std::max(growthMB, static_cast<double>(peak.Stop() - before) / 1024);
    if (!ReplyIsRight(reply)) ++wrong;
    ratios.push_back(writeSeconds / uploadSeconds);
    const double megabytes = static_cast<double>(kFileBytes) / 1e6;
    uploadMBs.push_back(megabytes / uploadSeconds);
    writeMBs.push_back(megabytes / writeSeconds);
  }
  listener.Stop();
  // Medians over the iterations: on a shared machine one pass may lose its processor at any moment.
  AState.counters["rss_growth_MB"] = growthMB;
  AState.counters["upload_MB_per_s"] = Median(uploadMBs);
  AState.counters["file_write_MB_per_s"] = Median(writeMBs);
  AState.counters["speed_vs_file_write"] = Median(ratios);
  AState.counters["wrong"] = static_cast<double>(wrong);
  TKVFileParser::SetMaxUploadSize(savedLimit);
}
BENCHMARK(BM_HostUpload100MB)->Iterations(5)->Unit(benchmark::kMillisecond);

// --- Many small parts ---

constexpr std::size_t kHostPiece = 256 * 1024;  // what the host reads at once for an upload

// The parser's speed, in MB/s, over ABody fed in kHostPiece pieces; ParseOK tells whether it took every field.
double PushedSpeed(const std::string& ABody, int AFields, bool& VParseOK) {
  TWebRequestInfo info;
  info.Method = "POST";
  info.Target = "/$/upload/";
  info.Headers = {{"Content-Type", "multipart/form-data; boundary=bench"}};
  TMemoryWebRequest request(info);
  TKVFileParser parser(request);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t at = 0; at < ABody.size(); at += kHostPiece)
    parser.FeedContent(std::string_view(ABody).substr(at, kHostPiece));
  parser.EndContent();
  const double seconds = Seconds(start);
  VParseOK = parser.PushRefusal() == 0 && parser.GetContentFields().Count() == AFields;
  return static_cast<double>(ABody.size()) / 1e6 / seconds;
}

void BM_ParseManySmallParts(benchmark::State& AState) {
  std::string small;
  for (int i = 0; i < MaxRequestFields; ++i)
    small += "--bench\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n123456789\r\n";
  small += "--bench--\r\n";
  const std::string head = "--bench\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n\r\n";
  const std::string tail = "\r\n--bench--\r\n";
  const std::string one = head + std::string(small.size() - head.size() - tail.size(), 'x') + tail;
  std::int64_t wrong = 0;
  std::vector<double> smallMBs, oneMBs;
  for (auto _ : AState) {
    bool ok = false;
    smallMBs.push_back(PushedSpeed(small, MaxRequestFields, ok));
    wrong += ok ? 0 : 1;
    oneMBs.push_back(PushedSpeed(one, 1, ok));
    wrong += ok ? 0 : 1;
  }
  AState.counters["small_parts_MB_per_s"] = Median(smallMBs);
  AState.counters["one_part_MB_per_s"] = Median(oneMBs);
  AState.counters["speed_vs_one_part"] = Median(smallMBs) / Median(oneMBs);
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_ParseManySmallParts)->Iterations(20)->Unit(benchmark::kMillisecond);

// --- The cache purge ---

void BM_PurgeCacheFiles(benchmark::State& AState) {
  constexpr int kFiles = 5000;
  const std::string folder = MakeTempFileName("", "PURGE");
  DeleteFile(folder);
  std::vector<double> rates;
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    ForceDirectories(folder);
    for (int i = 0; i < kFiles; ++i) std::ofstream(folder + "/HTML" + std::to_string(i));
    AState.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    TKVServerControllerBase::PurgeDirectory(folder, false, 0);
    rates.push_back(kFiles / Seconds(start));
    wrong += std::filesystem::is_empty(folder) ? 0 : 1;
  }
  DeleteTree(folder);
  AState.counters["purge_files_per_s"] = Median(rates);
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_PurgeCacheFiles)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvella

BENCHMARK_MAIN();
