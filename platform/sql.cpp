/*
 * Wraps ODBC behind integer handles: one process-wide State holds the environment, the connections
 * and statements keyed by ids from one counter, the time-outs, the last diagnostic and the
 * passwords to hide from it. connect() makes the environment on first use and a connection;
 * query() and execute() go through run(), which allocates, prepares, binds parameters and
 * executes, freeing the statement on any failure. Result columns are bound to the caller's
 * variables through Binding records, and fetch() copies each row into them through deliver().
 * Every failure leaves its text, with passwords masked, and its SQLSTATE for last_error_text() and
 * last_sql_state().
 */
#include "platform/sql.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "platform/text_file.h"

namespace plat::sql {
namespace {

// Ties one result column to a caller's variable: the driver writes into buffer, int_buffer or
// double_buffer, and deliver() copies that into the target pointer that matches kind. It is held
// by unique_ptr so the addresses given to SQLBindCol stay fixed while the bindings vector grows;
// the caller's variable must outlive it.
struct Binding {
  enum class Kind { kText, kInt, kDouble };
  Kind kind = Kind::kText;
  int column = 0;
  std::string* text = nullptr;
  std::int64_t* integer = nullptr;
  double* real = nullptr;
  // The width given to bind_text(), including room for the terminating NUL that the driver writes.
  std::vector<char> buffer;
  SQLBIGINT int_buffer = 0;
  SQLDOUBLE double_buffer = 0.0;
  // Length the driver reports for the last fetched value, SQL_NULL_DATA for NULL or SQL_NO_TOTAL
  // when unknown.
  SQLLEN indicator = 0;
};

// A bound parameter's storage, alive until the statement is freed.
struct Parameter {
  std::string text;
  SQLBIGINT integer = 0;
  SQLDOUBLE real = 0.0;
  // Byte length of text, or SQL_NULL_DATA for a null value; the driver reads it at execute time.
  SQLLEN indicator = 0;
};

struct Statement {
  SQLHSTMT handle = SQL_NULL_HSTMT;
  // Id of the owning connection, so disconnect() can close the statement first.
  int connection = 0;
  std::vector<std::unique_ptr<Binding>> bindings;
  // Kept so the storage of bound parameters lives as long as the statement handle.
  std::vector<std::unique_ptr<Parameter>> parameters;
};

struct Connection {
  SQLHDBC handle = SQL_NULL_HDBC;
};

struct State {
  SQLHENV env = SQL_NULL_HENV;
  std::map<int, Connection> connections;
  std::map<int, Statement> statements;
  // Shared by connections and statements and only ever incremented, so an id names at most one
  // object and is not handed out again.
  int next_handle = 1;
  // 0 leaves the driver's default: only positive values are set on new connections and statements.
  int login_timeout_s = 0;
  int connection_timeout_s = 0;
  std::string last_error;
  std::string last_state;
  std::vector<std::string> secrets;  // values that diagnostics must never show
};

// ODBC takes an integer attribute in the place of its pointer argument.
SQLPOINTER integer_attribute(int value) {
  return reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(value));  // NOLINT(performance-no-int-to-ptr)
}

// A function-local static, built on first use.
State& state() {
  static State s;
  return s;
}

// Makes the ODBC environment on first use and asks for ODBC 3 behaviour; a failed allocation
// leaves env null, so the next call tries again.
bool env_ready() {
  State& s = state();
  if (s.env != SQL_NULL_HENV) return true;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &s.env))) {
    s.env = SQL_NULL_HENV;
    return false;
  }
  SQLSetEnvAttr(s.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return true;
}

// Replaces every occurrence of every remembered password with ***, resuming the search just past
// the inserted three characters; with "pw" remembered, "user pw" becomes "user ***".
std::string redact(std::string text) {
  for (const std::string& secret : state().secrets) {
    if (secret.empty()) continue;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

// Every error text passes through redact(); the SQLSTATE is cleared when none is given.
void set_error(const std::string& text, const std::string& sql_state = {}) {
  state().last_error = redact(text);
  state().last_state = sql_state;
}

// Reads the diagnostics of a handle into the last error and maps the first
// state to a code.
int diagnose(SQLSMALLINT type, SQLHANDLE handle, int fallback) {
  std::string text;
  std::string first_state;
  // Joins at most the first 8 diagnostic records with "; ", each as [state] message, and keeps the
  // first record's state for the code.
  for (SQLSMALLINT record = 1; record <= 8; ++record) {
    SQLCHAR sql_state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, record, sql_state, &native, message,
                                     static_cast<SQLSMALLINT>(sizeof message), &length))) {
      break;
    }
    if (first_state.empty()) first_state = reinterpret_cast<const char*>(sql_state);
    if (!text.empty()) text += "; ";
    text += "[" + std::string(reinterpret_cast<const char*>(sql_state)) + "] " +
            std::string(reinterpret_cast<const char*>(message));
  }
  // With no diagnostic record at all, the fallback code's own text is used.
  if (text.empty()) text = error_text(fallback);
  set_error(text, first_state);
  // Class 08, and a server that shut down or crashed under the session
  // (PostgreSQL's 57P01..57P03).
  if (first_state.compare(0, 2, "08") == 0 || first_state.compare(0, 4, "57P0") == 0) return kConnectionLost;
  // HYT00 and HYT01 are the ODBC time-out states.
  if (first_state == "HYT00" || first_state == "HYT01") return kTimedOut;
  return fallback;
}

// The attributes of a connection string as (upper-case key, value).
std::vector<std::pair<std::string, std::string>> attributes_of(const std::string& connection_string) {
  std::vector<std::pair<std::string, std::string>> found;
  std::size_t at = 0;
  while (at < connection_string.size()) {
    std::size_t eq = connection_string.find('=', at);
    if (eq == std::string::npos) break;
    std::string key = connection_string.substr(at, eq - at);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::size_t end = 0;
    std::string value;
    if (eq + 1 < connection_string.size() && connection_string[eq + 1] == '{') {
      end = connection_string.find('}', eq + 2);
      while (end != std::string::npos && end + 1 < connection_string.size() && connection_string[end + 1] == '}') {
        end = connection_string.find('}', end + 2);
      }
      value = connection_string.substr(eq + 2, end == std::string::npos ? std::string::npos : end - eq - 2);
      end = end == std::string::npos ? connection_string.size() : connection_string.find(';', end);
    } else {
      end = connection_string.find(';', eq + 1);
      value = connection_string.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
    }
    found.emplace_back(key, value);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return found;
}

// The data source a connection string names without a driver of its own, or
// empty.
std::string data_source_of(const std::vector<std::pair<std::string, std::string>>& attributes) {
  std::string dsn;
  for (const auto& [key, value] : attributes) {
    if (key == "DRIVER" || key == "FILEDSN") return {};
    if (key == "DSN") dsn = value;
  }
  return dsn;
}

// Records kInvalidHandle's text when the id is unknown, so callers need only return the code.
Statement* find_statement(int handle) {
  auto it = state().statements.find(handle);
  if (it == state().statements.end()) {
    set_error(error_text(kInvalidHandle));
    return nullptr;
  }
  return &it->second;
}

// Works as find_statement() does, for connection ids.
Connection* find_connection(int handle) {
  auto it = state().connections.find(handle);
  if (it == state().connections.end()) {
    set_error(error_text(kInvalidHandle));
    return nullptr;
  }
  return &it->second;
}

// A new statement on a connection, or a negative code.
int new_statement(int connection) {
  Connection* c = find_connection(connection);
  if (c == nullptr) return kInvalidHandle;
  SQLHSTMT handle = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c->handle, &handle))) {
    return diagnose(SQL_HANDLE_DBC, c->handle, kStatementFailed);
  }
  // The connection time-out also serves as each statement's query time-out.
  if (state().connection_timeout_s > 0) {
    SQLSetStmtAttr(handle, SQL_ATTR_QUERY_TIMEOUT, integer_attribute(state().connection_timeout_s), 0);
  }
  // An id is taken only after the allocation succeeded, so a failed one uses none.
  int id = state().next_handle++;
  Statement& s = state().statements[id];
  s.handle = handle;
  s.connection = connection;
  return id;
}

// Binds each value to the marker at the same position, counting from 1: integers and doubles as
// their C types, strings and anything else as character data. Each Parameter is heap-allocated and
// kept in the statement, because the driver reads the bound addresses only at SQLExecute.
int bind_values(Statement& s, const std::vector<Value>& values) {
  SQLUSMALLINT number = 0;
  for (const Value& value : values) {
    ++number;
    auto p = std::make_unique<Parameter>();
    SQLRETURN r = SQL_ERROR;
    if (std::holds_alternative<std::int64_t>(value)) {
      p->integer = std::get<std::int64_t>(value);
      r = SQLBindParameter(s.handle, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &p->integer, 0,
                           &p->indicator);
    } else if (std::holds_alternative<double>(value)) {
      p->real = std::get<double>(value);
      r = SQLBindParameter(s.handle, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &p->real, 0,
                           &p->indicator);
    } else {
      if (std::holds_alternative<std::string>(value)) {
        p->text = std::get<std::string>(value);
        p->indicator = static_cast<SQLLEN>(p->text.size());
      } else {
        // Any other alternative of the value binds as SQL NULL.
        p->indicator = SQL_NULL_DATA;
      }
      // An empty string or a null gets a column size of 1, so the size passed is never 0.
      SQLULEN size = std::max<SQLULEN>(p->text.size(), 1);
      r = SQLBindParameter(s.handle, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, size, 0, p->text.data(),
                           static_cast<SQLLEN>(p->text.size()), &p->indicator);
    }
    // A Parameter whose binding failed is freed here; run() then frees the statement.
    if (!SQL_SUCCEEDED(r)) return diagnose(SQL_HANDLE_STMT, s.handle, kStatementFailed);
    s.parameters.push_back(std::move(p));
  }
  return kOk;
}

// Prepares, binds and runs; the statement handle, or a negative code with the
// statement freed.
int run(int connection, const std::string& statement, const std::vector<Value>& values) {
  int id = new_statement(connection);
  if (id < 0) return id;
  Statement& s = state().statements[id];
  SQLRETURN r = SQLPrepare(s.handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement.c_str())), SQL_NTS);
  if (!SQL_SUCCEEDED(r)) {
    int code = diagnose(SQL_HANDLE_STMT, s.handle, kStatementFailed);
    close_statement(id);
    return code;
  }
  SQLSMALLINT markers = 0;
  // When the driver cannot count the markers, the check is skipped.
  if (SQL_SUCCEEDED(SQLNumParams(s.handle, &markers)) && markers != static_cast<SQLSMALLINT>(values.size())) {
    set_error("the statement has " + std::to_string(markers) + " markers for " + std::to_string(values.size()) +
              " values");
    close_statement(id);
    return kInvalidArgument;
  }
  int code = bind_values(s, values);
  if (code < 0) {
    close_statement(id);
    return code;
  }
  r = SQLExecute(s.handle);
  // SQL_NO_DATA, which a searched UPDATE or DELETE that touches no row returns, counts as success.
  if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
    code = diagnose(SQL_HANDLE_STMT, s.handle, kStatementFailed);
    close_statement(id);
    return code;
  }
  // The caller owns the open statement and must end it with close_statement().
  return id;
}

// Drops the bytes of a UTF-8 sequence cut short at the end of `text`.
void cut_to_character(std::string& text) {
  std::size_t n = text.size();
  std::size_t lead = n;
  for (std::size_t back = 0; back < 4 && lead > 0; ++back) {
    --lead;
    auto c = static_cast<unsigned char>(text[lead]);
    if ((c & 0xC0) != 0x80) break;
  }
  // Only an empty text reaches this with lead equal to n.
  if (lead >= n) return;
  auto c = static_cast<unsigned char>(text[lead]);
  std::size_t need = 1;
  if ((c & 0xE0) == 0xC0) need = 2;
  if ((c & 0xF0) == 0xE0) need = 3;
  if ((c & 0xF8) == 0xF0) need = 4;
  if (n - lead < need) text.resize(lead);
}

// Copies the fetched value to the caller: NULL becomes empty text, 0 or 0.0. Text is taken up to
// the first NUL in the buffer; when the driver reports an unknown length or more than fits (a
// length at least the buffer size, since one byte goes to the NUL), the value was cut, so a split
// UTF-8 character is dropped. Width 4 and a 6-byte value give 3 bytes.
void deliver(Binding& b) {
  bool null = b.indicator == SQL_NULL_DATA;
  switch (b.kind) {
    case Binding::Kind::kText: {
      if (null) {
        b.text->clear();
        break;
      }
      b.text->assign(b.buffer.data(), strnlen(b.buffer.data(), b.buffer.size()));
      if (b.indicator == SQL_NO_TOTAL || b.indicator >= static_cast<SQLLEN>(b.buffer.size())) {
        cut_to_character(*b.text);
      }
      break;
    }
    case Binding::Kind::kInt: *b.integer = null ? 0 : b.int_buffer; break;
    case Binding::Kind::kDouble: *b.real = null ? 0.0 : b.double_buffer; break;
  }
}

// Binds the new buffer first and only then erases any earlier binding of the same column, so the
// driver never points at a freed buffer; if binding fails, the old binding stays.
int bind(int statement, std::unique_ptr<Binding> b) {
  Statement* s = find_statement(statement);
  if (s == nullptr) return kInvalidHandle;
  if (b->column < 1) {
    set_error("column numbers begin at 1");
    return kInvalidArgument;
  }
  SQLRETURN r = SQL_ERROR;
  auto column = static_cast<SQLUSMALLINT>(b->column);
  switch (b->kind) {
    case Binding::Kind::kText:
      r = SQLBindCol(s->handle, column, SQL_C_CHAR, b->buffer.data(), static_cast<SQLLEN>(b->buffer.size()),
                     &b->indicator);
      break;
    case Binding::Kind::kInt: r = SQLBindCol(s->handle, column, SQL_C_SBIGINT, &b->int_buffer, 0, &b->indicator); break;
    case Binding::Kind::kDouble:
      r = SQLBindCol(s->handle, column, SQL_C_DOUBLE, &b->double_buffer, 0, &b->indicator);
      break;
  }
  if (!SQL_SUCCEEDED(r)) return diagnose(SQL_HANDLE_STMT, s->handle, kStatementFailed);
  std::erase_if(s->bindings, [&](const std::unique_ptr<Binding>& old) { return old->column == b->column; });
  s->bindings.push_back(std::move(b));
  return kOk;
}

// Fetches rows of a catalogue statement and keeps two of its text columns.
int read_pairs(int id, int first, int second, std::vector<std::pair<std::string, std::string>>& rows) {
  std::string a;
  std::string b;
  int code = bind_text(id, first, &a, 256);
  if (code == kOk) code = bind_text(id, second, &b, 256);
  while (code == kOk) {
    code = fetch(id);
    if (code == kOk) rows.emplace_back(a, b);
  }
  close_statement(id);
  return code == kNoData ? kOk : code;
}

// A fresh statement for a catalogue call, its record handed back through s; the pointer stays
// valid because std::map entries do not move when others are inserted.
int catalogue_statement(int connection, Statement*& s) {
  int id = new_statement(connection);
  if (id < 0) return id;
  s = &state().statements[id];
  return id;
}

// The user and the system odbc.ini, as the driver manager finds them.
std::vector<std::string> data_source_files() {
  std::vector<std::string> files;
  // ODBCINI names the user file directly, else ~/.odbc.ini is used; ODBCSYSINI names the directory
  // of the system odbc.ini, else /etc/odbc.ini.
  if (const char* user = std::getenv("ODBCINI"); user != nullptr && *user != '\0') {
    files.emplace_back(user);
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    files.push_back(std::string(home) + "/.odbc.ini");
  }
  if (const char* dir = std::getenv("ODBCSYSINI"); dir != nullptr && *dir != '\0') {
    files.push_back(std::string(dir) + "/odbc.ini");
  } else {
    files.emplace_back("/etc/odbc.ini");
  }
  return files;
}

// True when some line, after leading blanks, opens a section whose text up to the first ']' equals
// name in length and, ignoring case, in letters. A file that cannot be read counts as not having
// it.
bool ini_has_section(const std::string& file, const std::string& name) {
  // A FIFO or a device in the file's place is not waited on.
  constexpr std::size_t kMostBytes = std::size_t {16} << 20;
  std::string text;
  if (!detail::read_regular_file(file, kMostBytes, text)) return false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] != '[') continue;
    const std::size_t close = line.find(']', first);
    if (close == std::string::npos) continue;
    const std::string section = line.substr(first + 1, close - first - 1);
    if (section.size() == name.size() && strncasecmp(section.c_str(), name.c_str(), name.size()) == 0) return true;
  }
  return false;
}

}  // namespace

// Fixed text for each code; every unknown code shares one text.
std::string error_text(int code) {
  switch (code) {
    case kOk: return "no error";
    case kNoData: return "no further row";
    case kInvalidHandle: return "invalid connection or statement handle";
    case kInvalidArgument: return "invalid argument";
    case kConnectFailed: return "cannot connect to the data source";
    case kStatementFailed: return "the statement failed";
    case kConnectionLost: return "the connection to the database was lost";
    case kTimedOut: return "the database did not answer in time";
    case kInstallFailed: return "the data source cannot be written";
    default: return "unknown database error";
  }
}

std::string last_error_text() { return state().last_error; }
std::string last_sql_state() { return state().last_state; }

// Negative values become 0, the driver's default; they apply only to connections and statements
// made afterwards.
void set_timeouts(int login_s, int connection_s) {
  state().login_timeout_s = std::max(login_s, 0);
  state().connection_timeout_s = std::max(connection_s, 0);
}

// Remembers any PWD or PASSWORD value first, so the errors of this very attempt already hide it.
// It then checks that a named source exists, readies the environment, sets the time-outs and
// connects without prompting. It returns a new connection id or a negative code.
int connect(const std::string& connection_string) {
  State& s = state();
  const auto attributes = attributes_of(connection_string);
  for (const auto& [key, value] : attributes) {
    if (key != "PWD" && key != "PASSWORD") continue;
    if (std::find(s.secrets.begin(), s.secrets.end(), value) == s.secrets.end()) s.secrets.push_back(value);
  }
  // The driver manager remembers a name it did not find for the rest of the
  // process, so a source installed later would stay unknown to it: it is
  // asked only for names that are there.
  if (const std::string dsn = data_source_of(attributes); !dsn.empty() && !data_source_exists(dsn)) {
    set_error("[IM002] data source name not found: " + dsn, "IM002");
    return kConnectFailed;
  }
  if (!env_ready()) {
    set_error("the ODBC environment cannot be set up");
    return kConnectFailed;
  }
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, s.env, &dbc))) {
    return diagnose(SQL_HANDLE_ENV, s.env, kConnectFailed);
  }
  if (s.login_timeout_s > 0) {
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, integer_attribute(s.login_timeout_s), 0);
  }
  if (s.connection_timeout_s > 0) {
    SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, integer_attribute(s.connection_timeout_s), 0);
  }
  SQLCHAR out[1024] = {};
  SQLSMALLINT out_length = 0;
  SQLRETURN r = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection_string.c_str())),
                                 SQL_NTS, out, static_cast<SQLSMALLINT>(sizeof out), &out_length, SQL_DRIVER_NOPROMPT);
  // The completed string holds the password too.
  std::memset(out, 0, sizeof out);
  if (!SQL_SUCCEEDED(r)) {
    int code = diagnose(SQL_HANDLE_DBC, dbc, kConnectFailed);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    // A lost-connection state while connecting is reported as kConnectFailed, since no session
    // existed yet.
    return code == kConnectionLost ? kConnectFailed : code;
  }
  int id = s.next_handle++;
  s.connections[id].handle = dbc;
  return id;
}

// Collects the connection's statement ids first, because close_statement() erases from the map
// being walked, then closes them before the connection.
int disconnect(int connection) {
  Connection* c = find_connection(connection);
  if (c == nullptr) return kInvalidHandle;
  std::vector<int> owned;
  for (const auto& [id, st] : state().statements) {
    if (st.connection == connection) owned.push_back(id);
  }
  for (int id : owned) close_statement(id);
  SQLDisconnect(c->handle);
  SQLFreeHandle(SQL_HANDLE_DBC, c->handle);
  state().connections.erase(connection);
  return kOk;
}

bool is_connection(int connection) { return state().connections.count(connection) != 0; }

int query(int connection, const std::string& statement, const std::vector<Value>& values) {
  return run(connection, statement, values);
}

// Runs the statement and returns the affected row count, capped at the largest int; an unknown
// count (-1) or a failed SQLRowCount gives 0.
int execute(int connection, const std::string& statement, const std::vector<Value>& values) {
  int id = run(connection, statement, values);
  if (id < 0) return id;
  SQLLEN rows = 0;
  if (!SQL_SUCCEEDED(SQLRowCount(state().statements[id].handle, &rows)) || rows < 0) rows = 0;
  close_statement(id);
  return static_cast<int>(std::min<SQLLEN>(rows, 0x7fffffff));
}

// The handle is freed before the record is erased, so the bound buffers outlive the driver's use
// of them.
int close_statement(int statement) {
  Statement* s = find_statement(statement);
  if (s == nullptr) return kInvalidHandle;
  SQLFreeHandle(SQL_HANDLE_STMT, s->handle);
  state().statements.erase(statement);
  return kOk;
}

// width is the buffer size including the terminating NUL, so a width of 1 holds only empty text.
int bind_text(int statement, int column, std::string* target, int width) {
  if (target == nullptr || width < 1) {
    set_error("a text column needs a target and a width of at least 1");
    return kInvalidArgument;
  }
  auto b = std::make_unique<Binding>();
  b->kind = Binding::Kind::kText;
  b->column = column;
  b->text = target;
  b->buffer.assign(static_cast<std::size_t>(width), '\0');
  return bind(statement, std::move(b));
}

int bind_int(int statement, int column, std::int64_t* target) {
  if (target == nullptr) return kInvalidArgument;
  auto b = std::make_unique<Binding>();
  b->kind = Binding::Kind::kInt;
  b->column = column;
  b->integer = target;
  return bind(statement, std::move(b));
}

int bind_double(int statement, int column, double* target) {
  if (target == nullptr) return kInvalidArgument;
  auto b = std::make_unique<Binding>();
  b->kind = Binding::Kind::kDouble;
  b->column = column;
  b->real = target;
  return bind(statement, std::move(b));
}

// Values are copied to the bound variables only after a successful fetch; on kNoData or an error
// they keep the previous row.
int fetch(int statement) {
  Statement* s = find_statement(statement);
  if (s == nullptr) return kInvalidHandle;
  SQLRETURN r = SQLFetch(s->handle);
  if (r == SQL_NO_DATA) return kNoData;
  if (!SQL_SUCCEEDED(r)) return diagnose(SQL_HANDLE_STMT, s->handle, kStatementFailed);
  for (auto& b : s->bindings) deliver(*b);
  return kOk;
}

// Reads the indicator left by the last fetch; an unknown statement or an unbound column counts as
// not null and records no error.
bool column_is_null(int statement, int column) {
  auto it = state().statements.find(statement);
  if (it == state().statements.end()) return false;
  for (const auto& b : it->second.bindings) {
    if (b->column == column) return b->indicator == SQL_NULL_DATA;
  }
  return false;
}

// A statement that produced no result set gives 0.
int column_count(int statement) {
  Statement* s = find_statement(statement);
  if (s == nullptr) return kInvalidHandle;
  SQLSMALLINT n = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(s->handle, &n))) return diagnose(SQL_HANDLE_STMT, s->handle, kStatementFailed);
  return n;
}

// A catalogue call with all patterns null lists every table; columns 3 and 4 of its result are the
// table name and type.
int list_tables(int connection, std::vector<Table>& tables) {
  tables.clear();
  Statement* s = nullptr;
  int id = catalogue_statement(connection, s);
  if (id < 0) return id;
  if (!SQL_SUCCEEDED(SQLTables(s->handle, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0))) {
    int code = diagnose(SQL_HANDLE_STMT, s->handle, kStatementFailed);
    close_statement(id);
    return code;
  }
  std::vector<std::pair<std::string, std::string>> rows;
  int code = read_pairs(id, 3, 4, rows);
  for (auto& [name, type] : rows) tables.push_back(Table {name, type});
  return code;
}

int list_columns(int connection, const std::string& table, std::vector<std::string>& columns) {
  columns.clear();
  Statement* s = nullptr;
  int id = catalogue_statement(connection, s);
  if (id < 0) return id;
  // The name is a search pattern here ("_" matches any character), so only
  // the rows of exactly this table are kept below.
  if (!SQL_SUCCEEDED(SQLColumns(s->handle, nullptr, 0, nullptr, 0,
                                reinterpret_cast<SQLCHAR*>(const_cast<char*>(table.c_str())), SQL_NTS, nullptr, 0))) {
    int code = diagnose(SQL_HANDLE_STMT, s->handle, kStatementFailed);
    close_statement(id);
    return code;
  }
  std::vector<std::pair<std::string, std::string>> rows;
  int code = read_pairs(id, 3, 4, rows);
  for (auto& [owner, name] : rows) {
    // Compared with case counting, so a table whose name differs only in case is left out.
    if (owner == table) columns.push_back(name);
  }
  return code;
}

// A single space is what ODBC reports when identifiers cannot be quoted, so it becomes an empty
// string.
int identifier_quote(int connection, std::string& quote) {
  quote.clear();
  Connection* c = find_connection(connection);
  if (c == nullptr) return kInvalidHandle;
  SQLCHAR buffer[8] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(
          SQLGetInfo(c->handle, SQL_IDENTIFIER_QUOTE_CHAR, buffer, static_cast<SQLSMALLINT>(sizeof buffer), &length))) {
    return diagnose(SQL_HANDLE_DBC, c->handle, kStatementFailed);
  }
  quote = reinterpret_cast<const char*>(buffer);
  if (quote == " ") quote.clear();
  return kOk;
}

bool data_source_exists(const std::string& name) {
  if (name.empty()) return false;
  // The files are read here: the installer library keeps what it read for a
  // while and would not see a source another program has just written.
  for (const std::string& file : data_source_files()) {
    if (ini_has_section(file, name)) return true;
  }
  return false;
}

// Asks for the names into a 64 KiB buffer, passing 2 bytes less than its size so the closing NULs
// always fit; a failure gives an empty list.
std::vector<std::string> installed_drivers() {
  std::vector<std::string> names;
  std::vector<char> list(std::size_t {1} << 16, '\0');
  WORD length = 0;
  if (!SQLGetInstalledDrivers(list.data(), static_cast<WORD>(list.size() - 2), &length)) return names;
  // Names one after another, each ended by a NUL, the list by another.
  for (const char* at = list.data(); at < list.data() + list.size() && *at != '\0'; at += std::strlen(at) + 1) {
    names.emplace_back(at);
  }
  return names;
}

// An exact match against the driver manager's list, with case counting; an empty name is never
// installed.
bool is_installed_driver(const std::string& name) {
  const std::vector<std::string> names = installed_drivers();
  return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
}

// Checks that name and driver are given, that the driver is on the list, and that no name, key or
// value holds a control character that would break an odbc.ini line. It then writes the source and
// its attributes to the user file, stopping at the first failure. The config mode is user only for
// these writes and is set back to both afterwards, on failure too.
int install_user_data_source(const std::string& name, const std::string& driver,
                             const std::vector<std::pair<std::string, std::string>>& attributes) {
  if (name.empty() || driver.empty()) {
    set_error("a data source needs a name and a driver");
    return kInvalidArgument;
  }
  // The driver manager loads a path it finds as a source's driver.
  if (!is_installed_driver(driver)) {
    set_error("the driver \"" + driver + "\" is not one of the driver manager's list");
    return kInvalidArgument;
  }
  const auto control = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u < 0x20 || u == 0x7f;
    });
  };
  bool bad = control(name);
  for (const auto& [key, value] : attributes) bad = bad || control(key) || key.empty() || control(value);
  if (bad) {
    set_error("a data source's name or attribute holds a control character");
    return kInvalidArgument;
  }
  SQLSetConfigMode(ODBC_USER_DSN);
  bool ok = SQLWriteDSNToIni(name.c_str(), driver.c_str()) != 0;
  for (const auto& [key, value] : attributes) {
    if (!ok) break;
    ok = SQLWritePrivateProfileString(name.c_str(), key.c_str(), value.c_str(), "odbc.ini") != 0;
  }
  if (!ok) {
    DWORD code = 0;
    char message[512] = {};
    WORD length = 0;
    // Only the first installer error record is read for the text.
    SQLInstallerError(1, &code, message, static_cast<WORD>(sizeof message), &length);
    set_error(std::string("the data source cannot be written: ") + message);
  }
  SQLSetConfigMode(ODBC_BOTH_DSN);
  return ok ? kOk : kInstallFailed;
}

}  // namespace plat::sql
