#include "tests/support/orb41_link.h"

#include <algorithm>
#include <stdexcept>

#include "platform/sys.h"
#include "vexa/programa.h"

namespace orbtest {

void Orb41Link::SetUp() {
  VexaProgram::SetUp();
  VEXA_Visualiza_errores_comunicacion = 0;
}

void Orb41Link::quick_timeouts() {
  // A meter that leaves a request unanswered need not be waited for in full;
  // a good meter keeps the full time-outs, so that a busy machine causes no
  // retries.
  plat::sys::set_io_time_scale(0.05);
}

void Orb41Link::TearDown() {
  scripted_.reset();
  plat::sys::clock_set_manual(false);
  VexaProgram::TearDown();
}

void Orb41Link::open_meter(Line line) {
  if (line == Line::kSerial) {
    pair_ = std::make_unique<PtyPair>();
    pair_->map_com(kCom);
    meter_.start_serial(pair_->peer_end());
    host_.clear();
    tport_ = 0;
  } else {
    meter_.start_tcp();
    host_ = "127.0.0.1";
    tport_ = meter_.tcp_port();
    // Each TCP request has a connection of its own, so the engine's fixed
    // pauses around it protect nothing here: the manual clock skips them.
    plat::sys::clock_set_manual(true);
  }
}

void Orb41Link::open_scripted(const std::vector<ScriptedMeter::Answer>& script) {
  scripted_.reset();
  if (!pair_) {
    pair_ = std::make_unique<PtyPair>();
    pair_->map_com(kCom);
  }
  scripted_ = std::make_unique<ScriptedMeter>(pair_->peer_end(), script);
  fresh_line(kCom);
  // A script of whole answers keeps the full time-outs: cut to a twentieth,
  // a busy machine makes a good answer late and the engine asks again, out
  // of the script's order.
  using Answer = ScriptedMeter::Answer;
  if (std::any_of(script.begin(), script.end(),
                  [](Answer a) { return a != Answer::kGood && a != Answer::kException; })) {
    quick_timeouts();
  } else {
    plat::sys::set_io_time_scale(1.0);
  }
  host_.clear();
  tport_ = 0;
}

std::vector<std::vector<std::uint8_t>> Orb41Link::scripted_requests() {
  std::vector<std::vector<std::uint8_t>> out;
  for (auto rq : scripted_->requests()) {
    if (rq.size() >= 2) rq.resize(rq.size() - 2);
    if (out.empty() || out.back() != rq) out.push_back(std::move(rq));
  }
  return out;
}

}  // namespace orbtest
