#include "tests/support/scripted_meter.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace orbtest {

ScriptedMeter::ScriptedMeter(const std::string& device, std::vector<Answer> script) : script_(std::move(script)) {
  fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open " + device);
  termios tio {};
  ::tcgetattr(fd_, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd_, TCSANOW, &tio);
  thread_ = std::thread([this] { serve(); });
}

ScriptedMeter::~ScriptedMeter() {
  stop_ = true;
  thread_.join();
  ::close(fd_);
}

std::vector<std::vector<std::uint8_t>> ScriptedMeter::requests() {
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
    const int count = rq.size() >= 6 ? rq[5] : 1;
    std::vector<std::uint8_t> body = {unit, fn, static_cast<std::uint8_t>(count * 2)};
    for (int i = 0; i < count; ++i) {
      body.push_back(static_cast<std::uint8_t>(i + 1));
      body.push_back(static_cast<std::uint8_t>(i + 1));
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
    case Answer::kOtherFunction: {
      good[1] = fn == 0x03 ? 0x04 : 0x03;
      good.resize(good.size() - 2);
      return with_crc(good);
    }
    case Answer::kGarbage: return {0xFF, 0x00, 0x13, 0x37, 0x42, 0x99, 0x01, 0x7E};
    case Answer::kOversized: {
      std::vector<std::uint8_t> body = {unit, fn, 0xFF};
      body.resize(258, 0xAB);
      return with_crc(body);
    }
  }
  return good;
}

void ScriptedMeter::serve() {
  std::vector<std::uint8_t> pending;
  std::size_t next = 0;
  while (!stop_) {
    pollfd pfd {fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, 20);
    if (ready > 0 && (pfd.revents & POLLIN)) {
      std::uint8_t buf[512];
      const ssize_t r = ::read(fd_, buf, sizeof buf);
      if (r > 0) pending.insert(pending.end(), buf, buf + r);
      continue;
    }
    // A request is complete when the line has been quiet for 20 ms.
    if (pending.empty()) continue;
    const Answer how = next < script_.size() ? script_[next] : Answer::kGood;
    ++next;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(pending);
    }
    const std::vector<std::uint8_t> answer = answer_for(pending, how);
    pending.clear();
    if (!answer.empty()) (void)::write(fd_, answer.data(), answer.size());
  }
}

}  // namespace orbtest
