// Content pages: one 50 KB page with 200 tags and an enumeration of 1,000 documents, through the templater and
// the three passes, per page; and the tokenizer copying plain text, in MB/s beside a bare memory copy of the same
// bytes. Every page is checked (its last listed title and the page's own markers) and the count of wrong pages is
// reported.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Lib/content/KVKVPProcessor.h"
#include "Lib/content/KVKVPTemplater.h"
#include "Lib/content/KVTagParser.h"
#include "platform/rtl/Streams.h"
#include "platform/web/MemoryWeb.h"

namespace korvella {
namespace {

constexpr int kDocuments = 1000;
constexpr int kTags = 200;
constexpr std::size_t kPageBytes = 50 * 1024;
constexpr std::size_t kPlainBytes = 16 * 1024 * 1024;

// A content folder with the page, its template, a fragment and the documents it lists; removed at the end.
class TBenchFolder {
 public:
  TBenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvcontentbench-XXXXXX").string();
    Root = std::string(::mkdtemp(pattern.data())) + "/";
    for (int i = 0; i < kDocuments; ++i)
      Write("docs/d" + std::to_string(i) + ".html", "<html><head><title>Document " + std::to_string(100000 + i) +
                                                        "</title></head><body>text</body></html>\n");
    Write("#Tmplt.Default.html",
          "<html><head><title>{%Doc.Title%}</title><link rel=\"stylesheet\" href=\"site.css\"></head>\n<body>"
          "<img src=\"logo.gif\">\n{%Doc.Body%}\n{%Var.Footer%}</body></html>\n");
    Write("#Footer.html", "<html><body><p>footer {%Sys.Year%}</p></body></html>\n");
    std::string page = "<html><head><title>Bench page</title></head><body>\nSTART\n";
    page += "{%Enum.List Path=\"/docs\" ID=\"Docs\" SortBy=\"Doc.Title\" Type=\"Bullet\" "
            "Text=\"<a href='{%Doc.URL%}'>{%Doc.Title%}</a>\"%}\n";
    const char* tags[] = {"{%Doc.Title%}", "{%Sys.Date%}", "{%Http.q%}", "{%Var.Author%}"};
    const std::size_t filler = (kPageBytes - page.size()) / kTags;
    for (int i = 1; i < kTags; ++i) {
      std::string line = "<p>Paragraph " + std::to_string(i) + " " + tags[i % 4] + " ";
      while (line.size() + 5 < filler) line += "lorem ipsum dolor sit amet ";
      page += line.substr(0, filler - 5) + "</p>\n";
    }
    page += "END</body></html>\n";
    Write("index.html", page);
    Write("index#.var", "Author=Ann\n");
  }
  ~TBenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
  }
  void Write(const std::string& AName, const std::string& AText) const {
    std::filesystem::create_directories(std::filesystem::path(Root + AName).parent_path());
    std::ofstream(Root + AName, std::ios::binary) << AText;
  }
  std::string Root;
};

void BM_ContentPage(benchmark::State& AState) {
  const TBenchFolder folder;
  const std::string page = folder.Root + "index.html";
  TMemoryWebRequest request("GET", "/index.html?q=query", {{"Host", "example.com"}});
  std::int64_t wrong = 0;
  std::size_t bytes = 0;
  for (auto _ : AState) {
    TKVKVPTemplater templater(folder.Root, page);
    TKVKVPProcessor processor(folder.Root, page);
    const std::unique_ptr<TStringStream> result = processor.Execute(nullptr, templater.Execute(), &request, nullptr);
    const std::string text = result ? result->DataString() : std::string();
    bytes = text.size();
    const bool right = text.find("START") != std::string::npos && text.find("END\n<p>footer ") != std::string::npos &&
                       text.find("Document 100999</a></li></ul>") != std::string::npos &&
                       text.find(" query ") != std::string::npos && text.find(" Ann ") != std::string::npos &&
                       text.find("<p>footer ") != std::string::npos && text.find("{%") == std::string::npos;
    if (!right) ++wrong;
  }
  AState.counters["wrong"] = static_cast<double>(wrong);
  AState.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ContentPage)->Unit(benchmark::kMillisecond);

// Plain text in lines of 80 bytes, no tag anywhere.
std::string PlainText() {
  std::string line(79, 'x');
  for (std::size_t i = 0; i < line.size(); i += 6) line[i] = ' ';
  line += '\n';
  std::string text;
  text.reserve(kPlainBytes);
  while (text.size() + line.size() <= kPlainBytes) text += line;
  return text;
}

// The streams are made once, so that the figure is the tokenizer's and not the memory allocator's.
void BM_TokenizerPlainText(benchmark::State& AState) {
  const std::string text = PlainText();
  TStringStream input(text);
  TStringStream output;
  output.SetSize(static_cast<std::int64_t>(text.size()));
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    input.SetPosition(0);
    output.SetPosition(0);
    {
      TKVTagParser parser(input, &output);
      while (parser.NextTag()) ++wrong;
    }
    AState.PauseTiming();
    if (output.Position() != static_cast<std::int64_t>(text.size()) ||
        std::memcmp(output.Memory(), text.data(), text.size()) != 0)
      ++wrong;
    AState.ResumeTiming();
  }
  AState.SetBytesProcessed(AState.iterations() * static_cast<std::int64_t>(text.size()));
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_TokenizerPlainText)->Unit(benchmark::kMillisecond);

// The same bytes from one stream into another without the tokenizer, for the ratio.
void BM_PlainCopyBaseline(benchmark::State& AState) {
  const std::string text = PlainText();
  TStringStream input(text);
  TStringStream output;
  output.SetSize(static_cast<std::int64_t>(text.size()));
  for (auto _ : AState) {
    output.SetPosition(0);
    output.CopyFrom(input, 0);
    benchmark::DoNotOptimize(output.Memory());
  }
  AState.SetBytesProcessed(AState.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_PlainCopyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvella

BENCHMARK_MAIN();
