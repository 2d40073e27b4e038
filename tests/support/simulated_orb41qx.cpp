#include "tests/support/simulated_orb41qx.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace orbtest {

namespace {

constexpr const char* kScript = ORB_SOURCE_DIR "/tools/orb41qx_meter.py";

QJsonObject reply_object(const std::string& line) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

std::string compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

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
  return r.value("values").toObject().value(QString::fromStdString(name)).toDouble();
}

void SimulatedOrb41qx::raw(int address, const std::vector<std::uint16_t>& registers) {
  QJsonArray values;
  for (const std::uint16_t r : registers) values.append(static_cast<int>(r));
  QJsonObject o;
  o["address"] = address;
  o["values"] = values;
  command(R"("raw":)" + compact(o));
}

std::vector<std::uint16_t> SimulatedOrb41qx::read(int address, int count) {
  QJsonObject o;
  o["address"] = address;
  o["count"] = count;
  const QJsonObject r = reply_object(command(R"("read":)" + compact(o)));
  std::vector<std::uint16_t> out;
  for (const auto& v : r.value("registers").toArray()) out.push_back(static_cast<std::uint16_t>(v.toInt()));
  return out;
}

void SimulatedOrb41qx::set_unit(int unit) { command(R"("unit":)" + std::to_string(unit)); }

}  // namespace orbtest
