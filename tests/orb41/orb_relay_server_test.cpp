// tools/orb_relay_server in its own process as its clients may treat it:
// thousands of quick conversations, a burst of them from one address, a
// gigabyte without a line end, clients past its descriptor limit, a log it
// cannot open again, and the ways it cannot start. Its clients are
// the independent relay clients of tools/relay_peer.py; a pymodbus meter on
// a pseudo-terminal owns the line behind it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ini.h"
#include "platform/registry.h"

#include "tests/support/child_process.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/proc_status.h"
#include "tests/support/pty_pair.h"
#include "tests/support/relay_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/within.h"

namespace {

using orbtest::ModbusPeer;
using orbtest::RelayPeer;
using orbtest::within;

constexpr int kCom = 2;
// Register 0 of unit 1 as the meter answers it: address, function, count
// and 0x1234, before the CRC.
const std::string kRespuesta = "001004002018052";
const std::string kFallo = "000000000000000";

std::string proc(pid_t pid, const std::string& file) { return "/proc/" + std::to_string(pid) + "/" + file; }

// Processor time the process has used so far, in seconds.
double cpu_s(pid_t pid) {
  const std::string stat = orbtest::read_file(proc(pid, "stat"));
  std::istringstream after_name(stat.substr(stat.rfind(')') + 2));
  const std::vector<std::string> f {std::istream_iterator<std::string>(after_name), {}};
  // utime and stime, fields 14 and 15 of the line.
  return (std::stod(f.at(11)) + std::stod(f.at(12))) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int descriptors(pid_t pid) {
  const auto fds = std::filesystem::directory_iterator(proc(pid, "fd"));
  return static_cast<int>(std::distance(begin(fds), end(fds)));
}

// How a relay line shows a read of input register `r` of unit 1.
std::string marca(int r) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "001004000%03d000001", r);
  return texto;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto i = text.find(what); i != std::string::npos; i = text.find(what, i + what.size())) ++n;
  return n;
}

// The arrivals from `address` the log tells: each with a line of its own,
// or counted in the address's summaries.
long long arrivals(const std::string& log, const std::string& address) {
  long long n = count(log, "Cliente conectado: " + address + " ");
  const std::string resumen = "Resumen de " + address + ": ";
  for (auto i = log.find(resumen); i != std::string::npos; i = log.find(resumen, i + 1)) {
    n += std::stoll(log.substr(i + resumen.size(), 20));
  }
  return n;
}

// A number from the environment, `fallback` when it is not set.
long long from_env(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::stoll(text) : fallback;
}

const char* const kServers = "SOFTWARE\\ORB41 v 2.1.0\\Servers";

// The start of a command line that runs a program as on a machine without a
// display.
std::vector<std::string> without_display() {
  return {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
}

// All a program that ended by itself said.
std::string all_said(orbtest::ChildProcess& program) {
  std::string said;
  for (std::string line; program.read_line(line, 1);) said += line + "\n";
  return said;
}

// Text `n` of language section `language` (1-based) of the shipped file.
std::string shipped_text(int language, int n) {
  plat::ini::File f;
  EXPECT_EQ(f.read(std::string(ORB_SOURCE_DIR) + "/resources/language.ini"), plat::ini::kOk);
  char key[8];
  std::snprintf(key, sizeof key, "%04d", n);
  std::string section;
  std::string text;
  EXPECT_EQ(f.section_name(language, section), plat::ini::kOk);
  EXPECT_EQ(f.get_string(section, key, text), plat::ini::kOk);
  return text;
}
// How long the server lets a client take none of its answers, in seconds.
constexpr double kEsperaEscritura = 7.5;

class RelayServerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    pair_.map_com(kCom);
    meter_.start_serial(pair_.peer_end());
    meter_.set(1, ModbusPeer::Table::kInput, 0, {0x1234});
    clients_.start_client();
  }

  // Starts the server, with its log when asked (and its standard error in
  // what read_line() reads), on a machine without a display when asked;
  // false when it did not say READY.
  bool start(bool with_log, bool with_errors = false, bool no_display = false) {
    std::vector<std::string> argv = no_display ? without_display() : std::vector<std::string> {};
    argv.insert(argv.end(), {ORB_RELAY_SERVER, "0"});
    if (with_log) argv.insert(argv.end(), {"--log", log_path()});
    server_.start(argv, true, with_errors);
    // What it says on standard error may come first.
    std::string ready;
    while (server_.read_line(ready, 20)) {
      if (ready.rfind("READY ", 0) == 0) {
        port_ = std::stoi(ready.substr(6));
        return true;
      }
      said_ += ready + "\n";
    }
    return false;
  }
  pid_t pid() const { return server_.pid(); }
  std::string log_path() const { return dir_.file(log_name_); }
  // The log and its old copy.
  std::string whole_log() const { return orbtest::read_file(log_path() + ".1") + orbtest::read_file(log_path()); }

  // The next `n` answers on conversation `id`, waiting up to `limit_s`.
  std::vector<std::string> answers(int id, std::size_t n, double limit_s = 15) {
    std::vector<std::string> got;
    within(limit_s, [&] {
      const auto a = clients_.answers(id);
      got.insert(got.end(), a.answers.begin(), a.answers.end());
      return got.size() >= n;
    });
    return got;
  }
  // Whether a new client's request reaches the meter and comes back.
  bool serves() {
    const int id = clients_.connect(port_);
    clients_.request(id, kCom, 9600, 0, {1, 4, 0, 0, 0, 1});
    const auto got = answers(id, 1);
    clients_.close(id);
    return got.size() == 1 && got[0].size() == 21 && got[0].rfind(kRespuesta, 0) == 0;
  }
  // A read of register `r` on conversation `id`, which its line shows as
  // "001004000rrr000001"; whether it was answered.
  bool read_register(int id, int r) {
    clients_.request(id, kCom, 9600, 0, {1, 4, 0, r, 0, 1});
    return answers(id, 1).size() == 1;
  }
  // How often it has said `what` so far (started with its errors).
  int heard(const std::string& what) {
    for (std::string line; server_.read_line(line, 0.01);) said_ += line + "\n";
    return count(said_, what);
  }
  // Ends it, with all it said up to its end in said_.
  void end_it() {
    ASSERT_EQ(::kill(pid(), SIGTERM), 0);
    EXPECT_NE(server_.wait(30), -1);
    for (std::string line; server_.read_line(line, 5);) said_ += line + "\n";
  }

  orbtest::TempDir dir_;
  orbtest::PtyPair pair_;
  ModbusPeer meter_;
  RelayPeer clients_;
  orbtest::ChildProcess server_;
  int port_ = 0;
  std::string log_name_ = "relay.log";
  std::string said_;  // what it said before READY, and what heard() and end_it() took
};

// Each arrival and departure shows a window, and further ones come while it
// is up: they wait behind it instead of opening windows inside it, and every
// conversation's descriptor goes as soon as it closes.
TEST_F(RelayServerProgram, TenThousandQuickClientsLeaveItServingWithABoundedStack) {
  ASSERT_TRUE(start(true));
  const int base = descriptors(pid());
  constexpr int kVeces = 10000;
  clients_.churn(port_, kVeces);
  ASSERT_TRUE(within(60, [&] { return !clients_.churned().running; }));
  const auto hecho = clients_.churned();
  EXPECT_EQ(hecho.done, kVeces) << hecho.error;
  ASSERT_EQ(server_.wait(0), -1) << "the server ended";

  // The log has every arrival: the first few with lines of their own, and
  // their departures, the rest in the summaries of their address.
  EXPECT_TRUE(within(30, [&] { return arrivals(orbtest::read_file(log_path()), "127.0.0.1") >= kVeces; }));
  const std::string log = orbtest::read_file(log_path());
  EXPECT_EQ(arrivals(log, "127.0.0.1"), kVeces);
  EXPECT_GE(count(log, "Cliente conectado"), 5);
  EXPECT_LT(count(log, "Cliente conectado"), kVeces / 10);
  EXPECT_TRUE(within(30, [&] {
    const std::string ahora = orbtest::read_file(log_path());
    return count(ahora, "Cliente desconectado") == count(ahora, "Cliente conectado");
  }));
  EXPECT_TRUE(within(10, [&] { return descriptors(pid()) <= base; }))
      << descriptors(pid()) << " open, " << base << " before";
  // Windows inside windows used the whole 8 MB stack before it ended.
  EXPECT_LT(orbtest::status_kb(std::to_string(pid()), "VmStk"), 1024);
  EXPECT_TRUE(serves());
}

// One local client opens conversation after conversation, each with a line
// that is no request, while 100 other clients, each from an address of its
// own, have been refused once: the burst is summed up under its address, so
// the log and its old copy keep every other client's first refusal, and
// the server serves on. The burst's size and the log's limit in KiB come
// from ORB_RELAY_BURST (3000) and ORB_RELAY_BURST_LOG_KB (128; 0 for the
// default limit): ORB_RELAY_BURST=40000 ORB_RELAY_BURST_LOG_KB=0 runs the
// whole case. How long the burst took goes to the test's output.
TEST_F(RelayServerProgram, ABurstFromOneAddressLeavesTheOthersFirstRefusals) {
  const long long rafaga = from_env("ORB_RELAY_BURST", 3000);
  const long long limite_kb = from_env("ORB_RELAY_BURST_LOG_KB", 128);
  if (limite_kb > 0) {
    ASSERT_EQ(plat::registry::write_dword(kServers, "LogMaxKB", static_cast<std::uint32_t>(limite_kb)),
              plat::registry::kOk);
  }
  ASSERT_TRUE(start(true));
  constexpr int kOtros = 100;
  auto rechazo = [](int i) { return "cliente " + std::to_string(i) + "\x1b[2J"; };
  std::vector<int> otros;
  for (int i = 0; i < kOtros; ++i) {
    otros.push_back(clients_.connect(port_, "127.0.1." + std::to_string(i + 1)));
    clients_.send(otros.back(), rechazo(i), true);
  }
  for (const int id : otros) {
    EXPECT_EQ(answers(id, 1), std::vector<std::string> {kFallo});
    clients_.close(id);
  }

  // Plain sockets of the test's own: a peer process opens them too slowly.
  std::atomic<long long> hechas {0};
  std::atomic<bool> acabada {false};
  std::string error;
  const auto inicio = std::chrono::steady_clock::now();
  std::thread rafagas([&] {
    const std::string linea = std::string(299, 'r') + '\0';
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    for (long long k = 0; k < rafaga; ++k) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        break;
      }
      ::send(fd, linea.data(), linea.size(), MSG_NOSIGNAL);
      ::close(fd);
      ++hechas;
    }
    acabada = true;
  });
  EXPECT_TRUE(within(600, [&] { return acabada.load(); }));
  rafagas.join();
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  EXPECT_EQ(hechas.load(), rafaga) << error;

  // Every arrival of the burst is in the log, most in its summaries.
  EXPECT_TRUE(within(120, [&] { return arrivals(whole_log(), "127.0.0.1") >= hechas.load(); }));
  const std::string log = whole_log();
  std::printf("[ burst ] %lld conversations in %.1f s; the log %ju bytes, its old copy %ju bytes\n", hechas.load(),
              segundos, static_cast<std::uintmax_t>(orbtest::read_file(log_path()).size()),
              static_cast<std::uintmax_t>(orbtest::read_file(log_path() + ".1").size()));
  EXPECT_EQ(arrivals(log, "127.0.0.1"), hechas.load());
  EXPECT_TRUE(std::regex_search(log, std::regex("\nSERVIDOR: Resumen de 127\\.0\\.0\\.1: [0-9]+ conexiones, 0 no "
                                                "permitidas, 0 lineas servidas, [0-9]+ lineas rechazadas")));
  for (int i = 0; i < kOtros; ++i) {
    EXPECT_NE(log.find(" Mensaje: cliente " + std::to_string(i) + "\\x1b[2J Hora: "), std::string::npos)
        << "client " << i;
  }
  const std::uintmax_t limite = (limite_kb > 0 ? static_cast<std::uintmax_t>(limite_kb) : 8192U) * 1024U;
  EXPECT_LE(orbtest::read_file(log_path()).size(), limite);
  EXPECT_LE(orbtest::read_file(log_path() + ".1").size(), limite);
  EXPECT_TRUE(serves());
}

// The log is moved aside and its folder's name taken by a file, so that the
// rotation cannot open a new log (also for root, whom permissions do not
// stop): standard error says so once, the lines are dropped meanwhile, and
// once the folder is back the next line rotates and the log goes on, within
// its limit.
TEST_F(RelayServerProgram, ARotationThatCannotOpenItsFileIsToldOnceAndLoggingResumes) {
  ASSERT_EQ(plat::registry::write_dword(kServers, "LogMaxKB", 4), plat::registry::kOk);
  const std::string carpeta = dir_.file("logs");
  std::filesystem::create_directory(carpeta);
  log_name_ = "logs/relay.log";
  ASSERT_TRUE(start(true, true));
  const int id = clients_.connect(port_);
  ASSERT_TRUE(read_register(id, 1));
  std::filesystem::rename(carpeta, carpeta + ".aparte");
  orbtest::write_file(carpeta, "");
  EXPECT_TRUE(within(60, [&] { return read_register(id, 2) && heard("relay log: cannot open") > 0; })) << said_;
  EXPECT_NE(said_.find("relay log: cannot open " + log_path() + " (Not a directory)"), std::string::npos) << said_;
  // Lines of more than twice the limit meanwhile, each trying again.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(read_register(id, 3));

  std::filesystem::remove(carpeta);
  std::filesystem::rename(carpeta + ".aparte", carpeta);
  EXPECT_TRUE(within(60, [&] {
    return read_register(id, 42) && orbtest::read_file(log_path()).find(marca(42)) != std::string::npos;
  }));
  EXPECT_NE(whole_log().find(marca(1)), std::string::npos) << "the log before the rotation went";
  EXPECT_EQ(whole_log().find(marca(3)), std::string::npos) << "a line dropped came back";
  const std::string log = orbtest::read_file(log_path());
  EXPECT_LE(log.size(), 4096U);
  EXPECT_LE(orbtest::read_file(log_path() + ".1").size(), 4096U);

  // Told once in all: what it said up to its end.
  end_it();
  EXPECT_EQ(count(said_, "relay log: cannot open"), 1) << said_;
}

// The log cannot be moved aside (the name of its old copy is taken by a
// folder that is not empty, which stops root too, as a folder it may not
// write in stops others): standard error says so once, and at each rotation
// the log keeps its newest half instead of being emptied, within its limit.
TEST_F(RelayServerProgram, ALogThatCannotBeMovedIsToldOnceAndKeepsItsNewestLines) {
  ASSERT_EQ(plat::registry::write_dword(kServers, "LogMaxKB", 4), plat::registry::kOk);
  std::filesystem::create_directories(log_path() + ".1/ocupada");
  ASSERT_TRUE(start(true, true));
  const int id = clients_.connect(port_);
  int rotaciones = 0;
  std::size_t antes = 0;
  for (int r = 1; r <= 40; ++r) {
    ASSERT_TRUE(read_register(id, r)) << r;
    const std::string log = orbtest::read_file(log_path());
    EXPECT_LE(log.size(), 4096U);
    EXPECT_NE(log.find(marca(r)), std::string::npos) << r;
    if (log.size() < antes) {
      ++rotaciones;
      EXPECT_NE(log.find(marca(r - 1)), std::string::npos) << "the lines before the rotation at " << r << " went";
    }
    antes = log.size();
  }
  EXPECT_GE(rotaciones, 2);
  EXPECT_TRUE(std::filesystem::exists(log_path() + ".1/ocupada"));

  // Told once in all: what it said up to its end.
  end_it();
  EXPECT_EQ(count(said_, "relay log: cannot move"), 1) << said_;
  EXPECT_NE(said_.find("relay log: cannot move " + log_path() + " to " + log_path() + ".1 (Is a directory)"),
            std::string::npos)
      << said_;
}

// What a client sends is taken as fast as it comes and kept only up to a few
// lines: a line past the limit is answered once as a failure and the rest of
// it dropped up to its NUL; the next line is served.
TEST_F(RelayServerProgram, HalfAGigabyteWithoutALineEndLeavesItSmall) {
  ASSERT_TRUE(start(false));
  // The peak from here on, as the system counts it.
  const std::string proceso = std::to_string(pid());
  orbtest::reset_peak(proceso);
  const long antes = orbtest::status_kb(proceso, "VmRSS");
  const int id = clients_.connect(port_);
  // Well past what the server may grow by, sanitized or not.
  constexpr long long kFlood = 1LL << 29;
  clients_.flood(id, kFlood);
  ASSERT_TRUE(within(120, [&] { return !clients_.flooded(id).running; }));
  const auto enviado = clients_.flooded(id);
  EXPECT_EQ(enviado.done, kFlood) << enviado.error;
  clients_.send(id, "", true);
  clients_.request(id, kCom, 9600, 0, {1, 4, 0, 0, 0, 1});
  const auto got = answers(id, 2);
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(got[0], kFallo);
  EXPECT_EQ(got[1].rfind(kRespuesta, 0), 0U) << got[1];
  const long pico = orbtest::status_kb(proceso, "VmHWM");
  // It grew by all it was sent before.
  EXPECT_LT(pico - antes, orbtest::kFloodGrowthKb) << pico << " kB at the peak, " << antes << " kB before";
}

// Past the open-file limit a client cannot be taken: the server says so in
// its log, waits instead of trying again at once, and takes the clients that
// waited once descriptors are free again.
TEST_F(RelayServerProgram, AtTheDescriptorLimitItWaitsAndServesAgain) {
  ASSERT_TRUE(start(true));
  const rlim_t limite = static_cast<rlim_t>(descriptors(pid())) + 8;
  const rlimit bajo {limite, limite};
  ASSERT_EQ(::prlimit(pid(), RLIMIT_NOFILE, &bajo, nullptr), 0);
  std::vector<int> abiertos;
  abiertos.reserve(20);
  for (int i = 0; i < 20; ++i) abiertos.push_back(clients_.connect(port_));
  ASSERT_TRUE(within(15, [&] {
    return orbtest::read_file(log_path())
               .find("No se puede aceptar un cliente. Error: Unable to accept a connection") != std::string::npos;
  })) << orbtest::read_file(log_path());

  // Clients wait to be taken meanwhile; spinning on them took a whole core.
  const double cpu = cpu_s(pid());
  const auto t = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double pared = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  EXPECT_LT(cpu_s(pid()) - cpu, 0.5 * pared);
  EXPECT_EQ(count(orbtest::read_file(log_path()), "No se puede aceptar"), 1);

  for (const int id : abiertos) clients_.close(id);
  EXPECT_TRUE(serves());
  EXPECT_TRUE(within(15, [&] { return arrivals(orbtest::read_file(log_path()), "127.0.0.1") >= 21; }));
  EXPECT_EQ(arrivals(orbtest::read_file(log_path()), "127.0.0.1"), 21);
}

// Clients that send lines and take none of the answers, and one that comes
// back whenever it is dropped, are let go without holding anyone up: a
// client that takes its answers never waits the write time-out, what a
// server that waited on a client would cost it. A good answer comes within
// the engine's own time-outs, well inside that, however loaded the machine
// (the times go to the test's output).
TEST_F(RelayServerProgram, ClientsThatTakeNoAnswersHoldNobodyUp) {
  ASSERT_TRUE(start(false));
  struct Caso {
    const char* nombre;
    int sordos;       // clients flooding empty lines, reading nothing
    bool insistente;  // one more that comes back whenever dropped
  };
  const Caso casos[] = {{"twenty that take nothing", 20, false},
                        {"one that comes back whenever dropped", 0, true},
                        {"twenty and one that comes back", 20, true}};
  constexpr int kPeticiones = 20;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::vector<int> sordos;
    for (int i = 0; i < c.sordos; ++i) {
      sordos.push_back(clients_.connect(port_, {}, false));
      clients_.flood(sordos.back(), 1LL << 26, '\0');
    }
    if (c.insistente) clients_.pester(port_, 5, 2);
    clients_.steady(port_, kPeticiones, 0.2, kCom, 9600, {1, 4, 0, 0, 0, 1});
    ASSERT_TRUE(within(120, [&] { return !clients_.steadied().progress.running; }));
    const auto hecho = clients_.steadied();
    EXPECT_EQ(hecho.progress.error, "");
    ASSERT_EQ(hecho.times.size(), static_cast<std::size_t>(kPeticiones));
    for (const std::string& a : hecho.answers) EXPECT_EQ(a.rfind(kRespuesta, 0), 0U) << a;
    std::vector<double> tiempos = hecho.times;
    std::sort(tiempos.begin(), tiempos.end());
    std::printf("[ answer times ] %s: slowest %.3f s, median %.3f s\n", c.nombre, tiempos.back(),
                tiempos[tiempos.size() / 2]);
    EXPECT_LT(tiempos.back(), kEsperaEscritura);
    // Each was dropped: its flood ended early.
    for (const int id : sordos) {
      EXPECT_TRUE(within(30, [&] { return !clients_.flooded(id).running; }));
      EXPECT_NE(clients_.flooded(id).error, "") << "never dropped";
    }
    if (c.insistente) {
      ASSERT_TRUE(within(150, [&] { return !clients_.pestered().running; }));
      EXPECT_GT(clients_.pestered().done, 1) << "dropped once at most";
    }
  }
  ASSERT_EQ(server_.wait(0), -1) << "the server ended";
}

// Unattended, it says a setting to mend on standard error and serves on,
// instead of waiting for someone to close a window.
TEST_F(RelayServerProgram, ASettingToMendIsSaidOnStandardErrorAndItServes) {
  ASSERT_EQ(plat::registry::write_string(kServers, "LogMaxKB", "big"), plat::registry::kOk);
  ASSERT_TRUE(start(true, true));
  EXPECT_NE(said_.find("\"LogMaxKB\"=\"big\""), std::string::npos) << said_;
  EXPECT_TRUE(serves());
}

TEST_F(RelayServerProgram, ItEndsWithOneAndItsMessageWhenItCannotServe) {
  // A port another server holds, a log it cannot open, and a list of peers
  // it cannot use, which its message names.
  ASSERT_TRUE(start(false));
  const struct {
    std::vector<std::string> argv;
    std::string peers;  // AllowedPeers, when set
    std::string message;
  } casos[] = {
      {{ORB_RELAY_SERVER, std::to_string(port_)},
       "",
       "orb_relay_server: cannot listen on port " + std::to_string(port_)},
      {{ORB_RELAY_SERVER, "0", "--log", dir_.file("no/such/dir/relay.log")}, "", "orb_relay_server: cannot open "},
      {{ORB_RELAY_SERVER, "0"},
       "127.0.0.1; nadie",
       "\"AllowedPeers\"=\"127.0.0.1; nadie\"\nThis is no IP address: nadie"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.message);
    if (!c.peers.empty()) {
      ASSERT_EQ(plat::registry::write_string(kServers, "AllowedPeers", c.peers), plat::registry::kOk);
    }
    orbtest::ChildProcess otro;
    otro.start(c.argv, true, true);
    EXPECT_EQ(otro.wait(30), 1);
    const std::string said = all_said(otro);
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
  }
}

// On a machine without a display it runs without windows, says so once,
// and serves; what a window would show goes to standard error, the clients'
// comings and goings only to its log.
TEST_F(RelayServerProgram, WithoutADisplayItRunsWithoutWindowsAndServes) {
  ASSERT_TRUE(start(true, true, true));
  EXPECT_EQ(count(said_, "it runs without windows"), 1) << said_;
  EXPECT_TRUE(serves());
  EXPECT_TRUE(serves());
  EXPECT_TRUE(within(15, [&] { return arrivals(orbtest::read_file(log_path()), "127.0.0.1") >= 2; }));

  // Another on its port: the window's text and the system's reason.
  orbtest::ChildProcess otro;
  std::vector<std::string> argv = without_display();
  argv.insert(argv.end(), {ORB_RELAY_SERVER, std::to_string(port_)});
  otro.start(argv, true, true);
  EXPECT_EQ(otro.wait(30), 1);
  const std::string dicho = all_said(otro);
  EXPECT_NE(dicho.find("TCP/IP: Error registering the TCP/IP server\n"), std::string::npos) << dicho;
  EXPECT_NE(dicho.find("orb_relay_server: cannot listen on port " + std::to_string(port_) +
                       " (Unable to listen on the port: Address already in use)"),
            std::string::npos)
      << dicho;

  end_it();
  EXPECT_EQ(said_.find("client connected"), std::string::npos) << said_;
}

// A file-size limit stops the log's writes part way through a line: that is
// said once on standard error, the part written is cut off again, the
// server serves on, and once the limit goes the log goes on, which is said
// too.
TEST_F(RelayServerProgram, ALogItCannotWriteIsSaidAndKeepsWholeLines) {
  ASSERT_TRUE(start(true, true));
  const int id = clients_.connect(port_);
  ASSERT_TRUE(read_register(id, 1));
  // Room for a part of the next request's lines.
  const auto limite = static_cast<rlim_t>(orbtest::read_file(log_path()).size() + 100);
  rlimit antes {};
  ASSERT_EQ(::prlimit(pid(), RLIMIT_FSIZE, nullptr, &antes), 0);
  const rlimit bajo {limite, antes.rlim_max};
  ASSERT_EQ(::prlimit(pid(), RLIMIT_FSIZE, &bajo, nullptr), 0);
  for (int r = 2; r <= 5; ++r) ASSERT_TRUE(read_register(id, r)) << r;
  EXPECT_TRUE(within(15, [&] { return heard("relay log: cannot write to " + log_path() + " (File too large)") > 0; }))
      << said_;
  const std::string log = orbtest::read_file(log_path());
  EXPECT_LE(log.size(), limite);
  // Every line whole: each ends with its time, whose line feed follows.
  static const std::regex enteras("(.* Hora: .*[0-9]{4}\n\n)+");
  EXPECT_TRUE(std::regex_match(log, enteras)) << log;

  ASSERT_EQ(::prlimit(pid(), RLIMIT_FSIZE, &antes, nullptr), 0);
  EXPECT_TRUE(within(30, [&] {
    return read_register(id, 42) && orbtest::read_file(log_path()).find(marca(42)) != std::string::npos;
  }));
  EXPECT_TRUE(within(15, [&] { return heard("relay log: " + log_path() + " is written again") > 0; })) << said_;
  EXPECT_TRUE(std::regex_match(orbtest::read_file(log_path()), enteras));

  end_it();
  EXPECT_EQ(count(said_, "relay log: cannot write"), 1) << said_;
  EXPECT_EQ(count(said_, "is written again"), 1) << said_;
}

// A ListenAddress well written that this machine has not (one of the
// addresses kept for documentation): the message names the setting, the
// address and the system's reason, in the language stored, and no line
// about a port follows it.
TEST_F(RelayServerProgram, AnAddressThisMachineHasNotIsNamedInEachLanguage) {
  ASSERT_EQ(plat::registry::write_string(kServers, "ListenAddress", "192.0.2.1"), plat::registry::kOk);
  for (int idioma = 1; idioma <= 5; ++idioma) {
    SCOPED_TRACE(idioma);
    ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Language", "Language", std::to_string(idioma)),
              plat::registry::kOk);
    orbtest::ChildProcess otro;
    otro.start({ORB_RELAY_SERVER, "0"}, true, true);
    EXPECT_EQ(otro.wait(30), 1);
    const std::string dicho = all_said(otro);
    EXPECT_NE(dicho.find("TCP/IP: " + shipped_text(idioma, 444) + "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v " +
                         "2.1.0\\Servers]\n\"ListenAddress\"=\"192.0.2.1\"\n" + shipped_text(idioma, 447) +
                         " 192.0.2.1 (Cannot assign requested address)\n" + plat::registry::store_path()),
              std::string::npos)
        << dicho;
    EXPECT_EQ(dicho.find("port"), std::string::npos) << dicho;
  }
}

// A setting spoilt while it runs: every client is let go, which standard
// error says once, naming the setting; once mended it serves again.
TEST_F(RelayServerProgram, ASettingSpoiltWhileItRunsIsSaidOnce) {
  ASSERT_TRUE(start(true, true));
  ASSERT_TRUE(serves());
  ASSERT_EQ(plat::registry::write_string(kServers, "AllowedPeers", "127.0.0.1; nadie"), plat::registry::kOk);
  for (int i = 0; i < 3; ++i) {
    const int id = clients_.connect(port_);
    EXPECT_TRUE(within(15, [&] { return clients_.answers(id).closed; })) << i;
  }
  ASSERT_EQ(plat::registry::delete_value(kServers, "AllowedPeers"), plat::registry::kOk);
  EXPECT_TRUE(serves());

  end_it();
  EXPECT_EQ(count(said_, "The server takes no client while this setting cannot be used."), 1) << said_;
  EXPECT_NE(said_.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 v 2.1.0\\Servers]\n\"AllowedPeers\"=\"127.0.0.1; "
                       "nadie\"\nThis is no IP address: nadie\n"),
            std::string::npos)
      << said_;
}

}  // namespace
