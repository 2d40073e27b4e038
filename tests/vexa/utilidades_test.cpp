/*
 * Tests the Vexa utility helpers: number-to-text formatting, text trimming and padding, date
 * checks and conversions, packed numbers, registry settings, the warning shown for a number
 * setting that holds text, and disk queries. Most tests loop over a table of input and expected
 * output. The registry tests set NOMBRE_PROGRAMA first, because a section name such as "FTP" is
 * read from the key "SOFTWARE\\<program name>\\FTP". The NumberSetting fixture runs on a manual
 * clock and answers each message window, recording its text and whether it was still open.
 */
#include "vexa/utilidades.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"
#include "vexa/catalogo.h"
#include "vexa/programa.h"

namespace {

// Each result is ten characters, right-aligned, with three decimals that are truncated rather than
// rounded: 3.14159 gives 3.141, not 3.142.
TEST(Utilidades, FloatToAsciiTruncatesToThreeDecimals) {
  const struct {
    float valor;
    const char* texto;
  } casos[] = {
      {12.5f, "    12.500"},    {0.1f, "     0.100"}, {3.14159f, "     3.141"},
      {10000.0f, " 10000.000"}, {0.0f, "     0.000"},
  };
  for (const auto& c : casos) {
    std::string texto;
    EXPECT_EQ(Vexa_FloatToAscii(c.valor, texto), 0);
    EXPECT_EQ(texto, c.texto) << c.valor;
  }
}

TEST(Utilidades, CharTo2Ascii) {
  const struct {
    unsigned char valor;
    const char* texto;
  } casos[] = {{7, "07"}, {99, "99"}, {100, ":0"}};
  for (const auto& c : casos) {
    std::string texto;
    Vexa_CharTo2Ascii(c.valor, texto);
    EXPECT_EQ(texto, c.texto);
  }
}

TEST(Utilidades, TextTrimmingAndPadding) {
  const struct {
    const char* antes;
    const char* despues;
  } recortes[] = {{"   ", " "}, {"", ""}, {"  ab  ", "  ab"}, {"x", "x"}};
  for (const auto& c : recortes) {
    std::string t = c.antes;
    Vexa_GEN_recortar_texto(t);
    EXPECT_EQ(t, c.despues) << '"' << c.antes << '"';
  }
  std::string t = "ab  ";
  // The text is trimmed first and then right-aligned to the width: "ab  " becomes "ab" and is
  // padded on the left to five characters.
  Vexa_GEN_agregar_espacios(t, 5);
  EXPECT_EQ(t, "   ab");
  t = "ab  ";
  // A width smaller than the trimmed text leaves that text as it is.
  Vexa_GEN_agregar_espacios(t, 1);
  EXPECT_EQ(t, "ab");
  t = "x";
  // A width of 500 still yields only 111 characters.
  Vexa_GEN_agregar_espacios(t, 500);
  EXPECT_EQ(t.size(), 111u);  // the padded text stays within its buffer

  t = "1.234.5";
  Vexa_GEN_Cambia_Puntos_por_Comas(t);
  EXPECT_EQ(t, "1,234,5");
  t = "a;b;c";
  // Each ';' is replaced by a space, not deleted.
  Vexa_GEN_Quitar_caracter_a_texto(";", t);
  EXPECT_EQ(t, "a b c");
}

// The function returns 0 for a valid date and -1 for an invalid one: 29 February is valid in 2024
// but not in 2023, 31 April is invalid, and hour 24 is out of range.
TEST(Utilidades, DateChecksInEveryTimeZone) {
  const struct {
    int dia, mes, anno, hora;
    int esperado;
  } casos[] = {
      {29, 2, 2024, 12, 0}, {29, 2, 2023, 12, -1}, {31, 4, 2024, 12, -1}, {1, 1, 2024, 24, -1}, {31, 12, 2024, 23, 0},
  };
  // A date outside summer time must not be shifted by an hour, wherever the
  // machine is.
  for (const char* zona : {"UTC", "Europe/Madrid", "America/Sao_Paulo", "Australia/Sydney"}) {
    ::setenv("TZ", zona, 1);
    ::tzset();
    for (const auto& c : casos) {
      EXPECT_EQ(Vexa_GEN_Fecha_Correcta(c.dia, c.mes, c.anno, c.hora, 0, 0), c.esperado)
          << zona << ' ' << c.dia << '-' << c.mes << '-' << c.anno << ' ' << c.hora;
    }
  }
  ::unsetenv("TZ");
  ::tzset();
}

// 32 January is passed in so the normalised day, month and weekday can be checked.
TEST(Utilidades, DateConversionsNormalise) {
  int dia = 32, mes = 1, anno = 2024, hora = 10, minuto = 0, segundo = 0, dia_semana = -1;
  std::time_t t = 0;
  // The checking variant writes the normalised date back through its reference arguments.
  Vexa_GEN_fecha_a_time_t_comprobando(dia, mes, anno, hora, minuto, segundo, dia_semana, t);
  EXPECT_EQ(dia, 1);
  EXPECT_EQ(mes, 2);
  EXPECT_EQ(anno, 2024);
  EXPECT_EQ(dia_semana, 4);  // a Thursday

  int d2 = 0, m2 = 0, a2 = 0, h2 = 0, mi2 = 0, s2 = 0, ds2 = 0;
  // Converting the time_t back gives the same 1 February at 10:00.
  Vexa_GEN_time_t_a_fecha(t, d2, m2, a2, h2, mi2, s2, ds2);
  EXPECT_EQ(d2, 1);
  EXPECT_EQ(m2, 2);
  EXPECT_EQ(h2, 10);
  std::time_t t2 = 0;
  // Converting the already normal date must give the same time_t as the overflowing one.
  Vexa_GEN_fecha_a_time_t(1, 2, 2024, 10, 0, 0, t2);
  EXPECT_EQ(t2, t);
}

TEST(Utilidades, DateTextFollowsTheClock) {
  std::string hoy;
  Vexa_Trae_Fecha_dd_mm_aaaa(hoy);
  const plat::sys::LocalTime lt = plat::sys::local_time();
  char esperado[16];
  // The expected text is day, month and year from the platform local time, zero-padded and joined
  // by dashes.
  std::snprintf(esperado, sizeof esperado, "%02d-%02d-%04d", lt.day, lt.month, lt.year);
  EXPECT_EQ(hoy, esperado);
}

TEST(Utilidades, PackedNumbers) {
  const struct {
    unsigned char bytes[4];
    double valor;
  } casos[] = {{{0, 0x00, 0x80, 1}, 1.0}, {{1, 0x00, 0x80, 1}, -1.0}, {{0, 0x00, 0x40, 0xFE}, 0.0625}};
  // The first two cases differ only in their first byte and give values of opposite sign.
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(Vexa_GEN_convierte_float_micro(c.bytes), c.valor);
}

TEST(Utilidades, RegistryValuesUnderTheProgramKey) {
  NOMBRE_PROGRAMA = "ORB41 v 2.1.0";
  unsigned valor = 77;
  // A missing value makes the read return nonzero and set valor to 0, overwriting the 77.
  EXPECT_NE(Vexa_GEN_Leer_int_REG("GSM", "Extra_timeout", valor), 0);
  EXPECT_EQ(valor, 0u);
  ASSERT_EQ(Vexa_GEN_Escribir_int_REG("GSM", "Extra_timeout", 3), 0);
  EXPECT_EQ(Vexa_GEN_Leer_int_REG("GSM", "Extra_timeout", valor), 0);
  EXPECT_EQ(valor, 3u);

  std::string texto = "x";
  ASSERT_EQ(Vexa_GEN_Escribir_char_REG("Datos", "Nombre", "Contador 1"), 0);
  EXPECT_EQ(Vexa_GEN_Leer_char_REG("Datos", "Nombre", texto), 0);
  EXPECT_EQ(texto, "Contador 1");
  ASSERT_EQ(Vexa_GEN_Escribir_char_REG("Datos", "Largo", std::string(400, 'a')), 0);
  // A text of 400 characters is too long for this reader, which returns VEXA_REG_TEXTO_LARGO and
  // leaves the output empty.
  EXPECT_EQ(Vexa_GEN_Leer_char_REG("Datos", "Largo", texto), VEXA_REG_TEXTO_LARGO);
  EXPECT_EQ(texto, "");
  // This system's own settings are read whole.
  EXPECT_EQ(Vexa_GEN_Leer_texto_REG("Datos", "Largo", texto), 0);
  EXPECT_EQ(texto, std::string(400, 'a'));
}

class NumberSetting : public orbtest::VexaProgram {
 protected:
  // Each message window shown from now on: its text kept, then OK.
  void answer_messages() {
    // The predicate accepts every popup. After clicking OK, the handler calls answer_messages
    // again so that later windows are answered too.
    when_popup([](int) { return true; },
               [this](int popup) {
                 messages_.push_back(orbtest::ui::popup_message(popup));
                 // Long past a self-closing window's time, it still waits.
                 plat::sys::clock_advance(5.0);
                 orbtest::ui::post_after(0.2, [this, popup] {
                   // This records whether the window is still open after the clock has moved past
                   // five seconds.
                   waited_.push_back(plat::ui::panel_exists(popup));
                   orbtest::ui::click(popup, orbtest::ui::find_control(popup, "OK"));
                   answer_messages();
                 });
               });
  }
  // The text of each answered window, in the order the windows were shown.
  std::vector<std::string> messages_;
  // One entry for each window: true if it still existed when it was answered.
  std::vector<bool> waited_;
};

// `orb_settings set` stores text: a number typed so is that number. Text
// that is no number is said once a run, naming the setting as the file
// writes it and the file, in a window that waits for its OK; the reader gives
// nothing, so that its caller keeps its default.
TEST_F(NumberSetting, DecimalTextIsThatNumberAndOtherTextIsSaidOnce) {
  NOMBRE_PROGRAMA = "ORB41 v 2.1.0";
  // With a manual clock, only clock_advance moves time forward, so the five-second wait is exact.
  plat::sys::clock_set_manual(true);
  with_texts({{TXT_OK, "OK"},
              {TXT_AJUSTE_NO_NUMERO, "This number setting holds text that is no whole number, so its default is used:"},
              {TXT_ESCRIBA_UN_NUMERO, "Write a whole number in its place in the settings file:"}});
  const std::string ftp = "SOFTWARE\\ORB41 v 2.1.0\\FTP";
  // The value is written straight to the key built from the program name, bypassing the Vexa
  // writers.
  ASSERT_EQ(plat::registry::write_string(ftp, "MaxDownloadMB", "10"), plat::registry::kOk);
  unsigned valor = 0;
  // Decimal text reads as its number. No handler is set yet, so no window is expected here.
  EXPECT_EQ(Vexa_GEN_Leer_int_REG("FTP", "MaxDownloadMB", valor), 0);
  EXPECT_EQ(valor, 10u);

  answer_messages();
  ASSERT_EQ(plat::registry::write_string(ftp, "MaxDownloadMB", "10 MB"), plat::registry::kOk);
  // Two reads of the same bad value: each returns kNotANumber and zeroes valor, but only the first
  // one shows a window.
  for (int i = 0; i < 2; ++i) {
    valor = 77;
    EXPECT_EQ(Vexa_GEN_Leer_int_REG("FTP", "MaxDownloadMB", valor), plat::registry::kNotANumber);
    EXPECT_EQ(valor, 0u);
  }
  ASSERT_EQ(messages_.size(), 1u);
  // The message is the first text, then the key and value written as a registry file line, then
  // the second text and the store path.
  EXPECT_EQ(messages_[0],
            "This number setting holds text that is no whole number, so its default is used:\n"
            "[HKEY_LOCAL_MACHINE\\" +
                ftp +
                "]\n\"MaxDownloadMB\"=\"10 MB\"\n"
                "Write a whole number in its place in the settings file:\n" +
                plat::registry::store_path());
  // The single window was still open after five seconds, so it waited for its OK.
  EXPECT_EQ(waited_, std::vector<bool> {true});

  // Another setting has its own message.
  ASSERT_EQ(plat::registry::write_string(ftp, "MinRate", "fast"), plat::registry::kOk);
  // A different value name gets its own window in the same run.
  EXPECT_EQ(Vexa_GEN_Leer_int_REG("FTP", "MinRate", valor), plat::registry::kNotANumber);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_NE(messages_[1].find("\"MinRate\""), std::string::npos) << messages_[1];
}

TEST(Utilidades, DiskSpaceAndDirectories) {
  double total = -1, libre = -1, porcentaje = -1;
  // On "/", the total is positive and the free percentage lies between 0 and 100.
  ASSERT_EQ(Vexa_GEN_Espacio_Libre_HD("/", total, libre, porcentaje), 0);
  EXPECT_GT(total, 0.0);
  EXPECT_GE(porcentaje, 0.0);
  EXPECT_LE(porcentaje, 100.0);
  // A path that does not exist returns nonzero and sets the total to 0.
  EXPECT_NE(Vexa_GEN_Espacio_Libre_HD("/no/such/dir", total, libre, porcentaje), 0);
  EXPECT_EQ(total, 0.0);
  // A directory whose parent does not exist is not created: the call returns nonzero.
  EXPECT_NE(Vexa_GEN_Crea_Directorio("/no/such/dir/x"), 0);
}

}  // namespace
