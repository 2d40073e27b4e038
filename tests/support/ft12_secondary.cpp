/*
 * Drives the FT1.2 secondary tool through a JSON-line peer. A constructor starts it either on a
 * device path in its own temporary directory or on TCP. script() sends the answers it will give,
 * frames() fetches and unpacks the frames it logged, and clear() and stall() change its state. Hex
 * fields become byte vectors, and an absent control or address becomes -1.
 */
#include "tests/support/ft12_secondary.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <stdexcept>

#include "platform/serial.h"

namespace orbtest {

namespace {

// A missing or empty field gives no bytes.
std::vector<unsigned char> from_hex(const QJsonValue& v) {
  const QByteArray b = QByteArray::fromHex(v.toString().toLatin1());
  return {b.begin(), b.end()};
}

}  // namespace

Ft12Secondary::Ft12Secondary() : device_(dir_.file("ft12")) {
  process_.start({ORB_PYTHON, ORB_SOURCE_DIR "/tools/ft12_secondary.py", "--link", device_});
}

Ft12Secondary::Ft12Secondary(Tcp) {
  // In TCP mode the READY line carries the port; std::stoi throws if it does not begin with a
  // number.
  port_ = std::stoi(process_.start({ORB_PYTHON, ORB_SOURCE_DIR "/tools/ft12_secondary.py", "--tcp"}));
}

Ft12Secondary::~Ft12Secondary() { process_.stop(); }

void Ft12Secondary::map_com(int com) const {
  // A TCP secondary has no device path, so mapping fails there just as when the platform call
  // fails.
  if (device_.empty() || plat::serial::map_com(com, device_) != plat::serial::kOk) {
    throw std::runtime_error("cannot map COM" + std::to_string(com) + " to the FT1.2 secondary");
  }
}

void Ft12Secondary::script(const std::vector<Answer>& answers) {
  QJsonArray list;
  for (const Answer& a : answers) {
    QJsonObject o;
    o["kind"] = QString::fromStdString(a.kind);
    // The one value goes out as length, control and count alike, so a single field serves
    // whichever kind the answer is.
    o["length"] = a.value;
    o["control"] = a.value;
    o["count"] = a.value;
    o["delay"] = a.delay_s;
    o["hex"] = QString::fromStdString(a.hex);
    list.append(o);
  }
  QJsonObject o;
  o["cmd"] = "script";
  o["answers"] = list;
  process_.command(o);
}

std::vector<Ft12Secondary::Frame> Ft12Secondary::frames() {
  std::vector<Frame> out;
  for (const QJsonValue v : process_.command(R"({"cmd":"frames"})").value("frames").toArray()) {
    const QJsonObject o = v.toObject();
    Frame f;
    f.kind = o.value("kind").toString().toStdString();
    f.bytes = from_hex(o.value("hex"));
    // -1 stands for a frame without this field, as the Frame defaults do.
    f.control = o.value("control").toInt(-1);
    f.address = o.value("address").toInt(-1);
    f.data = from_hex(o.value("data"));
    f.checksum_ok = o.value("checksum_ok").toBool();
    f.end_ok = o.value("end_ok").toBool();
    f.cr = o.value("cr").toBool();
    const QJsonObject line = o.value("line").toObject();
    f.baud = line.value("baud").toInt();
    f.data_bits = line.value("data_bits").toInt();
    f.parity = line.value("parity").toString().toStdString();
    f.stop_bits = line.value("stop_bits").toInt();
    out.push_back(f);
  }
  return out;
}

void Ft12Secondary::clear() { process_.command(R"({"cmd":"clear"})"); }

void Ft12Secondary::stall(bool on) {
  QJsonObject o;
  o["cmd"] = "stall";
  o["on"] = on;
  process_.command(o);
}

}  // namespace orbtest
