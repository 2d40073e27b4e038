// The answer builder: the message layout, the device names, the number, and
// the lookup in a SQLite "datos_server" through the program's connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orb41/mensaje_servidor.h"
#include "orb41/servidor_tcp.h"
#include "platform/sql.h"
#include "tests/support/temp_dir.h"
#include "vexa/base_de_datos.h"
#include "vexa/relay.h"

namespace {

namespace sql = plat::sql;

// The answer when no row is found, the message is outside the layout, the table is missing or
// there is no connection; note its one-decimal form differs from the six decimals of a found row.
const std::string kCero = "V1=0.0;V2=0.0;V3=0.0;I1=0.0;I2=0.0;I3=0.0;P=0.0;Q=0.0;S=0.0;PF=0.0;FR=0.0";

// The accepted layout, read from the cases: seven prefix characters, a name of at most 19, a
// comma, ten characters, a number of at most 14 digits, then one last character; the name keeps
// its case.
TEST(MensajeServidor, Layout) {
  const struct {
    const char* mensaje;
    bool dentro;
    const char* campo1;
    const char* campo2;
  } casos[] = {
      {"1234567ORB41,abcdefghij17x", true, "ORB41", "17"},
      {"1234567orb41,abcdefghij17x", true, "orb41", "17"},
      {"1234567ORB41,abcdefghijx", true, "ORB41", ""},  // no number
      {"1234567,abcdefghij5x", true, "", "5"},          // no name
      {"1234567ABCDEFGHIJKLMNOPQRS,abcdefghij12345678901234x", true, "ABCDEFGHIJKLMNOPQRS", "12345678901234"},
      {"1234567ABCDEFGHIJKLMNOPQRST,abcdefghij17x", false, "", ""},  // name of 20
      {"1234567ORB41,abcdefghij123456789012345x", false, "", ""},    // number of 15
      {"1234567ORB41 abcdefghij17x", false, "", ""},                 // no comma
      {"12345,ORB41,abcdefghij17x", false, "", ""},                  // comma inside the prefix
      {"1234567ORB41,abcdefghij", false, "", ""},                    // no last character
      {"1234567ORB41,abc", false, "", ""},                           // gap cut short
      {"", false, "", ""},
  };
  for (const auto& c : casos) {
    // Seeded with "x" and "y" so each rejected case proves both fields are cleared to empty, not
    // left alone.
    std::string campo1 = "x";
    std::string campo2 = "y";
    EXPECT_EQ(ORB41_Campos_Mensaje(c.mensaje, campo1, campo2), c.dentro) << c.mensaje;
    EXPECT_EQ(campo1, c.campo1) << c.mensaje;
    EXPECT_EQ(campo2, c.campo2) << c.mensaje;
  }
}

// Name lookup ignores case ("ORB41" and "orb41" both give 27); an unknown name, a prefix of a
// known one ("ORB4") and the empty string give 0.
TEST(MensajeServidor, DeviceNamesAndNumbers) {
  EXPECT_EQ(ORB41_Tipo_Aparato_Por_Nombre("ORB41"), 27);
  EXPECT_EQ(ORB41_Tipo_Aparato_Por_Nombre("orb41"), 27);
  EXPECT_EQ(ORB41_Tipo_Aparato_Por_Nombre("DUL510"), 1);
  EXPECT_EQ(ORB41_Tipo_Aparato_Por_Nombre("ev5kx"), 30);
  EXPECT_EQ(ORB41_Tipo_Aparato_Por_Nombre("WR7000T"), 19);
  EXPECT_EQ(ORB41_Tipo_Aparato_Por_Nombre("ELT6"), 0);  // beyond the 30
  EXPECT_EQ(ORB41_Tipo_Aparato_Por_Nombre("ORB4"), 0);
  EXPECT_EQ(ORB41_Tipo_Aparato_Por_Nombre(""), 0);
  // Leading spaces are skipped, one sign is taken, digits are read up to the first non-digit
  // ("12ab" gives 12); no digit, or a space after the sign, gives 0; 14 digits need the 64-bit
  // result.
  const struct {
    const char* texto;
    std::int64_t numero;
  } casos[] = {{"17", 17}, {" 17", 17},  {"-5", -5},
               {"+5", 5},  {"12ab", 12}, {"ab", 0},
               {"", 0},    {"- 5", 0},   {"12345678901234", 12345678901234}};
  for (const auto& c : casos) EXPECT_EQ(ORB41_Numero_Mensaje(c.texto), c.numero) << c.texto;
}

// Each test gets a fresh SQLite file with the 15-column table and a relay log; TearDown
// disconnects only while `hdbc` is positive because one test drops the connection itself.
class AnswerBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The connection goes into `hdbc`, the one the answer builder is tested through.
    hdbc = sql::connect("Driver=SQLite3;Database=" + dir_.file("datos.db"));
    ASSERT_GT(hdbc, 0) << sql::last_error_text();
    run("CREATE TABLE datos_server (id INTEGER, tipo INTEGER, numero INTEGER, nombre TEXT, v1 REAL, v2 REAL, "
        "v3 REAL, i1 REAL, i2 REAL, i3 REAL, p REAL, q REAL, s REAL, pf REAL, fr REAL)");
    ASSERT_EQ(Vexa_Abrir_Log_Relay(dir_.file("relay.log")), 0);
  }
  void TearDown() override {
    Vexa_Cerrar_Log_Relay();
    if (hdbc > 0) sql::disconnect(hdbc);
    hdbc = 0;
  }
  // An ASSERT inside this helper returns only from `run`, not from the calling test.
  void run(const std::string& s) { ASSERT_GE(sql::execute(hdbc, s), 0) << s << ": " << sql::last_error_text(); }
  // Seeded with "unchanged" so a builder that returns without writing fails every comparison; the
  // result is expected to be 0 even when the answer is zeros.
  static std::string answer(const std::string& mensaje) {
    std::string r = "unchanged";
    EXPECT_EQ(responde_mensaje_servidor(mensaje, r), 0);
    return r;
  }

  orbtest::TempDir dir_;
};

// Row 2 has number 17 but type 26; rows 3 and 4 both match type 27 and number 17, and only row 3's
// values come back, formatted to six decimals, even for a lowercase name.
TEST_F(AnswerBuilder, TheFirstRowOfTheDeviceAndNumber) {
  run("INSERT INTO datos_server VALUES (1, 27, 16, 'a', 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)");
  run("INSERT INTO datos_server VALUES (2, 26, 17, 'b', 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2)");
  run("INSERT INTO datos_server VALUES (3, 27, 17, 'c', 230.5, 231.25, -229.75, 5, 5.5, 4.5, 3.125, -0.5, 3.25, "
      "0.96875, 50)");
  run("INSERT INTO datos_server VALUES (4, 27, 17, 'd', 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9)");
  EXPECT_EQ(answer("1234567orb41,abcdefghij17x"),
            "V1=230.500000;V2=231.250000;V3=-229.750000;I1=5.000000;I2=5.500000;I3=4.500000;P=3.125000;"
            "Q=-0.500000;S=3.250000;PF=0.968750;FR=50.000000");
  // A different name, an unknown name and the number 18 each miss row 3 and give zeros.
  EXPECT_EQ(answer("1234567KURB,abcdefghij17x"), kCero);
  EXPECT_EQ(answer("1234567NOSUCH,abcdefghij17x"), kCero);
  EXPECT_EQ(answer("1234567ORB41,abcdefghij18x"), kCero);

  // `rfind(..., 0) == 0` is a starts-with test: the log begins with the first message, its parsed
  // fields, then the second message as it arrives.
  const std::string log = orbtest::read_file(dir_.file("relay.log"));
  EXPECT_EQ(log.rfind("Llamada desde VEXA.LIB Mensaje: 1234567orb41,abcdefghij17x\n"
                      "Campos del mensaje. Campo1: orb41  Campo2: 17\n"
                      "Llamada desde VEXA.LIB Mensaje: 1234567KURB,abcdefghij17x\n",
                      0),
            0U)
      << log;
}

// Messages outside the layout get zeros, and no "Campos del mensaje" line is ever logged, so they
// are refused before any lookup.
TEST_F(AnswerBuilder, OutsideTheLayoutNothingIsAsked) {
  run("INSERT INTO datos_server VALUES (1, 27, 17, 'a', 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)");
  for (const char* m : {"1234567ORB41 abcdefghij17x", "1234567ABCDEFGHIJKLMNOPQRST,abcdefghij17x",
                        "1234567ORB41,abcdefghij123456789012345x", "1234567ORB41,abcdefghij", "ORB41,17"}) {
    EXPECT_EQ(answer(m), kCero) << m;
  }
  EXPECT_EQ(orbtest::read_file(dir_.file("relay.log")).find("Campos del mensaje"), std::string::npos);
}

// A dropped table, then a closed connection, each still return 0 with zeros; `hdbc` is zeroed so
// TearDown does not disconnect again.
TEST_F(AnswerBuilder, NoTableOrNoConnectionGivesZeros) {
  run("DROP TABLE datos_server");
  EXPECT_EQ(answer("1234567ORB41,abcdefghij17x"), kCero);
  sql::disconnect(hdbc);
  hdbc = 0;
  EXPECT_EQ(answer("1234567ORB41,abcdefghij17x"), kCero);
}

}  // namespace
