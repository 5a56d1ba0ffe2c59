// Fuzz target of the page processor on a fixture content folder: the input is a page (and, when its first byte
// says so, also the folder's template) with a query; the page either comes out or fails with one of the
// framework's exceptions, whatever fragments, enumerations and templates it names.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "Lib/content/KVKVPProcessor.h"
#include "Lib/content/KVKVPTemplater.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/web/MemoryWeb.h"

using namespace korvella;

namespace {

void Write(const std::string& AName, std::string_view AText) {
  std::filesystem::create_directories(std::filesystem::path(AName).parent_path());
  std::ofstream(AName, std::ios::binary) << AText;
}

// The fixture folder, made once per process and removed when it ends: documents, folders, fragments (one that
// includes itself), variables, templates with a parent, configuration files.
struct TFixture {
  TFixture();
  ~TFixture() {
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
  }
  std::string Root;
};

TFixture::TFixture() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvpagefuzz-XXXXXX").string();
  Root = std::string(::mkdtemp(pattern.data())) + "/";
  const std::string& root = Root;
  Write(root + "docs/a.html", "<html><head><title>A</title></head><body>a {%Doc.Name%}</body></html>");
  Write(root + "docs/b.html", "<html><head><title>B &amp; b</title></head><body>b</body></html>");
  Write(root + "docs/c#.cfg", "[Enum]\nExclude=True\n");
  Write(root + "docs/c.html", "<title>C</title>");
  Write(root + "docs/sub/index.html", "<title>Sub</title>");
  Write(root + "docs/#Dir.cfg", "[Dir]\nTitle=Docs\n[Sort]\nDoc=Doc.Title\n");
  Write(root + "#Box.html", "<body>[{%Arg.Color%}|{%Var.Name%}|{%Doc.Title%}]</body>");
  Write(root + "#Loop.txt", "{%Var.Loop%}");
  Write(root + "#Tmplt.Site.html", "<html><head><title>{%Doc.Title%}</title></head><body>{%Doc.Body%}</body></html>");
  Write(root + "sub/#Tmplt.Default.cfg", "[Template]\nParent=Site\n");
  Write(root + "sub/#Tmplt.Default.html", "<body><img src=\"x.gif\"><a href=\"y\">{%Doc.Body%}</a></body>");
  Write(root + "sub/page#.var", "Name=Ann\n");
  Write(root + "sub/page.html", "<html><head><title>P</title></head><body>page</body></html>");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const TFixture fixture;
  const std::string& root = fixture.Root;
  if (Size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  const std::size_t split = input.find('\n');
  const std::string query(split == std::string_view::npos ? std::string_view() : input.substr(0, std::min<std::size_t>(split, 200)));
  const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);
  const std::string page = root + "sub/page.html";
  if ((Data[0] & 1) != 0) Write(root + "sub/#Tmplt.Default.html", text);
  TMemoryWebRequest request("GET", "/sub/page.html?" + query, {{"Host", "fuzz.test"}, {"Cookie", query}});
  try {
    if ((Data[0] & 1) != 0) {
      TKVKVPTemplater templater(root, page);
      TKVKVPProcessor processor(root, page);
      processor.Execute(nullptr, templater.Execute(), &request, nullptr);
    } else {
      TKVKVPProcessor processor(root, page);
      processor.Execute(nullptr, std::make_unique<TStringStream>(text), &request, nullptr);
    }
  } catch (const Exception&) {
    // Refused pages fail with the framework's own exceptions, which become error replies.
  }
  return 0;
}
