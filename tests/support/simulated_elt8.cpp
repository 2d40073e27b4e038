/*
 * Drives the simulated ELT8 meter script through a ModbusPeer. Each call becomes one JSON control
 * command tagged "cmd":"elt8", except coils(), which reads the meter over Modbus itself. The peer
 * must be started, serial or TCP, before any command.
 */
#include "tests/support/simulated_elt8.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "tests/support/meter_json.h"

namespace orbtest {

namespace {

constexpr const char* kScript = ORB_SOURCE_DIR "/tools/elt8_meter.py";

using meter_json::array_of;
using meter_json::compact;
using meter_json::reply_object;

}  // namespace

void SimulatedElt8::start_serial(const std::string& device) {
  peer_.set_script(kScript);
  peer_.start_serial(device);
}

void SimulatedElt8::start_tcp(bool rtu_framing) {
  peer_.set_script(kScript);
  peer_.start_tcp(rtu_framing);
}

// `fields` holds object members without braces, spliced in after the tag. The reply text is
// returned as the peer gives it.
std::string SimulatedElt8::command(const std::string& fields) {
  return peer_.control(R"({"cmd":"elt8",)" + fields + "}");
}

void SimulatedElt8::set(const std::vector<std::pair<std::string, double>>& values) {
  QJsonObject o;
  for (const auto& [name, value] : values) o[QString::fromStdString(name)] = value;
  command(R"("set":)" + compact(o));
}

double SimulatedElt8::get(const std::string& name) {
  const QJsonObject r = reply_object(command(R"("get":[")" + name + R"("])"));
  return r.value("values").toObject().value(QString::fromStdString(name)).toDouble();
}

void SimulatedElt8::raw(int address, const std::vector<std::uint16_t>& registers, Table table) {
  QJsonObject o = meter_json::raw_fields(address, registers);
  // kBoth leaves out "table" so the write reaches both tables; kInput sends "ir", kHolding "hr".
  if (table != Table::kBoth) o["table"] = table == Table::kInput ? "ir" : "hr";
  command(R"("raw":)" + compact(o));
}

std::vector<std::uint16_t> SimulatedElt8::read(int address, int count, Table table) {
  QJsonObject o = meter_json::read_fields(address, count);
  // Unlike raw, the table is always sent, so kBoth reads the input table.
  o["table"] = table == Table::kHolding ? "hr" : "ir";
  return meter_json::registers_of(command(R"("read":)" + compact(o)));
}

void SimulatedElt8::records(int file, int record, const std::vector<std::uint16_t>& registers) {
  QJsonObject o;
  o["file"] = file;
  o["record"] = record;
  o["values"] = array_of(registers);
  command(R"("records":)" + compact(o));
}

void SimulatedElt8::coils(const std::vector<int>& states) {
  QJsonArray values;
  for (const int s : states) values.append(s);
  QJsonObject o;
  o["coils"] = values;
  const std::string fields = compact(o);
  // Strips compact's outer braces so "coils" becomes a top-level field. States {1,0} give
  // {"coils":[1,0]}, sent as {"cmd":"elt8","coils":[1,0]}.
  command(fields.substr(1, fields.size() - 2));
}

// Reads ten coils from address 0 at unit_, over Modbus rather than through the control command.
std::vector<std::uint16_t> SimulatedElt8::coils() { return peer_.get(unit_, ModbusPeer::Table::kCoils, 0, 10); }

void SimulatedElt8::set_unit(int unit) {
  command(R"("unit":)" + std::to_string(unit));
  // Recorded after the meter is told, so coils() reads the unit the meter now answers at.
  unit_ = unit;
}

}  // namespace orbtest
