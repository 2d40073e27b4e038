/*
 * Drives the simulated ORB41QX meter script through a ModbusPeer, each call one JSON control
 * command tagged "cmd":"orb41qx", once start_serial or start_tcp has launched it.
 */
#include "tests/support/simulated_orb41qx.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "tests/support/meter_json.h"

namespace orbtest {

namespace {

// Both start methods load this same script before opening their link.
constexpr const char* kScript = ORB_SOURCE_DIR "/tools/orb41qx_meter.py";

using meter_json::compact;
using meter_json::reply_object;

}  // namespace

void SimulatedOrb41qx::start_serial(const std::string& device) {
  peer_.set_script(kScript);
  peer_.start_serial(device);
}

void SimulatedOrb41qx::start_tcp(bool rtu_framing) {
  peer_.set_script(kScript);
  peer_.start_tcp(rtu_framing);
}

std::string SimulatedOrb41qx::command(const std::string& fields) {
  return peer_.control(R"({"cmd":"orb41qx",)" + fields + "}");
}

void SimulatedOrb41qx::set(const std::vector<std::pair<std::string, double>>& values) {
  QJsonObject o;
  for (const auto& [name, value] : values) o[QString::fromStdString(name)] = value;
  command(R"("set":)" + compact(o));
}

double SimulatedOrb41qx::get(const std::string& name) {
  const QJsonObject r = reply_object(command(R"("get":[")" + name + R"("])"));
  // Sends "get":["name"]; a name missing from the reply reads as 0.
  return r.value("values").toObject().value(QString::fromStdString(name)).toDouble();
}

void SimulatedOrb41qx::raw(int address, const std::vector<std::uint16_t>& registers) {
  command(R"("raw":)" + compact(meter_json::raw_fields(address, registers)));
}

std::vector<std::uint16_t> SimulatedOrb41qx::read(int address, int count) {
  return meter_json::registers_of(command(R"("read":)" + compact(meter_json::read_fields(address, count))));
}

// Unlike the ELT8 wrapper, the unit is only sent to the meter; nothing here remembers it.
void SimulatedOrb41qx::set_unit(int unit) { command(R"("unit":)" + std::to_string(unit)); }

}  // namespace orbtest
