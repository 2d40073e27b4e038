#include "tests/support/modem_sim.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <stdexcept>

#include "platform/serial.h"

namespace orbtest {

ModemSim::ModemSim() : device_(dir_.file("modem")) {
  process_.start({ORB_PYTHON, ORB_SOURCE_DIR "/tools/modem_sim.py", "--link", device_});
}

ModemSim::~ModemSim() { process_.stop(); }

void ModemSim::map_com(int com) const {
  if (plat::serial::map_com(com, device_) != plat::serial::kOk) {
    throw std::runtime_error("cannot map COM" + std::to_string(com) + " to the modem");
  }
}

void ModemSim::set_dial_result(const std::string& result, bool split) {
  QJsonObject o;
  o["cmd"] = "dial_result";
  o["result"] = QString::fromStdString(result);
  o["split"] = split;
  process_.command(o);
}

void ModemSim::set_silent(bool silent) {
  QJsonObject o;
  o["cmd"] = "silent";
  o["on"] = silent;
  process_.command(o);
}

void ModemSim::set_meter_port(int port) {
  QJsonObject o;
  o["cmd"] = "meter_port";
  o["port"] = port;
  process_.command(o);
}

std::vector<std::string> ModemSim::commands() {
  std::vector<std::string> out;
  for (const QJsonValue v : process_.command(R"({"cmd":"log"})").value("commands").toArray()) {
    out.push_back(v.toString().toLatin1().toStdString());  // bytes as sent
  }
  return out;
}

void ModemSim::clear_commands() { process_.command(R"({"cmd":"clear_log"})"); }

bool ModemSim::connected() {
  const QJsonObject o = process_.command(R"({"cmd":"state"})");
  if (!o.value("connected").isBool()) throw std::runtime_error("modem simulator: state without \"connected\"");
  return o.value("connected").toBool();
}

int ModemSim::hangups() {
  const QJsonObject o = process_.command(R"({"cmd":"state"})");
  if (!o.value("hangups").isDouble()) throw std::runtime_error("modem simulator: state without \"hangups\"");
  return o.value("hangups").toInt();
}

}  // namespace orbtest
