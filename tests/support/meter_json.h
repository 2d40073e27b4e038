// The JSON pieces the typed wrappers of the simulated meters build their
// control commands from and read their replies with.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cstdint>
#include <string>
#include <vector>

namespace orbtest::meter_json {

inline QJsonObject reply_object(const std::string& line) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

inline std::string compact(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

inline QJsonArray array_of(const std::vector<std::uint16_t>& registers) {
  QJsonArray values;
  for (const std::uint16_t r : registers) values.append(static_cast<int>(r));
  return values;
}

// The fields of a "raw" command (registers set from `address` on) and of a
// "read" command (`count` registers from `address`).
inline QJsonObject raw_fields(int address, const std::vector<std::uint16_t>& registers) {
  QJsonObject o;
  o["address"] = address;
  o["values"] = array_of(registers);
  return o;
}
inline QJsonObject read_fields(int address, int count) {
  QJsonObject o;
  o["address"] = address;
  o["count"] = count;
  return o;
}

// The registers of a "read" command's reply.
inline std::vector<std::uint16_t> registers_of(const std::string& reply) {
  std::vector<std::uint16_t> out;
  for (const auto& v : reply_object(reply).value("registers").toArray()) {
    out.push_back(static_cast<std::uint16_t>(v.toInt()));
  }
  return out;
}

}  // namespace orbtest::meter_json
