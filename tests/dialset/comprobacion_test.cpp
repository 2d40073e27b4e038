// The writers' port opening and modem check, and where the port is closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dialset/dialset.h"
#include "platform/serial.h"
#include "tests/dialset/dialset_fixture.h"
#include "tests/support/temp_dir.h"

using orbtest::Dialset;
using orbtest::Eleccion;

namespace {

using Check = Dialset;

const std::vector<std::string> kHastaElAT = {"ATQ0", "ATV1", "ATX4", "AT"};

// The pauses of the check: those of 500 ms after the 1.0 s one.
std::size_t pasos_de_comprobacion(const std::vector<long>& p) {
  std::size_t i = 0;
  while (i < p.size() && p[i] != 1000) ++i;
  std::size_t n = 0;
  for (++i; i < p.size() && p[i] == 500; ++i) ++n;
  return n;
}

TEST_F(Check, AnEchoingModemPassesAtTheFirstStepThatFindsTheOk) {
  sim_.set_echo(true);
  // The echo and the answer are in before the first look.
  al_pausar([](std::size_t, long ms) {
    if (ms == 500) esperar_entrada(3 + 6);
  });
  EXPECT_EQ(correr(Eleccion {}), 0);
  EXPECT_EQ(pasos_de_comprobacion(pausas()), 1u);
  ASSERT_FALSE(dialogos().empty());
  EXPECT_EQ(dialogos().back().mensaje, "Modem setup finished !!");
  EXPECT_EQ(sim_.commands().back(), "ATZ0");
}

// The modem answers the three set-up lines, never the check; the test puts
// an "OK" on the line at a chosen moment of the check (none: never).
struct Tardio {
  double segundos;  // after the check's "AT"; < 0: never
  bool pasa;
};

TEST_F(Check, AnOkWithinFiveSecondsPassesAndNoneFails) {
  const Tardio casos[] = {{4.9, true}, {-1.0, false}, {5.4, false}};
  for (const Tardio& c : casos) {
    SCOPED_TRACE(c.segundos);
    sim_.clear_commands();
    sim_.answer_only(3);
    const std::size_t dialogos_antes = dialogos().size();
    double tiempo = -1.0;  // since the check's "AT"
    al_pausar([&](std::size_t, long ms) {
      if (ms == 1000 && tiempo < 0) {
        // The set-up lines' answers are in before the check clears them.
        esperar_entrada(18);
        tiempo = 0.0;
        return;
      }
      if (tiempo < 0 || ms != 500) return;
      const double antes = tiempo;
      tiempo += 0.5;
      // The answer comes during this pause.
      if (c.segundos > antes && c.segundos <= tiempo) {
        sim_.say("\r\nOK\r\n");
        esperar_entrada(6);
      }
    });
    EXPECT_EQ(correr(Eleccion {}), 0);
    al_pausar(nullptr);
    sim_.answer_only(-1);
    const auto comandos = sim_.commands();
    ASSERT_GE(comandos.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(comandos.begin(), comandos.begin() + 4), kHastaElAT);
    ASSERT_GT(dialogos().size(), dialogos_antes);
    if (c.pasa) {
      EXPECT_EQ(comandos.back(), "ATZ0");
      EXPECT_EQ(dialogos().back().mensaje, "Modem setup finished !!");
    } else {
      // Ten looks, then the message; nothing is sent after the check.
      EXPECT_EQ(comandos.size(), 4u);
      EXPECT_EQ(dialogos().size(), dialogos_antes + 1);
      EXPECT_EQ(dialogos().back().titulo, "Error");
      EXPECT_EQ(dialogos().back().mensaje, "Modem not found !!");
      EXPECT_EQ(tiempo, 5.0);
    }
  }
}

TEST_F(Check, ASilentModemIsNotFoundAfterTenLooks) {
  sim_.set_silent(true);
  EXPECT_EQ(correr(Eleccion {}), 0);
  EXPECT_EQ(sim_.commands(), kHastaElAT);
  EXPECT_EQ(pausas(), (std::vector<long> {1000, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500}));
  ASSERT_EQ(dialogos().size(), 1u);
  EXPECT_EQ(dialogos()[0].titulo, "Error");
  EXPECT_EQ(dialogos()[0].mensaje, "Modem not found !!");
  // The port stays open until salir.
  EXPECT_EQ(puerto_abierto_en_dialogos(), std::vector<bool> {true});
  EXPECT_FALSE(plat::serial::is_open(1));
}

TEST_F(Check, ALongNoisyReplyWithNulsStillFindsItsOk) {
  al_pausar([this](std::size_t, long ms) {
    if (ms != 1000) return;
    // Only the check's answer is noisy: 3000 bytes, NULs among them, then
    // the "OK".
    esperar_entrada(18);
    sim_.set_noise(3000);
  });
  EXPECT_EQ(correr(Eleccion {}), 0);
  sim_.set_noise(0);
  EXPECT_EQ(sim_.commands().back(), "ATZ0");
  EXPECT_EQ(dialogos().back().mensaje, "Modem setup finished !!");
}

TEST_F(Check, ASlowModemIsWaitedFor) {
  // Every answer comes 0.3 s late, in real time; the check's only by its
  // fourth look.
  sim_.set_reply_delay(0.3);
  int miradas = 0;
  al_pausar([&miradas](std::size_t, long ms) {
    if (ms == 1000 && miradas == 0) esperar_entrada(18);
    if (ms == 500 && ++miradas == 4) esperar_entrada(6);
  });
  EXPECT_EQ(correr(Eleccion {}), 0);
  sim_.set_reply_delay(0.0);
  EXPECT_EQ(sim_.commands().back(), "ATZ0");
  EXPECT_EQ(dialogos().back().mensaje, "Modem setup finished !!");
}

TEST_F(Check, APortThatOpensAtTheSixtiethTryIsUsed) {
  // COM 1 names a device that appears only after the 59th failed try.
  orbtest::TempDir dir;
  const std::string tarde = dir.file("late");
  ASSERT_EQ(plat::serial::map_com(1, tarde), plat::serial::kOk);
  std::size_t fallos = 0;
  al_pausar([&](std::size_t, long ms) {
    if (ms == 20 && ++fallos == 59) {
      ASSERT_EQ(::symlink(sim_.device().c_str(), tarde.c_str()), 0);
    }
  });
  EXPECT_EQ(correr(Eleccion {}), 0);
  ASSERT_GE(pausas().size(), 60u);
  EXPECT_EQ(std::vector<long>(pausas().begin(), pausas().begin() + 59), std::vector<long>(59, 20));
  EXPECT_EQ(pausas()[59], 1000);
  EXPECT_EQ(sim_.commands().back(), "ATZ0");
  EXPECT_EQ(dialogos().back().mensaje, "Modem setup finished !!");
}

TEST_F(Check, APortThatNeverOpensGivesItsMessageAfter59Pauses) {
  orbtest::TempDir dir;
  ASSERT_EQ(plat::serial::map_com(1, dir.file("missing")), plat::serial::kOk);
  EXPECT_EQ(correr(Eleccion {}), 0);
  EXPECT_EQ(pausas(), std::vector<long>(59, 20));
  ASSERT_EQ(dialogos().size(), 1u);
  EXPECT_EQ(dialogos()[0].titulo, "Error");
  EXPECT_EQ(dialogos()[0].mensaje, "Impossible to open selected COM port !!");
  EXPECT_TRUE(sim_.commands().empty());
}

TEST_F(Check, ThePortIsClosedOnlyBySalir) {
  // Open during the typed-command entry and the end message, closed after.
  EXPECT_EQ(correr(Eleccion {}), 0);
  ASSERT_EQ(dialogos().size(), 2u);
  EXPECT_TRUE(dialogos()[0].con_entrada);
  EXPECT_EQ(dialogos()[0].titulo, "Modem setup");
  EXPECT_EQ(dialogos()[0].mensaje, "Additional AT command");
  EXPECT_EQ(dialogos()[1].titulo, "Modem setup");
  EXPECT_EQ(dialogos()[1].mensaje, "Modem setup finished !!");
  EXPECT_EQ(puerto_abierto_en_dialogos(), (std::vector<bool> {true, true}));
  EXPECT_FALSE(plat::serial::is_open(1));
  // The final ATZ0 has no pause after it: the end message came at once.
  EXPECT_EQ(pausas().back(), 1000);  // after AT&W1
}

}  // namespace
