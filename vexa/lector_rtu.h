// RTU answer frames as they come off a line, whatever carries the bytes: a
// frame is whole once the length its header gives has come with a CRC that
// holds, at once, without waiting for the line to go quiet; what is no whole
// frame (garbage, a cut answer, a bad CRC) is told apart from a whole frame
// that comes right behind it, however short the gap between them.
#pragma once

#include <array>
#include <chrono>
#include <span>

// The quiet that ends a frame on a serial line at `baudios`: 3.5 characters
// of 11 bits, but never below what USB adapters (which deliver in 16 ms
// slices) and busy machines need to pass on the tail of a frame. A time on
// the line: the I/O time scale does not shorten it.
double Vexa_Hueco_De_Trama(int baudios);
// The same on TCP, where the gap is between packets.
inline constexpr double kVexa_Hueco_Tcp = 0.05;

// Where the bytes of a line come from.
class Vexa_Via_Rtu {
 public:
  using Instante = std::chrono::steady_clock::time_point;
  virtual ~Vexa_Via_Rtu() = default;
  // Up to `max` bytes of what has come, waiting until `hasta` for the first:
  // the count, 0 when none came, negative when the line is gone.
  virtual int recibir(unsigned char* destino, int max, Instante hasta) = 0;
  // The quiet, in real seconds, that ends a frame.
  virtual double hueco() const = 0;
  // Whether a frame may come in pieces with pauses between them (TCP): the
  // rest of a frame begun is then waited for as long as its answer is.
  virtual bool en_trozos() const { return false; }
};

// A COM port opened at `baudios`.
class Vexa_Via_Serie final : public Vexa_Via_Rtu {
 public:
  Vexa_Via_Serie(int puerto, int baudios);
  int recibir(unsigned char* destino, int max, Instante hasta) override;
  double hueco() const override { return hueco_; }

 private:
  int puerto_;
  double hueco_;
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
  std::chrono::steady_clock::time_point llegada {};  // when it was whole, or the junk ended
  bool crc = false;  // junk that was a frame of the length its header gives, but for its CRC
  std::span<const unsigned char> datos() const { return {bytes.data(), static_cast<std::size_t>(n)}; }
};

class Vexa_Lector_Rtu {
 public:
  explicit Vexa_Lector_Rtu(Vexa_Via_Rtu& via) : via_(via) {}
  // The next whole frame, or the junk in front of it, waiting until `hasta`
  // for a first byte; once bytes have come, no longer than the line's quiet
  // (on a line in pieces, until `hasta` for the rest of a frame begun).
  Vexa_Trama_Rtu siguiente(Vexa_Via_Rtu::Instante hasta);
  // Up to `n` bytes as they come (an echo of the request), waiting until
  // `hasta` for all of them.
  int crudo(unsigned char* destino, int n, Vexa_Via_Rtu::Instante hasta);
  // Whether bytes that came wait in the reader.
  bool vacio() const { return n_ == 0; }

 private:
  Vexa_Trama_Rtu sacar(Vexa_Trama_Rtu::Tipo tipo, int n, bool crc);
  // Where the first whole frame held starts (its length in `longitud`), or -1.
  int primera_entera(int& longitud) const;

  Vexa_Via_Rtu& via_;
  std::array<unsigned char, 2 * static_cast<std::size_t>(kVexa_Max_Trama_Rtu)> buf_ {};
  int n_ = 0;
  bool cerrada_ = false;
};
