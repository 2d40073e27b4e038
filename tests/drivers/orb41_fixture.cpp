/*
 * Drives the ORB41 meter tests over a pseudo-terminal pair or TCP. SimulatedOrb41 turns each setup
 * or query into one JSON control message with "cmd":"orb41" for its peer and reads values back
 * from the JSON reply. Orb41Link speeds up I/O waits in SetUp and opens either the simulated meter
 * or a ScriptedMeter on the same mapped COM port. It leaves host_ and tport_ as the tests pass
 * them to the readers. scripted_requests reports what the scripted meter received, with
 * back-to-back repeats merged.
 */
#include "tests/drivers/orb41_fixture.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <stdexcept>

#include "platform/sys.h"
#include "vexa/programa.h"

namespace orbtest {

namespace {

// Unparsable or non-object text gives an empty object, so get yields 0.0 and get_text an empty
// string.
QJsonObject reply_object(const std::string& line) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

std::string compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

}  // namespace

void SimulatedOrb41::start_serial(const std::string& device) {
  peer_.set_script_args({"--map", "orb41"});
  peer_.start_serial(device);
}

void SimulatedOrb41::start_tcp() {
  peer_.set_script_args({"--map", "orb41"});
  peer_.start_tcp(true);
}

// `fields` must be one or more "key":value members with no braces, since they are spliced after
// the opening member.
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
  return r.value("values").toObject().value(QString::fromStdString(name)).toString().toStdString();
}

void SimulatedOrb41::raw(int address, const std::vector<std::uint16_t>& registers) {
  QJsonArray values;
  // Each register goes out as a JSON integer from 0 to 65535.
  for (const std::uint16_t r : registers) values.append(static_cast<int>(r));
  QJsonObject o;
  o["address"] = address;
  o["values"] = values;
  command(R"("raw":)" + compact(o));
}

std::vector<std::uint16_t> SimulatedOrb41::read(int address, int count) {
  QJsonObject o;
  o["address"] = address;
  o["count"] = count;
  const QJsonObject r = reply_object(command(R"("read":)" + compact(o)));
  std::vector<std::uint16_t> out;
  // A reply without "registers" gives an empty vector.
  for (const auto& v : r.value("registers").toArray()) out.push_back(static_cast<std::uint16_t>(v.toInt()));
  return out;
}

void SimulatedOrb41::short_answers(int n) { command(R"("short":)" + std::to_string(n)); }

void Orb41Link::SetUp() {
  VexaProgram::SetUp();
  VEXA_Visualiza_errores_comunicacion = 0;
  // Silent meters need not be waited for in full.
  plat::sys::set_io_time_scale(0.05);
}

void Orb41Link::TearDown() {
  // The scripted meter goes first, and the clock is set back to automatic because a TCP meter left
  // it manual.
  scripted_.reset();
  plat::sys::clock_set_manual(false);
  VexaProgram::TearDown();
}

void Orb41Link::open_meter(Line line) {
  if (line == Line::kSerial) {
    pair_ = std::make_unique<PtyPair>();
    pair_->map_com(kCom);
    meter_.start_serial(pair_->peer_end());
    host_.clear();
    // An empty host and port 0 are what the tests pass for the serial line.
    tport_ = 0;
  } else {
    meter_.start_tcp();
    host_ = "127.0.0.1";
    tport_ = meter_.tcp_port();
    // Each TCP request has a connection of its own, so the engine's fixed
    // pauses around it protect nothing here: the manual clock skips them.
    plat::sys::clock_set_manual(true);
  }
}

void Orb41Link::open_scripted(std::vector<ScriptedMeter::Answer> script) {
  scripted_.reset();
  // The existing pair and its COM mapping are reused, so a later script talks on the same port.
  if (!pair_) {
    pair_ = std::make_unique<PtyPair>();
    pair_->map_com(kCom);
  }
  scripted_ = std::make_unique<ScriptedMeter>(pair_->peer_end(), std::move(script));
  host_.clear();
  tport_ = 0;
}

std::vector<std::vector<std::uint8_t>> Orb41Link::scripted_requests() {
  std::vector<std::vector<std::uint8_t>> out;
  for (auto rq : scripted_->requests()) {
    // The last two bytes of each frame are dropped, so an 8-byte frame compares as 6. Equal frames
    // in a row are kept once, so a repeated request counts as one.
    if (rq.size() >= 2) rq.resize(rq.size() - 2);
    if (out.empty() || out.back() != rq) out.push_back(std::move(rq));
  }
  return out;
}

}  // namespace orbtest
