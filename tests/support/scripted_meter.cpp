#include "tests/support/scripted_meter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "tests/support/within.h"

namespace orbtest {

namespace {

std::vector<ScriptedMeter::Reply> at_once(const std::vector<ScriptedMeter::Answer>& answers) {
  std::vector<ScriptedMeter::Reply> replies;
  replies.reserve(answers.size());
  for (const auto how : answers) replies.push_back({how});
  return replies;
}

}  // namespace

ScriptedMeter::ScriptedMeter(const std::string& device, const std::vector<Answer>& script)
    : ScriptedMeter(device, at_once(script)) {}

ScriptedMeter::ScriptedMeter(const std::string& device, std::vector<Reply> script) : script_(std::move(script)) {
  fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open " + device);
  termios tio {};
  ::tcgetattr(fd_, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd_, TCSANOW, &tio);
  // A request an earlier meter on this line left unread (a retry sent after
  // that meter's late answer) is not this meter's to count.
  ::tcflush(fd_, TCIFLUSH);
  thread_ = std::thread([this] { serve(); });
}

ScriptedMeter::ScriptedMeter(Tcp, std::vector<Reply> script) : script_(std::move(script)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listen_fd_, 4) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (listen_fd_ >= 0) ::close(listen_fd_);
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

ScriptedMeter::~ScriptedMeter() {
  stop_ = true;
  thread_.join();
  if (fd_ >= 0) ::close(fd_);
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

void ScriptedMeter::write_bytes(const std::uint8_t* data, std::size_t n) {
  if (fd_ < 0) return;
  if (listen_fd_ >= 0) {
    (void)::send(fd_, data, n, MSG_NOSIGNAL);
  } else {
    (void)::write(fd_, data, n);
  }
}

std::vector<std::vector<std::uint8_t>> ScriptedMeter::requests() {
  // What was sent before this call is served first: wait for two quiet
  // rounds of the serving thread, which a busy machine may hold back
  // (bounded).
  const int seen = quiet_rounds_.load();
  within(5, [&] { return quiet_rounds_.load() >= seen + 2; });
  std::lock_guard lock(mutex_);
  return requests_;
}

std::uint16_t ScriptedMeter::crc16(const std::uint8_t* data, std::size_t n) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::vector<std::uint8_t> ScriptedMeter::answer_for(const std::vector<std::uint8_t>& rq, Answer how) {
  auto with_crc = [](std::vector<std::uint8_t> v) {
    const std::uint16_t crc = crc16(v.data(), v.size());
    v.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    v.push_back(static_cast<std::uint8_t>(crc >> 8));
    return v;
  };
  const std::uint8_t unit = rq[0];
  const std::uint8_t fn = rq[1];
  std::vector<std::uint8_t> good;
  if (fn == 0x10 || fn == 0x05 || fn == 0x06) {
    good = with_crc({unit, fn, rq[2], rq[3], rq[4], rq[5]});
  } else {
    const int count = (rq.size() >= 6 ? rq[5] : 1) + (how == Answer::kExtraRegister ? 1 : 0);
    std::vector<std::uint8_t> body = {unit, fn, static_cast<std::uint8_t>(count * 2)};
    const int address = rq.size() >= 4 ? (rq[2] << 8) | rq[3] : 0;
    for (int i = 0; i < count; ++i) {
      const int value = with_addresses_ ? (address + i) & 0xFFFF : 0x0101 * (i + 1);
      body.push_back(static_cast<std::uint8_t>(value >> 8));
      body.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    good = with_crc(body);
  }
  switch (how) {
    case Answer::kGood: return good;
    case Answer::kSilent: return {};
    case Answer::kHeaderOnly: return {good.begin(), good.begin() + 3};
    case Answer::kShort: return {good.begin(), good.end() - 1};
    case Answer::kBadCrc: good.back() ^= 0x5A; return good;
    case Answer::kException: return with_crc({unit, static_cast<std::uint8_t>(fn | 0x80), 0x02});
    case Answer::kExceptionBadCrc: {
      auto e = with_crc({unit, static_cast<std::uint8_t>(fn | 0x80), 0x02});
      e.back() ^= 0x5A;
      return e;
    }
    case Answer::kExceptionOtherUnit:
      return with_crc({static_cast<std::uint8_t>(unit + 1), static_cast<std::uint8_t>(fn | 0x80), 0x02});
    case Answer::kOtherFunction: {
      good[1] = fn == 0x03 ? 0x04 : 0x03;
      good.resize(good.size() - 2);
      return with_crc(good);
    }
    case Answer::kGarbage: return {0xFF, 0x00, 0x13, 0x37, 0x42, 0x99, 0x01, 0x7E};
    case Answer::kZeroCount: return with_crc({unit, fn, 0});
    case Answer::kExtraRegister: return good;
    case Answer::kOtherAddress:
    case Answer::kOtherValue: {
      good.resize(good.size() - 2);
      good[how == Answer::kOtherAddress ? 3 : 5] ^= 0x01;
      return with_crc(good);
    }
    case Answer::kOversized: {
      std::vector<std::uint8_t> body = {unit, fn, 0xFF};
      body.resize(258, 0xAB);
      return with_crc(body);
    }
  }
  return good;
}

namespace {

// The length of the RTU request at the start of `bytes`: fixed for reads and
// single writes, by its byte count for multiple writes; 0 while too few bytes
// have come to tell, or for any other function.
std::size_t known_length(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 2) return 0;
  switch (bytes[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: return 8;
    case 15:
    case 16: return bytes.size() < 7 ? 0 : 9u + bytes[6];
    default: return 0;
  }
}

// The request at the start of `bytes`, taken once the line is quiet: what
// its length says, else all of it.
std::size_t frame_length(const std::vector<std::uint8_t>& bytes) {
  const std::size_t n = known_length(bytes);
  return n > 0 ? n : bytes.size();
}

// Whether `bytes` start with a whole request whose length is known.
bool whole_request(const std::vector<std::uint8_t>& bytes) {
  const std::size_t n = known_length(bytes);
  return n > 0 && bytes.size() >= n;
}

}  // namespace

void ScriptedMeter::serve() {
  std::vector<std::uint8_t> pending;
  std::size_t next = 0;
  // Takes the request of `n` bytes at the start of `pending` and answers it.
  auto serve_one = [&](std::size_t n) {
    const std::vector<std::uint8_t> request(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
    const Reply how = next < script_.size() ? script_[next] : Reply {};
    ++next;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    if (echo_) write_bytes(request.data(), request.size());
    send(answer_for(request, how.how), how);
  };
  while (!stop_) {
    pollfd pfd[2] = {{fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    const int ready = ::poll(pfd, 2, 20);
    if (ready > 0 && (pfd[1].revents & POLLIN)) {
      const int conversation = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conversation >= 0) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = conversation;
        pending.clear();
      }
      continue;
    }
    // A pty reports a hang-up while the program has its end closed; a
    // socket's hang-up is the end of the conversation.
    const short readable = listen_fd_ >= 0 ? POLLIN | POLLHUP : POLLIN;
    if (ready > 0 && (pfd[0].revents & readable)) {
      std::uint8_t buf[512];
      const ssize_t r = ::read(fd_, buf, sizeof buf);
      if (r > 0) {
        pending.insert(pending.end(), buf, buf + r);
        // A whole request is answered at once, as a meter does after the
        // gap that ends it, so that a busy machine keeps the answer well
        // inside the engine's time-out.
        while (whole_request(pending)) serve_one(frame_length(pending));
      } else if (listen_fd_ >= 0) {
        ::close(fd_);  // the client has gone
        fd_ = -1;
      }
      continue;
    }
    if (pending.empty()) {
      ++quiet_rounds_;
      continue;
    }
    // Anything else is taken once the line has been quiet for 20 ms; a
    // retry that came close behind the first try is a request of its own.
    while (!pending.empty()) serve_one(std::min(pending.size(), frame_length(pending)));
  }
}

void ScriptedMeter::pause(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!stop_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ScriptedMeter::send(const std::vector<std::uint8_t>& answer, const Reply& how) {
  if (answer.empty()) return;
  pause(how.delay_s);
  if (how.trickle_s > 0) {
    // Byte k goes out k trickles after the first: a late wake-up on a busy
    // machine does not add up over the bytes.
    const auto first = std::chrono::steady_clock::now();
    for (std::size_t k = 0; k < answer.size() && !stop_; ++k) {
      const auto due = first + std::chrono::duration<double>(how.trickle_s * static_cast<double>(k));
      pause(std::chrono::duration<double>(due - std::chrono::steady_clock::now()).count());
      write_bytes(&answer[k], 1);
    }
    return;
  }
  const std::size_t first = how.split_at > 0 ? std::min(how.split_at, answer.size()) : answer.size();
  write_bytes(answer.data(), first);
  if (first == answer.size()) return;
  pause(how.gap_s);
  write_bytes(answer.data() + first, answer.size() - first);
}

}  // namespace orbtest
