/*
 * Runs a Modbus server script as a child process and steers it with one-line JSON control
 * commands. launch() builds the interpreter's command line and reads the TCP port from what the
 * process reports. set() and get() share the fields that where() builds, and their register lists
 * cross the JSON boundary through to_array() and to_values(). Every start goes through launch(),
 * which stops any earlier process first, so port_ belongs to the latest server. One clear hook is
 * shared by all peers.
 */
#include "tests/support/modbus_peer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace orbtest {

namespace {

// Short table names sent in the "table" field; the final return covers a value outside the four
// enumerators.
const char* table_name(ModbusPeer::Table table) {
  switch (table) {
    case ModbusPeer::Table::kHolding: return "hr";
    case ModbusPeer::Table::kInput: return "ir";
    case ModbusPeer::Table::kCoils: return "co";
    case ModbusPeer::Table::kDiscrete: return "di";
  }
  return "hr";
}

QJsonObject where(const char* cmd, int unit, ModbusPeer::Table table, int address) {
  QJsonObject o;
  o["cmd"] = cmd;
  o["unit"] = unit;
  o["table"] = table_name(table);
  o["address"] = address;
  return o;
}

// A missing or non-array value gives an empty vector, and each element is cut to 16 bits: 70000
// becomes 4464.
std::vector<std::uint16_t> to_values(const QJsonValue& v) {
  std::vector<std::uint16_t> out;
  for (const QJsonValue x : v.toArray()) out.push_back(static_cast<std::uint16_t>(x.toInt()));
  return out;
}

// Widening to int makes the JSON hold 0..65535 as plain numbers.
QJsonArray to_array(const std::vector<std::uint16_t>& values) {
  QJsonArray a;
  for (const std::uint16_t v : values) a.append(static_cast<int>(v));
  return a;
}

}  // namespace

ModbusPeer::~ModbusPeer() { stop(); }

void ModbusPeer::start_serial(const std::string& device, int baud) {
  launch({"--serial", device, "--baud", std::to_string(baud)});
}

void ModbusPeer::start_tcp(bool rtu_framing) { launch({"--tcp", rtu_framing ? "rtu" : "mbap"}); }

void ModbusPeer::stop() {
  process_.stop();
  port_ = 0;
}

void ModbusPeer::launch(std::vector<std::string> args) {
  // Stopping first means a second start replaces the running server rather than leaving it
  // orphaned.
  stop();
  // An empty script_ selects the generic script under the source tree.
  std::vector<std::string> argv {ORB_PYTHON, script_.empty() ? ORB_SOURCE_DIR "/tools/modbus_peer.py" : script_};
  argv.insert(argv.end(), args.begin(), args.end());
  // std::stoi throws when the reported text does not begin with a number.
  port_ = std::stoi(process_.start(argv));
}

void ModbusPeer::set(int unit, Table table, int address, const std::vector<std::uint16_t>& values) {
  QJsonObject o = where("set", unit, table, address);
  o["values"] = to_array(values);
  process_.command(o);
}

std::vector<std::uint16_t> ModbusPeer::get(int unit, Table table, int address, int count) {
  QJsonObject o = where("get", unit, table, address);
  o["count"] = count;
  return to_values(process_.command(o).value("values"));
}

void ModbusPeer::set_silent(bool silent) {
  QJsonObject o;
  o["cmd"] = "silent";
  o["on"] = silent;
  process_.command(o);
}

void ModbusPeer::set_answer_delay(double seconds) {
  QJsonObject o;
  o["cmd"] = "delay";
  o["seconds"] = seconds;
  process_.command(o);
}

std::vector<ModbusPeer::Request> ModbusPeer::requests() {
  // Missing fields read as 0, or as false for "ok", even though Request itself defaults ok to
  // true.
  const QJsonObject reply = process_.command(R"({"cmd":"log"})");
  std::vector<Request> out;
  for (const QJsonValue v : reply.value("requests").toArray()) {
    const QJsonObject o = v.toObject();
    Request r;
    r.unit = o.value("unit").toInt();
    r.function = o.value("function").toInt();
    r.address = o.value("address").toInt();
    r.count = o.value("count").toInt();
    r.values = to_values(o.value("values"));
    r.ok = o.value("ok").toBool();
    out.push_back(std::move(r));
  }
  return out;
}

void ModbusPeer::clear_requests() {
  process_.command(R"({"cmd":"clear_log"})");
  // The hook runs only after the log is cleared, and only when a test has assigned one.
  if (on_clear_requests()) on_clear_requests()();
}

std::function<void()>& ModbusPeer::on_clear_requests() {
  // This is a function-local static, so one hook is shared by every ModbusPeer.
  static std::function<void()> hook;
  return hook;
}

std::string ModbusPeer::control(const std::string& json_line) {
  std::string reply = process_.send(json_line);
  process_.check(reply);
  return reply;
}

}  // namespace orbtest
