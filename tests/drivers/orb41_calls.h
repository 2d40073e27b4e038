// Every meter function of the register layer and of the ORB41 driver as one
// table row: how to call it, and the requests it makes, step by step, with
// its register base at 0. A step is what one base read serves: with a
// dir_base of -1 a function reads the base once before each of its steps
// (several steps only where it delegates to functions that each read it).
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/orb41_link.h"

namespace orbtest {

struct Request {
  int function = 0;
  int address = 0;  // map address (the tests add the base)
  int count = 0;
  std::vector<std::uint16_t> values;  // what a write sends

  bool operator==(const Request&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Request& r);

Request reads(int address, int count);
Request writes(int address, std::vector<std::uint16_t> values);

struct Call {
  std::string name;
  bool base_by_reference = false;
  std::vector<std::vector<Request>> steps;
  // Calls the function with every output holding a sentinel; `untouched`
  // tells afterwards whether all of them still hold it.
  std::function<int(Orb41Link::Args a, int& dir_base, bool& untouched)> call;
  // Sends all its requests even after one has failed.
  bool sends_all = false;

  bool reads_meter() const;
  std::vector<Request> requests(int base) const;  // with a known base
};

// The readers and writers, in header order.
std::vector<Call> every_call();

// What a log of the simulated meter holds, as requests.
std::vector<Request> as_requests(const std::vector<ModbusPeer::Request>& log);

}  // namespace orbtest
