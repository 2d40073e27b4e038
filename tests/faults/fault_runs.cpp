#include "tests/faults/fault_runs.h"

#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "drivers/modbus.h"
#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx_funciones.h"
#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "tests/support/modem_sim.h"
#include "tests/support/pty_pair.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/transmision.h"

namespace orbtest {

namespace {

// Real seconds the meter may take, on a loaded machine, to show it runs.
constexpr double kMedidorVivo = 60.0;

// Reads and writes of the same few shapes, so that any answer fits many
// requests and only its registers tell whose it is.
constexpr std::array<int, 8> kLecturas = {100, 102, 104, 106, 108, 110, 112, 114};
constexpr std::array<int, 4> kEscrituras = {200, 202, 204, 206};
constexpr std::array<int, 4> kFlotantes = {6, 8, 10, 12};

// A read a screen makes: function, first register, registers.
struct Lectura {
  unsigned char funcion;
  int direccion;
  int cantidad;
};
// The reads of "function:register:count,...".
std::vector<Lectura> lecturas_de(const std::string& texto) {
  std::vector<Lectura> v;
  std::istringstream in(texto);
  for (std::string item; std::getline(in, item, ',');) {
    unsigned funcion = 0;
    int direccion = 0;
    int cantidad = 0;
    if (std::sscanf(item.c_str(), "%u:%d:%d", &funcion, &direccion, &cantidad) == 3) {
      v.push_back({static_cast<unsigned char>(funcion), direccion, cantidad});
    }
  }
  return v;
}
// The read a screen repeats: ORB41's base read, ORB41QX's firmware versions;
// a screen's cycle of reads of several shapes.
constexpr const char* kBaseOrb41 = "4:0:1";
constexpr const char* kFirmwareQx = "4:231:4";
constexpr const char* kCicloOrb41 = "4:0:1,4:100:2,4:102:1,4:104:2,4:106:1,4:108:2,4:110:1,4:112:2,4:114:1";
constexpr const char* kCicloQx = "4:231:4,3:100:2,4:102:1,3:104:1,4:106:2,4:108:1,3:110:2,4:112:2,4:114:1";
// Three reads of one shape, the second refused every time: the same for
// both programs.
constexpr const char* kCicloRechazada = "4:100:2,4:300:2,4:500:2";
constexpr const char* kRechazada = "4:300-301";

// The reads of the run's screen; none for calls drawn from the seed.
std::string lecturas_de_pantalla(const FaultRun& run) {
  const bool qx = fault_line_qx(run.line);
  switch (run.screen) {
    case Screen::kMixed:
    case Screen::kOneShape: return {};
    case Screen::kOneRead: return qx ? kFirmwareQx : kBaseOrb41;
    case Screen::kCycle: return qx ? kCicloQx : kCicloOrb41;
    case Screen::kRefusedRead: return kCicloRechazada;
  }
  return {};
}

using Reloj = std::chrono::steady_clock;

unsigned char alto(int v) { return static_cast<unsigned char>((v >> 8) & 0xFF); }
unsigned char bajo(int v) { return static_cast<unsigned char>(v & 0xFF); }

// The registers of a read answer in `a` (count byte at 2), as many as came.
template <class A>
std::vector<std::uint16_t> registros(const A& a, int n) {
  std::vector<std::uint16_t> r;
  if (a[2] != 2 * n) return r;
  for (int k = 0; k < n; ++k) {
    const std::size_t i = 3 + 2 * static_cast<std::size_t>(k);
    r.push_back(static_cast<std::uint16_t>(a[i] << 8 | a[i + 1]));
  }
  return r;
}

void palabras(float f, std::vector<std::uint16_t>& r) {
  const auto b = std::bit_cast<std::uint32_t>(f);
  r.push_back(static_cast<std::uint16_t>(b >> 16));
  r.push_back(static_cast<std::uint16_t>(b & 0xFFFF));
}

struct Linea {
  int puerto = 3;
  int baudios = 9600;
  int tiempo_extra = 0;
  std::string telefono;
  std::string host;
  int puerto_tcp = 0;
};

// One read of `n` registers of unit `unidad`: through ORB41's engine, or
// ORB41QX's transport.
bool leer(bool qx, Linea& l, unsigned char unidad, unsigned char funcion, int direccion, int n, FaultOracle& oraculo) {
  const auto t0 = Reloj::now();
  bool ok = false;
  std::vector<std::uint16_t> datos;
  if (qx) {
    std::array<unsigned char, 16> rq {};
    std::array<unsigned char, 300> r {};
    Vexa_Comando_Lectura(unidad, funcion, direccion, n, rq);
    ok = Vexa_Transmitir_Modbus(l.puerto, rq, 6, r, 2 * n, 1, "", l.puerto_tcp, l.host) == 1;
    if (ok) datos = registros(r, n);
  } else {
    std::array<unsigned char, 8> rq = {unidad, funcion, alto(direccion), bajo(direccion), 0, bajo(n), 0, 0};
    Vexa_Respuesta r {};
    ok = Vexa_TransmitirDatos(l.puerto, rq, 6, r, l.baudios, l.telefono, 0, l.tiempo_extra, l.host, l.puerto_tcp) == 0;
    if (ok) datos = registros(r, n);
  }
  oraculo.read(unidad, funcion, direccion, n, ok, datos, t0, Reloj::now());
  return ok;
}

// One write of `v` to `registro` of unit `unidad`: ORB41's register layer,
// to the register added to the base read first when `con_base`; ORB41QX's
// function 6, or 16 when `multiple`.
bool escribir(bool qx, Linea& l, unsigned char unidad, int registro, std::uint16_t v, bool con_base, bool multiple,
              FaultOracle& oraculo) {
  const auto t0 = Reloj::now();
  bool ok = false;
  int direccion = registro;
  if (!qx) {
    // The register layer shows no failure here, and asks for no extra time.
    ok = Vexa_MODBUS_Escribir_2_WORD_como_1(l.puerto, unidad, v, registro, l.baudios, l.telefono, con_base ? -1 : 0, 0,
                                            l.host, l.puerto_tcp) == 0;
    if (con_base) direccion = (FaultyMeter::value(4, 0, unidad) + registro) & 0xFFFF;
  } else if (multiple) {
    const std::array<unsigned char, 2> datos = {alto(v), bajo(v)};
    ok = Vexa_EscribirRegistrosModbus(l.puerto, unidad, datos, 16, 1, registro, "", l.puerto_tcp, l.host) == 1;
  } else {
    ok = Vexa_Escribir_Comando_6(l.puerto, unidad, registro, v, 1, "", l.puerto_tcp, l.host) == 1;
  }
  // The base read first, then the write.
  oraculo.write(unidad, direccion, v, ok, t0, Reloj::now(), con_base ? 2 : 1);
  return ok;
}

// The unit of the run's call `i`: unit 1, or on a bus one drawn apart (so
// that every other line's calls stay those of the seed), or each in turn.
unsigned char unidad_de(const FaultRun& run, int i, std::minstd_rand& unidades) {
  if (!fault_line_bus(run.line)) return 1;
  if (run.bus_units > 2) return static_cast<unsigned char>(1 + i % run.bus_units);
  return static_cast<unsigned char>(1 + unidades() % 2);
}

// The run's calls, each of a kind 0-9 drawn from the run's seed; after
// run.calls, as long as `sigue` says.
void sorteadas(const FaultRun& run, unsigned sal, const std::function<bool()>& sigue,
               const std::function<void(std::minstd_rand&, unsigned, unsigned char)>& llamada) {
  std::minstd_rand rng(static_cast<unsigned>(run.mix.seed) * 7919U + sal);
  std::minstd_rand unidades(static_cast<unsigned>(run.mix.seed) * 7919U + sal + 1U);
  for (int i = 0; i < run.calls || sigue(); ++i) {
    const auto tipo = static_cast<unsigned>(rng() % 10);
    llamada(rng, tipo, unidad_de(run, i, unidades));
  }
}

// A screen's reads, one after the other: the one it repeats, or its cycle.
void de_pantalla(const FaultRun& run, Linea& l, FaultOracle& oraculo, const std::function<bool()>& sigue) {
  const bool qx = fault_line_qx(run.line);
  const std::vector<Lectura> pantalla = lecturas_de(lecturas_de_pantalla(run));
  std::minstd_rand unidades(static_cast<unsigned>(run.mix.seed) * 7919U + 19U);
  for (int i = 0; i < run.calls || sigue(); ++i) {
    const Lectura& r = pantalla[static_cast<std::size_t>(i) % pantalla.size()];
    leer(qx, l, unidad_de(run, i, unidades), r.funcion, r.direccion, r.cantidad, oraculo);
  }
}

// ORB41: reads through the engine, writes through the register layer, half
// of them to an address added to the base read first.
void llamadas_orb41(const FaultRun& run, Linea& l, FaultOracle& oraculo, const std::function<bool()>& sigue) {
  std::uint16_t valor = 1;
  sorteadas(run, 13, sigue, [&](std::minstd_rand& rng, unsigned tipo, unsigned char unidad) {
    if (run.screen == Screen::kOneShape) {
      leer(false, l, unidad, 4, kLecturas[rng() % kLecturas.size()], 2, oraculo);
    } else if (tipo < 6) {
      const int direccion = kLecturas[rng() % kLecturas.size()];
      leer(false, l, unidad, 4, direccion, rng() % 5 < 3 ? 2 : 1, oraculo);
    } else {
      escribir(false, l, unidad, kEscrituras[rng() % kEscrituras.size()], valor++, tipo < 8, false, oraculo);
    }
  });
}

// ORB41QX: reads through the transport and the readers, writes of one
// register with functions 6 and 16.
void llamadas_qx(const FaultRun& run, Linea& l, FaultOracle& oraculo, const std::function<bool()>& sigue) {
  std::uint16_t valor = 1;
  sorteadas(run, 17, sigue, [&](std::minstd_rand& rng, unsigned tipo, unsigned char unidad) {
    if (run.screen == Screen::kOneShape) {
      leer(true, l, unidad, 4, kLecturas[rng() % kLecturas.size()], 2, oraculo);
    } else if (tipo < 5) {
      const unsigned char funcion = rng() % 2 == 0 ? 3 : 4;
      const int direccion = kLecturas[rng() % kLecturas.size()];
      leer(true, l, unidad, funcion, direccion, rng() % 5 < 3 ? 2 : 1, oraculo);
    } else if (tipo == 5) {
      const auto t0 = Reloj::now();
      const int registro = kFlotantes[rng() % kFlotantes.size()];
      float f = 0.0F;
      const bool ok = Vexa_ORB41QX_Lector_Valor {registro}(l.puerto, unidad, &f, "", l.puerto_tcp, l.host) == 1;
      std::vector<std::uint16_t> datos;
      if (ok) palabras(f, datos);
      oraculo.read(unidad, 4, registro, 2, ok, datos, t0, Reloj::now());
    } else if (tipo == 6) {
      const auto t0 = Reloj::now();
      std::array<float, 16> demanda {};
      const bool ok = Vexa_ORB41QX_LeerMaximaDemanda(l.puerto, unidad, demanda, 0, "", l.puerto_tcp, l.host) == 1;
      std::vector<std::uint16_t> datos;
      if (ok) {
        for (const float f : demanda) palabras(f, datos);
      }
      oraculo.read(unidad, 3, 100, 32, ok, datos, t0, Reloj::now());
    } else {
      escribir(true, l, unidad, kEscrituras[rng() % kEscrituras.size()], valor++, false, tipo == 9, oraculo);
    }
  });
}

// The reads each program's runs make: all that a meter that answers only
// the program's own requests answers, and the registers a meter that
// answers only its own has (a refused read's are refused before they are
// looked for).
std::string lecturas_orb41() {
  std::string s = "4:0:1";
  for (const int a : kLecturas) s += ",4:" + std::to_string(a) + ":1,4:" + std::to_string(a) + ":2";
  return s;
}
std::string lecturas_qx() {
  std::string s = "4:231:4,3:100:32";
  for (const int a : kLecturas) {
    for (const char* f : {"3:", "4:"}) s += "," + (f + std::to_string(a)) + ":1," + f + std::to_string(a) + ":2";
  }
  for (const int a : kFlotantes) s += ",4:" + std::to_string(a) + ":2";
  return s;
}
std::string lecturas_del_programa(const FaultRun& run) {
  const std::string pantalla = lecturas_de_pantalla(run);
  return (fault_line_qx(run.line) ? lecturas_qx() : lecturas_orb41()) + (pantalla.empty() ? "" : "," + pantalla);
}
constexpr const char* kRegistrosOrb41 = "4:0-0,4:100-115,4:500-501";
constexpr const char* kRegistrosQx = "3:100-131,4:100-115,4:500-501,4:6-13,4:231-234";

// The meter of the run's line.
MeterKind medidor_de(const FaultRun& run) {
  MeterKind k = run.kind;
  const bool qx = fault_line_qx(run.line);
  if (run.line == FaultLine::kOrb41Converter || run.line == FaultLine::kQxConverter) k.transparent = true;
  if (run.line == FaultLine::kOrb41Ignora) {
    k.ignores = true;
    k.known = lecturas_del_programa(run);
  }
  if (run.line == FaultLine::kQxIgnora) {
    k.ignores = true;
    k.registers = kRegistrosQx;
  }
  switch (run.sort) {
    case MeterSort::kAnswersAll: break;
    case MeterSort::kRefuses:
      k.refuses_unknown = true;
      k.registers = qx ? kRegistrosQx : kRegistrosOrb41;
      break;
    case MeterSort::kIgnoresRequests:
      k.ignores = true;
      k.known = lecturas_del_programa(run);
      break;
    case MeterSort::kIgnoresAddresses:
      k.ignores = true;
      k.registers = qx ? kRegistrosQx : kRegistrosOrb41;
      break;
    case MeterSort::kIgnoresFunctions: k.ignores = true; break;
    case MeterSort::kAnswersScreenOnly: {
      // Calls drawn from the seed are no screen: the program's reads.
      const std::string pantalla = lecturas_de_pantalla(run);
      k.ignores = true;
      k.known = pantalla.empty() ? lecturas_del_programa(run) : pantalla;
      break;
    }
  }
  if (run.screen == Screen::kRefusedRead) k.refuses += (k.refuses.empty() ? "" : ",") + std::string(kRechazada);
  if (fault_line_bus(run.line)) {
    k.units = "1";
    for (int u = 2; u <= run.bus_units; ++u) k.units += "," + std::to_string(u);
  }
  // An answer behind its time by half the line's shortest time-out is a
  // fault of its own: a loaded machine's.
  if (k.slow <= 0) k.slow = fault_line_tcp(run.line) ? 5.0 : 0.5;
  return k;
}

// The meter on the run's line and the program's line to it, for as long as
// it lives; then the meter's log is complete.
class Montaje {
 public:
  explicit Montaje(const FaultRun& run) : qx_(fault_line_qx(run.line)), run_(run) {
    visualiza_ = VEXA_Visualiza_errores_comunicacion;
    VEXA_Visualiza_errores_comunicacion = 0;
    plat::sys::set_io_time_scale(run.scale);
    // The light's and the engine's fixed pauses take no time, unless asked
    // to; the modem gets real time to answer its commands.
    plat::sys::clock_set_manual(!run.real_pauses);
    plat::sys::clock_set_real_slice(run.line == FaultLine::kOrb41Modem ? 0.1 : 0.0);
    // ORB41's meter answers functions 4 and 16 only; ORB41QX's 3, 4, 6 and 16.
    tipo = medidor_de(run);
    linea.puerto = run.com;
    if (!qx_) {
      linea.baudios = run.baud;
      linea.tiempo_extra = run.extra_time ? 1 : 0;
    }
    const std::string funciones = !tipo.functions.empty() ? tipo.functions : qx_ ? "3,4,6,16" : "4,16";
    switch (run.line) {
      case FaultLine::kOrb41Serial:
      case FaultLine::kQxSerial:
      case FaultLine::kOrb41Ignora:
      case FaultLine::kQxIgnora:
      case FaultLine::kOrb41Bus:
      case FaultLine::kQxBus:
        abrir_par();
        par_->map_com(run.com);
        medidor_.start_serial(par_->peer_end(), run.mix, run.scale, funciones, tipo);
        break;
      case FaultLine::kOrb41Modem:
        medidor_.start_tcp(run.mix, run.scale, funciones, tipo);
        modem_.emplace();
        modem_->map_com(run.com);
        modem_->set_meter_port(medidor_.port());
        modem_->set_dial_result("CONNECT " + std::to_string(run.baud));
        linea.telefono = run.phone;
        break;
      case FaultLine::kOrb41Tcp:
      case FaultLine::kQxRtuTcp:
      case FaultLine::kOrb41Converter:
      case FaultLine::kQxConverter:
        medidor_.start_tcp(run.mix, run.scale, funciones, tipo);
        linea.host = "127.0.0.1";
        linea.puerto_tcp = medidor_.port();
        break;
    }
    if (qx_ && fault_line_tcp(run.line)) linea.puerto = kPuertoTCP;
    if (qx_) {
      Puerto = linea.puerto;
      abierta = Vexa_Abrir_Puerto(linea.puerto, 9600, 8, 0, 1, linea.puerto_tcp, linea.host) == 0;
    }
  }
  ~Montaje() { terminar(FaultOracle()); }
  Montaje(const Montaje&) = delete;
  Montaje& operator=(const Montaje&) = delete;

  // Whether the calls go on after run.calls: while the meter may still draw
  // faults (it has had fewer than mix.clean_after requests; for at most
  // kMaxFaultyCalls calls), then until run.recovery calls began on a line
  // clean for kRecoverySeconds, for at most kRecoveryLimit of line time.
  bool sigue(const FaultOracle& oraculo) {
    if (run_.recovery <= 0) return false;
    if (run_.mix.clean_after >= 0 && medidor_.requests_so_far() < run_.mix.clean_after) {
      return ++con_faltas_ <= kMaxFaultyCalls;
    }
    const auto ahora = Reloj::now();
    if (!limpia_) limpia_ = ahora;
    if (ahora - *limpia_ > std::chrono::duration<double>(kRecoveryLimit * run_.scale)) return false;
    const auto faltan = [&] {
      return oraculo.calls_after(medidor_.last_fault_end_so_far().value_or(medidor_.started())) < run_.recovery;
    };
    // A standstill of the meter's own during the last calls is logged only
    // once it goes on.
    return faltan() || (medidor_.ran_since_now(kMedidorVivo) && faltan());
  }

  // Ends the program's line and the meter, and holds the calls against
  // what the meter logged.
  FaultOracle::Tally terminar(const FaultOracle& oraculo) {
    if (terminado_) return {};
    terminado_ = true;
    if (qx_) {
      Vexa_Cerrar_Puerto(linea.puerto);
    } else {
      Vexa_Colgar_Modem();
    }
    medidor_.stop();
    plat::sys::clock_set_manual(false);
    plat::sys::set_io_time_scale(1.0);
    VEXA_Visualiza_errores_comunicacion = visualiza_;
    const FaultyMeter::Log log = medidor_.log(oraculo.calls_end());
    ultima_falta = log.last_fault_end;
    return oraculo.tally(log, medidor_.started());
  }

  Linea linea;
  bool abierta = true;
  MeterKind tipo;
  std::optional<double> ultima_falta;  // when the meter's last fault ended (once it ended)

 private:
  // The pseudo-terminals: socat may be slow to make them on a loaded
  // machine, so up to three tries.
  void abrir_par() {
    for (int vez = 1;; ++vez) {
      try {
        par_.emplace();
        return;
      } catch (const std::runtime_error&) {
        if (vez == 3) throw;
      }
    }
  }

  bool qx_;
  const FaultRun& run_;
  int con_faltas_ = 0;
  std::optional<Reloj::time_point> limpia_;  // the first call on a line drawing no faults
  int visualiza_ = 0;
  bool terminado_ = false;
  FaultyMeter medidor_;
  std::optional<PtyPair> par_;
  std::optional<ModemSim> modem_;
};

}  // namespace

std::string fault_line_name(FaultLine line) {
  switch (line) {
    case FaultLine::kOrb41Serial: return "Orb41Serial";
    case FaultLine::kOrb41Modem: return "Orb41Modem";
    case FaultLine::kOrb41Tcp: return "Orb41RtuTcp";
    case FaultLine::kQxSerial: return "QxSerial";
    case FaultLine::kQxRtuTcp: return "QxRtuTcp";
    case FaultLine::kOrb41Converter: return "Orb41Converter";
    case FaultLine::kQxConverter: return "QxConverter";
    case FaultLine::kOrb41Ignora: return "Orb41Ignoring";
    case FaultLine::kQxIgnora: return "QxIgnoring";
    case FaultLine::kOrb41Bus: return "Orb41Bus";
    case FaultLine::kQxBus: return "QxBus";
  }
  return {};
}

std::vector<FaultLine> fault_lines() {
  return {FaultLine::kOrb41Serial, FaultLine::kOrb41Modem,     FaultLine::kOrb41Tcp,    FaultLine::kQxSerial,
          FaultLine::kQxRtuTcp,    FaultLine::kOrb41Converter, FaultLine::kQxConverter, FaultLine::kOrb41Ignora,
          FaultLine::kQxIgnora,    FaultLine::kOrb41Bus,       FaultLine::kQxBus};
}

bool fault_line_tcp(FaultLine line) {
  return line == FaultLine::kOrb41Tcp || line == FaultLine::kQxRtuTcp || line == FaultLine::kOrb41Converter ||
         line == FaultLine::kQxConverter;
}

bool fault_line_qx(FaultLine line) {
  return line == FaultLine::kQxSerial || line == FaultLine::kQxRtuTcp || line == FaultLine::kQxConverter ||
         line == FaultLine::kQxIgnora || line == FaultLine::kQxBus;
}

bool fault_line_bus(FaultLine line) { return line == FaultLine::kOrb41Bus || line == FaultLine::kQxBus; }

std::vector<FaultMix> fault_mixes(int seed) {
  std::vector<FaultMix> v;
  for (const double faulty : {0.1, 0.3, 0.6}) {
    for (const char* late : {"short", "long", "growing"}) {
      FaultMix m;
      m.faulty = faulty;
      m.late = late;
      m.seed = seed++;
      v.push_back(m);
    }
  }
  return v;
}

std::string screen_name(Screen s) {
  switch (s) {
    case Screen::kMixed: return "Mixed";
    case Screen::kOneShape: return "OneShape";
    case Screen::kOneRead: return "OneRead";
    case Screen::kCycle: return "Cycle";
    case Screen::kRefusedRead: return "RefusedRead";
  }
  return {};
}

std::string meter_sort_name(MeterSort m) {
  switch (m) {
    case MeterSort::kAnswersAll: return "AnswersAll";
    case MeterSort::kRefuses: return "Refuses";
    case MeterSort::kIgnoresRequests: return "IgnoresRequests";
    case MeterSort::kIgnoresAddresses: return "IgnoresAddresses";
    case MeterSort::kIgnoresFunctions: return "IgnoresFunctions";
    case MeterSort::kAnswersScreenOnly: return "AnswersScreenOnly";
  }
  return {};
}

double exchange_limit(const FaultRun& run) {
  const bool tcp = fault_line_tcp(run.line);
  const bool silencio = run.bound == FaultRun::Bound::kSilent;
  if (fault_line_qx(run.line)) {
    const double espera = tcp ? kRondasTCP * 0.01 : kEsperaSerie;
    return (silencio ? espera : 2 * espera) + kPausaSemaforo;
  }
  if (run.line == FaultLine::kOrb41Modem) return 0;
  // The time-out, and the pauses of a TCP line: before each frame, after a
  // read's answer and a write's (its flush), and the failure's flush.
  constexpr double kPausaTcp = 0.15;
  constexpr double kPausaRespuesta = 0.2;
  constexpr int kEnviosMaximos = 5;
  const double espera = tcp ? kVexa_Espera_Tcp_Ms / 1000.0 + (run.extra_time ? 2.0 : 0.0)
                            : Vexa_Tiempo_Espera_Serie(run.baud, {}, run.com, run.extra_time ? 1 : 0);
  const double ventana = std::min(2.0, 2 * espera);
  const int envios = silencio ? 2 : kEnviosMaximos;
  const double por_envio = silencio ? espera : 2 * espera;
  return envios * (por_envio + (tcp ? kPausaTcp : 0)) + ventana + (tcp ? 2 : 1) * kPausaRespuesta;
}

FaultOracle::Tally run_faults(const FaultRun& run) {
  Montaje m(run);
  FaultOracle oraculo(m.tipo, run.scale, exchange_limit(run));
  const auto sigue = [&] { return m.sigue(oraculo); };
  if (m.abierta) {
    if (!lecturas_de_pantalla(run).empty()) {
      de_pantalla(run, m.linea, oraculo, sigue);
    } else if (fault_line_qx(run.line)) {
      llamadas_qx(run, m.linea, oraculo, sigue);
    } else {
      llamadas_orb41(run, m.linea, oraculo, sigue);
    }
  }
  return m.terminar(oraculo);
}

ScriptResult run_script(const FaultRun& run, const std::vector<ScriptedCall>& calls) {
  Montaje m(run);
  FaultOracle oraculo(m.tipo, run.scale, exchange_limit(run));
  ScriptResult r;
  std::uint16_t valor = 1;
  const bool qx = fault_line_qx(run.line);
  std::vector<double> fines;  // each call's end, on the steady clock
  for (std::size_t k = 0; m.abierta && !calls.empty() && (k < calls.size() || m.sigue(oraculo)); ++k) {
    const ScriptedCall& c = calls[k % calls.size()];
    const auto unidad = static_cast<unsigned char>(c.unit);
    const auto t0 = Reloj::now();
    const bool ok = c.kind == ScriptedCall::kRead ? leer(qx, m.linea, unidad, 4, c.address, c.count, oraculo)
                                                  : escribir(qx, m.linea, unidad, c.address, valor++,
                                                             c.kind == ScriptedCall::kBaseWrite, true, oraculo);
    r.ok.push_back(ok);
    r.seconds.push_back(std::chrono::duration<double>(Reloj::now() - t0).count());
    fines.push_back(steady_seconds(Reloj::now()));
  }
  r.tally = m.terminar(oraculo);
  for (std::size_t k = 0; m.ultima_falta && k < fines.size() && !r.recovered_s; ++k) {
    if (r.ok[k] && fines[k] > *m.ultima_falta) r.recovered_s = (fines[k] - *m.ultima_falta) / run.scale;
  }
  return r;
}

}  // namespace orbtest
