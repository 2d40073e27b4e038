// Reading the settings store. The first read after the file changed parses
// it whole: ReadStore, by number of keys, should grow with the file, not its
// square; ReadQSettings reads the same keys and values from QSettings' own
// INI file, made by QSettings, after its file changed, for comparison in the
// same run. Later reads look the value up in what was parsed:
// ReadParsedValue.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QSettings>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/registry.h"

namespace reg = plat::registry;

namespace {

std::string temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "registry_bench.XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// A store of `keys` keys, each with a string and a DWORD, in a directory of
// its own (used as XDG_CONFIG_HOME).
class Store {
 public:
  explicit Store(int keys) : dir_(temp_dir()) {
    std::filesystem::create_directories(dir_ + "/orb41-suite");
    std::ofstream out(dir_ + "/orb41-suite/registry.reg", std::ios::binary);
    out << "Windows Registry Editor Version 5.00\n";
    for (int i = 0; i < keys; ++i) {
      char lines[160];
      std::snprintf(lines, sizeof lines,
                    "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Meter %d]\n\"Name\"=\"meter %d\"\n"
                    "\"Address\"=dword:%08x\n",
                    i, i, i % 248);
      out << lines;
    }
    if (!out) throw std::runtime_error("cannot write the store");
  }
  ~Store() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  void use() const { ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1); }

 private:
  std::string dir_;
};

std::string meter_key(int i) { return "SOFTWARE\\ORB41 v 2.1.0\\Meter " + std::to_string(i); }

void ReadStore(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  // Two stores read in turn: every read is the first of its file.
  const Store a(keys);
  const Store b(keys);
  bool first = true;
  for (auto _ : state) {
    (first ? a : b).use();
    first = !first;
    std::string text;
    if (reg::read_string(meter_key(keys - 1), "Name", text) != reg::kOk) state.SkipWithError("value not read");
    benchmark::DoNotOptimize(text);
  }
  state.SetComplexityN(keys);
}
BENCHMARK(ReadStore)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The same keys and values in QSettings' INI form, written by QSettings.
class QSettingsFile {
 public:
  explicit QSettingsFile(int keys) : dir_(temp_dir()), path_(dir_ + "/settings.ini") {
    QSettings s(QString::fromStdString(path_), QSettings::IniFormat);
    for (int i = 0; i < keys; ++i) {
      const QString group = QString("Meter %1").arg(i);
      s.setValue(group + "/Name", QString("meter %1").arg(i));
      s.setValue(group + "/Address", i % 248);
    }
    s.sync();
    if (s.status() != QSettings::NoError) throw std::runtime_error("cannot write the QSettings file");
  }
  ~QSettingsFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  QSettingsFile(const QSettingsFile&) = delete;
  QSettingsFile& operator=(const QSettingsFile&) = delete;
  const std::string& path() const { return path_; }
  // A new time stamp, so that QSettings reads the file again.
  void touch() {
    ++stamp_;
    const timespec times[2] = {{stamp_, 0}, {stamp_, 0}};
    ::utimensat(AT_FDCWD, path_.c_str(), times, 0);
  }

 private:
  std::string dir_;
  std::string path_;
  time_t stamp_ = 1'000'000'000;
};

void ReadQSettings(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  QSettingsFile file(keys);
  const QString path = QString::fromStdString(file.path());
  const QString last = QString("Meter %1/Name").arg(keys - 1);
  for (auto _ : state) {
    state.PauseTiming();
    file.touch();
    state.ResumeTiming();
    const QSettings s(path, QSettings::IniFormat);
    const QString text = s.value(last).toString();
    if (text.isEmpty()) state.SkipWithError("value not read");
    benchmark::DoNotOptimize(text);
  }
  state.SetComplexityN(keys);
}
BENCHMARK(ReadQSettings)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void ReadParsedValue(benchmark::State& state) {
  constexpr int kKeys = 40000;
  const Store store(kKeys);
  store.use();
  std::uint32_t address = 0;
  reg::read_dword(meter_key(0), "Address", address);  // parses
  int i = 0;
  for (auto _ : state) {
    if (reg::read_dword(meter_key(i), "Address", address) != reg::kOk) state.SkipWithError("value not read");
    benchmark::DoNotOptimize(address);
    i = (i + 7919) % kKeys;
  }
}
BENCHMARK(ReadParsedValue)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
