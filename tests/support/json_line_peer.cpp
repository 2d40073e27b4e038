/*
 * Runs a helper process that speaks one JSON line per command. start() waits for its READY line,
 * send() returns the raw reply, and check() turns it into an object or an exception. command()
 * joins send() and check() into one call. Every failure throws std::runtime_error naming the peer.
 */
#include "tests/support/json_line_peer.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <stdexcept>

namespace orbtest {

namespace {

// Python (and pymodbus) start in a fraction of a second; the margins are for
// a loaded machine.
constexpr double kStartTimeout = 10.0;
constexpr double kReplyTimeout = 5.0;

}  // namespace

std::string JsonLinePeer::start(const std::vector<std::string>& argv) {
  process_.start(argv, true);
  std::string line;
  const bool got = process_.read_line(line, kStartTimeout);
  const std::string prefix = "READY ";
  // rfind with position 0 tests only whether the line begins with the prefix. Stopping first keeps
  // the child from outliving the throw.
  if (!got || line.rfind(prefix, 0) != 0) {
    process_.stop();
    throw std::runtime_error(got ? name_ + " did not start, it said: " + line
                                 : name_ + " did not start (no READY line; see its messages above)");
  }
  // For example, "READY 5020" returns "5020".
  return line.substr(prefix.size());
}

std::string JsonLinePeer::send(const std::string& json_line) {
  if (!process_.running()) throw std::runtime_error(name_ + " is not running");
  if (!process_.write_line(json_line)) throw std::runtime_error(name_ + ": cannot send " + json_line);
  std::string reply;
  if (!process_.read_line(reply, kReplyTimeout)) throw std::runtime_error(name_ + ": no reply to " + json_line);
  return reply;
}

QJsonObject JsonLinePeer::command(const QJsonObject& command) {
  // Compact JSON holds no newline, which the one-line protocol needs.
  return this->command(QJsonDocument(command).toJson(QJsonDocument::Compact).toStdString());
}

QJsonObject JsonLinePeer::check(const std::string& reply) const {
  QJsonParseError err {};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(reply), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    throw std::runtime_error(name_ + ": unreadable reply: " + reply);
  }
  QJsonObject o = doc.object();
  // A reply without "ok" counts as failed.
  if (!o.value("ok").toBool()) throw std::runtime_error(name_ + ": " + o.value("error").toString().toStdString());
  return o;
}

}  // namespace orbtest
