// A peer that answers each request with whatever the test scripts for it:
// bytes in segments with pauses between them, a close, or nothing. On a
// pseudo-terminal (RTU) or on one loopback TCP conversation at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orbtest {

using Bytes = std::vector<std::uint8_t>;

struct Segmento {
  Bytes bytes;
  double pausa_antes = 0;  // seconds, real time
  bool cerrar = false;     // TCP: the server closes the conversation instead
};

// What to send for one request (its bytes as they came).
using Guion = std::function<std::vector<Segmento>(const Bytes& peticion)>;

class Respondedor {
 public:
  explicit Respondedor(Guion guion);                         // loopback TCP, port()
  Respondedor(const std::string& dispositivo, Guion guion);  // the peer end of a PtyPair
  ~Respondedor();
  Respondedor(const Respondedor&) = delete;
  Respondedor& operator=(const Respondedor&) = delete;

  int port() const { return port_; }
  // Sends bytes at once, outside any answer (a late answer, noise).
  void enviar(const Bytes& bytes);
  std::vector<Bytes> peticiones();
  // The requests once `n` have come, or what came within `limite_s` seconds.
  std::vector<Bytes> esperar_peticiones(std::size_t n, double limite_s = 10.0);

 private:
  void servir();
  void responder(const Bytes& peticion);

  Guion guion_;
  int fd_ = -1;
  int escucha_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<Bytes> peticiones_;
  std::condition_variable llegada_;
  std::atomic<bool> parar_ {false};
  std::thread hilo_;
};

// Modbus RTU CRC appended, low byte first.
Bytes con_crc(Bytes trama);

}  // namespace orbtest
