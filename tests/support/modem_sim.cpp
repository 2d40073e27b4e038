#include "tests/support/modem_sim.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <stdexcept>

#include "platform/serial.h"

namespace orbtest {

namespace {

// Python starts in a fraction of a second; the margins are for a loaded
// machine.
constexpr double kStartTimeout = 10.0;
constexpr double kReplyTimeout = 5.0;

std::string to_line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

QJsonObject parse_reply(const std::string& line) {
  QJsonParseError err {};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    throw std::runtime_error("modem simulator: unreadable reply: " + line);
  }
  const QJsonObject o = doc.object();
  if (!o.value("ok").toBool()) {
    throw std::runtime_error("modem simulator: " + o.value("error").toString().toStdString());
  }
  return o;
}

}  // namespace

ModemSim::ModemSim() : device_(dir_.file("modem")) {
  process_.start({ORB_PYTHON, ORB_SOURCE_DIR "/tools/modem_sim.py", "--link", device_}, true);
  std::string line;
  const bool got = process_.read_line(line, kStartTimeout);
  if (!got || line.rfind("READY ", 0) != 0) {
    process_.stop();
    throw std::runtime_error(got ? "modem simulator did not start, it said: " + line
                                 : "modem simulator did not start (no READY line; see its messages above)");
  }
}

ModemSim::~ModemSim() { process_.stop(); }

void ModemSim::map_com(int com) const {
  if (plat::serial::map_com(com, device_) != plat::serial::kOk) {
    throw std::runtime_error("cannot map COM" + std::to_string(com) + " to the modem");
  }
}

std::string ModemSim::command(const std::string& json_line) {
  if (!process_.running()) throw std::runtime_error("modem simulator is not running");
  if (!process_.write_line(json_line)) throw std::runtime_error("modem simulator: cannot send " + json_line);
  std::string reply;
  if (!process_.read_line(reply, kReplyTimeout)) throw std::runtime_error("modem simulator: no reply to " + json_line);
  return reply;
}

void ModemSim::set_dial_result(const std::string& result, bool split) {
  QJsonObject o;
  o["cmd"] = "dial_result";
  o["result"] = QString::fromStdString(result);
  o["split"] = split;
  parse_reply(command(to_line(o)));
}

void ModemSim::set_silent(bool silent) {
  QJsonObject o;
  o["cmd"] = "silent";
  o["on"] = silent;
  parse_reply(command(to_line(o)));
}

void ModemSim::set_meter_port(int port) {
  QJsonObject o;
  o["cmd"] = "meter_port";
  o["port"] = port;
  parse_reply(command(to_line(o)));
}

std::vector<std::string> ModemSim::commands() {
  std::vector<std::string> out;
  for (const QJsonValue& v : parse_reply(command(R"({"cmd":"log"})")).value("commands").toArray()) {
    out.push_back(v.toString().toLatin1().toStdString());  // bytes as sent
  }
  return out;
}

void ModemSim::clear_commands() { parse_reply(command(R"({"cmd":"clear_log"})")); }

bool ModemSim::connected() {
  const QJsonObject o = parse_reply(command(R"({"cmd":"state"})"));
  if (!o.value("connected").isBool()) throw std::runtime_error("modem simulator: state without \"connected\"");
  return o.value("connected").toBool();
}

int ModemSim::hangups() {
  const QJsonObject o = parse_reply(command(R"({"cmd":"state"})"));
  if (!o.value("hangups").isDouble()) throw std::runtime_error("modem simulator: state without \"hangups\"");
  return o.value("hangups").toInt();
}

}  // namespace orbtest
