// Databases through ODBC (unixODBC): connections and statements by int
// handle, values bound as parameters, result columns bound to the caller's
// variables, the catalogue (tables, columns, the identifier quote), and user
// data sources written through the installer library.
//
// Handles: a connection or statement handle is > 0 and never reused; a
// statement belongs to its connection and is closed with it. Failures are
// negative codes (Error); nothing is thrown. The diagnostics of a failure
// (last_error_text) never hold a connection string or a password.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace plat::sql {

enum Error : int {
  kOk = 0,
  kNoData = -1,  // fetch: no further row
  kInvalidHandle = -2,
  kInvalidArgument = -3,
  kConnectFailed = -4,
  kStatementFailed = -5,
  kConnectionLost = -6,  // the connection broke (state class 08, a server shut down); only disconnect() is left
  kTimedOut = -7,        // a time-out or a lock the driver waited for in vain
  kInstallFailed = -8,   // the data source could not be written
};
std::string error_text(int code);
// The driver's words on the last failure ("[state] message"), with every
// secret of the connection string removed.
std::string last_error_text();
// The five-character ODBC state of the last failure ("08S01"), or empty.
std::string last_sql_state();

// Time-outs in seconds for the connections made from now on: the log-in and
// every later request on the connection (statements included). 0 leaves the
// driver's own.
void set_timeouts(int login_s, int connection_s);

// Connects with an ODBC connection string ("DSN=name;UID=..;PWD=.."),
// never prompting. Returns the connection handle (> 0) or a negative code.
int connect(const std::string& connection_string);
// Closes the connection and its statements; harmless on an invalid handle
// (kInvalidHandle).
int disconnect(int connection);
bool is_connection(int connection);

// A value bound to one "?" marker of a statement.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;  // monostate: NULL

// Prepares `statement` with one value per "?" marker and runs it. Returns a
// statement handle (> 0) whose result set is read with bind_* and fetch.
int query(int connection, const std::string& statement, const std::vector<Value>& values = {});
// Runs a statement without a result set; returns the count of rows it
// touched (0 or more, where the driver knows it) or a negative code.
int execute(int connection, const std::string& statement, const std::vector<Value>& values = {});
// Frees a statement; its bound variables are no longer written.
int close_statement(int statement);

// Binds result column `column` (1-based) to the caller's variable, written by
// every fetch until the statement is closed. A text takes at most
// `width` - 1 bytes and is cut on a UTF-8 character boundary; a NULL value
// gives an empty text or 0, and column_is_null() tells.
int bind_text(int statement, int column, std::string* target, int width);
int bind_int(int statement, int column, std::int64_t* target);
int bind_double(int statement, int column, double* target);
// Reads the next row into the bound variables: kOk, kNoData after the last
// row, or a negative code.
int fetch(int statement);
// True when the column held NULL in the row last fetched.
bool column_is_null(int statement, int column);
// Number of columns of the result set, or a negative code.
int column_count(int statement);

// --- Catalogue -------------------------------------------------------------
struct Table {
  std::string name;
  std::string type;  // "TABLE", "VIEW", "SYSTEM TABLE" ...
};
// Every table of the connection's database as the driver lists it.
int list_tables(int connection, std::vector<Table>& tables);
// The column names of `table` in their order; an unknown table gives an
// empty list.
int list_columns(int connection, const std::string& table, std::vector<std::string>& columns);
// The character the driver quotes identifiers with ("\"", "`"), or empty
// when it has none.
int identifier_quote(int connection, std::string& quote);

// --- Data sources (the installer library) -----------------------------------
// True when a user or system data source of this name exists.
bool data_source_exists(const std::string& name);
// The driver names of the driver manager's list (odbcinst.ini), in its order.
std::vector<std::string> installed_drivers();
bool is_installed_driver(const std::string& name);
// Writes `name` as a user data source for `driver` with the attributes given,
// replacing an old entry. ODBCINI, when set, names the user file. The driver
// must be a name of installed_drivers(), never a library's path, and no name
// or value may hold a control character: else kInvalidArgument, with
// nothing written.
int install_user_data_source(const std::string& name, const std::string& driver,
                             const std::vector<std::pair<std::string, std::string>>& attributes);

}  // namespace plat::sql
