// The two writers' command lines and pauses, line by line, against the
// simulated modem.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialset/dialset.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "tests/dialset/dialset_fixture.h"
#include "tests/support/temp_dir.h"

using orbtest::Dialset;
using orbtest::Eleccion;
using orbtest::Respuesta;
using orbtest::Secuencia;

namespace {

using Writers = Dialset;

// Takes the left operand by value, so kInicio + kLlamante + kFinal builds a new sequence from left
// to right and leaves the constants untouched.
Secuencia operator+(Secuencia a, const Secuencia& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Both writers start alike ...
const Secuencia kInicio = {{"ATZ0", 2000}, {"AT&F", 200}, {"ATQ0", 200}, {"ATV1", 200}, {"ATX4", 200}, {"ATE1", 200}};
// ... and end alike: the five "AT" of a new INI file, no typed command, the
// profiles stored.
const Secuencia kCincoAT = {{"AT", 200}, {"AT", 200}, {"AT", 200}, {"AT", 200}, {"AT", 200}};
// ATZ0 has 0 because no pause follows it, so it adds nothing to the expected pauses.
const Secuencia kPerfiles = {{"AT&Y0", 200}, {"AT&W0", 1000}, {"AT&W1", 1000}, {"ATZ0", 0}};
const Secuencia kFinal = kCincoAT + kPerfiles;
// The one line of the calling modem's writer (modo 1), sent before any settings or INI strings.
const Secuencia kLlamante = {{"ATS0=0", 1000}};

// The receiving writer's five lines, with the AT+MS line built for the chosen speed.
Secuencia receptor(const std::string& ms) {
  return {{"ATS0=2", 200}, {"AT&D0", 200}, {ms, 200}, {"ATE0", 200}, {"ATQ1", 200}};
}

// formato defaults to 9600 baud, parity 0, 8 data bits and 1 stop bit. antiguo and tipo3 go into
// VORM_ANTIGUO and VORM_TIPO3, ajustes are written as settings of modem 0001 of system 2, and a
// non-empty ini is written as the writer's INI file before the run.
struct Caso {
  std::string nombre;
  Eleccion eleccion;
  Secuencia esperada;  // after the check
  plat::serial::Format formato {9600, 0, 8, 1};
  std::vector<Respuesta> respuestas {};
  int antiguo = 0;
  int tipo3 = 0;
  // Modems entered before the run: "Settings" values of modem 0001.
  std::vector<std::pair<std::string, std::string>> ajustes {};
  std::string ini {};  // txdlset.ini or rxdlset.ini as the user left it
};

// Modem -1 leaves the MODEM ring as it is; a volume or speaker of -1 leaves that ring unset, and
// no ATL or ATM line is expected for it.
Eleccion transmite(int volumen, int altavoz) {
  Eleccion e;
  e.modem = -1;
  e.volumen = volumen;
  e.altavoz = altavoz;
  return e;
}

// modo 2 leads through QUINTA, where these four values are chosen.
Eleccion recibe(int velocidad, int paridad = 0, int datos = 8, int stop = 1) {
  Eleccion e;
  e.modem = -1;
  e.modo = 2;
  e.velocidad = velocidad;
  e.paridad = paridad;
  e.datos = datos;
  e.stop = stop;
  return e;
}

// Picks the ring item, e.g. index 1 for the second of the two modems entered before the run.
Eleccion con_modem(Eleccion e, int indice) {
  e.modem = indice;
  return e;
}

// The expected lines follow from the choices: volume 1 to 3 gives ATL1 to ATL3, speaker 0 to 2
// gives ATM0 to ATM2, both placed before the writer's own lines. Receive at 300 sends AT+MS=0, at
// 1200 AT+MS=1, and 2400 and above AT+MS=11, with the speed repeated. Older modems drop ATQ1, type
// 3 sends ATS0=0 in place of ATS0=2, and with both set the type 3 form comes without ATQ1.
std::vector<Caso> casos() {
  // With an INI file whose strings are given, those strings replace the five AT lines and no typed
  // entry goes out. STRING04 after the missing STRING03 is not sent, quoted values lose only their
  // outer quotes, and an unquoted value goes out as written.
  const std::string kMs9600 = "AT+MS=11,0,9600,9600,0,0,9600";
  return {
      {"transmit, no modify", transmite(-1, -1), kInicio + kLlamante + kFinal},
      {"transmit, low and off", transmite(1, 0),
       kInicio + Secuencia {{"ATL1", 200}, {"ATM0", 200}} + kLlamante + kFinal},
      {"transmit, medium and on until CD", transmite(2, 1),
       kInicio + Secuencia {{"ATL2", 200}, {"ATM1", 200}} + kLlamante + kFinal},
      {"transmit, high and on", transmite(3, 2),
       kInicio + Secuencia {{"ATL3", 200}, {"ATM2", 200}} + kLlamante + kFinal},
      {"transmit, volume only", transmite(3, -1), kInicio + Secuencia {{"ATL3", 200}} + kLlamante + kFinal},
      {"transmit, speaker only", transmite(-1, 2), kInicio + Secuencia {{"ATM2", 200}} + kLlamante + kFinal},
      {"recieve at 300 7O2",
       recibe(300, 1, 7, 2),
       kInicio + receptor("AT+MS=0,0,300,300,0,0,300") + kFinal,
       {300, 1, 7, 2}},
      {"recieve at 1200", recibe(1200), kInicio + receptor("AT+MS=1,0,1200,1200,0,0,1200") + kFinal, {1200, 0, 8, 1}},
      {"recieve at 2400", recibe(2400), kInicio + receptor("AT+MS=11,0,2400,2400,0,0,2400") + kFinal, {2400, 0, 8, 1}},
      {"recieve at 4800", recibe(4800), kInicio + receptor("AT+MS=11,0,4800,4800,0,0,4800") + kFinal, {4800, 0, 8, 1}},
      {"recieve at 9600", recibe(9600), kInicio + receptor(kMs9600) + kFinal, {9600, 0, 8, 1}},
      {"recieve at 19200 8E1",
       recibe(19200, 2, 8, 1),
       kInicio + receptor("AT+MS=11,0,19200,19200,0,0,19200") + kFinal,
       {19200, 2, 8, 1}},
      {"recieve with volume and speaker",
       [] {
         // Built in a lambda called at once, since recibe alone leaves volume and speaker at -1.
         Eleccion e = recibe(9600);
         e.volumen = 1;
         e.altavoz = 2;
         return e;
       }(),
       kInicio + Secuencia {{"ATL1", 200}, {"ATM2", 200}} + receptor(kMs9600) + kFinal,
       {9600, 0, 8, 1}},
      {"recieve, older modems",
       recibe(9600),
       kInicio + Secuencia {{"ATS0=2", 200}, {"AT&D0", 200}, {kMs9600, 200}, {"ATE0", 200}} + kFinal,
       {9600, 0, 8, 1},
       {},
       1,
       0},
      {"recieve, type 3",
       recibe(9600),
       kInicio + Secuencia {{"ATS0=0", 200}, {"AT&D0", 200}, {kMs9600, 200}, {"ATE0", 200}} + kFinal,
       {9600, 0, 8, 1},
       {},
       0,
       1},
      {"recieve, both variants",
       recibe(9600),
       kInicio + Secuencia {{"ATS0=0", 200}, {"AT&D0", 200}, {kMs9600, 200}, {"ATE0", 200}} + kFinal,
       {9600, 0, 8, 1},
       {},
       1,
       1},
      {"the modem's three settings",
       con_modem(transmite(-1, -1), 1),
       kInicio + kLlamante + Secuencia {{"AT%C0", 200}, {"AT\\N0", 200}, {"AT&K0", 200}} + kFinal,
       {9600, 0, 8, 1},
       {},
       0,
       0,
       {{"Compression_Off", "%C0"}, {"ErrorControl_Off", "\\N0"}, {"FlowControl_Off", "&K0"}}},
      {"error control missing",
       con_modem(recibe(9600), 1),
       kInicio + receptor(kMs9600) + Secuencia {{"AT%C0", 200}, {"AT&K3", 200}} + kFinal,
       {9600, 0, 8, 1},
       {},
       0,
       0,
       {{"Compression_Off", "%C0"}, {"FlowControl_Off", "&K3"}}},
      // 49 characters go out; 50 would be cut short, so they are left out.
      {"settings of 49 and 50 characters",
       con_modem(transmite(-1, -1), 1),
       kInicio + kLlamante + Secuencia {{"AT" + std::string(49, 'S'), 200}} + kFinal,
       {9600, 0, 8, 1},
       {},
       0,
       0,
       {{"Compression_Off", std::string(49, 'S')}, {"ErrorControl_Off", std::string(50, 'E')}}},
      {"settings of another modem are not read",
       con_modem(transmite(-1, -1), 0),
       kInicio + kLlamante + kFinal,
       {9600, 0, 8, 1},
       {},
       0,
       0,
       {{"Compression_Off", "%C0"}}},
      {"typed: an empty entry",
       transmite(-1, -1),
       kInicio + kLlamante + kCincoAT + Secuencia {{"", 1000}} + kPerfiles,
       {9600, 0, 8, 1},
       {orbtest::teclear("")}},
      {"typed: two commands",
       transmite(-1, -1),
       kInicio + kLlamante + kCincoAT + Secuencia {{"ATS7=60", 1000}, {"AT&C1", 1000}} + kPerfiles,
       {9600, 0, 8, 1},
       {orbtest::teclear("ATS7=60"), orbtest::teclear("AT&C1")}},
      // The entry takes no more than goes out: of 240 characters typed, it
      // holds 50, and those 50 are sent.
      {"typed: a command too long",
       transmite(-1, -1),
       kInicio + kLlamante + kCincoAT + Secuencia {{"AT" + std::string(48, '7'), 1000}} + kPerfiles,
       {9600, 0, 8, 1},
       {orbtest::teclear("AT" + std::string(238, '7'))}},
      {"ini: strings after a gap",
       transmite(-1, -1),
       kInicio + kLlamante + Secuencia {{"ATS10=20", 200}, {"AT&C1", 200}} + kPerfiles,
       {9600, 0, 8, 1},
       {},
       0,
       0,
       {},
       "[STRINGS]\nSTRING01 = \"ATS10=20\"\nSTRING02 = \"AT&C1\"\nSTRING04 = \"ATS11=50\"\n"},
      {"ini: backslashes and quotes as they stand",
       recibe(9600),
       kInicio + receptor(kMs9600) +
           Secuencia {{"AT\\N0", 200}, {"AT+CGDCONT=1,\"IP\",\"apn\"", 200}, {"AT\\\\Q3 \\\"", 200}} + kPerfiles,
       {9600, 0, 8, 1},
       {},
       0,
       0,
       {},
       "[STRINGS]\nSTRING01 = \"AT\\N0\"\nSTRING02 = \"AT+CGDCONT=1,\"IP\",\"apn\"\"\nSTRING03 = AT\\\\Q3 \\\"\n"},
  };
}

// All cases share one SetUp, so each case resets what it uses and measures the fixture's growing
// logs from their size before the run.
TEST_F(Writers, SendTheirLinesWithTheirPauses) {
  for (const Caso& c : casos()) {
    SCOPED_TRACE(c.nombre);
    // A fresh start for each case: settings, INI files and the modem's log.
    orbtest::TempDir dir;
    // A fresh INI directory per case; the fixture's own one is put back at the end of the case.
    DIALSET_Directorio_INI = dir.path();
    // Removes the three settings of modem 0001 so values written by an earlier case do not reach
    // this one.
    for (const char* nombre : {"Compression_Off", "ErrorControl_Off", "FlowControl_Off"}) {
      plat::registry::delete_value(DIALSET_Clave_Modems(2) + "0001\\Settings", nombre);
    }
    for (const auto& [nombre, valor] : c.ajustes) poner_ajuste(2, 1, nombre, valor);
    // Two modems, so ring index 1 names modem 0001 and index 0 a modem with no settings.
    if (!c.ajustes.empty()) {
      poner_modem(2, 0, "Modem zero");
      poner_modem(2, 1, "Modem one");
    }
    if (!c.ini.empty()) {
      // The INI file is named by the mode, so a receive case writes rxdlset.ini.
      orbtest::write_file(dir.file(c.eleccion.modo == 1 ? "txdlset.ini" : "rxdlset.ini"), c.ini);
    }
    VORM_ANTIGUO = c.antiguo;
    VORM_TIPO3 = c.tipo3;
    sim_.clear_commands();
    const std::size_t pausas_antes = pausas().size();
    const std::size_t dialogos_antes = dialogos().size();

    EXPECT_EQ(correr(c.eleccion, c.respuestas), 0);

    // The set-up lines, the check, then the sequence.
    const std::vector<std::string> comandos = sim_.commands();
    // The first four commands are the three set-up lines and the check's AT, the same in every
    // case.
    ASSERT_GE(comandos.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(comandos.begin(), comandos.begin() + 4),
              (std::vector<std::string> {"ATQ0", "ATV1", "ATX4", "AT"}));
    std::vector<std::string> esperados;
    std::vector<long> pausas_esperadas;
    for (const auto& [comando, pausa] : c.esperada) {
      esperados.push_back(comando);
      // A command with pause 0 adds no entry to pausas, so its zero is left out of the expected
      // pauses.
      if (pausa != 0) pausas_esperadas.push_back(pausa);
    }
    EXPECT_EQ(std::vector<std::string>(comandos.begin() + 4, comandos.end()), esperados);

    // 1.0 s after the set-up lines, the check's 0.5 s steps, then one pause
    // after each command that has one.
    std::vector<long> p(pausas().begin() + static_cast<long>(pausas_antes), pausas().end());
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(p[0], 1000);
    std::size_t i = 1;
    while (i < p.size() && p[i] == 500) ++i;
    // i is at least 2 only when the check took at least one 0.5 s look after the 1.0 s pause.
    EXPECT_GE(i, 2u);
    EXPECT_EQ(std::vector<long>(p.begin() + static_cast<long>(i), p.end()), pausas_esperadas);

    // The port's format: the rate and stop bits as the line had them, parity
    // and data bits as the port was opened.
    for (const auto& linea : sim_.lines()) {
      EXPECT_EQ(linea.baud, c.formato.baud);
      EXPECT_EQ(linea.stop_bits, c.formato.stop_bits);
    }
    ASSERT_GT(dialogos().size(), dialogos_antes);
    const auto formato = formatos_en_dialogos().back();
    EXPECT_EQ(formato.baud, c.formato.baud);
    EXPECT_EQ(formato.parity, c.formato.parity);
    EXPECT_EQ(formato.data_bits, c.formato.data_bits);
    EXPECT_EQ(formato.stop_bits, c.formato.stop_bits);
    EXPECT_EQ(dialogos().back().mensaje, "Modem setup finished !!");
    EXPECT_EQ(dialogos().back().titulo, "Modem setup");
    DIALSET_Directorio_INI = ini_dir_.path();
  }
}

// A typed command goes out as its field shows it, in ASCII: 50 characters
// with letters past ASCII (54 bytes in UTF-8) are refused with a message
// that names those letters, nothing of them goes out, and the entry is asked
// again for the next command.
TEST_F(Writers, ATypedCommandGoesOutOnlyInAscii) {
  // 2 + 2 (ñ) + 2 (é) + 3 (€) + 45 = 54 bytes, for 50 characters.
  const std::string tecleado = "AT\u00f1\u00e9\u20ac" + std::string(45, '7');
  ASSERT_EQ(tecleado.size(), 54U);
  sim_.clear_commands();
  // The refused command, then button 1 to close its error, then AT&C1 at the asked-again entry;
  // the next entry gets the default Escape.
  EXPECT_EQ(correr(transmite(-1, -1), {orbtest::teclear(tecleado), orbtest::boton(1), orbtest::teclear("AT&C1")}), 0);

  const std::vector<std::string> comandos = sim_.commands();
  // The last five commands are AT&C1 and the four profile lines, so nothing of the refused command
  // went out after the INI lines.
  const std::vector<std::string> tras_los_ini(comandos.end() - 5, comandos.end());
  EXPECT_EQ(tras_los_ini, (std::vector<std::string> {"AT&C1", "AT&Y0", "AT&W0", "AT&W1", "ATZ0"}));
  for (const std::string& c : comandos) {
    // Each byte of every command the modem saw must lie in printable ASCII, 0x20 to 0x7E.
    EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](char x) { return x >= 0x20 && x < 0x7F; })) << c;
  }
  const auto aviso =
      std::find_if(dialogos().begin(), dialogos().end(), [](const orbtest::Dialogo& d) { return d.titulo == "Error"; });
  ASSERT_NE(aviso, dialogos().end());
  EXPECT_EQ(aviso->mensaje,
            "A modem command holds only ASCII letters, digits, signs and blanks; this one is not sent. It holds: "
            "\u00f1 \u00e9 \u20ac");
}

}  // namespace
