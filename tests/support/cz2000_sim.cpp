/*
 * Drives a Python CZ2000 simulator running as a child process and reached through a JsonLinePeer.
 * The constructor starts the program and hands it a device path inside its own temporary
 * directory. map_com points a COM number at that device. Each setter sends one JSON command that
 * replaces that part of the simulator's behaviour, and commands fetches the simulator's command
 * log, turning its JSON into Command values.
 */
#include "tests/support/cz2000_sim.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <stdexcept>

#include "platform/serial.h"

namespace orbtest {

// dir_ is declared before device_, so the directory exists when device_ takes its path from it;
// the simulator gets that path as its --link argument.
Cz2000Sim::Cz2000Sim() : device_(dir_.file("cz2000")) {
  process_.start({ORB_PYTHON, ORB_SOURCE_DIR "/tools/cz2000_sim.py", "--link", device_});
}

Cz2000Sim::~Cz2000Sim() { process_.stop(); }

void Cz2000Sim::map_com(int com) const {
  // Any result other than kOk throws, so a test never runs against a COM port that is not mapped
  // to the simulator.
  if (plat::serial::map_com(com, device_) != plat::serial::kOk) {
    throw std::runtime_error("cannot map COM" + std::to_string(com) + " to the CZ2000 simulator");
  }
}

void Cz2000Sim::set_access_code(const std::string& code) {
  QJsonObject o;
  o["cmd"] = "access_code";
  o["code"] = QString::fromStdString(code);
  process_.command(o);
}

void Cz2000Sim::set_login_field(const std::string& field) {
  QJsonObject o;
  o["cmd"] = "login";
  o["field"] = QString::fromStdString(field);
  process_.command(o);
}

// All pages go in one command, keyed by page number.
void Cz2000Sim::set_pages(const std::map<int, Page>& pages) {
  QJsonObject all;
  for (const auto& [n, page] : pages) {
    QJsonArray records;
    for (const Record& r : page.records) {
      QJsonObject o;
      o["counter"] = r.counter;
      o["reading"] = r.reading;
      o["bad_crc"] = r.bad_crc;
      records.append(o);
    }
    QJsonObject p;
    p["start"] = page.start;
    p["prefix"] = QString::fromStdString(page.prefix);
    p["records"] = records;
    // JSON object keys are strings, so page 3 is sent under "3".
    all[QString::number(n)] = p;
  }
  QJsonObject o;
  o["cmd"] = "pages";
  o["pages"] = all;
  process_.command(o);
}

void Cz2000Sim::set_fault(const std::string& kind) {
  QJsonObject o;
  o["cmd"] = "fault";
  o["kind"] = QString::fromStdString(kind);
  process_.command(o);
}

std::vector<Cz2000Sim::Command> Cz2000Sim::commands() {
  std::vector<Command> out;
  // The reply to the "log" command carries the logged commands as an array under "commands".
  for (const QJsonValue v : process_.command(R"({"cmd":"log"})").value("commands").toArray()) {
    const QJsonObject o = v.toObject();
    Command c;
    // toLatin1 turns each character into one byte for std::string.
    c.command = o.value("command").toString().toLatin1().toStdString();
    c.raw = o.value("raw").toString().toLatin1().toStdString();
    c.crc_ok = o.value("crc_ok").toBool();
    c.baud = o.value("baud").toInt();
    c.stop_bits = o.value("stop_bits").toInt();
    out.push_back(c);
  }
  return out;
}

// Empties the simulator's command log, so a later commands() call returns only what came after
// this call.
void Cz2000Sim::clear_log() { process_.command(R"({"cmd":"clear_log"})"); }

}  // namespace orbtest
