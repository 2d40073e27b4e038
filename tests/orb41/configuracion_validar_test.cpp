// Validating the configuration screen: what reaches the meter, in order, as
// the simulated meter's request log shows it, and what the screen and the
// main window are left with.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orb41/configuracion.h"
#include "orb41/pantallas.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"
#include "tests/support/modem_sim.h"
#include "tests/support/sondeos.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;
using orbtest::ModbusPeer;

namespace {

// The simulated ORB41 meter with requests that fail on demand
// (tests/support/orb41_meter_faults.py): each listed request is answered
// with an exception, which the engine takes for a failure.
class FailingOrb41 {
 public:
  void start_serial(const std::string& device) {
    peer_.set_script(ORB_SOURCE_DIR "/tests/support/orb41_meter_faults.py");
    peer_.start_serial(device);
  }
  void start_tcp() {
    peer_.set_script(ORB_SOURCE_DIR "/tests/support/orb41_meter_faults.py");
    peer_.start_tcp(true);
  }
  int tcp_port() const { return peer_.tcp_port(); }

  void set(const QJsonObject& values) { orb41("set", values); }
  // Back to the meter's defaults, without neighbours or failures.
  void reset() {
    orb41("reset", true);
    fail({});
  }
  // A device at `unit` that answers the probe reads named ("base",
  // "generic", "kurb", "zen41") with registers, or "exception".
  void neighbour(int unit, const QJsonObject& answers) {
    QJsonObject o;
    o["unit"] = unit;
    o["answers"] = answers;
    orb41("neighbour", o);
  }
  // Requests (function, wire address) answered with an exception from now on.
  void fail(const std::vector<std::pair<int, int>>& requests) {
    QJsonArray list;
    for (const auto& [function, address] : requests) {
      QJsonObject r;
      r["function"] = function;
      r["address"] = address;
      list.append(r);
    }
    QJsonObject o;
    o["cmd"] = "fail";
    o["requests"] = list;
    peer_.control(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
  }
  std::vector<ModbusPeer::Request> requests() { return peer_.requests(); }
  void clear_requests() { peer_.clear_requests(); }

 private:
  void orb41(const char* key, const QJsonValue& value) {
    QJsonObject o;
    o["cmd"] = "orb41";
    o[key] = value;
    peer_.control(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString());
  }

  ModbusPeer peer_;
};

// One request as the log shows it: "<unit> R <address> x<count>" for a read,
// "<unit> W <address> =<values>" for a write, " !" when it got an exception.
std::string as_text(const ModbusPeer::Request& r) {
  std::string t = std::to_string(r.unit) + (r.function == 4 ? " R " : " W ") + std::to_string(r.address);
  if (r.function == 4) {
    t += " x" + std::to_string(r.count);
  } else {
    t += " =";
    for (std::size_t i = 0; i < r.values.size(); ++i) t += (i ? "," : "") + std::to_string(r.values[i]);
  }
  return r.ok ? t : t + " !";
}

using Log = std::vector<std::string>;

std::string R(int address, int count, int unit = 1) {
  return std::to_string(unit) + " R " + std::to_string(address) + " x" + std::to_string(count);
}
std::string W(int address, const std::vector<int>& values, int unit = 1) {
  std::string t = std::to_string(unit) + " W " + std::to_string(address) + " =";
  for (std::size_t i = 0; i < values.size(); ++i) t += (i ? "," : "") + std::to_string(values[i]);
  return t;
}
// The engine sends a request that got an exception once more.
Log failed(const std::string& request) { return {request + " !", request + " !"}; }

Log cat(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The meter's defaults (tools/orb41_meter.py) as a validation writes them
// back: base 0, PT 400/400, CT 100/5, speed code 4 (9600), password 1234,
// contrast 5, backlight 1; its TCP port is 502, its own IP 192.168.1.50.
const Log kBase = {W(0, {0})};
const Log kReadConstant = {R(316, 2)};
const Log kRatios = {W(300, {0, 400}), W(226, {400}), W(304, {0, 100}), W(228, {5})};
const Log kSpeed = {W(208, {4})};
const Log kReadPassword = {R(224, 1)};
Log display(int unit = 1, int contrast = 5) { return {W(236, {contrast}, unit), W(230, {1}, unit)}; }
const Log kUpToPassword = cat({kBase, kReadConstant, kRatios, kSpeed, kReadPassword});

// Fields a test types into before it validates.
struct Typed {
  const int* control;
  const char* text;
};

// The link the main window opens the screen with (port 0: the meter's COM
// port, or TCP/IP with a host).
struct Link {
  std::string telefono;
  std::string host;
  int puerto_tcp = 0;
  int puerto = 0;
};

class ConfiguracionValidar : public orbtest::Orb41Screens {
 protected:
  // The meter that can fail answers on a line of its own.
  static constexpr int kFailingCom = 2;
  void SetUp() override {
    Orb41Screens::SetUp();
    line_.map_com(kFailingCom);
    start_meter();
    // The engine's pauses and the 2 s between the display settings take no
    // real time.
    plat::sys::clock_set_manual(true);
  }

  virtual void start_meter() { meter.start_serial(line_.peer_end()); }
  // Each case of a table starts from the meter's defaults (a validation
  // leaves its writes in the meter), on a line where nothing earlier is
  // still to come.
  virtual void fresh_meter() {
    meter.reset();
    fresh_line(kFailingCom);
  }

  // What the main window got back.
  struct Out {
    int rc = -2;
    unsigned char identidad = 0;
    int velocidad = 0;
    int protocolo = -1;
    int puerto_tcp = -1;
    std::string host = "unchanged";
  };

  // Opens the screen on `link`, runs `on_screen` with its panel once it
  // shows, then leaves it with SALIR.
  Out open(const Link& link, int variante, const std::function<void(int panel)>& on_screen) {
    Out out;
    // SALIR in a step of its own: a commit counts only while the screen
    // waits for one, and the screen took VALIDAR's first.
    in_order({
        {[] { return panel_configuracion != 0 && lowest_popup() == panel_configuracion; },
         [on_screen] { on_screen(panel_configuracion); }},
        {[] { return true; }, [] { drv::click(panel_configuracion, ORB41_CONF_SALIR); }},
    });
    const int puerto = link.puerto != 0 ? link.puerto : link.host.empty() ? kFailingCom : 99;
    out.rc = Vexa_ORB41_Configuracion(puerto, 1, 9600, link.telefono, "", &out.identidad, &out.velocidad,
                                      &out.protocolo, &out.puerto_tcp, &out.host, variante, link.host, link.puerto_tcp);
    return out;
  }

  // Types the fields, clears the log and presses VALIDAR `times` times,
  // with the `failing` requests answered with an exception meanwhile; the
  // log of what the validations sent.
  Log validate(int panel, const std::vector<Typed>& typed, int times = 1,
               const std::vector<std::pair<int, int>>& failing = {}) {
    for (const Typed& t : typed) EXPECT_TRUE(drv::type(panel, *t.control, t.text)) << t.text;
    meter.clear_requests();
    meter.fail(failing);
    for (int i = 0; i < times; ++i) EXPECT_TRUE(drv::click(panel, ORB41_CONF_VALIDAR));
    meter.fail({});
    return sent();
  }

  Log sent() {
    Log log;
    for (const auto& r : meter.requests()) log.push_back(as_text(r));
    return log;
  }

  static double shown(int control) { return value(panel_configuracion, control); }

  // Answers the energy-constant question with `how` ("Yes" clicked, or a
  // key) and keeps what it showed.
  struct Question {
    std::string title, message, focus;
    std::vector<std::string> buttons;
    int cursor = -1;
  };
  static void answer_question(const std::string& how, Question& q) {
    when_popup([](int popup) { return drv::popup_title(popup) == etiqueta(69); },
               [how, &q](int popup) {
                 q.title = drv::popup_title(popup);
                 q.message = drv::popup_message(popup);
                 for (const int n : {47, 48, 86}) {
                   if (drv::find_control(popup, etiqueta(n)) != 0) q.buttons.push_back(etiqueta(n));
                 }
                 const QWidget* focus = drv::window_of(popup)->focusWidget();
                 for (const int n : {47, 48, 86}) {
                   if (focus != nullptr && focus == drv::widget_of(popup, drv::find_control(popup, etiqueta(n)))) {
                     q.focus = etiqueta(n);
                   }
                 }
                 q.cursor = ui::mouse_cursor();
                 if (how == "Yes") {
                   drv::click(popup, drv::find_control(popup, etiqueta(47)));
                 } else {
                   drv::key(how);
                 }
               });
  }

  // Presses OK on the next message window and keeps what it showed.
  struct Seen {
    std::string title, message;
    int cursor = -1;
  };
  std::vector<Seen> seen;
  void press_ok() {
    when_popup([](int popup) { return drv::find_control(popup, "OK") != 0; },
               [this](int popup) {
                 seen.push_back({drv::popup_title(popup), drv::popup_message(popup), ui::mouse_cursor()});
                 drv::click(popup, drv::find_control(popup, "OK"));
               });
  }
  // Whether the windows seen were `n` failures the engine reported.
  bool engine_failures(std::size_t n) {
    if (seen.size() != n) return false;
    for (const Seen& s : seen) {
      if (s.message.find(etiqueta(24)) == std::string::npos) return false;
    }
    return true;
  }

  orbtest::PtyPair line_;
  FailingOrb41 meter;
};

// --- Nothing changed, the energy constant ------------------------------------

TEST_F(ConfiguracionValidar, NothingChangedWritesWhatIsWrittenEveryTime) {
  const struct {
    const char* what;
    int variante;
    Log expected;
  } cases[] = {
      // The TCP port and the own address are as the meter reported them:
      // neither is written, whatever the link.
      {"Ethernet model", 3, cat({kUpToPassword, display()})},
      {"generator model", 2, cat({kUpToPassword, display()})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_meter();
    Log log;
    int cursor = -1;
    const Out out = open({}, c.variante, [&](int panel) {
      log = validate(panel, {});
      cursor = ui::mouse_cursor();
    });
    EXPECT_EQ(out.rc, 0);
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(cursor, ui::kCursorDefault);
    EXPECT_EQ(out.identidad, 1);
    EXPECT_EQ(out.velocidad, 9600);
    EXPECT_EQ(out.puerto_tcp, 0);
    EXPECT_EQ(out.host, "");
  }
}

TEST_F(ConfiguracionValidar, ChangedConstantAsksAboutTheCounters) {
  const Log rest = cat({kRatios, kSpeed, kReadPassword, display()});
  const struct {
    const char* what;
    const char* typed;
    const char* answer;  // nullptr: no question expected
    Log expected;
    double field_after;
  } cases[] = {
      {"typed equal", "25", nullptr, cat({kBase, kReadConstant, rest}), 25},
      {"yes", "10", "Yes",
       cat({kBase,
            kReadConstant,
            {W(320, {0, 0, 0, 0}), W(328, {0, 0, 0, 0}), W(336, {0, 0, 0, 0}), W(344, {0, 0, 0, 0}), W(316, {0, 10})},
            rest}),
       10},
      {"Enter: no", "10", "Return", cat({kBase, kReadConstant, {W(316, {0, 10})}, rest}), 10},
      // The field shows the meter's constant again; the later steps run.
      {"Escape: cancel", "10", "Escape", cat({kBase, kReadConstant, rest}), 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_meter();
    QJsonObject values;
    values["ECONST"] = 25;
    meter.set(values);
    Question q;
    Log log;
    double field = -1;
    open({}, 3, [&](int panel) {
      if (c.answer != nullptr) answer_question(c.answer, q);
      log = validate(panel, {{&ORB41_CONF_WATIOSHORA, c.typed}});
      field = shown(ORB41_CONF_WATIOSHORA);
    });
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(field, c.field_after);
    if (c.answer == nullptr) {
      EXPECT_EQ(q.title, "");
      continue;
    }
    EXPECT_EQ(q.title, etiqueta(69));
    EXPECT_EQ(q.message, etiqueta(87) + "\n" + etiqueta(85));
    EXPECT_EQ(q.buttons, (std::vector<std::string> {etiqueta(47), etiqueta(48), etiqueta(86)}));
    EXPECT_EQ(q.focus, etiqueta(47));
    EXPECT_EQ(q.cursor, ui::kCursorDefault);
  }
}

// --- Identity ---------------------------------------------------------------------

TEST_F(ConfiguracionValidar, NewIdentityIsWrittenOnlyWhereNothingAnswers) {
  // Probe reads at 7: the base, the generic, KURB and ZEN41 type texts.
  const std::string b = R(0, 1, 7), g = R(0x32E5, 3, 7), k = R(0x3432, 3, 7), z = R(1400, 3, 7);
  const QJsonArray one {0};
  const QJsonArray text {0x5A45, 0x4E34, 0x3100};
  const struct {
    const char* what;
    QJsonObject answers;  // the neighbour at 7; empty: none
    bool fail_write;
    Log probe;  // what the meter's log shows of the probe
    bool taken;
  } cases[] = {
      {"base answered", {{"base", one}}, false, {b}, true},
      {"generic type answered", {{"generic", text}}, false, {g}, true},
      {"KURB type answered", {{"kurb", text}}, false, {k}, true},
      {"ZEN41 type answered", {{"zen41", text}}, false, {z}, true},
      // Every read is made, also after one has answered.
      {"all answered", {{"base", one}, {"generic", text}, {"kurb", text}, {"zen41", text}}, false, {b, g, k, z}, true},
      {"exceptions only",
       {{"base", "exception"}, {"generic", "exception"}, {"kurb", "exception"}, {"zen41", "exception"}},
       false,
       cat({failed(b), failed(g), failed(k), failed(z)}),
       true},
      {"nothing answers", {}, false, {}, false},
      {"nothing answers, the write fails", {}, true, {}, false},
  };
  // Unanswered probe reads wait out the time-outs.
  plat::sys::set_io_time_scale(0.25);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_meter();
    meter.neighbour(7, c.answers);
    seen.clear();
    Log log;
    double field = -1;
    std::string header;
    const Out out = open({}, 3, [&](int panel) {
      if (c.taken || c.fail_write) press_ok();
      log = validate(panel, {{&ORB41_CONF_IDENTIDAD, "7"}}, 1,
                     c.fail_write ? std::vector<std::pair<int, int>> {{16, 206}} : std::vector<std::pair<int, int>> {});
      field = shown(ORB41_CONF_IDENTIDAD);
      header = drv::text_of(panel, ORB41_CONF_ID);
    });
    const bool moved = !c.taken && !c.fail_write;
    const int unit = moved ? 7 : 1;
    Log write;
    if (c.fail_write) write = failed(W(206, {7}));
    if (moved) write = {W(206, {7})};
    // The reads the engine makes of its own at 7, after one left
    // unanswered, to bring the line in step: every write as asked.
    const Log asked = cat({kUpToPassword, c.probe, write, display(unit)});
    EXPECT_EQ(orbtest::sin_sondeos(log, asked,
                                   [](const std::string& e) {
                                     return e.rfind("7 ", 0) == 0 &&
                                            (e.find(" R ") != std::string::npos || e.find(" =") == e.size() - 2 ||
                                             e.find(" = !") != std::string::npos);
                                   }),
              asked);
    EXPECT_EQ(field, unit);
    EXPECT_EQ(header, "Id : " + std::to_string(unit));
    EXPECT_EQ(out.identidad, unit);
    if (c.taken) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].title, etiqueta(7));
      EXPECT_EQ(seen[0].message, etiqueta(136));
      EXPECT_EQ(seen[0].cursor, ui::kCursorDefault);
    } else if (c.fail_write) {
      EXPECT_TRUE(engine_failures(1));
    }
  }
}

// --- Speed, display, Ethernet ------------------------------------------------------

TEST_F(ConfiguracionValidar, NewSpeedIsTheRateOfEveryLaterRequest) {
  Log log;
  int rate_after = 0;
  std::string header;
  const Out out = open({}, 2, [&](int panel) {
    EXPECT_TRUE(drv::pick_ring_item(panel, ORB41_CONF_BAUDIOS, 4));  // "19200"
    log = validate(panel, {});
    rate_after = ORB41_Sesion.velocidad;
    header = drv::text_of(panel, ORB41_CONF_VELOCIDAD);  // a hidden line, rewritten all the same
  });
  EXPECT_EQ(log, cat({kBase, kReadConstant, kRatios, {W(208, {5})}, kReadPassword, display()}));
  EXPECT_EQ(rate_after, 19200);
  EXPECT_EQ(header, etiqueta(225) + " : 19200");
  EXPECT_EQ(out.velocidad, 19200);
}

TEST_F(ConfiguracionValidar, TwoSecondsPassBetweenContrastAndBacklight) {
  // Every pause over 1 s on the manual clock, with the last request the
  // meter had served when it began.
  struct Pause {
    double seconds;
    std::string after;
  };
  std::vector<Pause> pauses;
  bool watching = false;
  double last = plat::sys::clock_now();
  const int listener = plat::sys::clock_add_listener([&] {
    const double now = plat::sys::clock_now();
    if (watching && now - last > 1.0) {
      const auto served = meter.requests();
      pauses.push_back({now - last, served.empty() ? "" : as_text(served.back())});
    }
    last = now;
  });
  Log log;
  open({}, 2, [&](int panel) {
    last = plat::sys::clock_now();
    watching = true;
    log = validate(panel, {{&ORB41_CONF_CONTRAST, "7"}});
    watching = false;
  });
  plat::sys::clock_remove_listener(listener);
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_NEAR(pauses[0].seconds, 2.0, 1e-9);
  EXPECT_EQ(pauses[0].after, W(236, {7}));
  EXPECT_EQ(log, cat({kUpToPassword, display(1, 7)}));
}

TEST_F(ConfiguracionValidar, TcpPortIsWrittenWhenChangedAndTakenOnlyFromANonZeroOne) {
  const Log before = cat({kUpToPassword, display()});
  const struct {
    const char* what;
    int link_port;
    std::vector<Typed> typed;
    Log ethernet;
    int handed_back;
  } cases[] = {
      {"unchanged", 502, {}, {}, 502},
      {"unchanged, link port 0", 0, {}, {}, 0},
      {"unchanged, another link port", 47782, {}, {}, 47782},
      {"changed", 502, {{&ORB41_CONF_PUERTO_TCP, "600"}}, {W(232, {600})}, 600},
      {"changed, link port 0", 0, {{&ORB41_CONF_PUERTO_TCP, "600"}}, {W(232, {600})}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_meter();
    Log log;
    const Out out = open({"", "", c.link_port}, 3, [&](int panel) { log = validate(panel, c.typed); });
    EXPECT_EQ(log, cat({before, c.ethernet}));
    EXPECT_EQ(out.puerto_tcp, c.handed_back);
  }
}

TEST_F(ConfiguracionValidar, GatewayAndMaskAreWrittenAgainWhileTheyDifferFromTheOpening) {
  const Log once = cat({kUpToPassword, display()});
  const struct {
    const char* what;
    std::vector<Typed> typed;
    Log written;
  } cases[] = {
      {"gateway", {{&ORB41_CONF_IP4_GATEWAY, "254"}}, {W(360, {0xC0A8, 0x01FE})}},
      {"mask", {{&ORB41_CONF_IP4_MASCARA, "128"}}, {W(364, {0xFFFF, 0xFF80})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_meter();
    Log log;
    open({}, 3, [&](int panel) { log = validate(panel, c.typed, 2); });
    EXPECT_EQ(log, cat({once, c.written, once, c.written}));
  }
}

// On a TCP link with RTU frames, to a port that is not the meter's own (a
// port forward, a gateway): the meter's TCP-port register holds 502 and its
// own address 192.168.1.50, neither of them the link's. Behind the
// simulated modem the same meter is reached over a serial line.
class ConfiguracionValidarTcp : public ConfiguracionValidar {
 protected:
  static constexpr int kModemCom = 3;
  void start_meter() override { meter.start_tcp(); }
  void TearDown() override {
    Vexa_Colgar_Modem();
    ConfiguracionValidar::TearDown();
  }
};

// A loopback port nothing listens on: a link moved there is refused.
int closed_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                     ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0;
  ::close(s);
  return bound ? ntohs(a.sin_port) : 0;
}

TEST_F(ConfiguracionValidarTcp, PortAndOwnAddressMoveTheLinkOnlyWhenTheUserChangesThem) {
  const int port = meter.tcp_port();
  const int refused = closed_port();
  ASSERT_GT(refused, 0);
  const std::string refused_text = std::to_string(refused);
  orbtest::ModemSim modem;
  modem.map_com(kModemCom);
  modem.set_meter_port(port);
  modem.set_dial_result("CONNECT 9600");
  // The external modem answers within real time.
  plat::sys::clock_set_real_slice(0.05);

  const Link tcp {"", "127.0.0.1", port};
  const Link name {"", "localhost", port};
  const Link dialled {"900100200", "", 0, kModemCom};
  const Typed new_port {&ORB41_CONF_PUERTO_TCP, "600"};
  const Typed new_address {&ORB41_CONF_IP4_PROPIA, "51"};
  const Log port_written = {W(232, {600})};
  const Log address_written = {W(368, {0xC0A8, 0x0133})};
  const struct {
    const char* what;
    Link link;
    std::vector<Typed> typed;
    Log ethernet;  // after what every validation writes
    std::string host_after;
    int port_after;
    int failures;  // the engine's message windows
  } cases[] = {
      {"TCP, nothing changed", tcp, {}, {}, "127.0.0.1", port, 0},
      {"TCP through a name, nothing changed", name, {}, {}, "localhost", port, 0},
      {"TCP, port changed", tcp, {new_port}, port_written, "127.0.0.1", 600, 0},
      {"TCP, address changed", tcp, {new_address}, address_written, "192.168.1.51", port, 0},
      // The link follows the port first: the address goes where nothing
      // listens, and the host follows it all the same.
      {"TCP, both changed",
       tcp,
       {{&ORB41_CONF_PUERTO_TCP, refused_text.c_str()}, new_address},
       {W(232, {refused})},
       "192.168.1.51",
       refused,
       1},
      {"modem, nothing changed", dialled, {}, {}, "", 0, 0},
      {"modem, both changed", dialled, {new_port, new_address}, cat({port_written, address_written}), "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_meter();
    seen.clear();
    Log log;
    std::string header;
    int later = -1;
    const Out out = open(c.link, 3, [&](int panel) {
      if (c.failures > 0) press_ok();
      log = validate(panel, c.typed);
      header = drv::text_of(panel, ORB41_CONF_COM);
      // A link left as it was still reaches the meter.
      if (c.typed.empty()) later = validate(panel, {}).empty() ? 0 : 1;
    });
    EXPECT_EQ(out.rc, 0);
    // The ring is read-only on these links and holds the meter's code,
    // which goes back as it is.
    EXPECT_EQ(log, cat({kUpToPassword, display(), c.ethernet}));
    EXPECT_EQ(out.host, c.host_after);
    EXPECT_EQ(out.puerto_tcp, c.port_after);
    EXPECT_EQ(out.velocidad, 9600);
    if (!c.host_after.empty()) {
      EXPECT_EQ(header, c.host_after + ":" + std::to_string(c.port_after));
    }
    if (c.typed.empty()) {
      EXPECT_EQ(later, 1);
    }
    // The refused connection is the engine's to tell.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.failures));
  }
}

// --- Failures ---------------------------------------------------------------------

TEST_F(ConfiguracionValidar, FailureAtAStoppingStepEndsTheValidation) {
  const Log zeros = {W(320, {0, 0, 0, 0}), W(328, {0, 0, 0, 0}), W(336, {0, 0, 0, 0}), W(344, {0, 0, 0, 0})};
  const struct {
    const char* what;
    std::pair<int, int> failing;
    const char* constant;  // typed into WATIOSHORA, or nullptr
    const char* answer;    // to the counters question
    const char* password;  // typed into PASSWORD, or nullptr
    Log expected;
  } cases[] = {
      {"base write", {16, 0}, nullptr, nullptr, nullptr, failed(W(0, {0}))},
      {"constant read", {4, 316}, nullptr, nullptr, nullptr, cat({kBase, failed(R(316, 2))})},
      // All four counter writes go out; the constant does not follow.
      {"zeroing",
       {16, 328},
       "10",
       "Yes",
       nullptr,
       cat({kBase, kReadConstant, {zeros[0]}, failed(zeros[1]), {zeros[2], zeros[3]}})},
      {"constant write", {16, 316}, "10", "Return", nullptr, cat({kBase, kReadConstant, failed(W(316, {0, 10}))})},
      {"PT primary", {16, 300}, nullptr, nullptr, nullptr, cat({kBase, kReadConstant, failed(kRatios[0])})},
      {"PT secondary",
       {16, 226},
       nullptr,
       nullptr,
       nullptr,
       cat({kBase, kReadConstant, {kRatios[0]}, failed(kRatios[1])})},
      {"CT primary",
       {16, 304},
       nullptr,
       nullptr,
       nullptr,
       cat({kBase, kReadConstant, {kRatios[0], kRatios[1]}, failed(kRatios[2])})},
      {"CT secondary",
       {16, 228},
       nullptr,
       nullptr,
       nullptr,
       cat({kBase, kReadConstant, {kRatios[0], kRatios[1], kRatios[2]}, failed(kRatios[3])})},
      {"speed", {16, 208}, nullptr, nullptr, nullptr, cat({kBase, kReadConstant, kRatios, failed(kSpeed[0])})},
      {"password read",
       {4, 224},
       nullptr,
       nullptr,
       nullptr,
       cat({kBase, kReadConstant, kRatios, kSpeed, failed(R(224, 1))})},
      {"password write", {16, 224}, nullptr, nullptr, "4321", cat({kUpToPassword, failed(W(224, {4321}))})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_meter();
    seen.clear();
    Log log;
    int cursor = -1;
    double contrast = -1;
    Question q;
    open({}, 3, [&](int panel) {
      if (c.answer != nullptr) answer_question(c.answer, q);
      press_ok();
      std::vector<Typed> typed = {{&ORB41_CONF_CONTRAST, "7"}};
      if (c.constant != nullptr) typed.push_back({&ORB41_CONF_WATIOSHORA, c.constant});
      if (c.password != nullptr) typed.push_back({&ORB41_CONF_PASSWORD, c.password});
      log = validate(panel, typed, 1, {c.failing});
      cursor = ui::mouse_cursor();
      contrast = shown(ORB41_CONF_CONTRAST);
    });
    EXPECT_EQ(log, c.expected);
    EXPECT_TRUE(engine_failures(1));
    EXPECT_EQ(cursor, ui::kCursorDefault);
    EXPECT_EQ(contrast, 7);  // as typed
  }
}

TEST_F(ConfiguracionValidar, FailureAtACarryingOnStepLetsTheRestRun) {
  const Log gateway = {W(360, {0xC0A8, 0x01FE})};
  const Log mask = {W(364, {0xFFFF, 0xFF80})};
  const Log own_ip = {W(368, {0xC0A8, 0x0133})};
  const Log port = {W(232, {600})};
  const struct {
    const char* what;
    std::pair<int, int> failing;
    Log expected;
    double port_field;
    int port_handed_back;
  } cases[] = {
      {"contrast",
       {16, 236},
       cat({kUpToPassword, failed(W(236, {7})), {W(230, {1})}, port, own_ip, gateway, mask}),
       600,
       600},
      {"backlight",
       {16, 230},
       cat({kUpToPassword, {W(236, {7})}, failed(W(230, {1})), port, own_ip, gateway, mask}),
       600,
       600},
      // The field shows the meter's port again; the link keeps its own.
      {"TCP port", {16, 232}, cat({kUpToPassword, display(1, 7), failed(port[0]), own_ip, gateway, mask}), 502, 47782},
      {"own address", {16, 368}, cat({kUpToPassword, display(1, 7), port, failed(own_ip[0]), gateway, mask}), 600, 600},
      {"gateway", {16, 360}, cat({kUpToPassword, display(1, 7), port, own_ip, failed(gateway[0]), mask}), 600, 600},
      {"mask", {16, 364}, cat({kUpToPassword, display(1, 7), port, own_ip, gateway, failed(mask[0])}), 600, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_meter();
    seen.clear();
    Log log;
    int cursor = -1;
    double port_field = -1;
    const Out out = open({"", "", 47782}, 3, [&](int panel) {
      press_ok();
      log = validate(panel,
                     {{&ORB41_CONF_CONTRAST, "7"},
                      {&ORB41_CONF_PUERTO_TCP, "600"},
                      {&ORB41_CONF_IP4_PROPIA, "51"},
                      {&ORB41_CONF_IP4_GATEWAY, "254"},
                      {&ORB41_CONF_IP4_MASCARA, "128"}},
                     1, {c.failing});
      cursor = ui::mouse_cursor();
      port_field = shown(ORB41_CONF_PUERTO_TCP);
    });
    EXPECT_EQ(log, c.expected);
    EXPECT_TRUE(engine_failures(1));
    EXPECT_EQ(cursor, ui::kCursorDefault);
    EXPECT_EQ(port_field, c.port_field);
    EXPECT_EQ(out.puerto_tcp, c.port_handed_back);
  }
}

// --- The user password --------------------------------------------------------------

TEST_F(ConfiguracionValidar, NothingIsSentBehindAWrongOrCancelledPassword) {
  store_password(orbtest::kPassword);
  for (const auto& c : orbtest::kPasswordCases) {
    SCOPED_TRACE(c.what);
    fresh_meter();
    seen.clear();
    Log log;
    open({}, 2, [&](int panel) {
      answer_password(c.typed);
      if (c.message) press_ok();
      log = validate(panel, {});
    });
    EXPECT_EQ(log, c.cleared ? cat({kUpToPassword, display()}) : Log {});
    if (c.message) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].message, etiqueta(214));
    } else {
      EXPECT_TRUE(seen.empty());
    }
  }
}

}  // namespace
