#include "vexa/ft12.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/support/ft12_secondary.h"
#include "tests/support/modem_sim.h"
#include "tests/support/vexa_program.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/transmision.h"

namespace {

using orbtest::Ft12Secondary;
using Bytes = std::vector<unsigned char>;

constexpr int kCom = 2;
// The length of a call's data when it names none.
constexpr int kTodos = -1000;

enum class Call { kEnlace, kFijo, kVariable };

// One call of the three, with what it needs.
struct Ft12Call {
  Ft12Call(Call which_, int funcion_ = 9, int direccion_ = 0x1234, Bytes datos_ = {}, int longitud_ = kTodos)  // NOLINT
      : which(which_), funcion(funcion_), direccion(direccion_), datos(std::move(datos_)), longitud(longitud_) {}
  Call which = Call::kEnlace;
  int funcion = 9;
  int direccion = 0x1234;
  Bytes datos;
  int longitud = kTodos;
  double extra = 0;
  int velocidad = 19200;
  int paridad = 0;
  int bits_datos = 8;
  int bits_parada = 1;
  int puerto = kCom;
};

int call(const Ft12Call& c, Vexa_Respuesta_Tipo_3& respuesta, std::string telefono = "") {
  switch (c.which) {
    case Call::kEnlace:
      return Vexa_TransmitirDatos_Tipo_3_Fijo_rta_enlace(c.puerto, c.funcion, c.direccion, respuesta, c.velocidad,
                                                         telefono, 1, c.paridad, c.bits_datos, c.bits_parada);
    case Call::kFijo:
      return Vexa_TransmitirDatos_Tipo_3_Fijo(c.puerto, c.funcion, c.direccion, respuesta, c.velocidad, telefono, 1,
                                              c.paridad, c.bits_datos, c.bits_parada, c.extra);
    case Call::kVariable:
      return Vexa_TransmitirDatos_Tipo_3_Variable(c.puerto, c.direccion, c.datos,
                                                  c.longitud == kTodos ? static_cast<int>(c.datos.size()) : c.longitud,
                                                  c.velocidad, telefono, 1, c.paridad, c.bits_datos, c.bits_parada);
  }
  return -99;
}

// The program with logging on and the window off, so that failures end up
// in comm.log and nothing waits for the user; the secondary on COM 2.
class Ft12 : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    VEXA_Visualiza_errores_comunicacion = 0;
    VEXA_Loggea_errores_comunicacion = 1;
    fcb_enlace = 0;
    // A silent secondary need not be waited for in full.
    plat::sys::set_io_time_scale(0.2);
    plat::tray::set_image_observer([this](int icon, const std::string& image) {
      if (icon != icono_comunicaciones_barra_tareas) return;
      lights_.push_back(image);
      // The format the port was opened with, while it is open.
      plat::serial::Format f;
      if (plat::serial::format(kCom, f) == plat::serial::kOk) formats_.push_back(f);
    });
    secondary_.map_com(kCom);
  }
  void TearDown() override {
    plat::tray::set_image_observer(nullptr);
    VEXA_Loggea_errores_comunicacion = 0;
    VexaProgram::TearDown();
  }

  // The logged failure after its date and time ("" when none).
  std::string logged() const {
    const std::string l = log();
    if (l.empty()) return "";
    const auto cut = l.find(' ', l.find(' ') + 1);
    return l.substr(cut + 1);
  }

  void reset() {
    orbtest::write_file(dir_.file("comm.log"), "");
    secondary_.clear();
    lights_.clear();
    formats_.clear();
  }

  Ft12Secondary secondary_;
  std::vector<std::string> lights_;
  std::vector<plat::serial::Format> formats_;
};

TEST_F(Ft12, FramesAsTheSecondarySeesThem) {
  const struct {
    const char* caso;
    Ft12Call llamada;
    int fcb;
    Bytes frame;
  } casos[] = {
      {"link answer, function 9", {Call::kEnlace}, 0, {0x10, 0x49, 0x34, 0x12, 0x8F, 0x16, 0x0D}},
      {"fixed frame with FCB 1", {Call::kFijo}, 1, {0x10, 0x79, 0x34, 0x12, 0xBF, 0x16, 0x0D}},
      {"fixed frame with FCB 0", {Call::kFijo}, 0, {0x10, 0x59, 0x34, 0x12, 0x9F, 0x16, 0x0D}},
      {"user data, FCB 0",
       {Call::kVariable, 0, 1, {0x64, 0x01}},
       0,
       {0x68, 0x05, 0x05, 0x68, 0x53, 0x01, 0x00, 0x64, 0x01, 0xB9, 0x16, 0x0D}},
      {"user data, FCB 1",
       {Call::kVariable, 0, 1, {0x64, 0x01}},
       1,
       {0x68, 0x05, 0x05, 0x68, 0x73, 0x01, 0x00, 0x64, 0x01, 0xD9, 0x16, 0x0D}},
      {"no user data",
       {Call::kVariable, 0, 0xFFFF, {}},
       0,
       {0x68, 0x03, 0x03, 0x68, 0x53, 0xFF, 0xFF, 0x51, 0x16, 0x0D}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    reset();
    fcb_enlace = c.fcb;
    Vexa_Respuesta_Tipo_3 respuesta {};
    EXPECT_EQ(call(c.llamada, respuesta), 0);
    EXPECT_EQ(fcb_enlace, 1 - c.fcb);  // flipped for the next call
    const auto frames = secondary_.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, c.frame);
    EXPECT_TRUE(frames[0].checksum_ok);
    EXPECT_TRUE(frames[0].cr);
    EXPECT_EQ(log(), "");
  }
  // The largest user data: L = 255.
  reset();
  const Ft12Call largest {Call::kVariable, 0, 7, Bytes(252, 0xAA)};
  Vexa_Respuesta_Tipo_3 respuesta {};
  EXPECT_EQ(call(largest, respuesta), 0);
  const auto frames = secondary_.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bytes.size(), 262u);
  EXPECT_EQ(frames[0].bytes[1], 255);
  EXPECT_TRUE(frames[0].checksum_ok);
}

// One bit for all three functions and all addresses, flipped by every call
// that gets as far as its frame: the link-answer variant and failed calls
// too. A refused call leaves it.
TEST_F(Ft12, TheFrameCountBitAcrossCalls) {
  const struct {
    const char* caso;
    Ft12Call llamada;
    std::vector<Ft12Secondary::Answer> answers;
    int result;
    int control;  // as the secondary saw it; -1: no frame
  } pasos[] = {
      {"fixed takes 0", {Call::kFijo, 1, 5}, {}, 0, 0x51},
      {"link flips it unseen", {Call::kEnlace, 9, 6}, {}, 0, 0x49},
      {"user data takes 0", {Call::kVariable, 0, 7, {1}}, {}, 0, 0x53},
      {"another address takes 1", {Call::kFijo, 1, 8}, {}, 0, 0x71},
      {"a failed call flips it", {Call::kVariable, 0, 7, {1}}, {{"silent"}, {"silent"}}, 1, 0x53},
      {"a refused function does not", {Call::kFijo, 16, 5}, {}, 1, -1},
      {"refused data do not", {Call::kVariable, 0, 7, {1}, 2}, {}, 1, -1},
      {"user data takes 1", {Call::kVariable, 0, 7, {1}}, {}, 0, 0x73},
  };
  for (const auto& p : pasos) {
    SCOPED_TRACE(p.caso);
    reset();
    secondary_.script(p.answers);
    Vexa_Respuesta_Tipo_3 respuesta {};
    EXPECT_EQ(call(p.llamada, respuesta), p.result);
    const auto frames = secondary_.frames();
    if (p.control < 0) {
      EXPECT_TRUE(frames.empty());
      EXPECT_TRUE(lights_.empty());  // the line was not touched
    } else {
      ASSERT_FALSE(frames.empty());
      for (const auto& f : frames) EXPECT_EQ(f.control, p.control);  // a resend keeps its bit
    }
  }
}

TEST_F(Ft12, TheAnswerTimeOutByRateWithItsAdditions) {
  Vexa_Reiniciar_Extra_GSM();
  ASSERT_EQ(plat::registry::write_dword("SOFTWARE\\ORB41 v 2.1.0\\GSM", "Extra_timeout", 3), plat::registry::kOk);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    int velocidad;
    bool variable;
    const char* telefono;
    int puerto;
    double extra;
    double segundos;
  } casos[] = {
      {300, false, "", 1, 0, 5.5},
      {300, true, "", 1, 0, 5.5},
      {600, false, "", 1, 0, 4.5},
      {600, true, "", 1, 0, 4.5},
      {1200, false, "", 1, 0, 3.5},
      {1200, true, "", 1, 0, 3.5},
      {2400, false, "", 1, 0, 2.5},
      {2400, true, "", 1, 0, 2.5},
      {4800, false, "", 1, 0, 1.5},
      {4800, true, "", 1, 0, 1.5},
      {9600, false, "", 1, 0, 1.0},
      {9600, true, "", 1, 0, 1.2},
      {14400, false, "", 1, 0, 0.5},
      {14400, true, "", 1, 0, 0.5},
      {19200, false, "", 1, 0, 0.5},
      {19200, true, "", 1, 0, 0.5},
      {28800, false, "", 1, 0, 0.3},
      {38400, true, "", 1, 0, 0.3},
      {56000, false, "", 1, 0, 0.3},
      {57600, true, "", 1, 0, 0.3},
      {115200, false, "", 1, 0, 0.3},
      {115200, true, "", 1, 0, 0.3},
      {7, false, "", 1, 0, 5.5},
      {7, true, "", 1, 0, 5.5},
      // the caller's extra seconds
      {9600, false, "", 1, 2.25, 3.25},
      {9600, false, "", 1, -1, 1.0},
      {9600, false, "", 1, nan, 1.0},
      {9600, false, "", 1, inf, 1.0},
      // a modem number: the modem's extra second, also before a blank cut
      {9600, false, "912345678", 1, 0, 2.0},
      {9600, true, " 91", 1, 0, 2.2},
      // a mobile number: 2 s and the registry's 3
      {9600, true, "612345678", 1, 0, 6.2},
      // above COM 3
      {9600, false, "", 3, 0, 1.0},
      {9600, false, "", 4, 0, 6.0},
      // all of them
      {19200, false, "612345678", 5, 1.0, 0.5 + 1.0 + 5.0 + 5.0},
  };
  for (const auto& c : casos) {
    EXPECT_DOUBLE_EQ(Vexa_Tiempo_Espera_Tipo_3(c.velocidad, c.variable, c.telefono, c.puerto, c.extra), c.segundos)
        << c.velocidad << (c.variable ? " variable" : " fixed") << " '" << c.telefono << "' COM" << c.puerto << " +"
        << c.extra;
  }
  // The registry value was read once for the run, by whichever asked first.
  ASSERT_EQ(plat::registry::write_dword("SOFTWARE\\ORB41 v 2.1.0\\GSM", "Extra_timeout", 60), plat::registry::kOk);
  EXPECT_DOUBLE_EQ(Vexa_Tiempo_Espera_Tipo_3(9600, false, "6", 1, 0), 6.0);
  EXPECT_DOUBLE_EQ(Vexa_Tiempo_Espera_Serie(9600, "6", 1, 0), 6.0);
}

// The extra seconds reach the line: an answer that comes 0.8 s after its
// frame is too late at 19200 baud, and in time with one extra second.
TEST_F(Ft12, TheExtraSecondsWaitForALateAnswer) {
  plat::sys::set_io_time_scale(1.0);
  // In time first: the late answer of the other case comes after its call.
  for (const double extra : {1.0, 0.0}) {
    SCOPED_TRACE(extra);
    reset();
    secondary_.script({{"variable", 5, 0.8}, {"variable", 5, 0.8}});
    Vexa_Respuesta_Tipo_3 respuesta {};
    Ft12Call c {Call::kFijo};
    c.extra = extra;
    EXPECT_EQ(call(c, respuesta), extra > 0 ? 0 : 1);
  }
}

// Parity, data and stop bits go to the port as given: the port was opened
// with them, the rate and the stop bits show on the line (a pseudo-terminal
// carries no parity and always 8 bits); a format the port cannot take is
// refused there, never replaced by another.
TEST_F(Ft12, TheCallersSerialFormat) {
  const struct {
    int velocidad, paridad, datos, parada;
    int result;
  } casos[] = {
      {9600, 2, 8, 1, 0}, {2400, 1, 7, 2, 0}, {19200, 0, 8, 2, 0}, {115200, 0, 8, 1, 0},
      {9600, 3, 8, 1, 1}, {9600, 0, 9, 1, 1}, {9600, 0, 8, 3, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.velocidad) + " " + std::to_string(c.paridad) + std::to_string(c.datos) +
                 std::to_string(c.parada));
    reset();
    Ft12Call llamada {Call::kEnlace};
    llamada.velocidad = c.velocidad;
    llamada.paridad = c.paridad;
    llamada.bits_datos = c.datos;
    llamada.bits_parada = c.parada;
    Vexa_Respuesta_Tipo_3 respuesta {};
    EXPECT_EQ(call(llamada, respuesta), c.result);
    const auto frames = secondary_.frames();
    if (c.result == 0) {
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].baud, c.velocidad);
      EXPECT_EQ(frames[0].stop_bits, c.parada);
      ASSERT_FALSE(formats_.empty());
      for (const auto& f : formats_) {
        EXPECT_EQ(f.baud, c.velocidad);
        EXPECT_EQ(f.parity, c.paridad);
        EXPECT_EQ(f.data_bits, c.datos);
        EXPECT_EQ(f.stop_bits, c.parada);
      }
    } else {
      EXPECT_TRUE(frames.empty());
      EXPECT_EQ(logged(), "Error in COM port (2)\n");
    }
    EXPECT_FALSE(plat::serial::is_open(kCom));
  }
}

using L = std::vector<std::string>;

// An answer of these bytes, given in hexadecimal.
Ft12Secondary::Answer raw(const char* hex) { return {"bytes", 0, 0, hex}; }
const std::string c_ = kLuzEnvio, b_ = kLuzRespuesta, d_ = kLuzFallo, a_ = kLuzReposo;

// What the secondary answers, and how each variant ends: its result, what
// the caller's buffer holds, how many frames went out, the message, the
// lights. A direct line is closed after every call.
TEST_F(Ft12, AnswersAndHowTheCallEnds) {
  const Bytes link = {0x10, 0x0B, 0x34, 0x12, 0x51, 0x16};
  Bytes variable = {0x68, 0x20, 0x20, 0x68, 0x08, 0x34, 0x12};
  for (int i = 0; i < 0x1D; ++i) variable.push_back(static_cast<unsigned char>(i));
  unsigned suma = 0;
  for (std::size_t i = 4; i < variable.size(); ++i) suma += variable[i];
  variable.push_back(static_cast<unsigned char>(suma));
  variable.push_back(0x16);
  const Ft12Call enlace {Call::kEnlace};
  const Ft12Call fijo {Call::kFijo};
  const Ft12Call datos {Call::kVariable, 0, 0x1234, {0x64, 0x01}};
  const struct {
    const char* caso;
    Ft12Call llamada;
    std::vector<Ft12Secondary::Answer> answers;
    int result;
    Bytes answer;  // the start of the caller's buffer
    std::size_t frames;
    const char* text;
    L lights;
  } casos[] = {
      {"link answer", enlace, {{"link"}}, 0, link, 1, "", {c_, c_, b_, a_}},
      {"variable answer of L 0x20", fijo, {{"variable", 0x20}}, 0, variable, 1, "", {c_, c_, b_, b_, a_}},
      {"acknowledged", datos, {{"ack"}}, 0, {}, 1, "", {c_, c_, b_, a_}},
      {"negative confirmation", datos, {{"control", 1}}, -1, {}, 1, "No answer\n", {c_, c_, b_, a_}},
      {"confirmation from another address", datos, {raw("100035124716")}, -1, {}, 1, "No answer\n", {c_, c_, b_, a_}},
      {"a single E5", datos, {{"e5"}, {"e5"}}, 1, {}, 2, "No answer\n", {c_, c_, d_, c_, d_, a_}},
      {"silence", datos, {{"silent"}, {"silent"}}, 1, {}, 2, "No answer\n", {c_, c_, d_, c_, d_, a_}},
      {"silence once", datos, {{"silent"}, {"ack"}}, 0, {}, 2, "", {c_, c_, d_, c_, b_, a_}},
      {"a short link answer", enlace, {{"short", 3}, {"short", 5}}, 1, {}, 2, "No answer\n", {c_, c_, d_, c_, d_, a_}},
      {"a header cut short", fijo, {raw("6820"), raw("68")}, 1, {}, 2, "No answer\n", {c_, c_, d_, c_, d_, a_}},
      {"fewer bytes than L says",
       fijo,
       {raw("6820206808341200"), raw("682020")},
       1,
       {},
       2,
       "No answer\n",
       {c_, c_, b_, d_, c_, b_, d_, a_}},
      // one retry for each kind of failure
      {"header short, then length short",
       fijo,
       {raw("68"), raw("682020"), {"variable", 5}},
       0,
       {0x68, 0x05, 0x05, 0x68, 0x08, 0x34, 0x12, 0x00, 0x01, 0x4F, 0x16},
       3,
       "",
       {c_, c_, d_, c_, b_, d_, c_, b_, b_, a_}},
      // unchecked: handed over as received
      {"anything six bytes long", enlace, {raw("e5e5e5e5e5e5")}, 0, Bytes(6, 0xE5), 1, "", {c_, c_, b_, a_}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    reset();
    secondary_.script(c.answers);
    Vexa_Respuesta_Tipo_3 respuesta {};
    EXPECT_EQ(call(c.llamada, respuesta), c.result);
    EXPECT_EQ(Bytes(respuesta.begin(), respuesta.begin() + static_cast<std::ptrdiff_t>(c.answer.size())), c.answer);
    EXPECT_EQ(secondary_.frames().size(), c.frames);
    EXPECT_EQ(logged(), c.text);
    EXPECT_EQ(lights_, c.lights);
    EXPECT_FALSE(plat::serial::is_open(kCom));
  }
}

// A line that takes nothing: each write runs out, the second ends the call.
TEST_F(Ft12, AWriteThatDoesNotGoOut) {
  secondary_.stall(true);
  Vexa_Respuesta_Tipo_3 respuesta {};
  EXPECT_EQ(call({Call::kVariable, 0, 1, {0x64}}, respuesta), 1);
  secondary_.stall(false);
  EXPECT_EQ(logged(), "Error when writing to the port (2)\n");
  EXPECT_EQ(lights_, (L {c_, c_, d_, c_, d_, a_}));
  EXPECT_FALSE(plat::serial::is_open(kCom));
  EXPECT_TRUE(secondary_.frames().empty());
}

TEST_F(Ft12, APortThatWillNotOpen) {
  plat::sys::clock_set_manual(true);  // the 60 pauses take no real time
  ASSERT_EQ(plat::serial::map_com(kCom, dir_.file("no-such-tty")), plat::serial::kOk);
  Vexa_Respuesta_Tipo_3 respuesta {};
  const double before = plat::sys::clock_now();
  EXPECT_EQ(call({Call::kFijo}, respuesta), 1);
  EXPECT_NEAR(plat::sys::clock_now() - before, 59 * 0.02, 1e-9);
  EXPECT_EQ(logged(), "Error in COM port (2)\n");
  EXPECT_TRUE(lights_.empty());
  EXPECT_EQ(fcb_enlace, 1);
}

// Refused before the line is touched, the bit left as it was.
TEST_F(Ft12, ArgumentsOutsideTheirRangesAreRefused) {
  const struct {
    const char* caso;
    Ft12Call llamada;
  } casos[] = {
      {"function 16", {Call::kEnlace, 16}},
      {"function -1", {Call::kFijo, -1}},
      {"253 data bytes", {Call::kVariable, 0, 1, Bytes(253, 0)}},
      {"a negative length", {Call::kVariable, 0, 1, {1}, -1}},
      {"fewer data than the length", {Call::kVariable, 0, 1, {1, 2}, 3}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Vexa_Respuesta_Tipo_3 respuesta {};
    EXPECT_EQ(call(c.llamada, respuesta), 1);
    EXPECT_EQ(fcb_enlace, 0);
  }
  EXPECT_TRUE(secondary_.frames().empty());
  EXPECT_TRUE(lights_.empty());
  EXPECT_EQ(log(), "");
}

// A number that is empty once cut at its first blank is a direct line: the
// port is closed after the call and the modem line is left as it was.
TEST_F(Ft12, ANumberThatBeginsWithABlank) {
  Vexa_Linea_Modem.telefono_linea = "555";
  Vexa_Linea_Modem.puerto_linea = 7;
  Vexa_Linea_Modem.velocidad_linea = 1200;
  std::string telefono = " 600 123";
  Vexa_Respuesta_Tipo_3 respuesta {};
  EXPECT_EQ(Vexa_TransmitirDatos_Tipo_3_Fijo(kCom, 1, 5, respuesta, 9600, telefono, 1, 0, 8, 1, 0), 0);
  EXPECT_EQ(telefono, "");
  EXPECT_EQ(secondary_.frames().size(), 1u);
  EXPECT_FALSE(plat::serial::is_open(kCom));
  EXPECT_EQ(Vexa_Linea_Modem.telefono_linea, "555");
  EXPECT_EQ(Vexa_Linea_Modem.puerto_linea, 7);
  EXPECT_EQ(Vexa_Linea_Modem.velocidad_linea, 1200);
}

// The secondary behind the simulated modem on COM 3; the program's clock is
// the manual one, so the dial's waits take little real time.
class Ft12Modem : public orbtest::VexaProgram {
 protected:
  static constexpr int kModemCom = 3;
  void SetUp() override {
    VexaProgram::SetUp();
    fcb_enlace = 0;
    modem_.map_com(kModemCom);
    modem_.set_meter_port(secondary_.port());
    plat::sys::clock_set_manual(true);
    plat::sys::clock_set_real_slice(0.1);
  }

  // A dial that fails unexpectedly waits in its window for Exit, which the
  // manual clock would never bring: press it, so the test fails instead of
  // hanging.
  void press_exit_on_failure() {
    when_popup([](int popup) { return orbtest::ui::find_control(popup, "Exit") != 0; },
               [](int popup) { orbtest::ui::click(popup, orbtest::ui::find_control(popup, "Exit")); });
  }

  int fixed(std::string telefono, int velocidad = 9600) {
    Vexa_Respuesta_Tipo_3 respuesta {};
    return Vexa_TransmitirDatos_Tipo_3_Fijo(kModemCom, 9, 0x1234, respuesta, velocidad, telefono, 1, 0, 8, 1, 0);
  }

  orbtest::ModemSim modem_;
  Ft12Secondary secondary_ {Ft12Secondary::Tcp {}};
};

TEST_F(Ft12Modem, DialsOnceAndKeepsTheLine) {
  press_exit_on_failure();
  ASSERT_EQ(fixed("123"), 0);
  EXPECT_EQ(modem_.commands(), (std::vector<std::string> {"ATZ0", "ATQ0", "ATV1", "ATX4", "AT", "ATDT123"}));
  EXPECT_TRUE(plat::serial::is_open(kModemCom));  // the line stays up
  EXPECT_EQ(Vexa_Linea_Modem.modem_conectado, 1);

  modem_.clear_commands();
  std::string telefono = "123";
  Bytes datos = {0x64, 0x01};
  EXPECT_EQ(Vexa_TransmitirDatos_Tipo_3_Variable(kModemCom, 1, datos, 2, 9600, telefono, 1, 0, 8, 1), 0);
  EXPECT_TRUE(modem_.commands().empty());  // no new dial
  const auto frames = secondary_.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].bytes, (Bytes {0x10, 0x59, 0x34, 0x12, 0x9F, 0x16, 0x0D}));
  EXPECT_EQ(frames[1].bytes, (Bytes {0x68, 0x05, 0x05, 0x68, 0x73, 0x01, 0x00, 0x64, 0x01, 0xD9, 0x16, 0x0D}));
  EXPECT_EQ(modem_.hangups(), 0);
  EXPECT_TRUE(plat::ui::popup_stack().empty());
}

TEST_F(Ft12Modem, AnotherNumberHangsUpFirst) {
  press_exit_on_failure();
  ASSERT_EQ(fixed("123"), 0);
  modem_.clear_commands();
  ASSERT_EQ(fixed("456 789"), 0);
  EXPECT_TRUE(orbtest::ui::run_until([this] { return modem_.hangups() == 1; }));
  EXPECT_EQ(modem_.commands().back(), "ATDT456");
  EXPECT_EQ(Vexa_Linea_Modem.telefono_linea, "456");
  EXPECT_EQ(secondary_.frames().size(), 2u);
}

// A failed exchange leaves the line up; a good one restarts the count after
// which an idle line is hung up.
TEST_F(Ft12Modem, TheLineOutlivesAFailureAndAnAnswerKeepsItUp) {
  press_exit_on_failure();
  VEXA_Visualiza_errores_comunicacion = 0;  // a failure shows no window that would wait for the clock
  ASSERT_EQ(fixed("123"), 0);
  plat::sys::set_io_time_scale(0.2);  // the silent secondary is not waited for in full
  secondary_.script({{"silent"}, {"silent"}});
  EXPECT_EQ(fixed("123"), 1);
  EXPECT_EQ(Vexa_Linea_Modem.modem_conectado, 1);
  EXPECT_TRUE(plat::serial::is_open(kModemCom));

  plat::sys::clock_advance(100.0);
  plat::ui::process_system_events();
  ASSERT_EQ(fixed("123"), 0);
  plat::sys::clock_advance(179.0);
  plat::ui::process_system_events();
  EXPECT_EQ(Vexa_Linea_Modem.modem_conectado, 1);
  plat::sys::clock_advance(1.0);
  EXPECT_TRUE(orbtest::ui::run_until([] { return Vexa_Linea_Modem.modem_conectado == 0; }));
  EXPECT_EQ(modem_.commands().size(), 6u);  // one dial for all three calls
}

// The modem connects at another speed than the line's: hung up, text 226
// with the rate, titled with text 21 and the program.
TEST_F(Ft12Modem, AConnectionAtAnotherSpeedIsRefused) {
  modem_.set_dial_result("CONNECT 2400");
  std::string shown;
  std::string title;
  when_popup([](int popup) { return orbtest::ui::find_control(popup, "OK") != 0; },
             [&](int popup) {
               shown = orbtest::ui::popup_message(popup);
               title = orbtest::ui::popup_title(popup);
               orbtest::ui::click(popup, orbtest::ui::find_control(popup, "OK"));
             });
  EXPECT_EQ(fixed("123"), 1);
  EXPECT_EQ(shown, "Cannot work at the desired speed\n(9600)");
  EXPECT_EQ(title, "Error - ORB41 v 2.1.0");
  EXPECT_EQ(Vexa_Linea_Modem.modem_conectado, 0);
  EXPECT_TRUE(orbtest::ui::run_until([this] { return modem_.hangups() == 1; }));
  EXPECT_TRUE(secondary_.frames().empty());
  EXPECT_EQ(fcb_enlace, 1);
}

}  // namespace
