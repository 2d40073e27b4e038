// The energy-counter screen over the configuration screen, against the
// simulated ORB41 meter: the counters shown in kWh and refreshed every 2 s
// on the manual clock, the edit of one counter (the answers it takes and
// refuses, the other three written back as read), the password, the
// generator edit, a failed read and the close box.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "orb41/configuracion.h"
#include "orb41/contadores.h"
#include "orb41/pantallas.h"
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

// The meter as the energy-counter tests ask of it.
class CounterMeter : public orbtest::FaultyOrb41 {
 public:
  // Sends one named value to the simulated meter as a JSON control command. For example,
  // set("E_IMP", 500) sends {"cmd":"orb41","set":{"E_IMP":500}}. The counter tests treat these
  // values as thousandths of a kWh, so 500 shows as 0.5.
  void set(const std::string& name, std::int64_t value) {
    control(R"({"cmd":"orb41","set":{")" + name + R"(":)" + std::to_string(value) + "}}");
  }
  // Reads back "values"[name] from the reply through a double, which holds whole numbers exactly
  // up to 2^53. So 3000000000 and 999999999999 return unchanged. A name missing from the reply
  // comes back as 0.
  std::int64_t get(const std::string& name) {
    const std::string reply = control(R"({"cmd":"orb41","get":[")" + name + R"("]})");
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
    return static_cast<std::int64_t>(o.value("values").toObject().value(QString::fromStdString(name)).toDouble());
  }
  // Refreshes served so far: 16 registers at 320 (base 0).
  int refreshes() { return served(4, 320, 16); }
  // Collects the start address of every function-16 (write multiple registers) request served, in
  // order and with repeats kept. An accepted edit is expected to show one entry per counter.
  std::vector<int> writes_at() {
    std::vector<int> w;
    for (const auto& r : requests()) {
      if (r.function == 16) w.push_back(r.address);
    }
    return w;
  }
};

class EnergyCounters : public orbtest::OverConfiguration<CounterMeter> {
 protected:
  // The > 0 test keeps a closed counters screen, whose panel_contadores is 0, from ever counting
  // as on top.
  static bool counters_on_top() { return panel_contadores > 0 && top_popup() == panel_contadores; }
  // The edit's prompt: neither screen, with an Accept button.
  static bool is_prompt(int popup) {
    return popup != panel_contadores && popup != panel_configuracion &&
           drv::find_control(popup, etiqueta(TXT_ACEPTAR)) != 0;
  }

  // Opens the counters screen through its button on the configuration screen. before_button runs
  // first, which is where FailedCounterRead arms a fault that must hit the opening read.
  static int run(
      std::vector<Step> steps, const std::function<void()>& before_button = [] {}) {
    return run_from(ORB41_CONF_CONTADORES, std::move(steps), before_button);
  }
};

// --- Shown and refreshed --------------------------------------------------------

TEST_F(EnergyCounters, ShowsKilowattHoursAndReadsAgainEveryTwoSeconds) {
  // Distinct values for the four counters. 123456789 units checks that nine integer digits and
  // three decimals survive the kWh conversion.
  meter_.set("E_IMP", 500);
  meter_.set("E_EXP", 7);
  meter_.set("E_IND", 123456789);
  meter_.set("E_CAP", 0);
  std::vector<double> first, later;
  std::vector<int> refreshes;  // when shown, after 1.9 s, after 2 s, after the close box and 4 s more
  int focus = -1;
  std::string title, exit_caption;
  // Reads the four indicators in this fixed order: kWh+, kWh-, kvarh+, kvarh-.
  const auto shown = [] {
    return std::vector<double> {value(panel_contadores, ORB41_CONT_EPMAS), value(panel_contadores, ORB41_CONT_EPMENOS),
                                value(panel_contadores, ORB41_CONT_EQMAS), value(panel_contadores, ORB41_CONT_EQMENOS)};
  };
  // Kept so the panel can still be checked after closing resets panel_contadores to 0.
  int panel = 0;
  EXPECT_EQ(run({{counters_on_top,
                  [&] {
                    panel = panel_contadores;
                    first = shown();
                    refreshes.push_back(meter_.refreshes());
                    ui::get_panel_attr(panel, ui::Attr::kActiveCtrl, focus);
                    ui::get_panel_attr(panel, ui::Attr::kTitle, title);
                    exit_caption = drv::label_of(panel, ORB41_CONT_SALIR);
                    // A new import value that only a later read can show.
                    meter_.set("E_IMP", 1500);
                    // 1.9 s is just short of the 2 s period, so no second read may happen yet.
                    plat::sys::clock_advance(1.9);
                  }},
                 {always,
                  [&] {
                    // Count at 1.9 s, then 0.1 s more reaches the period exactly.
                    refreshes.push_back(meter_.refreshes());
                    plat::sys::clock_advance(0.1);
                  }},
                 {[&] { return meter_.refreshes() >= 2; },
                  [&] {
                    refreshes.push_back(meter_.refreshes());
                    later = shown();
                    drv::close_window(panel);
                  }},
                 {configuration_on_top,
                  [&] {
                    // Two ticks after the close: the refresh count must stay at 2, proving the
                    // timer stopped with the screen.
                    tick();
                    tick();
                  }},
                 {always, [&] { refreshes.push_back(meter_.refreshes()); }}}),
            0);
  EXPECT_EQ(first, (std::vector<double> {0.5, 0.007, 123456.789, 0.0}));
  EXPECT_EQ(later, (std::vector<double> {1.5, 0.007, 123456.789, 0.0}));
  // One read when shown, still one at 1.9 s, two at 2 s, and still two after the close.
  EXPECT_EQ(refreshes, (std::vector<int> {1, 1, 2, 2}));
  EXPECT_EQ(focus, ORB41_CONT_SALIR);
  EXPECT_EQ(title, etiqueta(TXT_CONTADORES));
  EXPECT_EQ(exit_caption, etiqueta(TXT_SALIR));
  EXPECT_FALSE(ui::panel_exists(panel));
  EXPECT_EQ(panel_contadores, 0);
}

// --- The edit of one counter -----------------------------------------------------

struct Edit {
  const char* name;
  const char* typed;
  int button;                         // 1 Accept, 2 Cancel, 0 Escape
  std::optional<std::int64_t> units;  // written to kWh-; nothing: no write
  bool refused;                       // text 97
};
// Lets gtest print a failing parameter by its name.
void PrintTo(const Edit& e, std::ostream* os) { *os << e.name; }

// Each units value is the typed kWh times 1000. "2147483.648" gives 2147483648, one past the
// 32-bit signed maximum. "0.0009" gives 0.9 units, which is stored as 0. "1.001" gives exactly
// 1001. "1e3" gives 1000000. A comma counts as the decimal sign, but mixing it with a point,
// repeating it, or adding a unit is refused. An empty answer is neither written nor refused.
const Edit kEdits[] = {
    {"Zero", "0", 1, 0, false},
    {"Top32Bits", "2147483.647", 1, 2147483647, false},
    {"Past32Bits", "2147483.648", 1, 2147483648, false},
    {"PromptLimit", "999999999.999", 1, 999999999999, false},
    {"PromptLimitWithAComma", "999999999,999", 1, 999999999999, false},
    {"PastPromptLimit", "1000000000", 1, std::nullopt, true},
    {"Negative", "-0.001", 1, std::nullopt, true},
    {"DecimalComma", "12,5", 1, 12500, false},
    {"DecimalPoint", "12.5", 1, 12500, false},
    {"BlanksAround", " 12,5 ", 1, 12500, false},
    {"CommaAndPoint", "1,234.5", 1, std::nullopt, true},
    {"TwoCommas", "12,5,1", 1, std::nullopt, true},
    {"UnitAfterTheNumber", "12,5 kWh", 1, std::nullopt, true},
    {"Exponent", "1e3", 1, 1000000, false},
    {"BelowOneUnit", "0.0009", 1, 0, false},
    {"DecimalExact", "1.001", 1, 1001, false},
    {"NotANumber", "abc", 1, std::nullopt, true},
    {"Empty", "", 1, std::nullopt, false},
    {"Cancel", "5", 2, std::nullopt, false},
    {"Escape", "5", 0, std::nullopt, false},
};

class CounterEdit : public EnergyCounters, public ::testing::WithParamInterface<Edit> {};

TEST_P(CounterEdit, WritesTheTypedCountAndTheOtherThreeAsRead) {
  const Edit& e = GetParam();
  // The capacitive counter lies past 2^31 units: an edit of another keeps it.
  const std::int64_t held[] = {1000, 2000, 3000, 3000000000};
  const char* names[] = {"E_IMP", "E_EXP", "E_IND", "E_CAP"};
  for (int i = 0; i < 4; ++i) meter_.set(names[i], held[i]);
  // Armed before the run so the refusal text, number 97, is collected in messages_ and checked at
  // the end.
  if (e.refused) expect_message();
  // The prompt is looked at where it is left with Escape; the other answers
  // are given as it opens.
  std::string prompt_title, prompt_text;
  // Escape cannot be queued as an answer, so that prompt is caught as it opens. Its title and text
  // are recorded before leaving it.
  if (e.button == 0) {
    when_popup(is_prompt, [&](int popup) {
      prompt_title = drv::popup_title(popup);
      prompt_text = drv::popup_message(popup);
      drv::key("Escape");
    });
  }
  std::vector<int> writes;
  EXPECT_EQ(run({{counters_on_top,
                  [&] {
                    // Queued before the double click, so the prompt finds its answer waiting.
                    // pending_answers() being 0 later shows the prompt consumed it.
                    if (e.button != 0) drv::answer_next_popup(e.button, e.typed);
                    drv::double_click(panel_contadores, ORB41_CONT_EPMENOS);
                  }},
                 {counters_on_top,
                  [&] {
                    // Taken while the screen is still open, so the exit cannot add writes.
                    writes = meter_.writes_at();
                    drv::click(panel_contadores, ORB41_CONT_SALIR);
                  }}}),
            0);
  if (e.button == 0) {
    EXPECT_EQ(prompt_title, etiqueta(TXT_CONTADORES));
    // The prompt names the counter (text 184 with "(kWh-)") and gives the range with three
    // decimals, not four.
    EXPECT_NE(prompt_text.find(etiqueta(184) + " (kWh-)"), std::string::npos) << prompt_text;
    EXPECT_NE(prompt_text.find("0 - 999999999.999"), std::string::npos) << prompt_text;
    EXPECT_EQ(prompt_text.find("999999999.9990"), std::string::npos) << prompt_text;
  }
  EXPECT_EQ(drv::pending_answers(), 0);
  if (e.units) {
    // An accepted edit rewrites all four counters at their starting addresses, 8 registers apart.
    // Only kWh- takes the typed count.
    EXPECT_EQ(writes, (std::vector<int> {320, 328, 336, 344}));
    EXPECT_EQ(meter_.get("E_EXP"), *e.units);
  } else {
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(meter_.get("E_EXP"), 2000);
  }
  EXPECT_EQ(meter_.get("E_IMP"), 1000);
  EXPECT_EQ(meter_.get("E_IND"), 3000);
  // A counter past 2^31 units is read and written back without being cut to 32 bits.
  EXPECT_EQ(meter_.get("E_CAP"), 3000000000);
  EXPECT_EQ(messages_, e.refused ? std::vector<std::string> {etiqueta(97)} : std::vector<std::string> {});
}

// Names each instantiated case after Edit::name.
INSTANTIATE_TEST_SUITE_P(Answers, CounterEdit, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<Edit>& p) { return std::string(p.param.name); });

// While the prompt is open the clock jumps 6 s, three refresh periods. The next step records the
// count and escapes. Both counts must be 1, so no read starts while the prompt waits.
TEST_F(EnergyCounters, NoReadStartsWhileTheEditPromptWaits) {
  std::vector<int> refreshes;
  when_popup(is_prompt, [&](int) {
    refreshes.push_back(meter_.refreshes());
    plat::sys::clock_advance(6.0);
    when(always, [&] {
      refreshes.push_back(meter_.refreshes());
      drv::key("Escape");
    });
  });
  EXPECT_EQ(run({{counters_on_top, [] { drv::double_click(panel_contadores, ORB41_CONT_EQMAS); }},
                 {counters_on_top, [] { drv::click(panel_contadores, ORB41_CONT_SALIR); }}}),
            0);
  EXPECT_EQ(refreshes, (std::vector<int> {1, 1}));
}

TEST_F(EnergyCounters, ARefusedPasswordAsksNothingAndWritesNothing) {
  store_password(orbtest::kPassword);
  // Starts at {-1} so a step that never runs fails the empty check.
  std::vector<int> writes {-1};
  EXPECT_EQ(run({{counters_on_top,
                  [] {
                    // Gives the password prompt no password, which the test expects to count as a
                    // refusal. No edit prompt follows, and no queued answer is left over.
                    answer_password(nullptr);
                    drv::double_click(panel_contadores, ORB41_CONT_EPMAS);
                  }},
                 {counters_on_top,
                  [&] {
                    writes = meter_.writes_at();
                    drv::click(panel_contadores, ORB41_CONT_SALIR);
                  }}}),
            0);
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(drv::pending_answers(), 0);
}

// A double click on a generator field and a single click on a main field must both leave the
// counters screen on top, with nothing written.
TEST_F(EnergyCounters, AGeneratorFieldAndASingleClickOpenNoPrompt) {
  std::vector<int> writes {-1};
  bool still_on_top = false;
  EXPECT_EQ(run({{counters_on_top,
                  [] {
                    drv::double_click(panel_contadores, ORB41_CONT_GEPMAS);
                    drv::click(panel_contadores, ORB41_CONT_EPMAS);
                  }},
                 {always,
                  [&] {
                    still_on_top = counters_on_top();
                    writes = meter_.writes_at();
                    drv::click(panel_contadores, ORB41_CONT_SALIR);
                  }}}),
            0);
  EXPECT_TRUE(still_on_top);
  EXPECT_TRUE(writes.empty());
}

TEST_F(EnergyCounters, TheGeneratorEditWritesTheGeneratorCounters) {
  meter_.set("G_IMP", 11);
  meter_.set("G_IND", 33);
  meter_.set("G_CAP", 44);
  std::vector<int> writes;
  EXPECT_EQ(run({{counters_on_top,
                  [&] {
                    drv::answer_next_popup(1, "1.5");
                    // Calls the generator callback directly with a left double click instead of
                    // going through the driver. Writes are read inside the same step, right after
                    // it returns.
                    Vexa_ORB41_CONT_cambia_valor_del_contador_del_generador(panel_contadores, ORB41_CONT_GEPMENOS,
                                                                            ui::kLeftDoubleClick, nullptr, 0, 0);
                    writes = meter_.writes_at();
                    drv::click(panel_contadores, ORB41_CONT_SALIR);
                  }}}),
            0);
  // Generator counters sit at 380, 388, 396 and 404. The typed 1.5 becomes 1500 units in G_EXP,
  // and the other three keep their seeded values.
  EXPECT_EQ(writes, (std::vector<int> {380, 388, 396, 404}));
  EXPECT_EQ(meter_.get("G_IMP"), 11);
  EXPECT_EQ(meter_.get("G_EXP"), 1500);
  EXPECT_EQ(meter_.get("G_IND"), 33);
  EXPECT_EQ(meter_.get("G_CAP"), 44);
}

// --- A failed read ------------------------------------------------------------------

using orbtest::Failure;

// The stack is coded 1 for the configuration screen, 2 for the counters screen and 3 for the
// message. When the read fails at opening, the counters screen is not yet in the stack. When it
// fails on a refresh, the counters screen sits between the other two.
const Failure kFailures[] = {
    {"AtOpening", true, {1, 3}},
    {"OnARefresh", false, {1, 2, 3}},
};

class FailedCounterRead : public EnergyCounters, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailedCounterRead, ShowsTheEngineMessageThenLeavesOnlyTheConfigurationScreen) {
  const Failure& f = GetParam();
  std::vector<int> stack;
  // Whenever a popup with an OK button shows, records the popup stack in those codes and then
  // dismisses it.
  when_popup([](int popup) { return drv::find_control(popup, "OK") != 0; },
             [&](int popup) {
               for (const int p : ui::popup_stack()) {
                 stack.push_back(p == panel_configuracion ? 1 : p == popup ? 3 : p == panel_contadores ? 2 : 0);
               }
               drv::click(popup, drv::find_control(popup, "OK"));
             });
  std::vector<Step> steps;
  if (!f.at_opening) {
    steps.push_back({counters_on_top, [&] {
                       // Makes reads at 320 fail from now on. The tick starts the next refresh so
                       // that it meets the fault.
                       meter_.fail_reads("[320]");
                       tick();
                     }});
  }
  // Continues only once the failure has closed the counters screen.
  steps.push_back({[] { return panel_contadores == 0; }, [] {}});
  int cursor = -1;
  // The mouse cursor must be back to the default once only the configuration screen is left.
  steps.push_back({configuration_on_top, [&] { cursor = ui::mouse_cursor(); }});
  EXPECT_EQ(run(steps,
                [&] {
                  // Armed before the button press so the opening read is the one that fails.
                  if (f.at_opening) meter_.fail_reads("[320]");
                }),
            0);
  EXPECT_EQ(stack, f.stack_at_message);
  EXPECT_EQ(cursor, ui::kCursorDefault);
  EXPECT_TRUE(ui::popup_stack().empty());
}

INSTANTIATE_TEST_SUITE_P(Reads, FailedCounterRead, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure>& p) { return std::string(p.param.name); });

}  // namespace
