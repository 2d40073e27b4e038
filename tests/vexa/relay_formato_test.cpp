#include "vexa/relay_formato.h"

#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string kEjemplo = "002-09600-00000000000000000000-006-001004000000000002\0"s;

TEST(RelayFormato, RequestLines) {
  const struct {
    int puerto, velocidad, telefono;
    std::vector<unsigned char> bytes;
    std::string linea;
  } casos[] = {
      // Unit 1, function 4, register 0, count 2 on COM 2 at 9600 without a modem: 54 bytes.
      {2, 9600, 0, {1, 4, 0, 0, 0, 2}, kEjemplo},
      {16, 19200, 34, {255}, "016-19200-00000000000000000034-001-255\0"s},
      {1, 300, INT_MAX, {0, 10}, "001-00300-00000000002147483647-002-000010\0"s},
      // Nothing the line cannot carry.
      {2, 9600, 0, {}, ""},
      {2, 9600, 0, std::vector<unsigned char>(89, 1), ""},
      {2, 9600, -1, {1}, ""},
      {2, 100000, 0, {1}, ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(Vexa_Peticion_TCPIP(c.puerto, c.velocidad, c.telefono, c.bytes), c.linea) << c.linea;
  }
  EXPECT_EQ(kEjemplo.size(), 54U);
  EXPECT_EQ(Vexa_Peticion_TCPIP(1, 9600, 0, std::vector<unsigned char>(88, 7)).size(), kMaxLineaRelay);
}

TEST(RelayFormato, TelephoneTravelsAsItsLeadingDigits) {
  const struct {
    const char* texto;
    int numero;
    const char* de_vuelta;
  } casos[] = {
      {"0034 600", 34, "34"}, {"", 0, ""},    {"612345678", 612345678, "612345678"},
      {"91-555", 91, "91"},   {" 91", 0, ""}, {"2147483647", INT_MAX, "2147483647"},
      {"2147483648", -1, ""}, {"x", 0, ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(Vexa_Telefono_A_Numero(c.texto), c.numero) << c.texto;
    if (c.numero >= 0) {
      EXPECT_EQ(Vexa_Numero_A_Telefono(c.numero), c.de_vuelta) << c.texto;
    }
  }
}

TEST(RelayFormato, ServerTakesOnlyWholeWellFormedLines) {
  Vexa_Linea_Relay l;
  ASSERT_TRUE(Vexa_Analizar_Linea_TCPIP(kEjemplo, l));
  EXPECT_EQ(l.puerto, 2);
  EXPECT_EQ(l.velocidad, 9600);
  EXPECT_EQ(l.telefono, 0);
  EXPECT_EQ(l.peticion, (std::vector<unsigned char> {1, 4, 0, 0, 0, 2}));
  ASSERT_TRUE(Vexa_Analizar_Linea_TCPIP("016-19200-00000000000000000034-001-255\0"s, l));
  EXPECT_EQ(l.telefono, 34);
  EXPECT_TRUE(Vexa_Analizar_Linea_TCPIP(Vexa_Peticion_TCPIP(1, 9600, 0, std::vector<unsigned char>(88, 7)), l));

  const std::string malas[] = {
      "002-09600-00000000000000000000-006-001004000000000002"s,               // no NUL
      "002-09600-00000000000000000000-006-001004000000000002\0\0"s,           // something after it
      "002-09600-00000000000000000000-006-00100400000000000\0"s,              // a group cut short
      "002-09600-00000000000000000000-005-001004000000000002\0"s,             // length not the groups
      "002-09600-00000000000000000000-000-\0"s,                               // no request bytes
      "002 09600-00000000000000000000-006-001004000000000002\0"s,             // "-" missing at 3
      "002-9600--00000000000000000000-006-001004000000000002\0"s,             // speed in 4 digits
      "002-09600-0000000000000000000--006-001004000000000002\0"s,             // telephone in 19
      "002-09600-00000000000000000000-006+001004000000000002\0"s,             // "-" missing at 34
      "00a-09600-00000000000000000000-006-001004000000000002\0"s,             // not a digit
      "+02-09600-00000000000000000000-006-001004000000000002\0"s,             // a sign
      "002-09600-00000000000000000000-006-001004000000000256\0"s,             // a group over 255
      "002-09600-00000000000000000000-006-00100400000000000x\0"s,             // a group not digits
      "000-09600-00000000000000000000-006-001004000000000002\0"s,             // COM 0
      "017-09600-00000000000000000000-006-001004000000000002\0"s,             // COM 17
      "002-09600-00000000002147483648-006-001004000000000002\0"s,             // telephone beyond an int
      "002-09600-00000000000000000000-089-" + std::string(267, '1') + "\0"s,  // 89 bytes
      ""s,
      "\0"s,
  };
  for (const auto& linea : malas) EXPECT_FALSE(Vexa_Analizar_Linea_TCPIP(linea, l)) << linea;
}

TEST(RelayFormato, ServerAnswers) {
  Vexa_Respuesta r {};
  // A read answer: the whole frame, CRC included.
  const std::vector<unsigned char> trama = {1, 4, 4, 0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD};
  std::copy(trama.begin(), trama.end(), r.begin());
  EXPECT_EQ(Vexa_Respuesta_TCPIP(r, false), "001004004018052086120171205");
  // A write: six groups 001.
  Vexa_Respuesta escritura {};
  std::fill_n(escritura.begin(), 8, 1);
  EXPECT_EQ(Vexa_Respuesta_TCPIP(escritura, false), "001001001001001001");
  // A failed transaction: 15 digits whose first nine are zeros.
  const std::string fallo = Vexa_Respuesta_TCPIP(r, true);
  EXPECT_EQ(fallo.size(), 15U);
  EXPECT_EQ(fallo.substr(0, 9), "000000000");
  EXPECT_TRUE(Vexa_Respuesta_Es_Fallo(fallo));
  EXPECT_FALSE(Vexa_Respuesta_Es_Fallo("001004004018052086120171205"));
  // 99 bytes still fit the client's read; 100 get the failure form.
  Vexa_Respuesta larga {};
  larga[0] = 1;
  larga[1] = 4;
  larga[2] = 94;
  EXPECT_EQ(Vexa_Respuesta_TCPIP(larga, false).size(), 297U);
  larga[2] = 95;
  EXPECT_EQ(Vexa_Respuesta_TCPIP(larga, false), "000000000000000");
}

TEST(RelayFormato, ClientFramesAnswersByItsOwnRule) {
  const struct {
    std::string recibido;
    Vexa_Trama_Relay trama;
    std::size_t longitud;
  } casos[] = {
      {"001004004018052086120171205", Vexa_Trama_Relay::kCompleta, 27},
      {"001004004018052086120171205001", Vexa_Trama_Relay::kCompleta, 27},  // the next one begun
      {"001001001001001001", Vexa_Trama_Relay::kCompleta, 18},
      {"000000000000000", Vexa_Trama_Relay::kCompleta, 15},
      {"", Vexa_Trama_Relay::kIncompleta, 0},
      {"0010", Vexa_Trama_Relay::kIncompleta, 0},
      {"00100400401805208612017120", Vexa_Trama_Relay::kIncompleta, 0},
      {"001004x04", Vexa_Trama_Relay::kMala, 0},
      {"00100400401805208612017120x", Vexa_Trama_Relay::kMala, 0},
      {"001004256", Vexa_Trama_Relay::kMala, 0},
      {"001004095", Vexa_Trama_Relay::kMala, 0},  // 100 bytes
      {"-01004004", Vexa_Trama_Relay::kMala, 0},
  };
  for (const auto& c : casos) {
    std::size_t n = 99;
    EXPECT_EQ(Vexa_Enmarcar_Respuesta_TCPIP(c.recibido, n), c.trama) << c.recibido;
    EXPECT_EQ(n, c.longitud) << c.recibido;
  }
}

TEST(RelayFormato, ConversionsBothWays) {
  const unsigned char bytes[] = {0, 255, 7, 100};
  EXPECT_EQ(convierte_mensaje_a_texto(bytes, 4), "000255007100");
  EXPECT_EQ(texto_a_mensaje("000255007100"), (std::vector<unsigned char> {0, 255, 7, 100}));
  // A last group of one or two characters gives one more byte.
  EXPECT_EQ(texto_a_mensaje("00125"), (std::vector<unsigned char> {1, 25}));
  EXPECT_EQ(texto_a_mensaje("0019"), (std::vector<unsigned char> {1, 9}));
  EXPECT_TRUE(texto_a_mensaje("").empty());
  // Never more than an answer can hold, however long the text.
  EXPECT_EQ(texto_a_mensaje(std::string(3000, '1')).size(), 100U);
  const std::vector<unsigned char> muchos(200, 9);
  EXPECT_EQ(convierte_mensaje_a_texto(muchos.data(), 200).size(), 297U);
}

// What a peer sent stays on the log line that quotes it and reaches no
// terminal as a code; the request line's own characters stay as they are.
TEST(RelayFormato, PeerBytesAreLoggedAsVisibleCodes) {
  const struct {
    std::string bytes;
    std::string texto;
  } casos[] = {
      {"002-09600-00000000000000000000-006-001004000000000002",
       "002-09600-00000000000000000000-006-001004000000000002"},
      {"x\nSERVIDOR 7: Cliente conectado: 203.0.113.9 Hora: T\n",
       "x\\x0aSERVIDOR 7: Cliente conectado: 203.0.113.9 Hora: T\\x0a"},
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {"a\rb\tc\x7f", "a\\x0db\\x09c\\x7f"},
      {"\0\x01"s, "\\x00\\x01"},
      // Bytes past ASCII: a C1 control, a right-to-left override, Latin-1.
      {"\xc2\x9b"
       "2J \xe2\x80\xae \xe9",
       "\\xc2\\x9b2J \\xe2\\x80\\xae \\xe9"},
      // A backslash doubled, so that a peer cannot write a code itself.
      {"\\x0a", "\\\\x0a"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(Vexa_Texto_Para_Log(c.bytes), c.texto) << c.texto;
}

TEST(RelayFormato, TimeTextHasTheFixedEnglishForm) {
  const std::string hora = Dame_la_Hora();
  EXPECT_EQ(hora.size(), 25U);
  EXPECT_TRUE(std::regex_match(hora, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                                "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                "[ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n")))
      << hora;
}

}  // namespace
