// RTU frames on a line, whatever carries the bytes: what goes out, framed
// with its CRC and the line's own pauses, and the answer frames as they come.
// A frame is whole once the length its header gives has come with a CRC that
// holds, at once, without waiting for the line to go quiet. Bytes that may
// still become a frame (an answer in pieces, as USB adapters, radios, modems
// and converters deliver them) are waited on for the rest; what can be no
// frame (garbage, a bad CRC) is told apart from a frame that comes right
// behind it, however short the gap between them.
#pragma once

#include <array>
#include <chrono>
#include <span>

// The quiet that ends junk on a serial line at `baudios`: 3.5 characters of
// 11 bits, but never below what USB adapters (which deliver in 16 ms slices)
// and busy machines need to pass on the tail of a frame. A time on the line:
// the I/O time scale does not shorten it.
double Vexa_Hueco_De_Trama(int baudios);
// The same on TCP, where the gap is between packets.
inline constexpr double kVexa_Hueco_Tcp = 0.05;

// A line that carries RTU frames.
class Vexa_Via_Rtu {
 public:
  using Instante = std::chrono::steady_clock::time_point;
  virtual ~Vexa_Via_Rtu() = default;
  // Sends `trama` (a request without its CRC) with its CRC, as the line
  // carries a frame: whether it all went out.
  bool enviar(std::span<const unsigned char> trama);
  // The same for a frame that carries its CRC already.
  bool enviar_con_crc(std::span<const unsigned char> trama);
  // When the last frame sent left: its answer is listened for from then,
  // whatever pause the line makes after it.
  Instante salida() const { return salida_; }
  // Up to `max` bytes of what has come, waiting until `hasta` for the first:
  // the count, 0 when none came, negative when the line is gone.
  virtual int recibir(unsigned char* destino, int max, Instante hasta) = 0;
  // The quiet, in real seconds, that ends junk.
  virtual double hueco() const = 0;

 protected:
  // Writes the `n` bytes of a whole frame, with the line's own pauses around
  // it: whether they all went out. A line that pauses after a frame marks
  // when it left with `salio`; else it left when this returns.
  virtual bool escribir(const unsigned char* bytes, int n) = 0;
  void salio();

 private:
  Instante salida_ {};
};

// A COM port open at `baudios`.
class Vexa_Via_Serie : public Vexa_Via_Rtu {
 public:
  Vexa_Via_Serie(int puerto, int baudios);
  int recibir(unsigned char* destino, int max, Instante hasta) override;
  double hueco() const override { return hueco_; }

 protected:
  bool escribir(const unsigned char* bytes, int n) override;

 private:
  int puerto_;
  double hueco_;
};

// RTU frames on a TCP conversation (platform/tcp.h), with `pausa` seconds
// of quiet before and after each frame goes out.
class Vexa_Via_Tcp : public Vexa_Via_Rtu {
 public:
  Vexa_Via_Tcp(int conversacion, unsigned espera_ms, double pausa = 0.0)
      : conv_(conversacion), espera_ms_(espera_ms), pausa_(pausa) {}
  int recibir(unsigned char* destino, int max, Instante hasta) override;
  double hueco() const override { return kVexa_Hueco_Tcp; }

 protected:
  bool escribir(const unsigned char* bytes, int n) override;

 private:
  int conv_;
  unsigned espera_ms_;
  double pausa_;
};

// The longest RTU answer: five bytes and a count of 255.
inline constexpr int kVexa_Max_Trama_Rtu = 260;

struct Vexa_Trama_Rtu {
  enum class Tipo {
    kNada,     // nothing came in time
    kEntera,   // a whole frame
    kMala,     // bytes that are no whole frame
    kCerrada,  // the line is gone
  };
  Tipo tipo = Tipo::kNada;
  std::array<unsigned char, kVexa_Max_Trama_Rtu> bytes {};
  int n = 0;                                         // bytes kept (a long run of junk keeps its first ones)
  std::chrono::steady_clock::time_point llegada {};  // when it was whole, or the junk ended (not for kNada, kCerrada)
  bool crc = false;  // junk that was a frame of the length its header gives, but for its CRC
  std::span<const unsigned char> datos() const { return {bytes.data(), static_cast<std::size_t>(n)}; }
};

class Vexa_Lector_Rtu {
 public:
  explicit Vexa_Lector_Rtu(Vexa_Via_Rtu& via) : via_(via) {}
  // The next whole frame, or the junk in front of one, waiting until `hasta`
  // for a first byte. Bytes that may still become a frame are waited on for
  // the rest until `resto` seconds after they began to come (and no sooner
  // than `hasta`), and for as long as they keep coming within the line's
  // quiet; those that came right behind junk only for the quiet, unless
  // they start with `unidad` (the unit asked, 0 for any; -1 none). Bytes
  // that can be no frame are junk at once.
  Vexa_Trama_Rtu siguiente(Vexa_Via_Rtu::Instante hasta, double resto = 0.0, int unidad = -1);
  // Up to `n` bytes as they come (an echo of the request), waiting until
  // `hasta` for all of them.
  int crudo(unsigned char* destino, int n, Vexa_Via_Rtu::Instante hasta);
  // Whether bytes that came wait in the reader.
  bool vacio() const { return n_ == 0; }

 private:
  Vexa_Trama_Rtu sacar(Vexa_Trama_Rtu::Tipo tipo, int n, bool crc);
  // Where the first whole frame held starts (its length in `longitud`), or -1.
  int primera_entera(int& longitud) const;
  // The bytes held in front of the first that may still begin a frame; with
  // `unidad` (0 any), a frame of that unit; all of them when none may.
  int basura_delante(int unidad = 0) const;
  // Until when the bytes held, which may still become a frame, wait for more.
  Vexa_Via_Rtu::Instante espera_del_resto(Vexa_Via_Rtu::Instante hasta, double resto, int unidad) const;

  Vexa_Via_Rtu& via_;
  // Only its first n_ bytes are ever read: not cleared for every exchange.
  std::array<unsigned char, 2 * static_cast<std::size_t>(kVexa_Max_Trama_Rtu)> buf_;
  int n_ = 0;
  bool cerrada_ = false;
  Vexa_Via_Rtu::Instante inicio_ {};  // when the bytes held began to come
  bool tras_basura_ = false;          // they came right behind junk
};
