// The ODBC layer on a SQLite file through the SQLite ODBC driver.
#include "platform/sql.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace {

namespace sql = plat::sql;

// Each test connects to a fresh SQLite file in its own temporary directory; a connection handle is
// positive, so the ASSERT_GT rejects error codes.
class Sql : public ::testing::Test {
 protected:
  void SetUp() override {
    h_ = sql::connect("Driver=SQLite3;Database=" + dir_.file("d.db"));
    ASSERT_GT(h_, 0) << sql::last_error_text();
  }
  void TearDown() override { sql::disconnect(h_); }

  orbtest::TempDir dir_;
  int h_ = 0;
};

TEST_F(Sql, BoundValuesComeBackInTheirTypes) {
  ASSERT_EQ(sql::execute(h_, "CREATE TABLE t (i INTEGER, d DOUBLE, s VARCHAR(40))"), 0);
  // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so getting it back proves it
  // travels as a 64-bit integer. The text's quote, semicolon, comment marker and non-ASCII UTF-8
  // bytes must come back unchanged, as a bound value and not spliced SQL.
  ASSERT_EQ(sql::execute(h_, "INSERT INTO t VALUES (?, ?, ?)",
                         {std::int64_t {9007199254740993}, 2.5, std::string("it's; -- \xc3\xb1")}),
            1);
  // std::monostate binds NULL, one per marker.
  ASSERT_EQ(
      sql::execute(h_, "INSERT INTO t VALUES (?, ?, ?)", {std::monostate {}, std::monostate {}, std::monostate {}}), 1);
  // In SQLite NULL sorts lowest, so with DESC the filled row comes first and the NULL row second.
  const int st = sql::query(h_, "SELECT i, d, s FROM t ORDER BY i DESC");
  ASSERT_GT(st, 0) << sql::last_error_text();
  EXPECT_EQ(sql::column_count(st), 3);
  std::int64_t i = -1;
  double d = -1;
  std::string s = "x";
  // Columns count from 1; the bound variables are overwritten on each fetch, and text is bound
  // with a buffer size of 64.
  ASSERT_EQ(sql::bind_int(st, 1, &i), sql::kOk);
  ASSERT_EQ(sql::bind_double(st, 2, &d), sql::kOk);
  ASSERT_EQ(sql::bind_text(st, 3, &s, 64), sql::kOk);
  ASSERT_EQ(sql::fetch(st), sql::kOk);
  EXPECT_EQ(i, 9007199254740993);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(s, "it's; -- \xc3\xb1");
  EXPECT_FALSE(sql::column_is_null(st, 3));
  ASSERT_EQ(sql::fetch(st), sql::kOk);
  // On the NULL row the bound variables get 0, 0.0 and an empty string instead of keeping the
  // previous row's values; only column_is_null tells NULL from a real zero.
  EXPECT_EQ(i, 0);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(s, "");
  EXPECT_TRUE(sql::column_is_null(st, 1));
  EXPECT_EQ(sql::fetch(st), sql::kNoData);
  EXPECT_EQ(sql::close_statement(st), sql::kOk);
  // After close_statement the handle no longer names a statement.
  EXPECT_EQ(sql::fetch(st), sql::kInvalidHandle);
}

TEST_F(Sql, WrongMarkerCountsAndBadStatementsRunNothing) {
  ASSERT_EQ(sql::execute(h_, "CREATE TABLE t (i INTEGER)"), 0);
  // Zero values or two values for one marker are refused; the later count(*) of 0 shows neither
  // call inserted a row.
  EXPECT_EQ(sql::execute(h_, "INSERT INTO t VALUES (?)", {}), sql::kInvalidArgument);
  EXPECT_EQ(sql::execute(h_, "INSERT INTO t VALUES (?)", {std::int64_t {1}, std::int64_t {2}}), sql::kInvalidArgument);
  // A misspelled keyword fails as kStatementFailed and leaves diagnostic text.
  EXPECT_EQ(sql::query(h_, "SELEC nothing"), sql::kStatementFailed);
  EXPECT_FALSE(sql::last_error_text().empty());
  const int st = sql::query(h_, "SELECT count(*) FROM t");
  std::int64_t n = -1;
  sql::bind_int(st, 1, &n);
  ASSERT_EQ(sql::fetch(st), sql::kOk);
  EXPECT_EQ(n, 0);
  sql::close_statement(st);
}

TEST_F(Sql, TheCatalogueGivesExactNamesAndTheQuote) {
  ASSERT_EQ(sql::execute(h_, "CREATE TABLE a_b (x INTEGER, y TEXT)"), 0);
  // In a catalogue pattern '_' matches any one character, so a_b as a pattern would also match
  // axb; listing a_b must give x and y only.
  ASSERT_EQ(sql::execute(h_, "CREATE TABLE axb (z INTEGER)"), 0);
  std::vector<sql::Table> tablas;
  ASSERT_EQ(sql::list_tables(h_, tablas), sql::kOk);
  ASSERT_EQ(tablas.size(), 2U);
  EXPECT_EQ(tablas[0].name, "a_b");
  EXPECT_EQ(tablas[0].type, "TABLE");
  std::vector<std::string> columnas;
  ASSERT_EQ(sql::list_columns(h_, "a_b", columnas), sql::kOk);
  EXPECT_EQ(columnas, (std::vector<std::string> {"x", "y"})) << "'_' is no wildcard here";
  // An unknown table is not an error, just an empty column list.
  ASSERT_EQ(sql::list_columns(h_, "nada", columnas), sql::kOk);
  EXPECT_TRUE(columnas.empty());
  std::string quote;
  ASSERT_EQ(sql::identifier_quote(h_, quote), sql::kOk);
  EXPECT_FALSE(quote.empty());
}

TEST(SqlSource, AMissingOrInstalledSourceAndNoPasswordInDiagnostics) {
  orbtest::TempDir dir;
  ::setenv("ODBCINI", dir.file("odbc.ini").c_str(), 1);
  EXPECT_FALSE(sql::data_source_exists("fuente"));
  // In an ODBC connection string a braced value ends at }, and }} stands for one }, so the
  // password is x;y}z; the error text must not contain it.
  EXPECT_EQ(sql::connect("DSN=fuente;PWD={x;y}}z}"), sql::kConnectFailed);
  EXPECT_EQ(sql::last_error_text().find("x;y}z"), std::string::npos);
  // Only a driver of the driver manager's list, never a library's path, and
  // no line break that would add a line of its own.
  const std::vector<std::string> drivers = sql::installed_drivers();
  EXPECT_NE(std::find(drivers.begin(), drivers.end(), "SQLite3"), drivers.end());
  EXPECT_EQ(sql::install_user_data_source("fuente", "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", {}),
            sql::kInvalidArgument);
  EXPECT_NE(sql::last_error_text().find("not one of the driver manager's list"), std::string::npos);
  EXPECT_EQ(sql::install_user_data_source("fuente", "SQLite3", {{"Database", "d.db\nLoadExt=x.so"}}),
            sql::kInvalidArgument);
  // Both rejected installs left no source behind.
  EXPECT_FALSE(sql::data_source_exists("fuente"));
  EXPECT_EQ(sql::install_user_data_source("fuente", "SQLite3", {{"Database", dir.file("d.db")}}), sql::kOk);
  EXPECT_TRUE(sql::data_source_exists("fuente"));
  const int h = sql::connect("DSN=fuente;PWD=");
  EXPECT_GT(h, 0) << sql::last_error_text();
  sql::disconnect(h);
  // A second disconnect of the same handle is refused with kInvalidHandle.
  EXPECT_EQ(sql::disconnect(h), sql::kInvalidHandle);
  ::unsetenv("ODBCINI");
}

}  // namespace
