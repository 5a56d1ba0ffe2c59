// Named parameters: where a ":name" is one (not in literals, quoted names, comments or casts) and how each database
// gets it; a missing value is an error, never an empty string in the SQL.
#include <gtest/gtest.h>

#include "DBTestSupport.h"

namespace korvella {
namespace {

// Numbered placeholders make each bound position visible in BindSQL's output. Execute and
// ColumnNames return empty values because nothing is run.
class TNumbered : public TDBDriver {
 public:
  std::string Placeholder(int N) const override { return "$" + std::to_string(N); }
  TDBResult Execute(const std::string&, const std::vector<TDBParamValue>&) override { return {}; }
  std::vector<std::string> ColumnNames(const std::string&) override { return {}; }
};

TEST(SQLParamsTest, FindsParametersOnlyWhereSQLHasThem) {
  struct TCase {
    const char* Sql;
    const char* Bound;
    std::vector<std::string> Names;
  };
  // A name keeps the case it is first written with, but ":a" and ":A" are one parameter that is
  // bound twice, as $1 and $2. An unterminated literal swallows the rest of the text, so it yields
  // no parameters.
  const TCase cases[] = {
      {"SELECT * FROM t WHERE a = :a AND b = :B", "SELECT * FROM t WHERE a = $1 AND b = $2", {"a", "B"}},
      {"SELECT ':a', \":b\" FROM t WHERE c = :c", "SELECT ':a', \":b\" FROM t WHERE c = $1", {"c"}},
      {"SELECT 'it''s :x' WHERE y = :y", "SELECT 'it''s :x' WHERE y = $1", {"y"}},
      {"SELECT 1 -- :gone\nWHERE z = :z /* :also */", "SELECT 1 -- :gone\nWHERE z = $1 /* :also */", {"z"}},
      {"SELECT v::text FROM t WHERE w = :w", "SELECT v::text FROM t WHERE w = $1", {"w"}},
      {"UPDATE t SET a = :a WHERE a = :A", "UPDATE t SET a = $1 WHERE a = $2", {"a"}},
      {"SELECT 'unterminated :p", "SELECT 'unterminated :p", {}},
  };
  TNumbered driver;
  for (const TCase& c : cases) {
    TParams params;
    params.ParseSQL(c.Sql);
    ASSERT_EQ(params.Count(), static_cast<int>(c.Names.size())) << c.Sql;
    for (int i = 0; i < params.Count(); ++i) {
      EXPECT_EQ(params.Items(i).Name(), c.Names[static_cast<std::size_t>(i)]) << c.Sql;
      // Every parameter gets a value so that BindSQL does not throw for a missing one.
      params.Items(i).SetAsInteger(i);
    }
    EXPECT_EQ(BindSQL(c.Sql, params, driver).Sql, c.Bound);
  }
}

TEST(SQLParamsTest, AMissingParameterIsAnError) {
  TNumbered driver;
  // An empty parameter list fails binding of ":nope", and ParamByName with an unknown name throws
  // rather than returning nothing.
  EXPECT_THROW(BindSQL("SELECT :nope", TParams(), driver), EDatabaseError);
  TParams params;
  EXPECT_THROW(params.ParamByName("nope"), EDatabaseError);
}

TEST(SQLParamsTest, IdentifiersAreQuoted) {
  EXPECT_EQ(QuoteIdentifier("tasks"), "\"tasks\"");
  // The name is enclosed in double quotes and an inner double quote is doubled.
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace korvella
