/*
 * Drives the relay peer script through one JsonLinePeer process: each call becomes a JSON command
 * with a "cmd" field, and the fields of its reply are read back into C++ values. start_server or
 * start_client must run first, because every other method sends through the same process_. Text
 * crosses as Latin-1, so each byte of a std::string travels as one character. Background jobs
 * (flood, churn, steady, pester) are started by one command and polled by a paired one whose reply
 * is read by progress().
 */
#include "tests/support/relay_peer.h"

#include <QJsonValue>
#include <QString>

namespace orbtest {

namespace {

// Each int becomes a JSON number. Callers check for an empty vector first, so an empty split is
// never sent as an empty array.
QJsonArray enteros(const std::vector<int>& v) {
  QJsonArray a;
  for (const int x : v) a.append(x);
  return a;
}

// Latin-1 maps each byte 0–255 to one character, so NULs and high bytes in `s` survive the trip.
// Passing the size keeps embedded NULs that a C string would cut off.
QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// Undoes latin1(); a missing or non-string field gives an empty string.
std::string de_latin1(const QJsonValue& v) { return v.toString().toLatin1().toStdString(); }

// "done" arrives as a JSON number and is cast to long long. Missing fields give 0, false and an
// empty error.
RelayPeer::Progress progress(const QJsonObject& r) {
  return {static_cast<long long>(r["done"].toDouble()), r["running"].toBool(), r["error"].toString().toStdString()};
}

}  // namespace

void RelayPeer::start_server() {
  // The text that start() returns is parsed as the server's port; std::stoi throws if it does not
  // begin with a number.
  port_ = std::stoi(process_.start({ORB_PYTHON, std::string(ORB_SOURCE_DIR) + "/tools/relay_peer.py", "server"}));
}

void RelayPeer::start_client() {
  process_.start({ORB_PYTHON, std::string(ORB_SOURCE_DIR) + "/tools/relay_peer.py", "client"});
}

void RelayPeer::script(const std::vector<Reply>& replies) {
  QJsonArray list;
  for (const Reply& r : replies) {
    QJsonObject o;
    if (r.silent) o["silent"] = true;
    if (r.close) o["close"] = true;
    // A silent or closing reply carries no text, only its flag.
    if (!r.silent && !r.close) o["text"] = latin1(r.text);
    // Split, gap and delay are left out when empty or not positive, so a plain reply sends only
    // "text".
    if (!r.split.empty()) o["split"] = enteros(r.split);
    if (r.gap_s > 0) o["gap"] = r.gap_s;
    if (r.delay_s > 0) o["delay"] = r.delay_s;
    list.append(o);
  }
  process_.command(QJsonObject {{"cmd", "script"}, {"replies", list}});
}

std::vector<std::string> RelayPeer::lines() {
  const QJsonObject r = process_.command(R"({"cmd":"lines"})");
  std::vector<std::string> out;
  for (const auto& v : r["lines"].toArray()) out.push_back(de_latin1(v));
  return out;
}

void RelayPeer::close_all() { process_.command(R"({"cmd":"close"})"); }

int RelayPeer::connect(int port, const std::string& source, bool reading) {
  QJsonObject c {{"cmd", "connect"}, {"port", port}, {"reading", reading}};
  // An empty source sends no "source" field at all.
  if (!source.empty()) c["source"] = QString::fromStdString(source);
  return process_.command(c)["id"].toInt();
}

std::string RelayPeer::request(int id, int com, int speed, long long phone, const std::vector<int>& bytes,
                               const std::vector<int>& split, double gap_s) {
  QJsonObject c {{"cmd", "request"}, {"id", id},       {"com", com},
                 {"speed", speed},   {"phone", phone}, {"bytes", enteros(bytes)}};
  if (!split.empty()) c["split"] = enteros(split);
  if (gap_s > 0) c["gap"] = gap_s;
  // The reply's "line" field holds the request line as it was sent.
  return de_latin1(process_.command(c)["line"]);
}

void RelayPeer::send(int id, const std::string& text, bool nul, const std::vector<int>& split, double gap_s,
                     bool shut) {
  QJsonObject c {{"cmd", "send"}, {"id", id}, {"text", latin1(text)}, {"nul", nul}, {"shut", shut}};
  if (!split.empty()) c["split"] = enteros(split);
  if (gap_s > 0) c["gap"] = gap_s;
  process_.command(c);
}

RelayPeer::Answers RelayPeer::answers(int id) {
  const QJsonObject r = process_.command(QJsonObject {{"cmd", "answers"}, {"id", id}});
  Answers a;
  for (const auto& v : r["answers"].toArray()) a.answers.push_back(de_latin1(v));
  a.rest = de_latin1(r["rest"]);
  a.closed = r["closed"].toBool();
  return a;
}

void RelayPeer::close(int id) { process_.command(QJsonObject {{"cmd", "close"}, {"id", id}}); }

int RelayPeer::reconnect(int id, int port, bool half) {
  return process_.command(QJsonObject {{"cmd", "reconnect"}, {"id", id}, {"port", port}, {"half", half}})["id"].toInt();
}

void RelayPeer::flood(int id, long long bytes, char fill) {
  // The byte count goes as a double, because JSON numbers are doubles; counts up to 2^53 stay
  // exact.
  process_.command(QJsonObject {
      {"cmd", "flood"}, {"id", id}, {"bytes", static_cast<double>(bytes)}, {"fill", latin1(std::string(1, fill))}});
}

RelayPeer::Progress RelayPeer::flooded(int id) {
  return progress(process_.command(QJsonObject {{"cmd", "flooded"}, {"id", id}}));
}

void RelayPeer::churn(int port, int count) {
  process_.command(QJsonObject {{"cmd", "churn"}, {"port", port}, {"count", count}});
}

RelayPeer::Progress RelayPeer::churned() { return progress(process_.command(R"({"cmd":"churned"})")); }

void RelayPeer::steady(int port, int count, double gap_s, int com, int speed, const std::vector<int>& bytes) {
  process_.command(QJsonObject {{"cmd", "steady"},
                                {"port", port},
                                {"count", count},
                                {"gap", gap_s},
                                {"com", com},
                                {"speed", speed},
                                {"bytes", enteros(bytes)}});
}

RelayPeer::Steady RelayPeer::steadied() {
  const QJsonObject r = process_.command(R"({"cmd":"steadied"})");
  // The progress fields and the lists come from the same reply, so they describe one moment of the
  // background client.
  Steady s {progress(r), {}, {}};
  for (const auto& t : r["times"].toArray()) s.times.push_back(t.toDouble());
  for (const auto& a : r["answers"].toArray()) s.answers.push_back(de_latin1(a));
  return s;
}

void RelayPeer::pester(int port, double seconds, int drops) {
  process_.command(QJsonObject {{"cmd", "pester"}, {"port", port}, {"seconds", seconds}, {"drops", drops}});
}

RelayPeer::Progress RelayPeer::pestered() { return progress(process_.command(R"({"cmd":"pestered"})")); }

}  // namespace orbtest
