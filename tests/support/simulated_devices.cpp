/*
 * Each simulated device runs a ModbusPeer on its own script and controls it through command().
 * That method stamps the device's name as "cmd" onto the given fields, sends the compact JSON
 * through peer_.control and parses the reply as an object. The script is handed to the peer just
 * before it starts, so it is fixed by the subclass constructor. Subclasses add typed setters and
 * getters that pack values under one key and read the matching key of the reply. Register
 * addresses used as JSON keys are decimal strings.
 */
#include "tests/support/simulated_devices.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace orbtest {

namespace {

// Each uint16 is widened to int, so values 0–65535 keep their value as JSON numbers.
QJsonArray to_array(const std::vector<std::uint16_t>& registers) {
  QJsonArray a;
  for (const std::uint16_t r : registers) a.append(static_cast<int>(r));
  return a;
}

std::vector<std::uint16_t> to_registers(const QJsonValue& v) {
  std::vector<std::uint16_t> out;
  // toInt gives 0 for a non-number; the cast keeps the low 16 bits, so 65536 would read as 0.
  for (const QJsonValue x : v.toArray()) out.push_back(static_cast<std::uint16_t>(x.toInt()));
  return out;
}

// The address and count object shared by read() and coils().
QJsonObject span(int address, int count) {
  QJsonObject o;
  o["address"] = address;
  o["count"] = count;
  return o;
}

// JSON object keys are strings, so address 40001 becomes "40001"; getters look the value up under
// the same string.
QString key(int address) { return QString::number(address); }

}  // namespace

void SimulatedDevice::start_serial(const std::string& device) {
  // The script must be set before the peer starts, since starting launches it.
  peer_.set_script(script_);
  peer_.start_serial(device);
}

void SimulatedDevice::start_tcp() {
  peer_.set_script(script_);
  peer_.start_tcp(true);
}

QJsonObject SimulatedDevice::command(const QJsonObject& fields) {
  QJsonObject o = fields;
  // Overwrites any "cmd" already in `fields`, so the device name always selects the command.
  o["cmd"] = name_;
  const std::string reply = peer_.control(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
  // A reply that is not a JSON object parses to an empty object, so getters then return 0 or empty
  // values.
  return QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
}

void SimulatedDevice::reset() { command({{"reset", true}}); }
void SimulatedDevice::short_answers(int n) { command({{"short", n}}); }
void SimulatedDevice::refuse(bool on) { command({{"refuse", on}}); }

void SimulatedRegisterDevice::raw(int address, const std::vector<std::uint16_t>& registers) {
  QJsonObject o;
  o["address"] = address;
  o["values"] = to_array(registers);
  command({{"raw", o}});
}

std::vector<std::uint16_t> SimulatedRegisterDevice::read(int address, int count) {
  return to_registers(command({{"read", span(address, count)}}).value("registers"));
}

// --- KURB ---------------------------------------------------------------------

void SimulatedKurb::set_swap(bool on) { command({{"swap", on}}); }

void SimulatedKurb::set(const std::vector<std::pair<std::string, double>>& values) {
  QJsonObject o;
  // Names become object keys, so a name given twice keeps only its last value.
  for (const auto& [name, value] : values) o[QString::fromStdString(name)] = value;
  command({{"set", o}});
}

void SimulatedKurb::set_text(const std::string& name, const std::string& text) {
  command({{"set", QJsonObject {{QString::fromStdString(name), QString::fromStdString(text)}}}});
}

double SimulatedKurb::get(const std::string& name) {
  const QString n = QString::fromStdString(name);
  // Asks for one name as an array and reads it back from the "values" object; a missing name reads
  // as 0.0.
  return command({{"get", QJsonArray {n}}}).value("values").toObject().value(n).toDouble();
}

std::string SimulatedKurb::get_text(const std::string& name) {
  const QString n = QString::fromStdString(name);
  return command({{"get", QJsonArray {n}}}).value("values").toObject().value(n).toString().toStdString();
}

std::vector<std::uint16_t> SimulatedKurb::time() {
  // TIME is returned as a register list rather than a number, so both registers arrive as written.
  return to_registers(command({{"get", QJsonArray {"TIME"}}}).value("values").toObject().value("TIME"));
}

// --- ZEN41 --------------------------------------------------------------------

void SimulatedZen41::set_pairs(const std::vector<std::pair<int, std::int32_t>>& pairs) {
  QJsonObject o;
  // The int32 is widened to qint64, so a negative value such as -1 is sent as -1.
  for (const auto& [address, value] : pairs) o[key(address)] = static_cast<qint64>(value);
  command({{"pairs", o}});
}

std::int32_t SimulatedZen41::pair(int address) {
  const QJsonObject r = command({{"get_pairs", QJsonArray {address}}});
  // toInteger reads the whole number, and the cast returns it to a signed 32-bit value.
  return static_cast<std::int32_t>(r.value("pairs").toObject().value(key(address)).toInteger());
}

void SimulatedZen41::set_coils(int address, const std::vector<int>& values) {
  QJsonArray a;
  for (const int v : values) a.append(v);
  QJsonObject o;
  o["address"] = address;
  o["values"] = a;
  command({{"coils", o}});
}

std::vector<int> SimulatedZen41::coils(int address, int count) {
  std::vector<int> out;
  for (const QJsonValue v : command({{"get_coils", span(address, count)}}).value("coils").toArray()) {
    out.push_back(v.toInt());
  }
  return out;
}

std::map<int, int> SimulatedZen41::commands() {
  const QJsonObject r = command({{"commands", true}}).value("commands").toObject();
  std::map<int, int> out;
  // Keys are coil numbers as strings; toInt turns them back, and std::map sorts them numerically.
  for (auto it = r.begin(); it != r.end(); ++it) out[it.key().toInt()] = it.value().toInt();
  return out;
}

// --- Float map ----------------------------------------------------------------

void SimulatedFloatMap::set_base(int base) { command({{"base", base}}); }
void SimulatedFloatMap::set_swap(bool on) { command({{"swap", on}}); }

void SimulatedFloatMap::set_floats(const std::vector<std::pair<int, double>>& floats) {
  QJsonObject o;
  for (const auto& [address, value] : floats) o[key(address)] = value;
  command({{"floats", o}});
}

double SimulatedFloatMap::get_float(int address) {
  const QJsonObject r = command({{"get_floats", QJsonArray {address}}});
  return r.value("floats").toObject().value(key(address)).toDouble();
}

void SimulatedFloatMap::set_counter(int address, std::uint32_t value) {
  // Widened to qint64 so values above 2^31 stay positive, for example 4294967295.
  command({{"counters", QJsonObject {{key(address), static_cast<qint64>(value)}}}});
}

std::uint32_t SimulatedFloatMap::get_counter(int address) {
  const QJsonObject r = command({{"get_counters", QJsonArray {address}}});
  // Cast back to 32 bits unsigned, undoing the widening in set_counter.
  return static_cast<std::uint32_t>(r.value("counters").toObject().value(key(address)).toInteger());
}

}  // namespace orbtest
