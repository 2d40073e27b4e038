/*
 * Builds the table of ORB41 driver calls that the tests run. Each Call pairs one driver entry
 * point with the Modbus requests it is expected to send, and with a lambda that fills every output
 * with a sentinel, invokes the driver and returns its code. The requests are grouped into steps
 * and stored with addresses relative to the base. The lambda sets ok when each output still holds
 * its sentinel, so a test can see whether the call wrote anything. Call::requests adds the base
 * and flattens the steps in order, and as_requests turns ModbusPeer's log into the same Request
 * shape so the two can be compared directly.
 */
#include "tests/drivers/orb41_calls.h"

#include <algorithm>
#include <array>
#include <utility>

#include "drivers/modbus.h"
#include "drivers/orb41_ajustes.h"
#include "drivers/orb41_medidas.h"

namespace orbtest {

namespace {

// Sentinels loaded into outputs before each call. -4242.5 is exactly representable as a float, so
// the later == comparisons against kF are exact rather than approximate.
constexpr float kF = -4242.5f;
constexpr int kI = -4242;
const std::string kText = "untouched";
// Unit id passed as the target of every driver call in the table.
constexpr unsigned char kId = Orb41Link::kId;

// True when every element equals v, and also true for an empty array, because std::all_of of an
// empty range is true.
template <typename T, std::size_t N>
bool all_are(const std::array<T, N>& a, T v) {
  return std::all_of(a.begin(), a.end(), [v](T x) { return x == v; });
}

using Args = Orb41Link::Args;
using Fn = std::function<int(Args, int&, bool&)>;

// A one-variable reader: its ratio steps by what it scales with.
enum class Ratios { kNone, kPt, kK, kKPt };

// The steps are built in a fixed order: the 202 ratio read first, then the 300/226 pair, then the
// variable itself. For example, LeerPFR (kKPt, reg 12) gives {202x1}, {300x2, 226x1}, {12x1}.
Call one_variable(const std::string& name, int reg, int count, Ratios ratios,
                  int (*f)(int, unsigned char, float&, int, std::string&, int, int, const std::string&, int)) {
  std::vector<std::vector<Request>> steps;
  // kK and kKPt readers scale by register 202, so a one-word read of it comes as its own step
  // before anything else.
  if (ratios == Ratios::kK || ratios == Ratios::kKPt) steps.push_back({reads(202, 1)});
  // kPt and kKPt readers scale by the pair 300 (two words) and 226 (one word), which are read
  // together in one step.
  if (ratios == Ratios::kPt || ratios == Ratios::kKPt) steps.push_back({reads(300, 2), reads(226, 1)});
  // The variable's own read is always the last step; count is 2 only for the PRST and QRST rows.
  steps.push_back({reads(reg, count)});
  // The second field is false because f takes the base by value (int), so b is only passed in and
  // cannot be changed by the driver.
  return {name, false, steps, [f](Args a, int& b, bool& ok) {
            float v = kF;
            const int rc = f(a.com, kId, v, a.vel, a.tel, b, 0, a.host, a.tport);
            // ok holds only when the driver left the output untouched at kF.
            ok = v == kF;
            return rc;
          }};
}

// A writer that has no outputs.
Call writer(const std::string& name, std::vector<std::vector<Request>> steps, const std::function<int(Args, int)>& f) {
  // A writer has no output to inspect, so ok is fixed at true and only the return code from f
  // reports the outcome.
  return {name, false, std::move(steps), [f](Args a, int& b, bool& ok) {
            ok = true;
            return f(a, b);
          }};
}

// A reader of one int through the caller's base variable.
Call int_by_reference(const std::string& name, int reg,
                      int (*f)(int, unsigned char, int&, int, std::string&, int&, int, const std::string&, int)) {
  // The flag is true here, matching an f whose base parameter is int&, so the driver may change
  // the caller's b.
  return {name, true, {{reads(reg, 1)}}, [f](Args a, int& b, bool& ok) {
            int v = kI;
            const int rc = f(a.com, kId, v, a.vel, a.tel, b, 0, a.host, a.tport);
            ok = v == kI;
            return rc;
          }};
}

// A reader of one int, base by value.
Call int_by_value(const std::string& name, int reg,
                  int (*f)(int, unsigned char, int&, int, std::string&, int, int, const std::string&, int)) {
  // Same shape as int_by_reference, but f takes the base by value and the flag is false.
  return {name, false, {{reads(reg, 1)}}, [f](Args a, int& b, bool& ok) {
            int v = kI;
            const int rc = f(a.com, kId, v, a.vel, a.tel, b, 0, a.host, a.tport);
            ok = v == kI;
            return rc;
          }};
}

// Splits a 32-bit value into Modbus words, for example 100000 = 0x186A0 gives hi 0x0001 and lo
// 0x86A0. Negative ints cast to uint32 give their two's-complement words.
std::uint16_t hi(std::uint32_t v) { return static_cast<std::uint16_t>(v >> 16); }
std::uint16_t lo(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

}  // namespace

// Prints a request as, for example, {fn 16 @204 x1 [ 0x34 ]}. std::dec is restored after each
// value so that later output on os is not left in hex.
std::ostream& operator<<(std::ostream& os, const Request& r) {
  os << "{fn " << r.function << " @" << r.address << " x" << r.count;
  if (!r.values.empty()) {
    os << " [";
    for (const auto v : r.values) os << " 0x" << std::hex << v << std::dec;
    os << " ]";
  }
  return os << "}";
}

// Function 4 is Modbus read input registers, so the request carries no values.
Request reads(int address, int count) { return {4, address, count, {}}; }

// Function 16 is Modbus write multiple registers; the count is taken from the number of values, so
// it cannot disagree with them.
Request writes(int address, std::vector<std::uint16_t> values) {
  const int n = static_cast<int>(values.size());
  return {16, address, n, std::move(values)};
}

// The answer depends only on the first request of the first step; a Call with no steps reports
// false.
bool Call::reads_meter() const { return !steps.empty() && steps.front().front().function == 4; }

// Flattens all steps in order and adds the base to every address. r is a copy, so the stored steps
// keep their relative addresses.
std::vector<Request> Call::requests(int base) const {
  std::vector<Request> out;
  for (const auto& step : steps) {
    for (Request r : step) {
      // Addresses wrap at 16 bits, for example 300 + 65500 = 65800, which becomes 264.
      r.address = (r.address + base) & 0xFFFF;
      out.push_back(std::move(r));
    }
  }
  return out;
}

// Copies each logged peer request field by field into the local Request type, in the same order as
// the log.
std::vector<Request> as_requests(const std::vector<ModbusPeer::Request>& log) {
  std::vector<Request> out;
  out.reserve(log.size());
  for (const auto& r : log) out.push_back({r.function, r.address, r.count, r.values});
  return out;
}

// The vector order is the run order. The identity write below relies on later rows still reaching
// unit kId, and the loop at the end sets sends_all after every row has been added.
std::vector<Call> every_call() {
  std::vector<Call> c;

  // --- The register layer.
  const struct {
    const char* name;
    int reg;
    decltype(&Vexa_MODBUS_Leer_WORD) f;
  } registers[] = {{"Vexa_MODBUS_Leer_WORD", 206, Vexa_MODBUS_Leer_WORD},
                   {"Vexa_MODBUS_Leer_2_WORD_como_1", 208, Vexa_MODBUS_Leer_2_WORD_como_1}};
  for (const auto& r : registers) {
    // Register-layer functions take the register explicitly, so reg is captured and passed
    // alongside the sentinel output; the flag is true because b is passed by reference.
    c.push_back({r.name, true, {{reads(r.reg, 1)}}, [f = r.f, reg = r.reg](Args a, int& b, bool& ok) {
                   int v = kI;
                   const int rc = f(a.com, kId, v, reg, a.vel, a.tel, b, 0, a.host, a.tport);
                   ok = v == kI;
                   return rc;
                 }});
  }
  c.push_back({"Vexa_MODBUS_Leer_Long", true, {{reads(300, 2)}}, [](Args a, int& b, bool& ok) {
                 int v = kI;
                 const int rc = Vexa_MODBUS_Leer_Long(a.com, kId, v, 300, a.vel, a.tel, b, 0, a.host, a.tport);
                 ok = v == kI;
                 return rc;
               }});
  c.push_back({"Vexa_MODBUS_Leer_Float", false, {{reads(87, 2)}}, [](Args a, int& b, bool& ok) {
                 float v = kF;
                 // Leer_Float takes its arguments in a different order from the others: register
                 // 87 comes after tel, and the output v follows it.
                 const int rc = Vexa_MODBUS_Leer_Float(a.com, kId, a.vel, a.tel, 87, v, b, 0, 0, a.host, a.tport);
                 ok = v == kF;
                 return rc;
               }});
  // 0x1234 is expected on the wire as 0x0034, so only the low byte of the value is written.
  c.push_back(writer("Vexa_MODBUS_Escribir_WORD", {{writes(204, {0x0034})}}, [](Args a, int b) {
    return Vexa_MODBUS_Escribir_WORD(a.com, kId, 0x1234, 204, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  // 0x12345 is expected as 0x2345, so only the low 16 bits fill the single word.
  c.push_back(writer("Vexa_MODBUS_Escribir_2_WORD_como_1", {{writes(208, {0x2345})}}, [](Args a, int b) {
    return Vexa_MODBUS_Escribir_2_WORD_como_1(a.com, kId, 0x12345, 208, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  // BCD packs each number as tens and units nibbles, so 23 becomes 0x23 in the high byte and 59
  // becomes 0x59 in the low byte.
  c.push_back(writer("Vexa_MODBUS_Escribir_Hora_o_fecha_en_1_WORD_como_BCD 23:59", {{writes(204, {0x2359})}},
                     [](Args a, int b) {
                       return Vexa_MODBUS_Escribir_Hora_o_fecha_en_1_WORD_como_BCD(a.com, kId, 204, 23, 59, a.vel,
                                                                                   a.tel, b, 0, a.host, a.tport);
                     }));
  // 100 gives tens 10 and units 0, so the high byte is 0xA0; the minutes byte is 0x00, for a word
  // of 0xA000.
  c.push_back(writer("Vexa_MODBUS_Escribir_Hora_o_fecha_en_1_WORD_como_BCD 100:0", {{writes(204, {0xA000})}},
                     [](Args a, int b) {
                       return Vexa_MODBUS_Escribir_Hora_o_fecha_en_1_WORD_como_BCD(a.com, kId, 204, 100, 0, a.vel,
                                                                                   a.tel, b, 0, a.host, a.tport);
                     }));
  c.push_back(writer("Vexa_MODBUS_Escribir_Long", {{writes(300, {0x0001, 0x86A0})}}, [](Args a, int b) {
    return Vexa_MODBUS_Escribir_Long(a.com, kId, 100000, 300, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  // 1.0f is 0x3F800000; an order argument of 0 sends the high word first.
  c.push_back(writer("Vexa_MODBUS_Escribir_Float high word first", {{writes(87, {0x3F80, 0x0000})}}, [](Args a, int b) {
    return Vexa_MODBUS_Escribir_Float(a.com, kId, 1.0f, a.vel, a.tel, b, 87, 0, 0, a.host, a.tport);
  }));
  c.push_back(writer("Vexa_MODBUS_Escribir_Float low word first", {{writes(87, {0x0000, 0x3F80})}}, [](Args a, int b) {
    // The same float with an order argument of 1 swaps the two words.
    return Vexa_MODBUS_Escribir_Float(a.com, kId, 1.0f, a.vel, a.tel, b, 87, 0, 1, a.host, a.tport);
  }));

  // --- Measurement readers.
  c.push_back({"Vexa_ORB41_Leer_PT", false, {{reads(300, 2), reads(226, 1)}}, [](Args a, int& b, bool& ok) {
                 // The PT ratio comes from 300 (two words) and 226 (one word), read in a single
                 // step.
                 float v = kF;
                 const int rc = Vexa_ORB41_Leer_PT(a.com, kId, v, a.vel, a.tel, b, 0, a.host, a.tport);
                 ok = v == kF;
                 return rc;
               }});
  c.push_back({"Vexa_ORB41_Leer_CT", false, {{reads(202, 1)}}, [](Args a, int& b, bool& ok) {
                 float v = kF;
                 const int rc = Vexa_ORB41_Leer_CT(a.com, kId, v, a.vel, a.tel, b, 0, a.host, a.tport);
                 ok = v == kF;
                 return rc;
               }});
  // The phase request list is shared by both phase readers as one step of six reads.
  const std::vector<Request> fase = {reads(300, 4), reads(226, 2), reads(2, 28),
                                     reads(60, 2),  reads(66, 1),  reads(180, 4)};
  c.push_back({"Vexa_ORB41_Leer_Valores_Fase", false, {fase}, [](Args a, int& b, bool& ok) {
                 ORB41_Datos_Fase d;
                 d.fill(kF);
                 const int rc = Vexa_ORB41_Leer_Valores_Fase(a.com, kId, d, a.vel, a.tel, b, 0, 0, a.host, a.tport);
                 ok = all_are(d, kF);
                 return rc;
               }});
  c.push_back({"Vexa_ORB41_ARMO_Leer_VF_PRIM", false, {fase}, [](Args a, int& b, bool& ok) {
                 ORB41_Datos_Fase d;
                 d.fill(kF);
                 const int rc = Vexa_ORB41_ARMO_Leer_VF_PRIM(a.com, kId, d, a.vel, a.tel, b, 0, 0, a.host, a.tport);
                 ok = all_are(d, kF);
                 return rc;
               }});
  c.push_back({"Vexa_ORB41_EstadoAlarmas", false, {{reads(216, 1)}}, [](Args a, int& b, bool& ok) {
                 int ra = kI;
                 int rb = kI;
                 const int rc = Vexa_ORB41_EstadoAlarmas(a.com, kId, ra, rb, a.vel, a.tel, b, 0, a.host, a.tport);
                 ok = ra == kI && rb == kI;
                 return rc;
               }});
  // Unlike one_variable, the ratio reads and the data reads here are all in a single step.
  c.push_back({"Vexa_ORB41_Leer_MAXMIN",
               false,
               {{reads(202, 1), reads(300, 2), reads(226, 1), reads(100, 32), reads(164, 6)}},
               [](Args a, int& b, bool& ok) {
                 ORB41_Datos_MaxMin d;
                 d.fill(kF);
                 const int rc = Vexa_ORB41_Leer_MAXMIN(a.com, kId, d, a.vel, a.tel, b, 0, 0, a.host, a.tport);
                 ok = all_are(d, kF);
                 return rc;
               }});
  c.push_back({"Vexa_ORB41_Leer_MAX_ACT_PUNT",
               false,
               {{reads(202, 1), reads(300, 2), reads(226, 1), reads(68, 16)}},
               [](Args a, int& b, bool& ok) {
                 ORB41_Datos_Max_Demanda d;
                 d.fill(kF);
                 const int rc = Vexa_ORB41_Leer_MAX_ACT_PUNT(a.com, kId, d, a.vel, a.tel, b, 0, 0, a.host, a.tport);
                 ok = all_are(d, kF);
                 return rc;
               }});
  c.push_back({"Vexa_ORB41_LeerContImp", false, {{reads(320, 16)}}, [](Args a, int& b, bool& ok) {
                 ORB41_Datos_Contadores d;
                 d.fill(kF);
                 const int rc = Vexa_ORB41_LeerContImp(a.com, kId, d, a.vel, a.tel, b, 0, 0, a.host, a.tport);
                 // The counters are doubles filled from kF, so the comparison widens kF the same
                 // way fill did.
                 ok = all_are(d, static_cast<double>(kF));
                 return rc;
               }});
  c.push_back({"Vexa_ORB41_LeerContImpGen", false, {{reads(380, 16)}}, [](Args a, int& b, bool& ok) {
                 ORB41_Datos_Contadores_Gen d;
                 d.fill(kI);
                 const int rc = Vexa_ORB41_LeerContImpGen(a.com, kId, d, a.vel, a.tel, b, 0, 0, a.host, a.tport);
                 // The generator counters are int64 filled from kI, and they are compared as
                 // int64.
                 ok = all_are(d, std::int64_t {kI});
                 return rc;
               }});
  c.push_back({"Vexa_ORB41_LeerCuentahoras", false, {{reads(412, 4)}}, [](Args a, int& b, bool& ok) {
                 ORB41_Datos_Cuentahoras d;
                 d.fill(4242u);
                 const int rc = Vexa_ORB41_LeerCuentahoras(a.com, kId, d, a.vel, a.tel, b, 0, a.host, a.tport);
                 ok = all_are(d, 4242u);
                 return rc;
               }});
  // Each row gives the data register, its word count and the ratios that decide the extra steps in
  // one_variable.
  const struct {
    const char* name;
    int reg;
    int count;
    Ratios ratios;
    int (*f)(int, unsigned char, float&, int, std::string&, int, int, const std::string&, int);
  } variables[] = {
      {"Vexa_ORB41_LeerVFR", 2, 1, Ratios::kPt, Vexa_ORB41_LeerVFR},
      {"Vexa_ORB41_LeerVFS", 20, 1, Ratios::kPt, Vexa_ORB41_LeerVFS},
      {"Vexa_ORB41_LeerVFT", 38, 1, Ratios::kPt, Vexa_ORB41_LeerVFT},
      {"Vexa_ORB41_LeerVRS", 22, 1, Ratios::kPt, Vexa_ORB41_LeerVRS},
      {"Vexa_ORB41_LeerVST", 40, 1, Ratios::kPt, Vexa_ORB41_LeerVST},
      {"Vexa_ORB41_LeerVTR", 4, 1, Ratios::kPt, Vexa_ORB41_LeerVTR},
      {"Vexa_ORB41_LeerIFR", 6, 1, Ratios::kK, Vexa_ORB41_LeerIFR},
      {"Vexa_ORB41_LeerIFS", 24, 1, Ratios::kK, Vexa_ORB41_LeerIFS},
      {"Vexa_ORB41_LeerIFT", 42, 1, Ratios::kK, Vexa_ORB41_LeerIFT},
      {"Vexa_ORB41_LeerIN", 56, 1, Ratios::kK, Vexa_ORB41_LeerIN},
      {"Vexa_ORB41_LeerPFR", 12, 1, Ratios::kKPt, Vexa_ORB41_LeerPFR},
      {"Vexa_ORB41_LeerPFS", 30, 1, Ratios::kKPt, Vexa_ORB41_LeerPFS},
      {"Vexa_ORB41_LeerPFT", 48, 1, Ratios::kKPt, Vexa_ORB41_LeerPFT},
      {"Vexa_ORB41_LeerQFR", 16, 1, Ratios::kKPt, Vexa_ORB41_LeerQFR},
      {"Vexa_ORB41_LeerQFS", 34, 1, Ratios::kKPt, Vexa_ORB41_LeerQFS},
      {"Vexa_ORB41_LeerQFT", 52, 1, Ratios::kKPt, Vexa_ORB41_LeerQFT},
      {"Vexa_ORB41_LeerSFR", 18, 1, Ratios::kKPt, Vexa_ORB41_LeerSFR},
      {"Vexa_ORB41_LeerSFS", 36, 1, Ratios::kKPt, Vexa_ORB41_LeerSFS},
      {"Vexa_ORB41_LeerSFT", 54, 1, Ratios::kKPt, Vexa_ORB41_LeerSFT},
      {"Vexa_ORB41_LeerSRST", 66, 1, Ratios::kKPt, Vexa_ORB41_LeerSRST},
      {"Vexa_ORB41_LeerPRST", 180, 2, Ratios::kKPt, Vexa_ORB41_LeerPRST},
      {"Vexa_ORB41_LeerQRST", 184, 2, Ratios::kKPt, Vexa_ORB41_LeerQRST},
      {"Vexa_ORB41_LeerCOSR", 14, 1, Ratios::kNone, Vexa_ORB41_LeerCOSR},
      {"Vexa_ORB41_LeerCOSS", 32, 1, Ratios::kNone, Vexa_ORB41_LeerCOSS},
      {"Vexa_ORB41_LeerCOST", 50, 1, Ratios::kNone, Vexa_ORB41_LeerCOST},
      {"Vexa_ORB41_LeerCOSENO", 62, 1, Ratios::kNone, Vexa_ORB41_LeerCOSENO},
      {"Vexa_ORB41_LeerFREC", 60, 1, Ratios::kNone, Vexa_ORB41_LeerFREC},
      {"Vexa_ORB41_LeerTHD_V1", 10, 1, Ratios::kNone, Vexa_ORB41_LeerTHD_V1},
      {"Vexa_ORB41_LeerTHD_V2", 28, 1, Ratios::kNone, Vexa_ORB41_LeerTHD_V2},
      {"Vexa_ORB41_LeerTHD_V3", 46, 1, Ratios::kNone, Vexa_ORB41_LeerTHD_V3},
      {"Vexa_ORB41_LeerTHD_I1", 8, 1, Ratios::kNone, Vexa_ORB41_LeerTHD_I1},
      {"Vexa_ORB41_LeerTHD_I2", 26, 1, Ratios::kNone, Vexa_ORB41_LeerTHD_I2},
      {"Vexa_ORB41_LeerTHD_I3", 44, 1, Ratios::kNone, Vexa_ORB41_LeerTHD_I3},
  };
  // Each row becomes a Call through one_variable, in table order.
  for (const auto& v : variables) c.push_back(one_variable(v.name, v.reg, v.count, v.ratios, v.f));
  // Each of the six reads here is a separate step, including the ratio reads.
  c.push_back({"Vexa_ORB41_Leer_PQSPF",
               false,
               {{reads(202, 1)},
                {reads(300, 2), reads(226, 1)},
                {reads(180, 2)},
                {reads(184, 2)},
                {reads(66, 1)},
                {reads(62, 1)}},
               [](Args a, int& b, bool& ok) {
                 ORB41_Datos_PQSPF d;
                 d.fill(kF);
                 const int rc = Vexa_ORB41_Leer_PQSPF(a.com, kId, d, a.vel, a.tel, b, 0, a.host, a.tport);
                 ok = all_are(d, kF);
                 return rc;
               }});

  // --- Settings, alarms, outputs, counters and commands.
  c.push_back({"Vexa_ORB41_LeerTenCorrWh", false, {{reads(300, 10), reads(226, 2)}}, [](Args a, int& b, bool& ok) {
                 // Six float outputs are passed individually by reference, and all six must stay
                 // at kF for ok to hold.
                 std::array<float, 6> v;
                 v.fill(kF);
                 const int rc = Vexa_ORB41_LeerTenCorrWh(a.com, kId, v[0], v[1], v[2], v[3], v[4], v[5], a.vel, a.tel,
                                                         b, 0, 0, a.host, a.tport);
                 ok = all_are(v, kF);
                 return rc;
               }});
  // No requests are listed for this call, so requests() is empty and reads_meter() returns false.
  c.push_back({"Vexa_ORB41_LeerTenCorr", false, {}, [](Args a, int& b, bool& ok) {
                 std::array<float, 6> v;
                 v.fill(kF);
                 const int rc = Vexa_ORB41_LeerTenCorr(a.com, kId, v[0], v[1], v[2], v[3], v[4], v[5], a.vel, a.tel, b,
                                                       0, 0, a.host, a.tport);
                 ok = all_are(v, kF);
                 return rc;
               }});
  // 400.9 goes out truncated to 400, as two words with the high word first.
  c.push_back(writer("Vexa_ORB41_EscribirTenAjuste", {{writes(300, {0, 400})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirTenAjuste(a.com, kId, 400.9f, a.vel, a.tel, b, 0, 0, a.host, a.tport);
  }));
  // 110.7 goes out as the single word 110.
  c.push_back(writer("Vexa_ORB41_EscribirTenAjusteSec", {{writes(226, {110})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirTenAjusteSec(a.com, kId, 110.7f, a.vel, a.tel, b, 0, 0, a.host, a.tport);
  }));
  // 100.0 becomes 100, split by hi and lo into register 304 and the one after it.
  c.push_back(writer("Vexa_ORB41_EscribirCorAjuste", {{writes(304, {hi(100), lo(100)})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirCorAjuste(a.com, kId, 100.0f, a.vel, a.tel, b, 0, 0, a.host, a.tport);
  }));
  c.push_back(writer("Vexa_ORB41_EscribirCorAjusteSec", {{writes(228, {5})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirCorAjusteSec(a.com, kId, 5.0f, a.vel, a.tel, b, 0, 0, a.host, a.tport);
  }));
  c.push_back({"Vexa_ORB41_LeerConstEnergia", false, {{reads(316, 2)}}, [](Args a, int& b, bool& ok) {
                 float v = kF;
                 const int rc = Vexa_ORB41_LeerConstEnergia(a.com, kId, v, a.vel, a.tel, b, 0, 0, a.host, a.tport);
                 ok = v == kF;
                 return rc;
               }});
  // 1275.9 truncates to 1275, written as two words.
  c.push_back(writer("Vexa_ORB41_EscribirConstEner", {{writes(316, {0, 1275})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirConstEner(a.com, kId, 1275.9f, a.vel, a.tel, b, 0, 0, a.host, a.tport);
  }));
  c.push_back({"Vexa_ORB41_LeerIdentidad", false, {{reads(206, 1)}}, [](Args a, int& b, bool& ok) {
                 // A one-byte output needs its own sentinel, since kI does not fit in an unsigned
                 // char.
                 unsigned char v = 0xEE;
                 const int rc = Vexa_ORB41_LeerIdentidad(a.com, kId, v, a.vel, a.tel, b, 0, 0, a.host, a.tport);
                 ok = v == 0xEE;
                 return rc;
               }});
  // The meter keeps its identity, so that the rows after this one reach it.
  c.push_back(writer("Vexa_ORB41_EscribirIdentidad", {{writes(206, {kId})}}, [](Args a, int b) {
    // kId is passed as both the target unit and the new identity.
    return Vexa_ORB41_EscribirIdentidad(a.com, kId, kId, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  c.push_back({"Vexa_ORB41_LeerNumeroSerie", false, {{reads(352, 2)}}, [](Args a, int& b, bool& ok) {
                 // The text outputs use kText as their sentinel and compare the whole string.
                 std::string t = kText;
                 const int rc = Vexa_ORB41_LeerNumeroSerie(a.com, kId, t, a.vel, a.tel, b, 0, a.host, a.tport);
                 ok = t == kText;
                 return rc;
               }});
  c.push_back({"Vexa_ORB41_LeerTipoAparato", false, {{reads(356, 2)}}, [](Args a, int& b, bool& ok) {
                 std::string t = kText;
                 const int rc = Vexa_ORB41_LeerTipoAparato(a.com, kId, t, a.vel, a.tel, b, 0, a.host, a.tport);
                 ok = t == kText;
                 return rc;
               }});
  c.push_back(int_by_reference("Vexa_ORB41_LeerVelocidad", 208, Vexa_ORB41_LeerVelocidad));
  c.push_back(writer("Vexa_ORB41_EscribirVelocidad", {{writes(208, {4})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirVelocidad(a.com, kId, 4, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  c.push_back(int_by_reference("Vexa_ORB41_LeerPassword", 224, Vexa_ORB41_LeerPassword));
  c.push_back(writer("Vexa_ORB41_EscribirPassword", {{writes(224, {0x270F})}}, [](Args a, int b) {
    // 9999 is 0x270F.
    return Vexa_ORB41_EscribirPassword(a.com, kId, 9999, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  c.push_back(int_by_value("Vexa_ORB41_LeerIntervalo", 204, Vexa_ORB41_LeerIntervalo));
  c.push_back(writer("Vexa_ORB41_EscribirIntervalo", {{writes(204, {15})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirIntervalo(a.com, kId, 15, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  // Both resets write to register 218 and differ only in the command value: 2 here, 1 below.
  c.push_back(writer("Vexa_ORB41_Reset_Max_Min", {{writes(218, {2})}}, [](Args a, int b) {
    return Vexa_ORB41_Reset_Max_Min(a.com, kId, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  c.push_back(writer("Vexa_ORB41_Reset_Maxima_Demanda", {{writes(218, {1})}}, [](Args a, int b) {
    return Vexa_ORB41_Reset_Maxima_Demanda(a.com, kId, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  c.push_back(int_by_value("Vexa_ORB41_LeerTipoSalDigital", 210, Vexa_ORB41_LeerTipoSalDigital));
  c.push_back(writer("Vexa_ORB41_EscribirTipoSalDigital", {{writes(210, {3})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirTipoSalDigital(a.com, kId, 3, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  c.push_back({"Vexa_ORB41_EstadSalDigital", false, {{reads(216, 1)}}, [](Args a, int& b, bool& ok) {
                 int ra = kI;
                 int rb = kI;
                 const int rc = Vexa_ORB41_EstadSalDigital(a.com, kId, ra, rb, a.vel, a.tel, b, 0, a.host, a.tport);
                 ok = ra == kI && rb == kI;
                 return rc;
               }});
  // RL 1 on and RL 0 off: high byte 2 (off), low byte 1 (on).
  c.push_back(writer("Vexa_ORB41_ActivaReleDigMan", {{writes(216, {0x0201})}}, [](Args a, int b) {
    return Vexa_ORB41_ActivaReleDigMan(a.com, kId, 1, 0, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  const struct {
    const char* name;
    int value_reg;
    int mult_reg;
    decltype(&Vexa_ORB41_LeerValAlarma1) f;
  } alarm_readers[] = {{"Vexa_ORB41_LeerValAlarma1", 308, 220, Vexa_ORB41_LeerValAlarma1},
                       {"Vexa_ORB41_LeerValAlarma2", 312, 222, Vexa_ORB41_LeerValAlarma2}};
  for (const auto& r : alarm_readers) {
    // The base read for the value serves the multiplier too.
    c.push_back({r.name, false, {{reads(r.value_reg, 2), reads(r.mult_reg, 1)}}, [f = r.f](Args a, int& b, bool& ok) {
                   float v = kF;
                   int m = kI;
                   const int rc = f(a.com, kId, v, m, a.vel, a.tel, b, 0, 0, a.host, a.tport);
                   ok = v == kF && m == kI;
                   return rc;
                 }});
  }
  // The screen's 12.759 x 100 goes out as 1275, -0.5 as 0; each write reads
  // the base for itself.
  c.push_back(writer("Vexa_ORB41_EscribeValAlarma1", {{writes(308, {0, 1275})}, {writes(220, {1})}}, [](Args a, int b) {
    // The argument 1 is the multiplier written to 220 in its own step, after the value at 308.
    return Vexa_ORB41_EscribeValAlarma1(a.com, kId, 1275.9f, 1, a.vel, a.tel, b, 0, 0, a.host, a.tport);
  }));
  c.push_back(writer("Vexa_ORB41_EscribeValAlarma2", {{writes(312, {0, 0})}, {writes(222, {2})}}, [](Args a, int b) {
    // -0.5 truncates to 0, and the multiplier 2 goes to 222.
    return Vexa_ORB41_EscribeValAlarma2(a.com, kId, -0.5f, 2, a.vel, a.tel, b, 0, 0, a.host, a.tport);
  }));
  const struct {
    const char* name;
    int reg;
    decltype(&Vexa_ORB41_LeerVarLevlAlarma1) f;
  } programming[] = {{"Vexa_ORB41_LeerVarLevlAlarma1", 212, Vexa_ORB41_LeerVarLevlAlarma1},
                     {"Vexa_ORB41_LeerVarLevlAlarma2", 214, Vexa_ORB41_LeerVarLevlAlarma2}};
  for (const auto& r : programming) {
    c.push_back({r.name, false, {{reads(r.reg, 1)}}, [f = r.f](Args a, int& b, bool& ok) {
                   int v = kI;
                   int n = kI;
                   // Both outputs, the variable v and the level n, must keep kI for ok to hold.
                   const int rc = f(a.com, kId, v, n, a.vel, a.tel, b, 0, a.host, a.tport);
                   ok = v == kI && n == kI;
                   return rc;
                 }});
  }
  // The first argument 10 fills the high byte and the second argument 2 the low byte, giving
  // 0x0A02.
  c.push_back(writer("Vexa_ORB41_EscribirVarLevlAlarma1", {{writes(212, {0x0A02})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirVarLevlAlarma1(a.com, kId, 10, 2, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  c.push_back(writer("Vexa_ORB41_EscribirVarLevlAlarma2", {{writes(214, {0x0401})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirVarLevlAlarma2(a.com, kId, 4, 1, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  // 1,234,567 as low 234,567 and high 1; 999,999 as 999,999 and 0;
  // -1,500,000 as -500,000 and -1; the four writes share one base read.
  c.push_back(writer(
      "Vexa_ORB41_EscribirContImp",
      {{writes(320, {hi(234567), lo(234567), 0, 1}), writes(328, {hi(999999), lo(999999), 0, 0}),
        writes(336, {hi(static_cast<std::uint32_t>(-500000)), lo(static_cast<std::uint32_t>(-500000)), 0xFFFF, 0xFFFF}),
        writes(344, {0, 0, 0, 0})}},
      [](Args a, int b) {
        // Each counter is split at one million: the remainder comes first and the millions second,
        // each as two words with the high word first. The counters start at 320, 328, 336 and 344.
        return Vexa_ORB41_EscribirContImp(a.com, kId, 1234567, 999999, -1500000, 0, a.vel, a.tel, b, 0, 0, a.host,
                                          a.tport);
      }));
  // A counter above 2^31 units keeps its two parts.
  c.push_back(writer("Vexa_ORB41_EscribirContImpGen",
                     {{writes(380, {0, 0, 0, 3000}), writes(388, {0, 5, 0, 2147}), writes(396, {0, 0, 0, 0}),
                       writes(404, {0, 0, 0, 0})}},
                     [](Args a, int b) {
                       // 3000000000 gives millions 3000 and remainder 0, so {0,0,0,3000};
                       // 2147000005 gives millions 2147 and remainder 5, so {0,5,0,2147}.
                       return Vexa_ORB41_EscribirContImpGen(a.com, kId, 3000000000LL, 2147000005LL, 0, 0, a.vel, a.tel,
                                                            b, 0, 0, a.host, a.tport);
                     }));
  // The network settings span 360 to 365 plus port register 232, read in one step.
  c.push_back({"Vexa_ORB41_LeerEthernet", false, {{reads(360, 6), reads(232, 1)}}, [](Args a, int& b, bool& ok) {
                 ORB41_Datos_Ethernet d;
                 d.fill(4242u);
                 const int rc = Vexa_ORB41_LeerEthernet(a.com, kId, d, a.vel, a.tel, b, 0, a.host, a.tport);
                 ok = all_are(d, 4242u);
                 return rc;
               }});
  // 0xC0A80101 is split with the high word first, giving 0xC0A8 then 0x0101.
  c.push_back(writer("Vexa_ORB41_EscribirIPGateway", {{writes(360, {0xC0A8, 0x0101})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirIPGateway(a.com, kId, 0xC0A80101u, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  c.push_back(writer("Vexa_ORB41_EscribirIPMascara", {{writes(364, {0xFFFF, 0xFF00})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirIPMascara(a.com, kId, 0xFFFFFF00u, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  c.push_back(writer("Vexa_ORB41_EscribirIPPropia", {{writes(368, {0x0A00, 0x0032})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirIPPropia(a.com, kId, 0x0A000032u, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  c.push_back(writer("Vexa_ORB41_EscribirPuertoTcp", {{writes(232, {0x1170})}}, [](Args a, int b) {
    // 70000 does not fit in a word; 70000 - 65536 = 4464 = 0x1170 is what is expected on the wire.
    return Vexa_ORB41_EscribirPuertoTcp(a.com, kId, 70000, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  c.push_back(int_by_reference("Vexa_ORB41_LeerContraste", 236, Vexa_ORB41_LeerContraste));
  c.push_back(int_by_reference("Vexa_ORB41_LeerBacklight", 230, Vexa_ORB41_LeerBacklight));
  c.push_back(int_by_reference("Vexa_ORB41_LeerEstadoGenerador", 234, Vexa_ORB41_LeerEstadoGenerador));
  c.push_back(writer("Vexa_ORB41_EscribirContraste", {{writes(236, {7})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirContraste(a.com, kId, 7, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  c.push_back(writer("Vexa_ORB41_EscribirBacklight", {{writes(230, {1})}}, [](Args a, int b) {
    return Vexa_ORB41_EscribirBacklight(a.com, kId, 1, a.vel, a.tel, b, 0, a.host, a.tport);
  }));
  // This reads the same register pair, 87, as Vexa_MODBUS_Leer_Float.
  c.push_back({"Vexa_ORB41_LeerFrecAjuste", false, {{reads(87, 2)}}, [](Args a, int& b, bool& ok) {
                 float v = kF;
                 const int rc = Vexa_ORB41_LeerFrecAjuste(a.com, kId, v, a.vel, a.tel, b, 0, 0, a.host, a.tport);
                 ok = v == kF;
                 return rc;
               }});
  // The word-order switch is honoured here: 50.0 is 0x42480000.
  c.push_back(writer("Vexa_ORB41_EscribirFrecAjuste", {{writes(87, {0x0000, 0x4248})}}, [](Args a, int b) {
    // The order argument 1 puts the low word of 0x42480000 first, so 0x0000 is sent before 0x4248.
    return Vexa_ORB41_EscribirFrecAjuste(a.com, kId, 50.0f, a.vel, a.tel, b, 0, 1, a.host, a.tport);
  }));
  // The prefix matches both EscribirContImp and EscribirContImpGen. Every other Call is set to
  // false, replacing whatever it held before.
  for (Call& x : c) x.sends_all = x.name.starts_with("Vexa_ORB41_EscribirContImp");
  return c;
}

}  // namespace orbtest
