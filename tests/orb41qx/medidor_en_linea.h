// ORB41QX's three lines, and a fixture with the simulated ORB41QX behind
// one of them, opened as the communications switch opens it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "orb41qx/transporte.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41qx.h"
#include "tests/support/vexa_program.h"

namespace orbtest::qx {

enum class Linea { kSerie, kRtuTcp, kModbusTcp };

inline std::string nombre_linea(Linea linea) {
  switch (linea) {
    case Linea::kSerie: return "Serie";
    case Linea::kRtuTcp: return "RtuSobreTcp";
    case Linea::kModbusTcp: return "ModbusTcp";
  }
  return {};
}
inline void PrintTo(Linea linea, std::ostream* os) { *os << nombre_linea(linea); }

class MedidorEnLinea : public VexaProgram {
 protected:
  // Starts the meter on `linea` and opens the program's line to it: COM
  // `com` on a pseudo-terminal, or loopback TCP with RTU frames or the
  // Modbus TCP header.
  void abrir(Linea linea, int com) {
    if (linea == Linea::kSerie) {
      par_.emplace();
      par_->map_com(com);
      medidor_.start_serial(par_->peer_end());
      puerto_ = com;
      ASSERT_EQ(Vexa_Abrir_Puerto(com, 9600, 8, 0, 1, 0, ""), 0);
      return;
    }
    medidor_.start_tcp(linea == Linea::kRtuTcp);
    ip_ = "127.0.0.1";
    puerto_tcp_ = medidor_.tcp_port();
    // Modbus TCP on a port other than 502 is asked for by port code 100.
    puerto_ = linea == Linea::kRtuTcp ? kPuertoTCP : kPuertoModbusTCP;
    ASSERT_EQ(Vexa_Abrir_Puerto(kPuertoTCP, 0, 0, 0, 0, puerto_tcp_, ip_), 0);
  }
  void TearDown() override {
    Vexa_Cerrar_Puerto(puerto_);
    VexaProgram::TearDown();
  }

  std::optional<PtyPair> par_;
  SimulatedOrb41qx medidor_;
  int puerto_ = 0;
  int puerto_tcp_ = 0;
  std::string ip_;
};

}  // namespace orbtest::qx
