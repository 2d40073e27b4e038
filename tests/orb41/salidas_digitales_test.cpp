// The digital-outputs screen against the simulated ORB41 meter (with read and
// write faults) on a line of its own: what takes input for each output type,
// the relays as the meter holds them and as a box writes them, the alarm of
// each relay shown and written, the type written back or put back, the reads
// that fail at opening and on a relay choice, the header, and the requests
// each step makes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "orb41/pantallas.h"
#include "orb41/salidas_digitales.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"
#include "tests/orb41/sobre_configuracion.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/pty_pair.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

// The meter as these tests ask of it (base 0: wire addresses are map
// addresses).
class OutputsMeter : public orbtest::FaultyOrb41 {
 public:
  // Sets registers at a map address straight through the control channel, e.g. `raw(216,
  // {0x0101})` sends the values list [257].
  void raw(int address, const std::vector<std::uint16_t>& registers) {
    std::string values;
    for (const std::uint16_t r : registers) values += (values.empty() ? "" : ",") + std::to_string(r);
    control(R"({"cmd":"orb41","raw":{"address":)" + std::to_string(address) + R"(,"values":[)" + values + "]}}");
  }
  // Parses the reply's "registers" array; a reply without it gives an empty vector, since Qt turns
  // a missing key into an empty array.
  std::vector<std::uint16_t> read(int address, int count) {
    const std::string reply = control(R"({"cmd":"orb41","read":{"address":)" + std::to_string(address) +
                                      R"(,"count":)" + std::to_string(count) + "}}");
    std::vector<std::uint16_t> out;
    const QJsonArray a =
        QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object().value("registers").toArray();
    for (const auto& v : a) out.push_back(static_cast<std::uint16_t>(v.toInt()));
    return out;
  }
  // Writes of function 16 at `address` are answered with exception 2.
  void fail_write(int address) {
    // Registered by address, so writes elsewhere still succeed.
    control(R"({"cmd":"fail","requests":[{"function":16,"address":)" + std::to_string(address) + "}]}");
  }
  // Writes served so far: (address, values).
  std::vector<std::pair<int, std::vector<std::uint16_t>>> writes() {
    // Only served function-16 requests count; an attempt answered with an exception is left out.
    std::vector<std::pair<int, std::vector<std::uint16_t>>> w;
    for (const auto& r : requests()) {
      if (r.function == 16 && r.ok) w.emplace_back(r.address, r.values);
    }
    return w;
  }
  // Transactions served: a failed one is tried again by the engine and
  // counts apart.
  int count() {
    // Served transactions only; `failed` is every recorded request minus these.
    int n = 0;
    for (const auto& r : requests()) n += r.ok ? 1 : 0;
    return n;
  }
  // Greater than 0 exactly when some request of this meter was answered with a fault.
  int failed() { return static_cast<int>(requests().size()) - count(); }
};

// The controls that take input, by name.
const std::map<std::string, int*> kOperable = {
    {"type", &ORB41_DIGITAL_TIPO_SALIDA},   {"rl0", &ORB41_DIGITAL_CHECKBOX_2},
    {"rl1", &ORB41_DIGITAL_CHECKBOX_1},     {"relay", &ORB41_DIGITAL_SELECCION_RELE},
    {"value", &ORB41_DIGITAL_VALOR_ALARMA}, {"mult", &ORB41_DIGITAL_SELEC_MULT},
    {"variable", &ORB41_DIGITAL_VARIABLE},  {"level", &ORB41_DIGITAL_MAXIMO_MINIMO},
    {"accept", &ORB41_DIGITAL_VALIDAR},     {"exit", &ORB41_DIGITAL_SALIR},
};

class DigitalOutputs : public orbtest::Orb41Screens {
 protected:
  // A port of its own, mapped to the pseudo-terminal so requests from the screen reach `outputs_`
  // and not the fixture's meter.
  static constexpr int kComMedidor = 3;

  // The base setup runs first; the COM mapping and the meter's serial start must precede any
  // opening, and the manual clock keeps timers from firing on their own.
  void SetUp() override {
    Orb41Screens::SetUp();
    line_.map_com(kComMedidor);
    outputs_.start_serial(line_.peer_end());
    plat::sys::clock_set_manual(true);
  }
  void TearDown() override {
    plat::sys::clock_set_manual(false);
    Orb41Screens::TearDown();
  }

  // False while a message or password window is over the screen, so steps gated on it wait for
  // those windows to close.
  static bool on_top() { return panel_salidas_digitales > 0 && top_popup() == panel_salidas_digitales; }
  static int p() { return panel_salidas_digitales; }

  // Opens the screen from the main window's settings, runs `steps` once it
  // is up, and leaves it with Exit. The screen's result.
  static int open(std::vector<Step> steps, const std::string& host = "", int tcp_port = 0) {
    // Exit is always appended last, so every step list ends by leaving the screen and
    // `Vexa_ORB41_salidas_digitales` can return.
    steps.push_back({on_top, [] { drv::click(p(), ORB41_DIGITAL_SALIR); }});
    in_order(steps);
    return Vexa_ORB41_salidas_digitales(kComMedidor, 1, 9600, "", "", host, tcp_port);
  }

  // Names of the input controls that are not dimmed, alphabetical through `kOperable`.
  static std::vector<std::string> taking_input() {
    std::vector<std::string> names;
    for (const auto& [name, control] : kOperable) {
      if (!drv::dimmed(p(), *control)) names.push_back(name);
    }
    return names;
  }
  // Ticks as {RL 0, RL 1}, each 0 or 1.
  static std::vector<int> boxes() {
    return {static_cast<int>(value(p(), ORB41_DIGITAL_CHECKBOX_2)),
            static_cast<int>(value(p(), ORB41_DIGITAL_CHECKBOX_1))};
  }
  static int ring(int control) {
    // Starts at -1 so a value the call does not set shows as -1.
    int v = -1;
    ui::get_ctrl_val(p(), control, v);
    return v;
  }

  // What the alarm block shows: value, multiplier, variable, level, unit.
  struct Alarm {
    std::string value, mult, variable, level, unit;
    // Defaulted equality compares all five texts in order.
    bool operator==(const Alarm&) const = default;
    friend void PrintTo(const Alarm& a, std::ostream* os) {
      *os << a.value << "|" << a.mult << "|" << a.variable << "|" << a.level << "|" << a.unit;
    }
  };
  static Alarm alarm() {
    return {drv::text_of(p(), ORB41_DIGITAL_VALOR_ALARMA), drv::text_of(p(), ORB41_DIGITAL_SELEC_MULT),
            drv::text_of(p(), ORB41_DIGITAL_VARIABLE), drv::text_of(p(), ORB41_DIGITAL_MAXIMO_MINIMO),
            drv::text_of(p(), ORB41_DIGITAL_TEXTMSG_2)};
  }

  // Alarm 1 (relay RL 0) or alarm 2 as the meter holds them.
  void store_alarm(int n, std::int32_t count, int mult, int variable, int level) {
    // Through unsigned so a negative count keeps its two's-complement bits, e.g. -1 is stored as
    // {0xFFFF, 0xFFFF}.
    const auto c = static_cast<std::uint32_t>(count);
    outputs_.raw(n == 1 ? 308 : 312, {static_cast<std::uint16_t>(c >> 16), static_cast<std::uint16_t>(c & 0xFFFF)});
    outputs_.raw(n == 1 ? 220 : 222, {static_cast<std::uint16_t>(mult)});
    outputs_.raw(n == 1 ? 212 : 214, {static_cast<std::uint16_t>(variable << 8 | level)});
  }
  void store_type(int type) { outputs_.raw(210, {static_cast<std::uint16_t>(type)}); }

  orbtest::PtyPair line_;
  OutputsMeter outputs_;
};

// A ring label plus its suffix, as the variable ring shows it, e.g. text 13 with " L1".
std::string variable_text(int text, const char* suffix) { return etiqueta(text) + suffix; }

// --- Opening ------------------------------------------------------------------------

struct Opening {
  const char* name;
  int type;
  std::vector<std::string> taking_input;
  int requests;  // base, type, [relays,] alarm value, multiplier, variable and level
  // Ring positions do not follow type values: the ring holds 2, 3, 1 in that order, so pulses (1)
  // is index 2, digital (2) is 0, alarms (3) is 1.
  int ring_index;
};
void PrintTo(const Opening& o, std::ostream* os) { *os << o.name; }

// Digital makes one more request than the others because it also reads the relays.
const Opening kOpenings[] = {
    {"Pulses", 1, {"exit", "mult", "type"}, 5, 2},
    {"Digital", 2, {"exit", "mult", "rl0", "rl1", "type"}, 6, 0},
    {"Alarms", 3, {"accept", "exit", "level", "mult", "relay", "type", "value", "variable"}, 5, 1},
};

class OpeningByType : public DigitalOutputs, public ::testing::WithParamInterface<Opening> {};

// Register 216 holds 0x0101 so the digital type shows both boxes ticked while the other types
// leave them unticked; everything is sampled at first appearance, before any click.
TEST_P(OpeningByType, LetsTheControlsOfTheTypeTakeInput) {
  const Opening& o = GetParam();
  store_type(o.type);
  outputs_.raw(216, {0x0101});
  std::vector<std::string> input;
  std::vector<int> ticked;
  int index = -1, requests = -1, cursor = -1;
  std::string title;
  EXPECT_EQ(open({{on_top,
                   [&] {
                     input = taking_input();
                     ticked = boxes();
                     ui::get_ctrl_index(p(), ORB41_DIGITAL_TIPO_SALIDA, index);
                     requests = outputs_.count();
                     cursor = ui::mouse_cursor();
                     ui::get_panel_attr(p(), ui::Attr::kTitle, title);
                   }}}),
            0);
  EXPECT_EQ(input, o.taking_input);
  EXPECT_EQ(ticked, (o.type == 2 ? std::vector<int> {1, 1} : std::vector<int> {0, 0}));
  EXPECT_EQ(index, o.ring_index);
  EXPECT_EQ(requests, o.requests);
  EXPECT_EQ(cursor, ui::kCursorDefault);
  EXPECT_EQ(title, etiqueta(TXT_SALIDAS_DIGITALES));
  EXPECT_TRUE(ui::popup_stack().empty());
  // Leaving with Exit also resets the panel handle to 0.
  EXPECT_EQ(panel_salidas_digitales, 0);
}

INSTANTIATE_TEST_SUITE_P(Types, OpeningByType, ::testing::ValuesIn(kOpenings),
                         [](const ::testing::TestParamInfo<Opening>& p) { return std::string(p.param.name); });

TEST_F(DigitalOutputs, BuildsTheRingsInTheirOrder) {
  std::vector<std::string> types, levels, variables, mults, relays;
  // Each item as "label=value", so order, labels and values are checked together.
  const auto items = [](int control) {
    std::vector<std::string> out;
    int n = 0;
    ui::get_num_list_items(p(), control, n);
    for (int i = 0; i < n; ++i) {
      std::string label;
      int v = 0;
      ui::get_label_from_index(p(), control, i, label);
      ui::get_value_from_index(p(), control, i, v);
      out.push_back(label + "=" + std::to_string(v));
    }
    return out;
  };
  int width = 0, height = 0, close = 0;
  EXPECT_EQ(open({{on_top,
                   [&] {
                     types = items(ORB41_DIGITAL_TIPO_SALIDA);
                     levels = items(ORB41_DIGITAL_MAXIMO_MINIMO);
                     variables = items(ORB41_DIGITAL_VARIABLE);
                     mults = items(ORB41_DIGITAL_SELEC_MULT);
                     relays = items(ORB41_DIGITAL_SELECCION_RELE);
                     ui::get_panel_attr(p(), ui::Attr::kWidth, width);
                     ui::get_panel_attr(p(), ui::Attr::kHeight, height);
                     ui::get_panel_attr(p(), ui::Attr::kCloseCtrl, close);
                   }}}),
            0);
  // Ring order is digital, alarms, pulses, not numeric order.
  EXPECT_EQ(types, (std::vector<std::string> {etiqueta(73) + "=2", etiqueta(74) + "=3", etiqueta(72) + "=1"}));
  EXPECT_EQ(levels, (std::vector<std::string> {etiqueta(81) + "=2", etiqueta(80) + "=1"}));
  // The first multiplier has an empty label and value 0.
  EXPECT_EQ(mults, (std::vector<std::string> {"=0", "K=1", "M=2"}));
  EXPECT_EQ(relays, (std::vector<std::string> {"RL 0=0", "RL 1=1"}));
  // Thirteen variables with values 1 to 13, the first showing text 12 with " L12" and the last
  // plain text 14.
  ASSERT_EQ(variables.size(), 13u);
  EXPECT_EQ(variables.front(), variable_text(12, " L12=1"));
  EXPECT_EQ(variables.back(), etiqueta(14) + "=13");
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 290);
  // The close box is wired to Exit, which the close-box test relies on.
  EXPECT_EQ(close, ORB41_DIGITAL_SALIR);
}

// --- Relays ---------------------------------------------------------------------------

struct RelayRead {
  const char* name;
  std::uint16_t reg;
  bool at_opening;  // else after a change of the type to digital
  std::vector<int> boxes;
};
void PrintTo(const RelayRead& r, std::ostream* os) { *os << r.name; }

// Per byte, code 1 ticks and 2 leaves unticked: 0x0102 gives RL 0 ticked and RL 1 not; other
// codes, as 3 and 5, leave both unticked.
const RelayRead kRelayReads[] = {
    {"OnOffAtOpening", 0x0102, true, {1, 0}},
    {"OnOffAfterTheChange", 0x0102, false, {1, 0}},
    {"OffOnAtOpening", 0x0201, true, {0, 1}},
    {"UnknownCodesLeaveThemUnticked", 0x0305, true, {0, 0}},
};

class RelayStates : public DigitalOutputs, public ::testing::WithParamInterface<RelayRead> {};

TEST_P(RelayStates, ShowRl0FromTheHighByteAndRl1FromTheLow) {
  const RelayRead& r = GetParam();
  // Opening-time cases start as digital; the others start as alarms and switch to digital through
  // the ring.
  store_type(r.at_opening ? 2 : 3);
  outputs_.raw(216, {r.reg});
  std::vector<int> shown;
  std::vector<std::string> input;
  int requests = 0;
  std::vector<Step> steps;
  if (!r.at_opening) {
    steps.push_back({on_top, [&] {
                       // Count taken just before the pick, so the difference below covers only the
                       // change's own requests.
                       requests = outputs_.count();
                       drv::pick_ring_item(p(), ORB41_DIGITAL_TIPO_SALIDA, 0);
                     }});
  }
  steps.push_back({on_top, [&] {
                     shown = boxes();
                     input = taking_input();
                     // For opening-time cases `requests` is still 0 here, so this is the whole
                     // count and is not checked.
                     requests = outputs_.count() - requests;
                   }});
  EXPECT_EQ(open(steps), 0);
  EXPECT_EQ(shown, r.boxes);
  // A change to digital dims the multiplier with the rest of the alarm block.
  const std::vector<std::string> expected = r.at_opening
                                                ? std::vector<std::string> {"exit", "mult", "rl0", "rl1", "type"}
                                                : std::vector<std::string> {"exit", "rl0", "rl1", "type"};
  EXPECT_EQ(input, expected);
  if (!r.at_opening) {
    // The type written, then the relays read.
    EXPECT_EQ(requests, 2);
    // The meter now holds type 2 at register 210.
    EXPECT_EQ(outputs_.read(210, 1), (std::vector<std::uint16_t> {2}));
  }
}

INSTANTIATE_TEST_SUITE_P(Registers, RelayStates, ::testing::ValuesIn(kRelayReads),
                         [](const ::testing::TestParamInfo<RelayRead>& p) { return std::string(p.param.name); });

struct RelayClick {
  const char* name;
  bool write_fails;
  const char* password;  // typed into the password window; nullptr: none stored
  std::vector<std::vector<std::uint16_t>> written;
  std::vector<int> boxes_after;
};
void PrintTo(const RelayClick& c, std::ostream* os) { *os << c.name; }

// A written click stores 0x0101 and ticks both; a failed write or a refused password writes
// nothing and puts the box back to the read state {1, 0}.
const RelayClick kRelayClicks[] = {
    {"Written", false, nullptr, {{0x0101}}, {1, 1}},
    {"WriteFails", true, nullptr, {}, {1, 0}},
    {"PasswordRefused", false, "wrong", {}, {1, 0}},
    {"PasswordRight", false, orbtest::kPassword, {{0x0101}}, {1, 1}},
};

class RelayBox : public DigitalOutputs, public ::testing::WithParamInterface<RelayClick> {};

TEST_P(RelayBox, TickingRl1WithRl0TickedWritesBothOrPutsTheBoxBack) {
  const RelayClick& c = GetParam();
  store_type(2);
  outputs_.raw(216, {0x0102});
  if (c.password != nullptr) store_password(orbtest::kPassword);
  if (c.write_fails) {
    // The write's fault message is expected before the screen opens so it is answered when it
    // appears.
    outputs_.fail_write(216);
    expect_message();
  }
  // A wrong password raises its own message.
  if (c.password != nullptr && std::string(c.password) != orbtest::kPassword) expect_message();
  std::vector<int> after;
  std::vector<std::vector<std::uint16_t>> written;
  int requests = 0;
  EXPECT_EQ(open({{on_top,
                   [&] {
                     requests = outputs_.count();
                     // Armed before the click so the password window the click raises is answered.
                     if (c.password != nullptr) answer_password(c.password);
                     drv::click(p(), ORB41_DIGITAL_CHECKBOX_1);
                   }},
                  {on_top,
                   [&] {
                     after = boxes();
                     requests = outputs_.count() - requests;
                     for (const auto& [address, values] : outputs_.writes()) {
                       EXPECT_EQ(address, 216);
                       written.push_back(values);
                     }
                   }}}),
            0);
  EXPECT_EQ(written, c.written);
  EXPECT_EQ(after, c.boxes_after);
  const bool refused = c.password != nullptr && std::string(c.password) != orbtest::kPassword;
  // One served write when accepted; none when refused, and a failed write is not counted as
  // served.
  EXPECT_EQ(requests, refused || c.write_fails ? 0 : 1);
  EXPECT_EQ(outputs_.failed() > 0, c.write_fails);
  // The meter's register keeps 0x0102 unless the write went through.
  EXPECT_EQ(outputs_.read(216, 1),
            (std::vector<std::uint16_t> {c.written.empty() ? std::uint16_t {0x0102} : std::uint16_t {0x0101}}));
}

INSTANTIATE_TEST_SUITE_P(Clicks, RelayBox, ::testing::ValuesIn(kRelayClicks),
                         [](const ::testing::TestParamInfo<RelayClick>& p) { return std::string(p.param.name); });

// --- The alarm shown ------------------------------------------------------------------

TEST_F(DigitalOutputs, ShowsAlarm1AsTheMeterHoldsIt) {
  // 12345 hundredths shows as "123.45"; multiplier 1 is "K", variable 4 is text 13 with " L1",
  // level 2 is text 81, and the unit is "A".
  store_type(3);
  store_alarm(1, 12345, 1, 4, 2);
  Alarm shown;
  EXPECT_EQ(open({{on_top, [&] { shown = alarm(); }}}), 0);
  EXPECT_EQ(shown, (Alarm {"123.45", "K", variable_text(13, " L1"), etiqueta(81), "A"}));
}

struct Unit {
  int variable;
  const char* unit;
};
void PrintTo(const Unit& u, std::ostream* os) { *os << u.variable; }

// Samples the ends of each run of codes: V for 1 and 3, A for 4 and 6, W for 7 and 10, var for 11,
// nothing for 12, Hz for 13, and var for the codes 0 and 14 outside the ring.
const Unit kUnits[] = {{1, "V"},    {3, "V"}, {4, "A"},   {6, "A"},   {7, "W"},   {10, "W"},
                       {11, "var"}, {12, ""}, {13, "Hz"}, {0, "var"}, {14, "var"}};

class UnitOfTheVariable : public DigitalOutputs, public ::testing::WithParamInterface<Unit> {};

TEST_P(UnitOfTheVariable, FollowsTheVariableRead) {
  const Unit& u = GetParam();
  store_type(3);
  store_alarm(1, 100, 0, u.variable, 1);
  std::string unit;
  int variable = -1;
  EXPECT_EQ(open({{on_top,
                   [&] {
                     unit = drv::text_of(p(), ORB41_DIGITAL_TEXTMSG_2);
                     variable = ring(ORB41_DIGITAL_VARIABLE);
                   }}}),
            0);
  EXPECT_EQ(unit, u.unit);
  // A code no item holds leaves the ring on its first item.
  EXPECT_EQ(variable, u.variable >= 1 && u.variable <= 13 ? u.variable : 1);
}

INSTANTIATE_TEST_SUITE_P(Variables, UnitOfTheVariable, ::testing::ValuesIn(kUnits),
                         [](const ::testing::TestParamInfo<Unit>& p) {
                           return "Variable" + std::to_string(p.param.variable);
                         });

// Alarm 2's count of 50 shows as "0.50", but its multiplier 7, variable 0 and level 9 match no
// ring item, so the rings and unit keep what alarm 1 set; going back to RL 0 reads alarm 1 again.
TEST_F(DigitalOutputs, ARelayChoiceReadsThatRelaysAlarmAndKeepsWhatNoItemHolds) {
  store_type(3);
  store_alarm(1, 12345, 1, 4, 2);
  store_alarm(2, 50, 7, 0, 9);  // no multiplier, variable or level the rings hold
  Alarm rl1, rl0;
  int requests = 0;
  EXPECT_EQ(open({{on_top,
                   [&] {
                     // Three requests for a relay choice: value, multiplier, then variable with
                     // level.
                     requests = outputs_.count();
                     drv::pick_ring_item(p(), ORB41_DIGITAL_SELECCION_RELE, 1);
                   }},
                  {on_top,
                   [&] {
                     rl1 = alarm();
                     requests = outputs_.count() - requests;
                     drv::pick_ring_item(p(), ORB41_DIGITAL_SELECCION_RELE, 0);
                   }},
                  {on_top, [&] { rl0 = alarm(); }}}),
            0);
  EXPECT_EQ(rl1, (Alarm {"0.50", "K", variable_text(13, " L1"), etiqueta(81), "A"}));
  EXPECT_EQ(rl0, (Alarm {"123.45", "K", variable_text(13, " L1"), etiqueta(81), "A"}));
  EXPECT_EQ(requests, 3);
}

TEST_F(DigitalOutputs, ARelayChoiceWhoseSecondReadFailsShowsOnlyTheNewValue) {
  store_type(3);
  store_alarm(1, 12345, 1, 4, 2);
  store_alarm(2, 700, 2, 13, 1);
  expect_message();
  Alarm shown;
  EXPECT_EQ(open({{on_top,
                   [&] {
                     // Set inside the step so every read at opening succeeds; only the read at 214
                     // that choosing RL 1 makes fails.
                     outputs_.fail_reads("[214]");
                     drv::pick_ring_item(p(), ORB41_DIGITAL_SELECCION_RELE, 1);
                   }},
                  {[this] { return on_top() && !messages_.empty(); }, [&] { shown = alarm(); }}}),
            0);
  // Only the value changes to alarm 2's 7.00; multiplier, variable, level and unit keep alarm 1's.
  EXPECT_EQ(shown, (Alarm {"7.00", "K", variable_text(13, " L1"), etiqueta(81), "A"}));
  ASSERT_EQ(messages_.size(), 1u);
}

// Picking variable 13 (index 12, shown as Hz in the unit test) leaves the unit "A": the unit
// follows the variable read from the meter, not the one picked.
TEST_F(DigitalOutputs, AVariablePickedLeavesTheUnitUntilTheNextRead) {
  store_type(3);
  store_alarm(1, 100, 0, 4, 1);
  std::string unit;
  EXPECT_EQ(open({{on_top, [] { drv::pick_ring_item(p(), ORB41_DIGITAL_VARIABLE, 12); }},
                  {on_top, [&] { unit = drv::text_of(p(), ORB41_DIGITAL_TEXTMSG_2); }}}),
            0);
  EXPECT_EQ(unit, "A");
}

// --- The alarm written ----------------------------------------------------------------

struct Written {
  const char* typed;
  std::uint32_t count;
};
void PrintTo(const Written& w, std::ostream* os) { *os << w.typed; }

// Extra hundredths are cut, not rounded ("0.015" gives 1); 1000000 and 2000000 both write
// 100000000, and "-5" writes 0.
const Written kWritten[] = {
    {"123.45", 12345},       {"0.015", 1},           {"0.53", 53},           {"1.13", 113}, {"0", 0}, {"0.01", 1},
    {"999999.99", 99999999}, {"1000000", 100000000}, {"2000000", 100000000}, {"-5", 0},
};

class AlarmAccepted : public DigitalOutputs, public ::testing::WithParamInterface<Written> {};

// With RL 1 chosen, multiplier index 2 (value 2), variable index 12 (value 13) and level index 1
// (value 1), the accept writes 312–313, then 222, then 214 with 0x0D01, and focus goes back to the
// relay ring.
TEST_P(AlarmAccepted, WritesValueMultiplierThenVariableAndLevelOfRl1) {
  const Written& w = GetParam();
  store_type(3);
  store_alarm(1, 1, 0, 1, 2);
  store_alarm(2, 1, 0, 1, 2);
  bool focus = false;
  int requests = 0;
  EXPECT_EQ(open({{on_top, [] { drv::pick_ring_item(p(), ORB41_DIGITAL_SELECCION_RELE, 1); }},
                  {on_top,
                   [&] {
                     drv::type(p(), ORB41_DIGITAL_VALOR_ALARMA, w.typed);
                     drv::pick_ring_item(p(), ORB41_DIGITAL_SELEC_MULT, 2);
                     drv::pick_ring_item(p(), ORB41_DIGITAL_VARIABLE, 12);
                     drv::pick_ring_item(p(), ORB41_DIGITAL_MAXIMO_MINIMO, 1);
                     // Count taken just before Accept so the difference is the accept's three
                     // writes.
                     requests = outputs_.count();
                     drv::click(p(), ORB41_DIGITAL_VALIDAR);
                   }},
                  {on_top,
                   [&] {
                     // The window's focus child, whether or not the window is the active one.
                     focus = drv::window_of(p())->focusWidget() == drv::widget_of(p(), ORB41_DIGITAL_SELECCION_RELE);
                     requests = outputs_.count() - requests;
                   }}}),
            0);
  const std::vector<std::pair<int, std::vector<std::uint16_t>>> expected = {
      {312, {static_cast<std::uint16_t>(w.count >> 16), static_cast<std::uint16_t>(w.count & 0xFFFF)}},
      {222, {2}},
      {214, {13 << 8 | 1}}};
  EXPECT_EQ(outputs_.writes(), expected);
  EXPECT_EQ(requests, 3);
  EXPECT_TRUE(focus);
  // Alarm 1 untouched.
  EXPECT_EQ(outputs_.read(308, 2), (std::vector<std::uint16_t> {0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Values, AlarmAccepted, ::testing::ValuesIn(kWritten),
                         [](const ::testing::TestParamInfo<Written>& p) {
                           // Dots and minus signs become underscores, e.g. "-5" gives "Typed__5".
                           std::string n = std::string("Typed_") + p.param.typed;
                           for (char& c : n) c = (c == '.' || c == '-') ? '_' : c;
                           return n;
                         });

// When the value write at 308 fails nothing is recorded as written, a message appears, the field
// is reformatted to "5.00" and the cursor is back to default.
TEST_F(DigitalOutputs, AFailedValueWriteStopsTheAccept) {
  store_type(3);
  store_alarm(1, 1, 0, 1, 2);
  outputs_.fail_write(308);
  expect_message();
  std::string value;
  EXPECT_EQ(open({{on_top,
                   [&] {
                     drv::type(p(), ORB41_DIGITAL_VALOR_ALARMA, "5");
                     drv::click(p(), ORB41_DIGITAL_VALIDAR);
                   }},
                  {[this] { return on_top() && !messages_.empty(); },
                   [&] { value = drv::text_of(p(), ORB41_DIGITAL_VALOR_ALARMA); }}}),
            0);
  EXPECT_TRUE(outputs_.writes().empty());
  EXPECT_EQ(value, "5.00");
  EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
}

// --- The output type ------------------------------------------------------------------

struct TypeChange {
  const char* name;
  bool by_keyboard;
  bool write_fails;
  const char* password;  // nullptr: none stored
  int ring_after;
  std::vector<std::string> taking_input;
};
void PrintTo(const TypeChange& t, std::ostream* os) { *os << t.name; }

const std::vector<std::string> kAlarmsInput = {"accept", "exit", "level", "mult", "relay", "type", "value", "variable"};
const std::vector<std::string> kPulsesInput = {"exit", "type"};

// After a change to pulses the ring shows 1; after a failed write or a refused password it shows 3
// again, the type the meter holds.
const TypeChange kTypeChanges[] = {
    {"ToPulses", false, false, nullptr, 1, kPulsesInput},
    {"FailsAfterTheMouse", false, true, nullptr, 3, kAlarmsInput},
    {"FailsAfterTheKeyboard", true, true, nullptr, 3, kAlarmsInput},
    {"PasswordRefused", false, false, "wrong", 3, kAlarmsInput},
};

class OutputType : public DigitalOutputs, public ::testing::WithParamInterface<TypeChange> {};

TEST_P(OutputType, IsWrittenOrPutBackOnTheTypeTheMeterHolds) {
  const TypeChange& t = GetParam();
  store_type(3);
  if (t.write_fails) {
    outputs_.fail_write(210);
    expect_message();
  }
  if (t.password != nullptr) {
    store_password(orbtest::kPassword);
    // Armed before opening, since the password window appears only after the change step.
    answer_password(t.password);
    expect_message();
  }
  int after = -1, requests = 0;
  std::vector<std::string> input;
  EXPECT_EQ(open({{on_top,
                   [&] {
                     requests = outputs_.count();
                     if (t.by_keyboard) {
                       // The keyboard path: the type ring gets focus and Down moves it, which must
                       // fail the same way as a mouse pick.
                       ui::set_active_ctrl(p(), ORB41_DIGITAL_TIPO_SALIDA);
                       drv::key("Down");
                     } else {
                       // Index 2 of the type ring is pulses.
                       drv::pick_ring_item(p(), ORB41_DIGITAL_TIPO_SALIDA, 2);
                     }
                   }},
                  {[] { return on_top() && drv::pending_answers() == 0; },
                   [&] {
                     after = ring(ORB41_DIGITAL_TIPO_SALIDA);
                     input = taking_input();
                     requests = outputs_.count() - requests;
                   }}}),
            0);
  EXPECT_EQ(after, t.ring_after);
  EXPECT_EQ(input, t.taking_input);
  // The meter's type register always ends equal to what the ring shows.
  EXPECT_EQ(outputs_.read(210, 1), (std::vector<std::uint16_t> {static_cast<std::uint16_t>(t.ring_after)}));
  const bool written = !t.write_fails && t.password == nullptr;
  EXPECT_EQ(messages_.size(), written ? 0u : 1u);
  // One write; no read for a type other than digital.
  EXPECT_EQ(requests, written ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, OutputType, ::testing::ValuesIn(kTypeChanges),
                         [](const ::testing::TestParamInfo<TypeChange>& p) { return std::string(p.param.name); });

// --- Failures at opening, the close box, the header -------------------------------------

struct OpeningFailure {
  const char* name;
  int type;
  const char* reads;  // map addresses whose reads fail
  int served;         // the reads before the one that fails
};
void PrintTo(const OpeningFailure& f, std::ostream* os) { *os << f.name; }

// The `served` counts give the opening's read order: base, type, then relays (digital only) or
// alarm value, multiplier, variable.
const OpeningFailure kOpeningFailures[] = {
    {"Base", 3, R"(["base"])", 0},      {"Type", 3, "[210]", 1},
    {"Relays", 2, "[216]", 2},          {"AlarmValue", 3, "[308]", 2},
    {"AlarmMultiplier", 3, "[220]", 3}, {"AlarmVariable", 3, "[212]", 4},
};

class OutputsOpeningFails : public DigitalOutputs, public ::testing::WithParamInterface<OpeningFailure> {};

TEST_P(OutputsOpeningFails, NeverShowsTheScreenAndLeavesTheMainWindowAsItWas) {
  const OpeningFailure& f = GetParam();
  store_type(f.type);
  outputs_.fail_reads(f.reads);
  std::vector<int> stack_at_message;
  int panel = 0;
  // Records the popup stack while the message is up: one window only, so the screen was never
  // shown beneath it.
  when_popup([](int popup) { return drv::find_control(popup, "OK") != 0; },
             [&](int popup) {
               stack_at_message = ui::popup_stack();
               panel = panel_salidas_digitales;
               drv::click(popup, drv::find_control(popup, "OK"));
             });
  EXPECT_EQ(Vexa_ORB41_salidas_digitales(kComMedidor, 1, 9600, "", "", "", 0), 0);
  ASSERT_EQ(stack_at_message.size(), 1u);
  // If the handle was set at the message, its panel must be gone by now.
  EXPECT_FALSE(panel > 0 && ui::panel_exists(panel));
  EXPECT_EQ(panel_salidas_digitales, 0);
  EXPECT_TRUE(ui::popup_stack().empty());
  EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
  // Every read before the failing one is served, and none after it.
  EXPECT_EQ(outputs_.count(), f.served);
  EXPECT_GT(outputs_.failed(), 0);
}

INSTANTIATE_TEST_SUITE_P(Reads, OutputsOpeningFails, ::testing::ValuesIn(kOpeningFailures),
                         [](const ::testing::TestParamInfo<OpeningFailure>& p) { return std::string(p.param.name); });

TEST_F(DigitalOutputs, TheCloseBoxLeavesAsExitDoes) {
  int panel = 0;
  // Closed by the window's close box instead of Exit.
  in_order({{on_top, [&] {
               panel = p();
               drv::close_window(p());
             }}});
  EXPECT_EQ(Vexa_ORB41_salidas_digitales(kComMedidor, 1, 9600, "", "", "", 0), 0);
  EXPECT_GT(panel, 0);
  EXPECT_FALSE(ui::panel_exists(panel));
  EXPECT_TRUE(ui::popup_stack().empty());
}

// The whole screen over a TCP link (RTU frames) to a meter of its own.
TEST_F(DigitalOutputs, AHostShowsInTheHeaderWithItsPortAndNoBaudRate) {
  // A second meter over TCP; the serial meter `outputs_` must see no request at all.
  orbtest::ModbusPeer tcp_meter;
  tcp_meter.set_script(ORB_SOURCE_DIR "/tests/support/orb41_meter_faults.py");
  tcp_meter.start_tcp(true);
  std::string com, id, baud, phone, title;
  EXPECT_EQ(open({{on_top,
                   [&] {
                     com = drv::text_of(p(), ORB41_DIGITAL_COM);
                     id = drv::text_of(p(), ORB41_DIGITAL_ID);
                     baud = drv::text_of(p(), ORB41_DIGITAL_VELOCIDAD);
                     phone = drv::text_of(p(), ORB41_DIGITAL_TELEFONO);
                     ui::get_panel_attr(p(), ui::Attr::kTitle, title);
                   }}},
                 "127.0.0.1", tcp_meter.tcp_port()),
            0);
  // Over TCP the header shows host:port, leaves baud rate and phone empty, and keeps the "Id : 1"
  // form.
  EXPECT_EQ(com, "127.0.0.1:" + std::to_string(tcp_meter.tcp_port()));
  EXPECT_EQ(id, "Id : 1");
  EXPECT_EQ(baud, "");
  EXPECT_EQ(phone, "");
  EXPECT_EQ(title, etiqueta(TXT_SALIDAS_DIGITALES));
  // All five opening requests reach the TCP meter.
  EXPECT_EQ(tcp_meter.requests().size(), 5u);
  EXPECT_EQ(outputs_.count(), 0);
}

// Counts are hundredths cut toward zero: 0.0099 gives 0, -1.5 gives -150, and 1.13, held as a
// double slightly below 1.13, still gives 113, not 112.
TEST(AlarmCount, IsTheShortestDecimalCutAfterItsHundredths) {
  const std::pair<double, std::int32_t> cases[] = {
      {123.45, 12345}, {0.015, 1},   {0.53, 53},       {1.13, 113},
      {0.0099, 0},     {-1.5, -150}, {1e6, 100000000}, {21474836.47, INT32_MAX}};
  for (const auto& [v, count] : cases) EXPECT_EQ(ORB41_DIGITAL_Cuenta_De_Valor(v), count) << v;
  // One hundredth past the largest count and NaN each give no count.
  EXPECT_FALSE(ORB41_DIGITAL_Cuenta_De_Valor(21474836.48));
  EXPECT_FALSE(ORB41_DIGITAL_Cuenta_De_Valor(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
