/*
 * Runs the modem simulator script as a child process, linked to a device path in a temporary
 * directory, and steers it with JSON control commands, each an object with a "cmd" field. The
 * constructor starts the simulator at once, so device() and map_com() can be used immediately; the
 * destructor stops it. The query methods read "log" and "state" replies and throw when fields are
 * missing or do not match. catch_up() pairs a control command with the program's serial input
 * queue, so it can wait until the simulator's answers have arrived.
 */
#include "tests/support/modem_sim.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <stdexcept>

#include "platform/serial.h"
#include "tests/support/within.h"

namespace orbtest {

// device_ can use dir_ here because dir_ is declared, and so constructed, before it.
ModemSim::ModemSim() : device_(dir_.file("modem")) {
  process_.start({ORB_PYTHON, ORB_SOURCE_DIR "/tools/modem_sim.py", "--link", device_});
}

ModemSim::~ModemSim() { process_.stop(); }

void ModemSim::map_com(int com) const {
  // On failure this throws with the COM number in the message, e.g. "cannot map COM3 to the
  // modem".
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

void ModemSim::set_echo(bool on) {
  QJsonObject o;
  o["cmd"] = "echo";
  o["on"] = on;
  process_.command(o);
}

void ModemSim::set_reply_delay(double seconds) {
  QJsonObject o;
  o["cmd"] = "reply_delay";
  o["seconds"] = seconds;
  process_.command(o);
}

void ModemSim::set_noise(int bytes) {
  QJsonObject o;
  o["cmd"] = "noise";
  o["bytes"] = bytes;
  process_.command(o);
}

void ModemSim::answer_only(int n) {
  QJsonObject o;
  o["cmd"] = "answer_lines";
  o["n"] = n;
  process_.command(o);
}

// The reply is ignored: the command is sent only for the ordering it gives.
void ModemSim::wait_read() {
  // The simulator reads the line before it answers a control line.
  QJsonObject o;
  o["cmd"] = "state";
  process_.command(o);
}

void ModemSim::catch_up(int com) {
  const bool open = plat::serial::is_open(com);
  const int before = open ? plat::serial::in_queue_length(com) : -1;
  const int written = process_.command(R"({"cmd":"catch_up"})").value("written").toInt();
  if (before < 0 || written <= 0) return;
  // Example: with 3 bytes queued and 5 written, this waits until the queue holds 8 bytes, with a
  // limit of 10. It returns either way.
  within(10, [&] { return plat::serial::in_queue_length(com) >= before + written; });
}

void ModemSim::say(const std::string& text) {
  QJsonObject o;
  o["cmd"] = "say";
  // Latin-1 maps each byte to one character, and the explicit size keeps embedded NULs, so any
  // bytes pass through.
  o["text"] = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  process_.command(o);
}

std::vector<ModemSim::Line> ModemSim::lines() {
  const QJsonObject o = process_.command(R"({"cmd":"log"})");
  const QJsonArray times = o.value("times").toArray();
  const QJsonArray formats = o.value("lines").toArray();
  // The two arrays are parallel, and entry i of each describes the same command line.
  if (times.size() != formats.size()) throw std::runtime_error("modem simulator: times and lines differ in count");
  std::vector<Line> out;
  for (qsizetype i = 0; i < times.size(); ++i) {
    const QJsonObject f = formats[i].toObject();
    out.push_back(Line {times[i].toDouble(), f.value("baud").toInt(), f.value("stop_bits").toInt()});
  }
  return out;
}

std::vector<std::string> ModemSim::commands() {
  std::vector<std::string> out;
  for (const QJsonValue v : process_.command(R"({"cmd":"log"})").value("commands").toArray()) {
    // Converting back to Latin-1 recovers the original bytes one for one.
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
  // Qt holds every JSON number as a double, so isDouble() is the check for "is a number".
  if (!o.value("hangups").isDouble()) throw std::runtime_error("modem simulator: state without \"hangups\"");
  return o.value("hangups").toInt();
}

}  // namespace orbtest
