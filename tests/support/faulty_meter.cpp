#include "tests/support/faulty_meter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>

namespace orbtest {

void FaultyMeter::start(std::vector<std::string> where, const FaultMix& mix, double scale, const std::string& functions,
                        const MeterKind& kind) {
  std::vector<std::string> argv = {ORB_PYTHON, std::string(ORB_SOURCE_DIR) + "/tools/faulty_meter.py"};
  argv.insert(argv.end(), where.begin(), where.end());
  const std::vector<std::string> rest = {
      "--log",    dir_.file("meter.log"),     "--seed",      std::to_string(mix.seed),
      "--faulty", std::to_string(mix.faulty), "--late",      mix.late,
      "--scale",  std::to_string(scale),      "--functions", functions};
  argv.insert(argv.end(), rest.begin(), rest.end());
  if (mix.script) argv.insert(argv.end(), {"--script", *mix.script});
  if (kind.ignores) argv.emplace_back("--ignore");
  if (!kind.known.empty()) argv.insert(argv.end(), {"--known", kind.known});
  if (!kind.registers.empty()) argv.insert(argv.end(), {"--registers", kind.registers});
  if (kind.zeros) argv.emplace_back("--zeros");
  if (kind.pieces > 0) argv.insert(argv.end(), {"--pieces", std::to_string(kind.pieces)});
  if (kind.transparent) argv.emplace_back("--transparent");
  process_.start(argv, true);
  stopped_ = false;
  std::string line;
  if (!process_.read_line(line, 20.0) || line.rfind("READY ", 0) != 0) {
    throw std::runtime_error("the faulty meter did not start: " + line);
  }
  port_ = std::stoi(line.substr(6));
}

void FaultyMeter::start_serial(const std::string& device, const FaultMix& mix, double scale,
                               const std::string& functions, const MeterKind& kind) {
  start({"--serial", device}, mix, scale, functions, kind);
}

void FaultyMeter::start_tcp(const FaultMix& mix, double scale, const std::string& functions, const MeterKind& kind) {
  start({"--tcp", "0"}, mix, scale, functions, kind);
}

void FaultyMeter::stop() {
  if (stopped_) return;
  process_.stop();
  stopped_ = true;
}

std::uint16_t FaultyMeter::value(int function, int address) {
  return static_cast<std::uint16_t>((address * 40503 + function * 10007 + 12345) & 0xFFFF);
}

namespace {

std::vector<QJsonObject> entries(const std::string& path) {
  std::vector<QJsonObject> v;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) {
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    if (d.isObject()) v.push_back(d.object());
  }
  return v;
}

}  // namespace

std::vector<FaultyMeter::Write> FaultyMeter::writes() const {
  std::vector<Write> v;
  for (const QJsonObject& e : entries(dir_.file("meter.log"))) {
    if (!e.contains("write")) continue;
    const QJsonObject w = e["write"].toObject();
    Write x;
    x.function = w["fn"].toInt();
    x.address = w["addr"].toInt();
    for (const auto value : w["values"].toArray()) x.values.push_back(static_cast<std::uint16_t>(value.toInt()));
    v.push_back(x);
  }
  return v;
}

int FaultyMeter::requests() const { return static_cast<int>(entries(dir_.file("meter.log")).size()); }

void FaultOracle::read(int function, int address, int count, bool ok, const std::vector<std::uint16_t>& data,
                       double seconds) {
  calls_.push_back({false, function, address, count, ok, data, 0, seconds});
}

void FaultOracle::write(int address, std::uint16_t value, bool ok, double seconds) {
  calls_.push_back({true, 16, address, 1, ok, {}, value, seconds});
}

FaultOracle::Tally FaultOracle::tally(const std::vector<FaultyMeter::Write>& carried_out) const {
  Tally t;
  std::ostringstream detail;
  auto note = [&](const std::string& what) {
    if (detail.tellp() < 2000) detail << what << "\n";
  };
  // Each write call writes a value of its own: the value tells the call.
  std::map<std::uint16_t, int> address_of;
  for (const Call& c : calls_) {
    if (c.is_write) address_of[c.value] = c.address;
  }
  std::map<std::pair<int, std::uint16_t>, int> done;
  for (const FaultyMeter::Write& w : carried_out) {
    for (std::size_t k = 0; k < w.values.size(); ++k) {
      const int address = (w.address + static_cast<int>(k)) & 0xFFFF;
      ++done[{address, w.values[k]}];
      const auto it = address_of.find(w.values[k]);
      if (it == address_of.end() || it->second != address) {
        ++t.wrong_writes;
        note("write of " + std::to_string(w.values[k]) + " carried out at " + std::to_string(address));
      }
    }
  }
  std::vector<double> times;
  for (const Call& c : calls_) {
    ++t.calls;
    times.push_back(c.seconds);
    if (!c.ok) {
      ++t.failed;
      continue;
    }
    if (c.is_write) {
      if (done.count({c.address, c.value}) == 0) {
        ++t.lost_writes;
        note("write of " + std::to_string(c.value) + " at " + std::to_string(c.address) + " done, never carried out");
      }
      continue;
    }
    bool own = static_cast<int>(c.data.size()) == c.count;
    for (int k = 0; own && k < c.count; ++k) {
      const std::uint16_t v = zeros_ ? 0 : FaultyMeter::value(c.function, (c.address + k) & 0xFFFF);
      own = c.data[static_cast<std::size_t>(k)] == v;
    }
    if (!own) {
      ++t.wrong_reads;
      note("read of function " + std::to_string(c.function) + " at " + std::to_string(c.address) + " x" +
           std::to_string(c.count) + " returned another's data");
    }
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    t.median_s = times[times.size() / 2];
    t.max_s = times.back();
  }
  t.detail = detail.str();
  return t;
}

}  // namespace orbtest
