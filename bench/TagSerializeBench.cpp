// Serializing a tag tree of about 10,000 tags (attributes, texts, nesting, void and preformatted elements) into
// a render stream, against a bare serializer that appends the same bytes to one std::string. The goal is at most
// twice the bare time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Lib/core/KVStreams.h"
#include "Lib/forms/KVHTMLTag.h"

namespace korvella {
namespace {

constexpr int kGroups = 2000;  // 5 tags each, plus the root

// ---- the bare baseline: plain nodes and a serializer that knows only what this tree uses ----------------------

struct TPlainNode {
  // Each TPlainNode mirrors one tag: the name and attributes form the opening tag, and Text comes
  // before the children.
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Attributes;  // an empty value writes the bare name
  std::string Text;
  std::vector<TPlainNode> Children;
  // Void ends the node after its content, with no closing tag; Preformatted drops the line break
  // and indent before each child; NewLine writes a line break before the node's own opening tag.
  bool Void = false;
  bool Preformatted = false;
  bool NewLine = false;
};

// Writes the node recursively into one string; a row for n = 3 comes out as a line break, then
// <div class="row" id="r3">, then its five children written back to back with no separator, then
// </div>.
void AppendPlain(const TPlainNode& ANode, std::string& AOut) {
  if (ANode.NewLine) AOut += "\r\n";
  AOut += '<';
  AOut += ANode.Name;
  for (const auto& [name, value] : ANode.Attributes) {
    AOut += ' ';
    AOut += name;
    if (value.empty()) continue;
    AOut += "=\"";
    AOut += value;
    AOut += '"';
  }
  AOut += '>';
  AOut += ANode.Text;
  for (const TPlainNode& child : ANode.Children) {
    // Every node in this tree that has children is a div, which is preformatted, so no indent is
    // written between children here.
    if (!ANode.Preformatted) AOut += "\r\n  ";
    AppendPlain(child, AOut);
  }
  // A void node keeps its text and children but stops before the closing tag, giving <input
  // type="text" value="3" DISABLED> with no </input>.
  if (ANode.Void) return;
  AOut += "</";
  AOut += ANode.Name;
  AOut += '>';
}

TPlainNode Plain(std::string AName, std::vector<std::pair<std::string, std::string>> AAttributes,
                 std::string AText = {}) {
  TPlainNode node;
  node.Name = std::move(AName);
  node.Attributes = std::move(AAttributes);
  node.Text = std::move(AText);
  // Void, Preformatted and NewLine come only from the node's name, so BuildPlainTree sets no flags
  // by hand.
  node.Void = node.Name == "img" || node.Name == "input";
  node.Preformatted = node.Name == "div" || node.Name == "a";
  node.NewLine = node.Name == "div";
  return node;
}

TPlainNode BuildPlainTree() {
  TPlainNode root = Plain("div", {{"id", "root"}});
  // Reserving room for all rows up front keeps the 2000 push_backs from reallocating and moving
  // the rows already built.
  root.Children.reserve(kGroups);
  for (int i = 0; i < kGroups; ++i) {
    const std::string n = std::to_string(i);
    TPlainNode row = Plain("div", {{"class", "row"}, {"id", "r" + n}});
    row.Children.push_back(Plain("span", {{"class", "cell"}, {"title", "Item " + n}}, "Value " + n));
    row.Children.push_back(Plain("a", {{"href", "#item" + n}}, "link"));
    row.Children.push_back(Plain("img", {{"src", "/gfx/icon.png"}, {"alt", "icon"}}));
    // The empty value makes AppendPlain write DISABLED as a bare name; it matches
    // input->Add("DISABLED") in the tag tree.
    row.Children.push_back(Plain("input", {{"type", "text"}, {"value", n}, {"DISABLED", ""}}));
    row.Children.push_back(Plain("p", {{"style", "color:#FF0000;"}}, "text " + n));
    root.Children.push_back(std::move(row));
  }
  return root;
}

// ---- the same tree as tags -----------------------------------------------------------------------------------

TOwned<TKVHTMLTag> BuildTagTree() {
  // These tag names are upper case while the plain tree's are lower case; only the equality check
  // in BM_SerializeTagTree holds the two trees to the same bytes.
  TOwned<TKVHTMLTag> root = TKVHTMLTag::Create("DIV");
  root->AddStringParam("id", "root");
  for (int i = 0; i < kGroups; ++i) {
    const std::string n = std::to_string(i);
    TKVHTMLTag* row = root->GetContents().AddTag("DIV");
    row->AddStringParam("class", "row");
    row->AddStringParam("id", "r" + n);
    TKVHTMLTag* span = row->GetContents().AddTag("SPAN");
    span->AddStringParam("class", "cell");
    span->AddStringParam("title", "Item " + n);
    span->GetContents().AddText("Value " + n);
    TKVHTMLTag* link = row->GetContents().AddTag("A");
    link->AddStringParam("href", "#item" + n);
    link->GetContents().AddText("link");
    TKVHTMLTag* image = row->GetContents().AddTag("IMG");
    image->AddStringParam("src", "/gfx/icon.png");
    image->AddStringParam("alt", "icon");
    TKVHTMLTag* input = row->GetContents().AddTag("INPUT");
    input->AddStringParam("type", "text");
    input->AddStringParam("value", n);
    input->Add("DISABLED");
    TKVHTMLTag* paragraph = row->GetContents().AddTag("P");
    paragraph->AddStringParam("style", "color:#FF0000;");
    paragraph->GetContents().AddText("text " + n);
  }
  return root;
}

void BM_SerializeTagTree(benchmark::State& AState) {
  // Both trees are built and compared once, before timing; if their bytes differ, the run is
  // skipped with an error and reports no numbers.
  const TOwned<TKVHTMLTag> root = BuildTagTree();
  std::string expected;
  AppendPlain(BuildPlainTree(), expected);
  if (root->Render() != expected) {
    AState.SkipWithError("the two serializers disagree");
    return;
  }
  for (auto _ : AState) {
    TKVRenderStream stream;
    root->Render(stream);
    benchmark::DoNotOptimize(stream.Size());
  }
  // Throughput uses the expected text's size, the same byte count the bare benchmark reports, so
  // the two rates compare directly.
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(expected.size()));
}
BENCHMARK(BM_SerializeTagTree)->Unit(benchmark::kMicrosecond);

void BM_AppendSameBytesToString(benchmark::State& AState) {
  // The plain tree is built once, outside the loop, so only appending is timed.
  const TPlainNode root = BuildPlainTree();
  std::size_t size = 0;
  for (auto _ : AState) {
    std::string out;
    AppendPlain(root, out);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_AppendSameBytesToString)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvella

BENCHMARK_MAIN();
