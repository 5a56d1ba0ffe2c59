// Rendering a data grid of 100 rows by 8 columns from an SQLite database, per cell, against the text grid's cost per
// cell for the same 100 x 8 table, and the database's own time to read the rows (the query opened again), measured
// in the same run; then a submit that edits one record through a bound edit and posts it with the navigator. Every
// page is checked (its end, the last cell, the number of rows) and every post (the data set back in browse state
// with the new text, the database holding it at the end); "wrong" counts those that failed. The goal: a data grid
// cell at no more than a text grid cell plus the database's read time per cell.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "Lib/controls/KVGrids.h"
#include "db/KVDBGrids.h"
#include "db/KVDBStdCtrls.h"
#include "db/KVDBStdCtrlsNavigator.h"
#include "platform/data/SQLConnection.h"
#include "platform/data/SQLQuery.h"
#include "tests/forms/KVPageFixtures.h"

namespace korvella::test {
namespace {

constexpr int kRows = 100;
constexpr int kColumns = 8;
constexpr int kCells = kRows * kColumns;
const char* const kColumnNames[kColumns] = {"id", "title", "owner", "place", "state", "kind", "note", "code"};

// An SQLite file of kRows records of kColumns columns ("R<row>C<column>" texts after the id), removed at the end.
struct TDatabase {
  TDatabase() {
    File = std::filesystem::temp_directory_path() / ("korvella-bench-grid-" + std::to_string(::getpid()) + ".db");
    Connection = TComponent::Create<TSQLConnection>();
    Connection->SetDatabaseName(File.string());
    std::string columns = "id INTEGER PRIMARY KEY";
    for (int c = 1; c < kColumns; ++c) columns += std::string(", ") + kColumnNames[c] + " VARCHAR(20)";
    Connection->ExecSQL("CREATE TABLE records (" + columns + ")");
    Connection->StartTransaction();
    for (int r = 0; r < kRows; ++r) {
      TParams params;
      std::string names = "id";
      std::string values = ":id";
      params.Add("id").SetAsInteger(r);
      for (int c = 1; c < kColumns; ++c) {
        names += std::string(", ") + kColumnNames[c];
        values += std::string(", :") + kColumnNames[c];
        params.Add(kColumnNames[c]).SetAsString("R" + std::to_string(r) + "C" + std::to_string(c));
      }
      Connection->ExecSQL("INSERT INTO records (" + names + ") VALUES (" + values + ")", params);
    }
    Connection->Commit();
    Query = TComponent::Create<TSQLQuery>();
    Query->SetConnection(Connection.get());
    Query->SetSQL("SELECT * FROM records ORDER BY id");
    Query->UpdateTable = "records";
    Query->Open();
    Source = TComponent::Create<TDataSource>();
    Source->SetDataSet(Query.get());
  }
  ~TDatabase() {
    Source.reset();
    Query.reset();
    Connection.reset();
    std::filesystem::remove(File);
  }
  std::filesystem::path File;
  TOwned<TSQLConnection> Connection;
  TOwned<TSQLQuery> Query;
  TOwned<TDataSource> Source;
};

std::size_t Occurrences(const std::string& AText, std::string_view APart) {
  std::size_t count = 0;
  for (std::size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + APart.size())) ++count;
  return count;
}

const std::string kLastCell = ">R99C7<";

void CountPerCell(benchmark::State& AState, std::int64_t AWrong) {
  AState.counters["per_cell"] =
      benchmark::Counter(kCells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.counters["wrong"] = static_cast<double>(AWrong);
}

void BM_TextGridPage(benchmark::State& AState) {
  TPageFormFixture page;
  page.Form->SetBounds(0, 0, 1024, 4000);
  auto* grid = Make<TKVGrid>(page.Form, "Grid1");
  grid->SetParent(page.Form);
  grid->SetBounds(10, 10, 900, 3000);
  grid->SetRowCount(kRows);
  grid->SetColumnCount(kColumns);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) grid->GetCell(r, c)->Text = "R" + std::to_string(r) + "C" + std::to_string(c);
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    const std::string text = page.Form->RenderPage(page.Session.get());
    if (!text.ends_with("</body></html>\r\n") || text.find(kLastCell) == std::string::npos ||
        Occurrences(text, "<tr") != kRows)
      ++wrong;
    benchmark::DoNotOptimize(text.data());
  }
  CountPerCell(AState, wrong);
}
BENCHMARK(BM_TextGridPage)->Unit(benchmark::kMicrosecond);

void BM_DataGridPage(benchmark::State& AState) {
  TDatabase db;
  TPageFormFixture page;
  page.Form->SetBounds(0, 0, 1024, 4000);
  auto* grid = Make<TKVDBGrid>(page.Form, "Grid1");
  grid->SetParent(page.Form);
  grid->SetBounds(10, 10, 900, 3000);
  grid->Options = {};
  grid->SetDataSource(db.Source.get());
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    const std::string text = page.Form->RenderPage(page.Session.get());
    if (!text.ends_with("</body></html>\r\n") || text.find(kLastCell) == std::string::npos ||
        Occurrences(text, "<tr") != kRows || db.Query->RecNo() != 1)
      ++wrong;
    benchmark::DoNotOptimize(text.data());
  }
  CountPerCell(AState, wrong);
}
BENCHMARK(BM_DataGridPage)->Unit(benchmark::kMicrosecond);

// The database's own part: the rows read again from the file.
void BM_DatabaseReadsTheRows(benchmark::State& AState) {
  TDatabase db;
  std::int64_t wrong = 0;
  for (auto _ : AState) {
    db.Query->Close();
    db.Query->Open();
    if (db.Query->RecordCount() != kRows || db.Query->FieldCount() != kColumns) ++wrong;
  }
  CountPerCell(AState, wrong);
}
BENCHMARK(BM_DatabaseReadsTheRows)->Unit(benchmark::kMicrosecond);

// A submit of the record's form: the bound edit takes the posted title (editing the record), the navigator posts it.
void BM_EditAndPostOneRecord(benchmark::State& AState) {
  TDatabase db;
  TPageFormFixture page;
  auto* edit = Make<TKVDBEdit>(page.Form, "Edit1");
  edit->SetParent(page.Form);
  edit->SetDataSource(db.Source.get());
  edit->SetDataField("title");
  edit->SetAutoEditable(true);
  auto* navigator = Make<TKVDBNavigator>(page.Form, "Nav1");
  navigator->SetParent(page.Form);
  navigator->SetDataSource(db.Source.get());
  // The page the submits come from was rendered while the record was edited: it offers Post.
  db.Query->Edit();
  page.Form->RenderPage(page.Session.get());
  std::int64_t wrong = 0;
  std::int64_t n = 0;
  std::string title;
  for (auto _ : AState) {
    title = "Posted " + std::to_string(++n);
    edit->SetValue(title);
    navigator->Submit("Post");
    if (db.Query->State() != dsBrowse || db.Query->FieldByName("title")->AsString() != title) ++wrong;
  }
  TParams none;
  if (db.Connection->Execute("SELECT title FROM records WHERE id = 0", none).Rows.at(0).at(0).Text() != title) ++wrong;
  AState.counters["wrong"] = static_cast<double>(wrong);
}
BENCHMARK(BM_EditAndPostOneRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvella::test

BENCHMARK_MAIN();
