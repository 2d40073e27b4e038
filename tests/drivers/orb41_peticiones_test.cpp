// What every meter function sends, and what it leaves in its outputs when
// the meter does not give it what it asked for.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/modbus.h"
#include "tests/drivers/orb41_calls.h"
#include "tests/support/orb41_link.h"
#include "tests/support/sondeos.h"

namespace {

using orbtest::Call;
using orbtest::Line;
using orbtest::Request;
using Answer = orbtest::ScriptedMeter::Answer;

constexpr int kBase = 1000;

class Orb41Requests : public orbtest::Orb41OnEachLine {
 protected:
  void SetUp() override {
    Orb41OnEachLine::SetUp();
    meter_.set({{"BASE", kBase}});
  }

  std::vector<Request> served() {
    auto r = orbtest::as_requests(meter_.requests());
    meter_.clear_requests();
    return r;
  }
  // What was served of `asked` (the engine's reads to bring the line in
  // step, or to ask a read again, left out).
  std::vector<Request> served(const std::vector<Request>& asked) {
    return orbtest::sin_sondeos(served(), asked, [](const Request& r) { return r.function >= 1 && r.function <= 4; });
  }
};

// With a known base: the requests of every step, each at its address plus
// the base, with the counts, and for writes the data; no base read.
TEST_P(Orb41Requests, WithAKnownBase) {
  for (const Call& c : orbtest::every_call()) {
    SCOPED_TRACE(c.name);
    meter_.clear_requests();
    int base = kBase;
    bool untouched = false;
    EXPECT_EQ(c.call(args(), base, untouched), 0);
    EXPECT_EQ(base, kBase);
    EXPECT_EQ(served(c.requests(kBase)), c.requests(kBase));
  }
}

// A base of -1 is read first: by value before each step and only for that
// call, by reference once, into the caller's variable, so that the next call
// makes no base read.
TEST_P(Orb41Requests, MinusOneReadsTheBaseFirst) {
  const Request base_read = orbtest::reads(0, 1);
  for (const Call& c : orbtest::every_call()) {
    SCOPED_TRACE(c.name);
    meter_.clear_requests();
    int base = -1;
    bool untouched = false;
    ASSERT_EQ(c.call(args(), base, untouched), 0);
    std::vector<Request> expected;
    if (c.base_by_reference) {
      expected.push_back(base_read);
      for (const Request& r : c.requests(kBase)) expected.push_back(r);
      EXPECT_EQ(base, kBase);
    } else {
      for (const auto& step : c.steps) {
        expected.push_back(base_read);
        for (Request r : step) {
          r.address += kBase;
          expected.push_back(r);
        }
      }
      EXPECT_EQ(base, -1);
    }
    EXPECT_EQ(served(expected), expected);

    // The caller's variable as the first call left it.
    ASSERT_EQ(c.call(args(), base, untouched), 0);
    const auto again = c.base_by_reference ? c.requests(kBase) : expected;
    EXPECT_EQ(served(again), again);
  }
}

ORB41_ON_EACH_LINE(Orb41Requests);

using Orb41Addressing = orbtest::Orb41Link;

// The base plus the address wraps to 16 bits, on the way out and in the
// meter alike.
TEST_F(Orb41Addressing, WrapsTo16Bits) {
  open_meter(Line::kSerial);
  meter_.set({{"BASE", 65400}, {"PT_PRI", 22000}});
  for (const Call& c : orbtest::every_call()) {
    if (c.name != "Vexa_ORB41_Leer_Valores_Fase" && c.name != "Vexa_MODBUS_Leer_Long") continue;
    SCOPED_TRACE(c.name);
    meter_.clear_requests();
    int base = 65400;
    bool untouched = false;
    EXPECT_EQ(c.call(args(), base, untouched), 0);
    EXPECT_EQ(orbtest::as_requests(meter_.requests()), c.requests(65400));
  }
  // 300 with a base of 65500 goes out as 264.
  meter_.set({{"BASE", 65500}});
  meter_.clear_requests();
  int base = 65500;
  int valor = 0;
  ASSERT_EQ(Vexa_MODBUS_Leer_Long(com_, kId, valor, 300, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(valor, 22000);
  EXPECT_EQ(meter_.requests().at(0).address, 264);
}

// A meter that does not answer, answers with an exception, or answers fewer
// registers than asked: -1, the outputs as they were, and nothing sent after
// the failed request (with -1, the base read is all that is tried), except
// by the counter writers, which send all four writes.
class Orb41Failures : public orbtest::Orb41Link {
 protected:
  static std::vector<std::uint8_t> head(const Request& r) {
    return {kId, static_cast<std::uint8_t>(r.function), static_cast<std::uint8_t>(r.address >> 8),
            static_cast<std::uint8_t>(r.address & 0xFF)};
  }

  void scripted_failure(Answer how) {
    for (const Call& c : orbtest::every_call()) {
      if (c.steps.empty()) continue;
      for (const int start : {kBase, -1}) {
        SCOPED_TRACE(c.name + " base " + std::to_string(start));
        open_scripted(std::vector<Answer>(8, how));
        int base = start;
        bool untouched = false;
        EXPECT_EQ(c.call(args(), base, untouched), -1);
        EXPECT_TRUE(untouched);
        EXPECT_EQ(base, start);
        std::vector<Request> tried = {orbtest::reads(0, 1)};
        if (start != -1) {
          tried = c.requests(kBase);
          if (!c.sends_all) tried.resize(1);
        }
        const auto sent = scripted_requests();
        ASSERT_EQ(sent.size(), tried.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
          EXPECT_EQ(std::vector<std::uint8_t>(sent[i].begin(), sent[i].begin() + 4), head(tried[i])) << i;
        }
        scripted_.reset();
      }
    }
  }
};

TEST_F(Orb41Failures, SilentMeter) { scripted_failure(Answer::kSilent); }

TEST_F(Orb41Failures, ExceptionAnswer) { scripted_failure(Answer::kException); }

TEST_F(Orb41Failures, AnswerShorterThanAsked) {
  open_meter(Line::kSerial);
  meter_.short_answers(1);
  quick_timeouts();
  for (const Call& c : orbtest::every_call()) {
    if (!c.reads_meter()) continue;
    SCOPED_TRACE(c.name);
    meter_.clear_requests();
    int base = 0;
    bool untouched = false;
    EXPECT_EQ(c.call(args(), base, untouched), -1);
    EXPECT_TRUE(untouched);
  }
}

}  // namespace
