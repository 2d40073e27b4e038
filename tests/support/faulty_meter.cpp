/*
 * Runs the faulty-meter Python program as a child process and checks the test's Modbus calls
 * against it. FaultyMeter starts the program, waits for its "READY <port>" line and reads its
 * JSON-lines log, either whole in log() or a bit at a time in read_new(). value() gives the
 * contents the meter is expected to hold in each register. FaultOracle records each read and write
 * the test makes along with its timing. tally() then matches those records against the meter's
 * log, counting misplaced, lost and wrong data, failures after the line has had time to recover,
 * and calls that took too long.
 */
#include "tests/support/faulty_meter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace orbtest {

namespace {

// Uses stream formatting, so 0.5 becomes "0.5" rather than std::to_string's "0.500000".
std::string numero(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// {function: [(first, last)]} from "f:first-last,...".
std::map<int, std::vector<std::pair<int, int>>> rangos(const std::string& text) {
  // For "3:0x10-0x1F,4:7" this gives {3: [(16, 31)], 4: [(7, 7)]}. Base 0 accepts hexadecimal, an
  // item without a colon is skipped, and a non-numeric part throws from stoi.
  std::map<int, std::vector<std::pair<int, int>>> r;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    const auto dos_puntos = item.find(':');
    if (dos_puntos == std::string::npos) continue;
    const std::string tramo = item.substr(dos_puntos + 1);
    const auto guion = tramo.find('-');
    const int primero = std::stoi(tramo.substr(0, guion), nullptr, 0);
    const int ultimo = guion == std::string::npos ? primero : std::stoi(tramo.substr(guion + 1), nullptr, 0);
    r[std::stoi(item.substr(0, dos_puntos), nullptr, 0)].emplace_back(primero, ultimo);
  }
  return r;
}

std::optional<QJsonObject> entrada(const std::string& line) {
  // Blank or half-written lines are not JSON objects and give nullopt, so callers skip them.
  const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(line));
  if (!d.isObject()) return std::nullopt;
  return d.object();
}

std::vector<QJsonObject> entries(const std::string& path) {
  std::vector<QJsonObject> v;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) {
    if (auto e = entrada(line)) v.push_back(*e);
  }
  return v;
}

// When the fault of entry `e` ended, when it has one.
std::optional<double> fin(const QJsonObject& e) {
  // Only a numeric "end" counts as a fault end.
  if (!e.contains("end") || !e["end"].isDouble()) return std::nullopt;
  return e["end"].toDouble();
}

}  // namespace

double steady_seconds(std::chrono::steady_clock::time_point t) {
  // Seconds since the steady clock's epoch. started_ and every recorded call start use this same
  // measure, so they can be compared with each other.
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

void FaultyMeter::start(std::vector<std::string> where, const FaultMix& mix, double scale, const std::string& functions,
                        const MeterKind& kind) {
  std::vector<std::string> argv = {ORB_PYTHON, std::string(ORB_SOURCE_DIR) + "/tools/faulty_meter.py"};
  argv.insert(argv.end(), where.begin(), where.end());
  const std::vector<std::string> rest = {
      "--log",    dir_.file("meter.log"),     "--seed",      std::to_string(mix.seed),
      "--faulty", std::to_string(mix.faulty), "--late",      mix.late,
      "--scale",  std::to_string(scale),      "--functions", functions};
  argv.insert(argv.end(), rest.begin(), rest.end());
  // Each option is added only when set; a negative clean_after leaves --clean-after out.
  if (mix.script) argv.insert(argv.end(), {"--script", *mix.script});
  if (mix.restarts > 0) argv.insert(argv.end(), {"--restarts", numero(mix.restarts)});
  if (mix.tails > 0) argv.insert(argv.end(), {"--tails", numero(mix.tails)});
  if (mix.clean_after >= 0) argv.insert(argv.end(), {"--clean-after", std::to_string(mix.clean_after)});
  if (kind.ignores) argv.emplace_back("--ignore");
  if (kind.refuses_unknown) argv.emplace_back("--refuse-unknown");
  if (!kind.known.empty()) argv.insert(argv.end(), {"--known", kind.known});
  if (!kind.registers.empty()) argv.insert(argv.end(), {"--registers", kind.registers});
  if (kind.zeros) argv.emplace_back("--zeros");
  if (kind.pieces > 0) argv.insert(argv.end(), {"--pieces", std::to_string(kind.pieces)});
  if (kind.transparent) argv.emplace_back("--transparent");
  if (!kind.units.empty()) argv.insert(argv.end(), {"--units", kind.units});
  if (!kind.refuses.empty()) argv.insert(argv.end(), {"--refuse", kind.refuses});
  if (kind.tail_pause > 0) argv.insert(argv.end(), {"--tail-pause", numero(kind.tail_pause)});
  if (kind.slow > 0) argv.insert(argv.end(), {"--slow", numero(kind.slow)});
  // Taken before the process starts, so started_ is no later than anything the meter then does.
  started_ = steady_seconds(std::chrono::steady_clock::now());
  process_.start(argv, true);
  stopped_ = false;
  std::string line;
  // Python may take long to start on a loaded machine.
  if (!process_.read_line(line, 60.0) || line.rfind("READY ", 0) != 0) {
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
  // stopped_ lets stop run more than once without stopping the process again.
  if (stopped_) return;
  process_.stop();
  stopped_ = true;
}

std::uint16_t FaultyMeter::value(int function, int address, int unit) {
  // Unit U's registers are unit 1's 0x1F00 * (U - 1) registers on.
  // Unsigned: on a bus of many units the address reaches 0xFFFF.
  const auto a = static_cast<std::uint32_t>((address + (unit - 1) * 0x1F00) & 0xFFFF);
  // For function 3, address 0, unit 1: a is 0, so the value is 3 * 10007 + 12345 = 42366.
  return static_cast<std::uint16_t>((a * 40503U + static_cast<std::uint32_t>(function) * 10007U + 12345U) & 0xFFFFU);
}

FaultyMeter::Log FaultyMeter::log(std::optional<double> calls_end) const {
  Log log;
  for (const QJsonObject& e : entries(dir_.file("meter.log"))) {
    // A fault's end, a request's or the meter's own standstill's.
    const auto f = fin(e);
    // A fault end logged by an entry that ran after the test's last call ended is ignored, since
    // no call could see it.
    const bool tras_llamadas = calls_end && e.contains("ran") && e["ran"].toDouble() > *calls_end;
    if (f && !tras_llamadas) log.last_fault_end = std::max(log.last_fault_end.value_or(*f), *f);
    if (e.contains("slow") || e.contains("stall")) ++log.slow;
    // Slow and stall entries are counted above; only entries with "req" count as requests.
    if (!e.contains("req")) continue;
    ++log.requests;
    if (!e["fault"].toString().isEmpty()) ++log.faults;
    if (e.contains("overdue")) ++log.overdue;
    if (!e.contains("write")) continue;
    const QJsonObject w = e["write"].toObject();
    Write x;
    // An entry without "unit" belongs to unit 1.
    x.unit = e.contains("unit") ? e["unit"].toInt() : 1;
    x.function = w["fn"].toInt();
    x.address = w["addr"].toInt();
    for (const auto value : w["values"].toArray()) x.values.push_back(static_cast<std::uint16_t>(value.toInt()));
    log.writes.push_back(x);
  }
  return log;
}

void FaultyMeter::read_new() const {
  std::ifstream in(dir_.file("meter.log"), std::ios::binary);
  if (!in) return;
  // Starts where the previous read ended; partial_ still holds the unfinished line from then.
  in.seekg(offset_);
  std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  offset_ += static_cast<long>(chunk.size());
  partial_ += chunk;
  // Only whole lines: the meter may be writing the last one.
  std::size_t from = 0;
  for (std::size_t nl = partial_.find('\n'); nl != std::string::npos; nl = partial_.find('\n', from)) {
    if (const auto e = entrada(partial_.substr(from, nl - from))) {
      if (e->contains("req")) ++requests_;
      if (const auto f = fin(*e)) last_end_ = std::max(last_end_.value_or(*f), *f);
    }
    from = nl + 1;
  }
  // Keeps only the text after the last newline, which is a line still being written.
  partial_.erase(0, from);
}

bool FaultyMeter::ran_since_now(double timeout_s) {
  // The meter answers "?" with "ALIVE"; other lines are skipped, and each read waits only for the
  // time left.
  if (!process_.write_line("?")) return false;
  const auto hasta = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (std::string line;;) {
    const double queda = std::chrono::duration<double>(hasta - std::chrono::steady_clock::now()).count();
    if (queda <= 0 || !process_.read_line(line, queda)) return false;
    if (line == "ALIVE") return true;
  }
}

std::optional<double> FaultyMeter::last_fault_end_so_far() const {
  read_new();
  return last_end_;
}

int FaultyMeter::requests_so_far() const {
  read_new();
  return requests_;
}

FaultOracle::FaultOracle(const MeterKind& kind, double scale, double exchange_limit)
    : zeros_(kind.zeros), refuses_(rangos(kind.refuses)), scale_(scale), exchange_limit_(exchange_limit) {}

void FaultOracle::read(int unit, int function, int address, int count, bool ok, const std::vector<std::uint16_t>& data,
                       Clock::time_point start, Clock::time_point end) {
  calls_.push_back({false, unit, function, address, count, ok, data, 0, steady_seconds(start),
                    std::chrono::duration<double>(end - start).count()});
}

void FaultOracle::write(int unit, int address, std::uint16_t value, bool ok, Clock::time_point start,
                        Clock::time_point end, int exchanges) {
  // Every write is stored as function 16 with count 1, and its value takes the place of read data.
  calls_.push_back({true,
                    unit,
                    16,
                    address,
                    1,
                    ok,
                    {},
                    value,
                    steady_seconds(start),
                    std::chrono::duration<double>(end - start).count(),
                    exchanges});
}

int FaultOracle::calls_after(double last_fault_end) const {
  // Only calls that start more than kRecoverySeconds (scaled) after the fault end count.
  const double desde = last_fault_end + kRecoverySeconds * scale_;
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.start > desde; }));
}

std::optional<double> FaultOracle::calls_end() const {
  // The calls are made one after the other.
  if (calls_.empty()) return std::nullopt;
  // The calls run one after another, so the last one's end is the end of them all.
  return calls_.back().start + calls_.back().seconds;
}

bool FaultOracle::refused(const Call& c) const {
  const auto it = refuses_.find(c.function);
  if (it == refuses_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const std::pair<int, int>& r) {
    // Overlap test: a read at 10 of 4 registers covers 10 to 13, so it meets a refused range 12 to
    // 20.
    return c.address <= r.second && r.first <= c.address + c.count - 1;
  });
}

std::string FaultOracle::what(const Call& c) {
  const std::string que = c.is_write ? "write of " + std::to_string(c.value) + " at " + std::to_string(c.address)
                                     : "read of function " + std::to_string(c.function) + " at " +
                                           std::to_string(c.address) + " x" + std::to_string(c.count);
  // Unit 1 is left unnamed in messages.
  return c.unit == 1 ? que : que + " of unit " + std::to_string(c.unit);
}

bool FaultOracle::own_data(const Call& c) const {
  // Data of the wrong length never matches.
  if (static_cast<int>(c.data.size()) != c.count) return false;
  for (int k = 0; k < c.count; ++k) {
    // Wraps the address at 0xFFFF, the same way the meter does in value().
    const std::uint16_t v = zeros_ ? 0 : FaultyMeter::value(c.function, (c.address + k) & 0xFFFF, c.unit);
    if (c.data[static_cast<std::size_t>(k)] != v) return false;
  }
  return true;
}

std::vector<std::string> FaultOracle::misplaced(const std::vector<FaultyMeter::Write>& carried_out,
                                                std::set<std::tuple<int, int, std::uint16_t>>& done) const {
  // Each write call writes a value of its own: the value tells the call.
  std::map<std::uint16_t, std::pair<int, int>> destino;
  for (const Call& c : calls_) {
    // Maps each written value to the unit and address it was meant for; a later write of the same
    // value replaces the earlier one.
    if (c.is_write) destino[c.value] = {c.unit, c.address};
  }
  std::vector<std::string> v;
  for (const FaultyMeter::Write& w : carried_out) {
    for (std::size_t k = 0; k < w.values.size(); ++k) {
      const int address = (w.address + static_cast<int>(k)) & 0xFFFF;
      // Every register the meter wrote goes into done, misplaced ones included, so tally can find
      // writes that reported success but never reached the meter.
      done.insert({w.unit, address, w.values[k]});
      const auto it = destino.find(w.values[k]);
      // Reports a value no call wrote, or one that landed at another unit or address.
      if (it == destino.end() || it->second != std::pair<int, int> {w.unit, address}) {
        v.push_back("write of " + std::to_string(w.values[k]) + " carried out at " + std::to_string(address) +
                    (w.unit == 1 ? "" : " of unit " + std::to_string(w.unit)));
      }
    }
  }
  return v;
}

FaultOracle::Tally FaultOracle::tally(const FaultyMeter::Log& log, double started) const {
  Tally t;
  t.overdue = log.overdue;
  t.slow = log.slow;
  std::ostringstream detail;
  auto note = [&](const std::string& what) {
    // Notes stop once the text reaches about 2000 characters, so a long run cannot flood the
    // failure message.
    if (detail.tellp() < 2000) detail << what << "\n";
  };
  std::set<std::tuple<int, int, std::uint16_t>> done;
  for (const std::string& m : misplaced(log.writes, done)) {
    ++t.wrong_writes;
    note(m);
  }
  // From here on every call must succeed: the line has been clean that long.
  const double limpia = log.last_fault_end.value_or(started) + kRecoverySeconds * scale_;
  std::vector<double> times;
  int seguidas = 0;
  for (const Call& c : calls_) {
    ++t.calls;
    times.push_back(c.seconds);
    // Counts failures in a row; any success resets the count to 0.
    seguidas = c.ok ? 0 : seguidas + 1;
    t.longest_failed_run = std::max(t.longest_failed_run, seguidas);
    // A call may take its exchanges times the per-exchange limit, scaled, plus slack. Every excess
    // is counted, but only the first three are noted.
    if (exchange_limit_ > 0 && c.seconds > c.exchanges * exchange_limit_ * scale_ + kCallSlackReal &&
        ++t.over_time <= 3) {
      // Dividing by scale_ reports the time in the meter's line time.
      note("call " + std::to_string(t.calls - 1) + " (" + what(c) + ") took " + std::to_string(c.seconds / scale_) +
           " s of line time, more than " + std::to_string(c.exchanges * exchange_limit_) + " s");
    }
    // Only reads can be refused; a write's failure always counts against the line.
    const bool rechazada = !c.is_write && refused(c);
    if (c.start > limpia) ++t.recovery_calls;
    // The first few: a line that never comes back fails every call.
    if (c.start > limpia && !c.ok && !rechazada && ++t.recovery_violations <= 3) {
      note("call " + std::to_string(t.calls - 1) + " (" + what(c) + ") began " +
           std::to_string((c.start - limpia) / scale_ + kRecoverySeconds) +
           " s of line time after the last fault and failed");
    }
    // The checks are tried in order and each call counts under at most one: a failed call, a
    // successful write the meter never carried out, a successful read of a refused range, or a
    // read that returned the wrong data.
    if (!c.ok) {
      ++t.failed;
      if (!rechazada) ++t.failed_other;
    } else if (c.is_write && done.count({c.unit, c.address, c.value}) == 0) {
      ++t.lost_writes;
      note(what(c) + " done, never carried out");
    } else if (rechazada) {
      ++t.wrong_reads;
      note(what(c) + " succeeded, though the meter refuses it");
    } else if (!c.is_write && !own_data(c)) {
      ++t.wrong_reads;
      note(what(c) + " returned another's data");
    }
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    // With an even count this takes the upper middle value; for 4 times it takes index 2.
    t.median_s = times[times.size() / 2];
    t.max_s = times.back();
  }
  t.detail = detail.str();
  return t;
}

}  // namespace orbtest
