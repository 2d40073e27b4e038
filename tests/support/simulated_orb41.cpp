/*
 * Drives the simulated ORB41 meter script through a ModbusPeer, turning each call into a JSON
 * control command tagged "cmd":"orb41" and parsing the reply where a value comes back. Values go
 * in as numbers or text by name, and raw registers by map address. set_neighbour describes a
 * second device on the line by its answer to each identity-probe read. The peer must be started
 * before any command.
 */
#include "tests/support/simulated_orb41.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "tests/support/meter_json.h"

namespace orbtest {

namespace {

using meter_json::compact;
using meter_json::reply_object;

// The meter's name of a probe read in its "neighbour" command.
const char* probe_read_name(SimulatedOrb41::ProbeRead read) {
  switch (read) {
    case SimulatedOrb41::ProbeRead::kBase: return "base";
    case SimulatedOrb41::ProbeRead::kGeneric: return "generic";
    case SimulatedOrb41::ProbeRead::kKurb: return "kurb";
    case SimulatedOrb41::ProbeRead::kZen41: return "zen41";
  }
  // Reached only by a value outside the enum; the empty name then becomes the key.
  return "";
}

}  // namespace

void SimulatedOrb41::start_serial(const std::string& device) {
  peer_.set_script(ORB_SOURCE_DIR "/tools/orb41_meter.py");
  peer_.start_serial(device);
}

void SimulatedOrb41::start_tcp() {
  peer_.set_script(ORB_SOURCE_DIR "/tools/orb41_meter.py");
  // Always RTU frames inside the TCP stream; this meter offers no Modbus TCP header choice.
  peer_.start_tcp(true);
}

std::string SimulatedOrb41::command(const std::string& fields) {
  return peer_.control(R"({"cmd":"orb41",)" + fields + "}");
}

void SimulatedOrb41::set(const std::vector<std::pair<std::string, double>>& values) {
  QJsonObject o;
  for (const auto& [name, value] : values) o[QString::fromStdString(name)] = value;
  command(R"("set":)" + compact(o));
}

void SimulatedOrb41::set_text(const std::string& name, const std::string& text) {
  QJsonObject o;
  o[QString::fromStdString(name)] = QString::fromStdString(text);
  command(R"("set":)" + compact(o));
}

double SimulatedOrb41::get(const std::string& name) {
  const QJsonObject r = reply_object(command(R"("get":[")" + name + R"("])"));
  return r.value("values").toObject().value(QString::fromStdString(name)).toDouble();
}

std::string SimulatedOrb41::get_text(const std::string& name) {
  const QJsonObject r = reply_object(command(R"("get":[")" + name + R"("])"));
  // A missing or non-text value gives an empty string.
  return r.value("values").toObject().value(QString::fromStdString(name)).toString().toStdString();
}

void SimulatedOrb41::raw(int address, const std::vector<std::uint16_t>& registers) {
  command(R"("raw":)" + compact(meter_json::raw_fields(address, registers)));
}

std::vector<std::uint16_t> SimulatedOrb41::read(int address, int count) {
  return meter_json::registers_of(command(R"("read":)" + compact(meter_json::read_fields(address, count))));
}

void SimulatedOrb41::short_answers(int n) { command(R"("short":)" + std::to_string(n)); }

void SimulatedOrb41::set_neighbour(int unit, const std::vector<NeighbourAnswer>& answers) {
  QJsonObject reads;
  for (const auto& a : answers) {
    const char* name = probe_read_name(a.read);
    if (a.registers.empty()) {
      // An empty register list sends "exception" in place of values for that read.
      reads[name] = "exception";
    } else {
      QJsonArray values;
      // Widened to int so each register goes into the array as a plain JSON number.
      for (const std::uint16_t r : a.registers) values.append(static_cast<int>(r));
      // A ProbeRead given twice keeps its last answer, as its key is overwritten.
      reads[name] = values;
    }
  }
  QJsonObject o;
  o["unit"] = unit;
  // An empty answers list sends an empty object, which removes the neighbour.
  o["answers"] = reads;
  command(R"("neighbour":)" + compact(o));
}

std::vector<std::uint16_t> SimulatedOrb41::text_registers(const std::string& bytes, int count) {
  std::vector<std::uint16_t> out(static_cast<std::size_t>(count), 0);
  // Bytes past 2 * count are dropped; even indexes fill the high byte, odd ones the low. Bytes
  // 0x41 0x42 0x43 with count 3 give 0x4142, 0x4300, 0x0000.
  for (std::size_t i = 0; i < bytes.size() && i / 2 < out.size(); ++i) {
    // Through unsigned char so a byte of 0x80 or more is not sign-extended into the high bits.
    const auto b = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]));
    out[i / 2] = static_cast<std::uint16_t>(out[i / 2] | (i % 2 == 0 ? b << 8 : b));
  }
  return out;
}

}  // namespace orbtest
