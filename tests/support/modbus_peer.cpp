#include "tests/support/modbus_peer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <stdexcept>

namespace orbtest {

namespace {

// Python and pymodbus start in a fraction of a second; the margins are for a
// loaded machine.
constexpr double kStartTimeout = 10.0;
constexpr double kReplyTimeout = 5.0;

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

std::string to_line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

QJsonObject parse_reply(const std::string& line) {
  QJsonParseError err {};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    throw std::runtime_error("modbus peer: unreadable reply: " + line);
  }
  const QJsonObject o = doc.object();
  if (!o.value("ok").toBool()) {
    throw std::runtime_error("modbus peer: " + o.value("error").toString().toStdString());
  }
  return o;
}

std::vector<std::uint16_t> to_values(const QJsonValue& v) {
  std::vector<std::uint16_t> out;
  for (const QJsonValue& x : v.toArray()) out.push_back(static_cast<std::uint16_t>(x.toInt()));
  return out;
}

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
  stop();
  std::vector<std::string> argv {ORB_PYTHON, ORB_SOURCE_DIR "/tools/modbus_peer.py"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), extra_args_.begin(), extra_args_.end());
  process_.start(argv, true);

  std::string line;
  const bool got = process_.read_line(line, kStartTimeout);
  const std::string prefix = "READY ";
  if (!got || line.rfind(prefix, 0) != 0) {
    stop();
    throw std::runtime_error(got ? "modbus peer did not start, it said: " + line
                                 : "modbus peer did not start (no READY line; see its messages above)");
  }
  port_ = std::stoi(line.substr(prefix.size()));
}

std::string ModbusPeer::command(const std::string& json_line) {
  if (!process_.running()) throw std::runtime_error("modbus peer is not running");
  if (!process_.write_line(json_line)) throw std::runtime_error("modbus peer: cannot send " + json_line);
  std::string reply;
  if (!process_.read_line(reply, kReplyTimeout)) throw std::runtime_error("modbus peer: no reply to " + json_line);
  return reply;
}

void ModbusPeer::set(int unit, Table table, int address, const std::vector<std::uint16_t>& values) {
  QJsonObject o = where("set", unit, table, address);
  o["values"] = to_array(values);
  parse_reply(command(to_line(o)));
}

std::vector<std::uint16_t> ModbusPeer::get(int unit, Table table, int address, int count) {
  QJsonObject o = where("get", unit, table, address);
  o["count"] = count;
  return to_values(parse_reply(command(to_line(o))).value("values"));
}

void ModbusPeer::set_silent(bool silent) {
  QJsonObject o;
  o["cmd"] = "silent";
  o["on"] = silent;
  parse_reply(command(to_line(o)));
}

void ModbusPeer::set_answer_delay(double seconds) {
  QJsonObject o;
  o["cmd"] = "delay";
  o["seconds"] = seconds;
  parse_reply(command(to_line(o)));
}

std::vector<ModbusPeer::Request> ModbusPeer::requests() {
  const QJsonObject reply = parse_reply(command(R"({"cmd":"log"})"));
  std::vector<Request> out;
  for (const QJsonValue& v : reply.value("requests").toArray()) {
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

void ModbusPeer::clear_requests() { parse_reply(command(R"({"cmd":"clear_log"})")); }

std::string ModbusPeer::control(const std::string& json_line) {
  std::string reply = command(json_line);
  parse_reply(reply);
  return reply;
}

}  // namespace orbtest
