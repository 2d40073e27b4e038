// Fixtures of the ELT8 tests: the simulated ELT8 meter on a serial line or on
// Modbus TCP (port code 100), opened as the communications switch opens it,
// and a scripted peer for exact frames and faults.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "tests/orb41qx/respondedor.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_elt8.h"
#include "tests/support/vexa_program.h"

namespace orbtest::elt8 {

inline constexpr int kCom = 3;

// The link arguments every device function ends with.
struct Linea {
  int puerto = 0;
  unsigned char identidad = 1;
  std::string telefono;
  int puerto_tcp = 0;
  std::string ip;
};

enum class Via { kSerie, kModbusTcp };

inline std::string nombre_via(const ::testing::TestParamInfo<Via>& info) {
  return info.param == Via::kSerie ? "Serie" : "ModbusTcp";
}
inline void PrintTo(Via via, std::ostream* os) { *os << (via == Via::kSerie ? "Serie" : "ModbusTcp"); }

// The transport's pauses take no real time; peers answer in real time.
class ConReloj : public VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    plat::sys::clock_set_manual(true);
    plat::sys::clock_set_real_slice(0.002);
  }
  void TearDown() override {
    Vexa_Cerrar_Puerto(kPuertoTCP);
    Vexa_Cerrar_Puerto(kCom);
    plat::sys::clock_set_manual(false);
    VexaProgram::TearDown();
  }
  Linea linea() const { return {puerto_, 1, "", puerto_tcp_, ip_}; }

  int puerto_ = 0;
  int puerto_tcp_ = 0;
  std::string ip_;
};

class MedidorElt8 : public ConReloj, public ::testing::WithParamInterface<Via> {
 protected:
  void SetUp() override {
    ConReloj::SetUp();
    if (GetParam() == Via::kSerie) {
      par_.emplace();
      par_->map_com(kCom);
      medidor_.start_serial(par_->peer_end());
      ASSERT_EQ(Vexa_Abrir_Puerto(kCom, 9600, 8, 0, 1, 0, ""), 0);
      puerto_ = kCom;
    } else {
      medidor_.start_tcp(false);
      ip_ = "127.0.0.1";
      puerto_tcp_ = medidor_.tcp_port();
      ASSERT_EQ(Vexa_Abrir_Puerto(kPuertoTCP, 0, 8, 0, 1, puerto_tcp_, ip_), 0);
      puerto_ = kPuertoModbusTCP;
    }
  }

  std::optional<PtyPair> par_;
  SimulatedElt8 medidor_;
};

class Guionizado : public ConReloj {
 protected:
  // RTU frames over loopback TCP.
  void abrir_tcp(Guion guion) {
    peer_ = std::make_unique<Respondedor>(std::move(guion));
    ip_ = "127.0.0.1";
    puerto_tcp_ = peer_->port();
    ASSERT_EQ(Vexa_Abrir_Puerto(kPuertoTCP, 0, 8, 0, 1, puerto_tcp_, ip_), 0);
    puerto_ = kPuertoTCP;
  }
  void abrir_serie(Guion guion) {
    par_.emplace();
    par_->map_com(kCom);
    peer_ = std::make_unique<Respondedor>(par_->peer_end(), std::move(guion));
    ASSERT_EQ(Vexa_Abrir_Puerto(kCom, 9600, 8, 0, 1, 0, ""), 0);
    puerto_ = kCom;
  }
  std::vector<Bytes> peticiones() { return peer_->peticiones(); }

  std::optional<PtyPair> par_;
  std::unique_ptr<Respondedor> peer_;
};

// A good RTU answer to the read request `p` (with its CRC): every data byte
// `relleno`.
inline Bytes lectura_buena(const Bytes& p, std::uint8_t relleno) {
  Bytes b {p[0], p[1], static_cast<std::uint8_t>(2 * p[5])};
  b.insert(b.end(), static_cast<std::size_t>(2 * p[5]), relleno);
  return con_crc(b);
}

// The register a read or write request `p` starts at.
inline int registro_de(const Bytes& p) { return p[2] << 8 | p[3]; }

}  // namespace orbtest::elt8
