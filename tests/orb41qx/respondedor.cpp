/*
 * Runs a scripted peer on its own thread: `servir` takes a new loopback TCP connection when one is
 * waiting, or reads the pseudo-terminal, and gathers bytes until the line has been quiet for
 * `kSilencioMs`. `responder` then records the gathered request, wakes `esperar_peticiones` and
 * writes the script's segments after their pauses. `mutex_` guards `fd_` and `peticiones_`, which
 * the test thread and the server thread share. The destructor raises `parar_` and joins the thread
 * before closing any descriptor.
 */
#include "tests/orb41qx/respondedor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace orbtest {

namespace {

// A request ends when the line has been quiet this long.
constexpr int kSilencioMs = 30;

void dormir(double s) {
  if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

}  // namespace

// Modbus CRC-16 with initial value 0xFFFF and reflected polynomial 0xA001, shifted bit by bit, low
// byte appended first.
Bytes con_crc(Bytes trama) {
  std::uint16_t crc = 0xFFFF;
  for (const std::uint8_t b : trama) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001U) : crc >> 1;
  }
  trama.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  trama.push_back(static_cast<std::uint8_t>(crc >> 8));
  return trama;
}

Respondedor::Respondedor(Guion guion) : guion_(std::move(guion)) {
  escucha_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Binding with `sin_port` left at 0 lets the kernel pick a free port, which `getsockname` reads
  // back into `a` for `port()`.
  if (escucha_ < 0 || ::bind(escucha_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(escucha_, 4) != 0 ||
      ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(a.sin_port);
  hilo_ = std::thread([this] { servir(); });
}

Respondedor::Respondedor(const std::string& dispositivo, Guion guion) : guion_(std::move(guion)) {
  fd_ = ::open(dispositivo.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open " + dispositivo);
  // Raw mode passes every byte through unchanged, with no echo or line editing, so the requests
  // arrive exactly as sent.
  termios tio {};
  ::tcgetattr(fd_, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd_, TCSANOW, &tio);
  hilo_ = std::thread([this] { servir(); });
}

Respondedor::~Respondedor() {
  parar_ = true;
  hilo_.join();
  if (fd_ >= 0) ::close(fd_);
  if (escucha_ >= 0) ::close(escucha_);
}

void Respondedor::enviar(const Bytes& bytes) {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) (void)::write(fd_, bytes.data(), bytes.size());
}

std::vector<Bytes> Respondedor::peticiones() {
  std::lock_guard lock(mutex_);
  return peticiones_;
}

// On time-out this returns whatever has arrived, which may be fewer than `n`.
std::vector<Bytes> Respondedor::esperar_peticiones(std::size_t n, double limite_s) {
  std::unique_lock lock(mutex_);
  llegada_.wait_for(lock, std::chrono::duration<double>(limite_s), [&] { return peticiones_.size() >= n; });
  return peticiones_;
}

// The request is recorded and waiters are woken before the script runs, so a test waiting on it is
// not held up by a delayed answer.
void Respondedor::responder(const Bytes& peticion) {
  {
    std::lock_guard lock(mutex_);
    peticiones_.push_back(peticion);
  }
  llegada_.notify_all();
  for (const Segmento& s : guion_(peticion)) {
    dormir(s.pausa_antes);
    std::lock_guard lock(mutex_);
    // A close ends the conversation and drops the segments still scripted; on the pseudo-terminal
    // `escucha_` is -1, so the close is skipped.
    if (s.cerrar && escucha_ >= 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    if (fd_ >= 0 && !s.bytes.empty()) (void)::write(fd_, s.bytes.data(), s.bytes.size());
  }
}

void Respondedor::servir() {
  Bytes pendiente;
  while (!parar_) {
    // A zero time-out only checks for a connection. A new one replaces the current conversation
    // and discards its partly read bytes.
    if (escucha_ >= 0) {
      pollfd p {escucha_, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) {
        const int nuevo = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mutex_);
        if (fd_ >= 0) ::close(fd_);
        fd_ = nuevo;
        pendiente.clear();
      }
    }
    int fd = -1;
    {
      std::lock_guard lock(mutex_);
      fd = fd_;
    }
    if (fd < 0) {
      dormir(0.01);
      continue;
    }
    pollfd p {fd, POLLIN, 0};
    // With nothing pending this waits 10 ms. Once a request has started, 30 quiet ms end it: the
    // poll returns 0 and the pending bytes are answered as one request.
    if (::poll(&p, 1, pendiente.empty() ? 10 : kSilencioMs) > 0) {
      std::uint8_t buf[512];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        pendiente.insert(pendiente.end(), buf, buf + n);
      } else if (escucha_ >= 0) {
        std::lock_guard lock(mutex_);
        if (fd_ == fd) {
          ::close(fd_);
          fd_ = -1;
        }
      }
      continue;
    }
    if (!pendiente.empty()) {
      responder(pendiente);
      pendiente.clear();
    }
  }
}

}  // namespace orbtest
