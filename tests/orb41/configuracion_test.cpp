// The configuration screen: opening (the meter's settings read in order, a
// failed read leaving nothing behind), what the panel shows on each link and
// variant, leaving it without validating, and its builder.
#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "orb41/configuracion.h"
#include "orb41/orb41.h"
#include "orb41/orb41_uir.h"
#include "orb41/pantallas.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/modem_sim.h"
#include "tests/support/pty_pair.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

// The simulated ORB41 with the faults and links a test sets
// (tests/support/orb41_meter_faults.py).
class FaultyOrb41 {
 public:
  // The fault script is set before the peer starts on the device, so it is in place when the peer
  // comes up.
  void start_serial(const std::string& device) {
    peer_.set_script(kScript);
    peer_.start_serial(device);
  }
  void start_tcp() {
    peer_.set_script(kScript);
    peer_.start_tcp(true);
  }
  // The port the TCP peer listens on; Links puts it in Enlace::puerto_tcp and hands it to the
  // modem simulator.
  int tcp_port() const { return peer_.tcp_port(); }
  // Quantities of tools/orb41_meter.py, as a JSON object.
  void set(const std::string& values) { peer_.control(R"({"cmd":"orb41","set":)" + values + "}"); }
  // Reads of blocks holding these map addresses ("base" too) get exception 2.
  void fail_reads(const std::string& addresses) {
    // The caller supplies the brackets: addresses is JSON array text such as [352] or ["base"],
    // spliced in unchanged.
    peer_.control(R"({"cmd":"fail_reads","addresses":)" + addresses + "}");
  }
  // FromTheMainWindow uses this so a meter whose ID is 7 also answers unit 0.
  void also_unit(int unit) { peer_.control(R"({"cmd":"also_unit","unit":)" + std::to_string(unit) + "}"); }
  // Every request the peer received, in order; reads() and the leaving tests look at their
  // function, address and unit.
  std::vector<orbtest::ModbusPeer::Request> requests() { return peer_.requests(); }

 private:
  // ORB_SOURCE_DIR joins the literal at compile time, so the script path is absolute.
  static constexpr const char* kScript = ORB_SOURCE_DIR "/tests/support/orb41_meter_faults.py";
  orbtest::ModbusPeer peer_;
};

// What the main window passes and gets back; the outputs start as values
// no opening hands back, so that one left untouched shows.
struct Enlace {
  // Port 3 matches kComConf, so a default Enlace reaches the fixture's serial line.
  int puerto = 3;
  unsigned char identidad = 1;
  int velocidad = 9600;
  // Stays empty on the direct and TCP links; only the modem link in Links sets a number.
  std::string telefono;
  std::string host;
  // Zero, with an empty host, on the serial links; only the TCP link sets both.
  int puerto_tcp = 0;
};
struct Salidas {
  // Each output starts at a value no opening writes. OpeningReadFails checks all five against
  // these exact numbers.
  unsigned char identidad = 200;
  int velocidad = 1;
  int protocolo = 55;
  int puerto_tcp = 4444;
  std::string host = "untouched";
};

// Each test gets a pseudo-terminal pair whose peer end runs the faulty meter, mapped as COM 3.
class ConfigurationScreen : public orbtest::Orb41Screens {
 protected:
  // Shared by Enlace's default port, the "COM : 3" the header shows, and the ring item picked in
  // run().
  static constexpr int kComConf = 3;

  void SetUp() override {
    Orb41Screens::SetUp();
    // The COM number is mapped before the meter starts on the peer end, so the line exists when
    // the screen opens it.
    line_.map_com(kComConf);
    conf_meter_.start_serial(line_.peer_end());
  }
  void TearDown() override {
    // Links and FromTheMainWindow switch to a manual clock; this restores it before the base
    // fixture tears down.
    plat::sys::clock_set_manual(false);
    Orb41Screens::TearDown();
  }

  // The outputs go by pointer to out's members, so they are written only where the screen chooses
  // to. The call returns 0 when the screen was shown and left, and -1 when a read failed while
  // opening. An empty descripcion gives the plain title "Configuration".
  static int open(const Enlace& e, Salidas& out, int variante, const std::string& descripcion = "") {
    return Vexa_ORB41_Configuracion(e.puerto, e.identidad, e.velocidad, e.telefono, descripcion, &out.identidad,
                                    &out.velocidad, &out.protocolo, &out.puerto_tcp, &out.host, variante, e.host,
                                    e.puerto_tcp);
  }
  // Runs `look` on the screen once it is up, then leaves it with Exit. Exit
  // is a step of its own: the screen takes each commit before the next.
  static void when_shown(const std::function<void(int panel)>& look) {
    // Both steps wait on this, so Exit is clicked only while the screen is still on top after
    // `look` has run.
    const auto shown = [] { return panel_configuracion > 0 && top_popup() == panel_configuracion; };
    in_order({{shown, [look] { look(panel_configuracion); }},
              {shown, [] { drv::click(panel_configuracion, ORB41_CONF_SALIR); }}});
  }
  // The map addresses the meter was asked to read, in order (a retry
  // counts once), with the base taken off; the base itself is -1.
  std::vector<int> reads(int base) {
    // Only function 4 requests (Modbus read input registers) count; any other function, such as a
    // write, is skipped.
    std::vector<int> out;
    // -2 is never produced below (the base is -1, every other value is 0..65535), so the first
    // read is always kept.
    int last = -2;
    for (const auto& r : conf_meter_.requests()) {
      if (r.function != 4) continue;
      // Address 0 is the base read. Other addresses are taken relative to the base and wrapped to
      // 16 bits: with base 1000, address 1206 gives 206; with base 0 the address stays as sent.
      const int a = r.address == 0 ? -1 : (r.address - base) & 0xFFFF;
      // Only a change is recorded, so a retry of the same block, or two reads of it in a row,
      // count once.
      if (a != last) out.push_back(a);
      last = a;
    }
    return out;
  }
  static double number(int panel, int control) {
    // Starts at -1, so the result stays -1 if get_ctrl_val does not write it.
    double v = -1;
    ui::get_ctrl_val(panel, control, v);
    return v;
  }

  orbtest::PtyPair line_;
  FaultyOrb41 conf_meter_;
};

// --- A failed read while opening ---------------------------------------------

struct ReadFailure {
  const char* name;
  // Passed to fail_reads inside brackets: "206" becomes [206], and "base" in quotes becomes
  // ["base"].
  const char* address;  // the block that fails, as fail_reads takes it
  int variante;
  // Compared against reads(1000), so -1 stands for the base read and the others are offsets from
  // 1000.
  std::vector<int> reads;  // map addresses read, the failed one last
};
// Lets gtest print the case by its name instead of its bytes.
void PrintTo(const ReadFailure& f, std::ostream* os) { *os << f.name; }

// Each row's reads are the previous row's plus the block that fails, so the table also fixes the
// reading order. For example, Type fails 356 and expects {-1, 206, 352, 356}: three blocks were
// read before it and nothing after. GeneratorState uses variant 2, where 234 follows the backlight
// in place of Ethernet's 360.
const ReadFailure kReadFailures[] = {
    {"Base", R"("base")", 3, {-1}},
    {"Identity", "206", 3, {-1, 206}},
    {"SerialNumber", "352", 3, {-1, 206, 352}},
    {"Type", "356", 3, {-1, 206, 352, 356}},
    {"Primaries", "300", 3, {-1, 206, 352, 356, 300}},
    {"Secondaries", "226", 3, {-1, 206, 352, 356, 300, 226}},
    {"Speed", "208", 3, {-1, 206, 352, 356, 300, 226, 208}},
    {"Password", "224", 3, {-1, 206, 352, 356, 300, 226, 208, 224}},
    {"Contrast", "236", 3, {-1, 206, 352, 356, 300, 226, 208, 224, 236}},
    {"Backlight", "230", 3, {-1, 206, 352, 356, 300, 226, 208, 224, 236, 230}},
    {"GeneratorState", "234", 2, {-1, 206, 352, 356, 300, 226, 208, 224, 236, 230, 234}},
    {"EthernetAddresses", "360", 3, {-1, 206, 352, 356, 300, 226, 208, 224, 236, 230, 360}},
    {"EthernetPort", "232", 3, {-1, 206, 352, 356, 300, 226, 208, 224, 236, 230, 360, 232}},
};

class OpeningReadFails : public ConfigurationScreen, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(OpeningReadFails, StopsThereWithTheEnginesMessageAndNoPanel) {
  const ReadFailure& f = GetParam();
  // With the base at 1000, reads(1000) turns the requested addresses back into the map offsets of
  // the table.
  conf_meter_.set(R"({"BASE":1000})");
  conf_meter_.fail_reads(std::string("[") + f.address + "]");
  // Makes the fixture take the one message popup the failure raises and keep its text in
  // messages_.
  expect_message();
  Enlace e;
  e.telefono = "";
  Salidas out;
  // -1 is the screen's answer to a failed read while opening.
  EXPECT_EQ(open(e, out, f.variante), -1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(etiqueta(TXT_NO_RESPUESTA)), std::string::npos) << messages_[0];
  EXPECT_EQ(reads(1000), f.reads);
  // The failure leaves no popup stacked, panel_configuracion back at 0 and the cursor at the
  // default.
  EXPECT_TRUE(ui::popup_stack().empty());
  EXPECT_EQ(panel_configuracion, 0);
  EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
  // Nothing handed back.
  EXPECT_EQ(out.identidad, 200);
  EXPECT_EQ(out.velocidad, 1);
  EXPECT_EQ(out.protocolo, 55);
  EXPECT_EQ(out.puerto_tcp, 4444);
  EXPECT_EQ(out.host, "untouched");
}

// Each test is named after the row's name field, e.g.
// Reads/OpeningReadFails.StopsThereWithTheEnginesMessageAndNoPanel/Speed.
INSTANTIATE_TEST_SUITE_P(Reads, OpeningReadFails, ::testing::ValuesIn(kReadFailures),
                         [](const ::testing::TestParamInfo<ReadFailure>& p) { return std::string(p.param.name); });

// --- What the panel shows --------------------------------------------------

TEST_F(ConfigurationScreen, ShowsEverySettingAsTheMeterHoldsIt) {
  // Every setting gets a value distinct from the builder's initial value, so a field the opening
  // left untouched would show.
  conf_meter_.set(R"({"BASE":1000,"PT_PRI":13200,"PT_SEC":110,"CT_PRI":400,"CT_SEC":1,"ECONST":10,"SPEED":5,)"
                  R"("PASSWORD":4321,"CONTRAST":7,"BACKLIGHT":200,"SERIAL":41000777,"TYPE":"OR4E",)"
                  R"("GATEWAY":"10.1.2.254","MASK":"255.255.248.0","IP":"10.1.2.3","TCP_PORT":30001})");
  // Filled inside the callback, because the panel is discarded before open returns.
  struct {
    double identidad, base, v_pri, v_sec, a_pri, a_sec, constante, baudios, password, contraste, backlight, led,
        protocolo, puerto_tcp;
    std::string serie, tipo, ring, title, com, id, velocidad, telefono;
    std::vector<double> propia, mascara, gateway;
    int masked = 0, tipo_mode = 0;
    bool proto_dimmed = false, group = false;
  } seen;
  // Reads four numeric controls in the order given, one IP octet each.
  const auto octets = [](int p, std::initializer_list<int> c) {
    std::vector<double> v;
    for (int x : c) v.push_back(number(p, x));
    return v;
  };
  // Registered before open, which only returns after the screen has been left.
  when_shown([&](int p) {
    seen.identidad = number(p, ORB41_CONF_IDENTIDAD);
    seen.base = number(p, ORB41_CONF_BASE);
    seen.v_pri = number(p, ORB41_CONF_VOLTIOS);
    seen.v_sec = number(p, ORB41_CONF_VOLTIOS_SEC);
    seen.a_pri = number(p, ORB41_CONF_AMPERIOS);
    seen.a_sec = number(p, ORB41_CONF_AMPERIOS_SEC);
    seen.constante = number(p, ORB41_CONF_WATIOSHORA);
    seen.baudios = number(p, ORB41_CONF_BAUDIOS);
    seen.password = number(p, ORB41_CONF_PASSWORD);
    seen.contraste = number(p, ORB41_CONF_CONTRAST);
    seen.backlight = number(p, ORB41_CONF_BACKLIGHT);
    seen.led = number(p, ORB41_CONF_GENERADOR);
    seen.protocolo = number(p, ORB41_CONF_PROTOCOLO);
    seen.puerto_tcp = number(p, ORB41_CONF_PUERTO_TCP);
    seen.serie = drv::text_of(p, ORB41_CONF_NUMERO_DE_SERIE);
    seen.tipo = drv::text_of(p, ORB41_CONF_TIPO);
    seen.ring = drv::text_of(p, ORB41_CONF_BAUDIOS);
    ui::get_panel_attr(p, ui::Attr::kTitle, seen.title);
    seen.com = drv::text_of(p, ORB41_CONF_COM);
    seen.id = drv::text_of(p, ORB41_CONF_ID);
    seen.propia =
        octets(p, {ORB41_CONF_IP1_PROPIA, ORB41_CONF_IP2_PROPIA, ORB41_CONF_IP3_PROPIA, ORB41_CONF_IP4_PROPIA});
    seen.mascara =
        octets(p, {ORB41_CONF_IP1_MASCARA, ORB41_CONF_IP2_MASCARA, ORB41_CONF_IP3_MASCARA, ORB41_CONF_IP4_MASCARA});
    seen.gateway =
        octets(p, {ORB41_CONF_IP1_GATEWAY, ORB41_CONF_IP2_GATEWAY, ORB41_CONF_IP3_GATEWAY, ORB41_CONF_IP4_GATEWAY});
    // Read as an int; 1 means the password shows masked.
    ui::get_attr(p, ORB41_CONF_PASSWORD, ui::Attr::kPasswordMode, seen.masked);
    ui::get_attr(p, ORB41_CONF_TIPO, ui::Attr::kCtrlMode, seen.tipo_mode);
    seen.proto_dimmed = drv::dimmed(p, ORB41_CONF_PROTOCOLO);
    // The Ethernet group counts as shown only if an octet, its caption and the TCP port are all
    // visible.
    seen.group = drv::visible(p, ORB41_CONF_IP1_PROPIA) && drv::visible(p, ORB41_CONF_TEXTMSG_9) &&
                 drv::visible(p, ORB41_CONF_PUERTO_TCP);
  });
  Enlace e;
  e.velocidad = 9600;
  Salidas out;
  // Variant 3 is the Ethernet model: it reads 360 and 232 and never reads the generator state.
  EXPECT_EQ(open(e, out, 3), 0);

  // The eleven reads in order (no generator state on the Ethernet model),
  // every one at the base read first.
  EXPECT_EQ(reads(1000), (std::vector<int> {-1, 206, 352, 356, 300, 226, 208, 224, 236, 230, 360, 232}));
  EXPECT_EQ(seen.identidad, 1);
  EXPECT_EQ(seen.base, 1000);
  EXPECT_EQ(seen.serie, "41000777");
  EXPECT_EQ(seen.tipo, "OR4E");
  // The type can only be shown, not edited.
  EXPECT_EQ(seen.tipo_mode, ui::kIndicator);
  EXPECT_EQ(seen.v_pri, 13200);
  EXPECT_EQ(seen.v_sec, 110);
  EXPECT_EQ(seen.a_pri, 400);
  EXPECT_EQ(seen.a_sec, 1);
  EXPECT_EQ(seen.constante, 10);
  EXPECT_EQ(seen.baudios, 5);
  EXPECT_EQ(seen.ring, "19200");
  EXPECT_EQ(seen.password, 4321);
  EXPECT_EQ(seen.masked, 1);
  EXPECT_EQ(seen.contraste, 7);
  EXPECT_EQ(seen.backlight, 200);
  // Nothing sets GEN_STATE here and variant 3 does not read it, so the LED stays off.
  EXPECT_EQ(seen.led, 0);
  EXPECT_EQ(seen.protocolo, 0);
  // The protocol shows 0 and is dimmed, so it cannot be changed from this screen.
  EXPECT_TRUE(seen.proto_dimmed);
  EXPECT_TRUE(seen.group);
  EXPECT_EQ(seen.propia, (std::vector<double> {10, 1, 2, 3}));
  EXPECT_EQ(seen.mascara, (std::vector<double> {255, 255, 248, 0}));
  EXPECT_EQ(seen.gateway, (std::vector<double> {10, 1, 2, 254}));
  EXPECT_EQ(seen.puerto_tcp, 30001);
  // The opening keeps the gateway and mask it read as text in these globals, apart from the octet
  // fields.
  EXPECT_EQ(texto_gateway_inicial, "10.1.2.254");
  EXPECT_EQ(texto_mascara_inicial, "255.255.248.0");
  EXPECT_EQ(seen.title, "Configuration");
  EXPECT_EQ(seen.com, "COM : 3");
  EXPECT_EQ(seen.id, "Id : 1");
  // The opening stores the base and the variant in the session as well as on the panel.
  EXPECT_EQ(ORB41_Sesion.dir_base, 1000);
  EXPECT_EQ(ORB41_Sesion.variante, 3);
}

// The variant decides what else is read and shown.
struct Variant {
  int variante;
  // The GEN_STATE value the meter reports; only variant 2 reads it.
  int generator_state;
  bool group;
  int led;
  // Compared against reads(0) from the eleventh entry on.
  std::vector<int> last_reads;  // after the backlight
};
void PrintTo(const Variant& v, std::ostream* os) { *os << "variant " << v.variante; }

class Variants : public ConfigurationScreen, public ::testing::WithParamInterface<Variant> {};

TEST_P(Variants, ShowTheirGroupAndLed) {
  const Variant& v = GetParam();
  // GEN_STATE is set the same way for every variant, so variants 3 and 5 show the state is not
  // read rather than not set.
  conf_meter_.set(R"({"GEN_STATE":)" + std::to_string(v.generator_state) + "}");
  bool group = false, group_caption = false, port = false;
  double led = -1;
  when_shown([&](int p) {
    group = drv::visible(p, ORB41_CONF_IP4_GATEWAY);
    group_caption = drv::visible(p, ORB41_CONF_TEXTMSG_8);
    port = drv::visible(p, ORB41_CONF_PUERTO_TCP);
    led = number(p, ORB41_CONF_GENERADOR);
  });
  Enlace e;
  Salidas out;
  EXPECT_EQ(open(e, out, v.variante), 0);
  EXPECT_EQ(group, v.group);
  EXPECT_EQ(group_caption, v.group);
  EXPECT_EQ(port, v.group);
  EXPECT_EQ(led, v.led);
  // The base is 0 here, so the addresses stay raw. The first ten entries are base through
  // backlight (-1, 206, 352, 356, 300, 226, 208, 224, 236, 230).
  const std::vector<int> all = reads(0);
  // Guards the begin() + 10 below against a shorter read list.
  ASSERT_GE(all.size(), 10u);
  EXPECT_EQ(std::vector<int>(all.begin() + 10, all.end()), v.last_reads);
}

// Variant 3 reads 360 and 232 and shows the Ethernet group; variant 2 reads 234 and lights the LED
// from the state; variant 5 reads nothing after the backlight and shows neither.
INSTANTIATE_TEST_SUITE_P(Models, Variants,
                         ::testing::Values(Variant {3, 1, true, 0, {360, 232}},
                                           // Any state but 0 lights the LED.
                                           Variant {2, 3, false, 1, {234}}, Variant {2, 0, false, 0, {234}},
                                           Variant {5, 1, false, 0, {}}),
                         [](const ::testing::TestParamInfo<Variant>& p) {
                           return "Variant" + std::to_string(p.param.variante) + "State" +
                                  std::to_string(p.param.generator_state);
                         });

// Values outside a field's range show as read, and stay when the user
// commits the field.
TEST_F(ConfigurationScreen, ValuesOutsideTheFieldsRangesShowAsRead) {
  // Each value is outside the builder's range: password above 9999, contrast above 9, backlight
  // above 255, secondary current below 1. The speed code 7 is outside what the ring lists.
  conf_meter_.set(R"({"PASSWORD":12000,"CONTRAST":15,"SPEED":7,"BACKLIGHT":40000,"CT_SEC":0})");
  // Each starts at a value the checks below do not expect, so a read that never happened fails the
  // test.
  double password = 0, contrast = 0, backlight = 0, ct_sec = -1, speed = 0, ct_committed = -1, pw_committed = 0;
  std::string ring;
  when_shown([&](int p) {
    password = number(p, ORB41_CONF_PASSWORD);
    contrast = number(p, ORB41_CONF_CONTRAST);
    backlight = number(p, ORB41_CONF_BACKLIGHT);
    ct_sec = number(p, ORB41_CONF_AMPERIOS_SEC);
    speed = number(p, ORB41_CONF_BAUDIOS);
    ring = drv::text_of(p, ORB41_CONF_BAUDIOS);
    // Both fields are committed, then read again, to show a commit does not clamp them into range.
    drv::commit(p, ORB41_CONF_AMPERIOS_SEC);
    drv::commit(p, ORB41_CONF_PASSWORD);
    ct_committed = number(p, ORB41_CONF_AMPERIOS_SEC);
    pw_committed = number(p, ORB41_CONF_PASSWORD);
  });
  Enlace e;
  Salidas out;
  EXPECT_EQ(open(e, out, 3), 0);
  EXPECT_EQ(password, 12000);
  EXPECT_EQ(contrast, 15);
  EXPECT_EQ(backlight, 40000);
  EXPECT_EQ(ct_sec, 0);
  EXPECT_EQ(speed, 7);
  // A code the ring does not hold shows as its own number, where code 5 shows "19200".
  EXPECT_EQ(ring, "7");
  EXPECT_EQ(ct_committed, 0);
  EXPECT_EQ(pw_committed, 12000);
}

struct Title {
  const char* name;
  std::string descripcion;
  std::string title;
};
void PrintTo(const Title& t, std::ostream* os) { *os << t.name; }

class Titles : public ConfigurationScreen, public ::testing::WithParamInterface<Title> {};

TEST_P(Titles, AreTheTextWithTheTrimmedDescription) {
  std::string title;
  when_shown([&](int p) { ui::get_panel_attr(p, ui::Attr::kTitle, title); });
  Enlace e;
  Salidas out;
  EXPECT_EQ(open(e, out, 3, GetParam().descripcion), 0);
  EXPECT_EQ(title, GetParam().title);
}

// The trailing blanks of "Feeder 7   " are trimmed and the rest follows " - "; an empty
// description leaves the bare text.
INSTANTIATE_TEST_SUITE_P(Descriptions, Titles,
                         ::testing::Values(Title {"None", "", "Configuration"},
                                           Title {"TrailingBlanks", "Feeder 7   ", "Configuration - Feeder 7"}),
                         [](const ::testing::TestParamInfo<Title>& p) { return std::string(p.param.name); });

// --- Links ---------------------------------------------------------------------

enum class Link { kDirect, kModem, kTcp };
// Names the case for gtest and selects how link() reaches the meter.
struct LinkCase {
  const char* name;
  Link link;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

// The TCP and modem cases reach a second simulated meter, tcp_meter_, not the fixture's serial
// one.
class Links : public ConfigurationScreen, public ::testing::WithParamInterface<LinkCase> {
 protected:
  // The link to the meter: the serial line of the fixture, or a TCP meter
  // reached directly or behind the simulated modem.
  Enlace link(Link l) {
    Enlace e;
    // The direct case keeps the defaults, the fixture's COM 3 line.
    if (l == Link::kDirect) return e;
    tcp_meter_.start_tcp();
    // The TearDown of ConfigurationScreen turns the manual clock off again.
    plat::sys::clock_set_manual(true);
    if (l == Link::kTcp) {
      e.puerto = 99;
      e.host = "127.0.0.1";
      e.puerto_tcp = tcp_meter_.tcp_port();
      return e;
    }
    // The modem sits on COM 4 and connects to the TCP meter's port, so the screen talks to it
    // through the modem.
    modem_ = std::make_unique<orbtest::ModemSim>();
    modem_->map_com(4);
    modem_->set_meter_port(tcp_meter_.tcp_port());
    plat::sys::clock_set_real_slice(0.1);
    e.puerto = 4;
    // Carried into the opening, which the modem simulator then has to connect.
    e.telefono = "912345678";
    return e;
  }

  FaultyOrb41 tcp_meter_;
  std::unique_ptr<orbtest::ModemSim> modem_;
};

TEST_P(Links, TheBaudRingIsTheMetersOnADirectLineOnly) {
  const Link l = GetParam().link;
  int mode = -1;
  double picked = 0;
  std::string com, velocidad, warning_title, warning;
  if (l != Link::kDirect) {
    // Matches the first popup other than the screen that has an OK button: the warning the ring
    // click raises on a non-direct link.
    when_popup([](int popup) { return popup != panel_configuracion && drv::find_control(popup, "OK") != 0; },
               [&](int popup) {
                 warning_title = drv::popup_title(popup);
                 warning = drv::popup_message(popup);
                 drv::click(popup, drv::find_control(popup, "OK"));
               });
  }
  when_shown([&](int p) {
    ui::get_attr(p, ORB41_CONF_BAUDIOS, ui::Attr::kCtrlMode, mode);
    com = drv::text_of(p, ORB41_CONF_COM);
    velocidad = drv::text_of(p, ORB41_CONF_VELOCIDAD);
    // A person tries the ring: on a direct line it takes the pick, else the
    // click gets the warning and the code stays the meter's.
    if (mode == ui::kIndicator) {
      drv::click(p, ORB41_CONF_BAUDIOS);
    } else {
      drv::pick_ring_item(p, ORB41_CONF_BAUDIOS, 1);
    }
    // Read after the click or pick. On a direct line, ring item 1 holds code 2; elsewhere the
    // meter's code 4 stays.
    picked = number(p, ORB41_CONF_BAUDIOS);
  });
  // Built after the steps are registered and before open, so the TCP meter, modem and clock are
  // ready when the screen connects.
  const Enlace e = link(l);
  Salidas out;
  EXPECT_EQ(open(e, out, 3), 0);
  if (l == Link::kDirect) {
    EXPECT_EQ(mode, ui::kNormal);
    EXPECT_EQ(picked, 2);
    EXPECT_EQ(com, "COM : 3");
    EXPECT_TRUE(warning.empty());
  } else {
    EXPECT_EQ(mode, ui::kIndicator);
    EXPECT_EQ(picked, 4);
    EXPECT_EQ(warning_title, etiqueta(TXT_ERROR));
    EXPECT_EQ(warning, etiqueta(TXT_SELECCION_NO_POSIBLE));
  }
  if (l == Link::kTcp) {
    // On TCP the header shows host and port instead of a COM number, and the speed text is empty.
    EXPECT_EQ(com, "127.0.0.1:" + std::to_string(e.puerto_tcp));
    EXPECT_EQ(velocidad, "");
  }
  if (l == Link::kModem) {
    EXPECT_EQ(com, "COM : 4");
  }
  // Handed back as passed (the meter's identity is the one passed).
  EXPECT_EQ(out.identidad, 1);
  EXPECT_EQ(out.velocidad, 9600);
  // The TCP port and host come back as passed, 0 and empty for the serial links.
  EXPECT_EQ(out.puerto_tcp, e.puerto_tcp);
  EXPECT_EQ(out.host, e.host);
  // The protocol output is written even though the field is dimmed.
  EXPECT_EQ(out.protocolo, 0);
  EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
}

INSTANTIATE_TEST_SUITE_P(Lines, Links,
                         ::testing::Values(LinkCase {"Direct", Link::kDirect}, LinkCase {"Modem", Link::kModem},
                                           LinkCase {"Tcp", Link::kTcp}),
                         [](const ::testing::TestParamInfo<LinkCase>& p) { return std::string(p.param.name); });

// --- From the main window --------------------------------------------------------

// ORB41 run as a user runs it, on COM 3 with identity 0, which the meter
// (identity 7) answers too, as behind a gateway.
class FromTheMainWindow : public ConfigurationScreen {
 protected:
  void SetUp() override {
    ConfigurationScreen::SetUp();
    // Written before ORB41_main reads it; ASSERT stops the test if the registry write fails.
    ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 v 2.1.0\\Language", "Language", "2"), plat::registry::kOk);
    plat::sys::clock_set_manual(true);
    // Icons and their globals left by earlier tests are cleared, so ORB41_main starts without tray
    // icons.
    for (int icon : plat::tray::icons()) plat::tray::remove_icon(icon);
    icono_comunicaciones_barra_tareas = 0;
    icono_modem_barra_tareas = 0;
    // The meter reports ID 7 but also answers unit 0, so the user can reach it with identity 0.
    conf_meter_.set(R"({"ID":7})");
    conf_meter_.also_unit(0);
  }

  // Returns the first visible panel with that exact title, or 0 when none is up yet.
  static int panel_titled(const std::string& title) {
    for (int p : drv::visible_panels()) {
      std::string t;
      ui::get_panel_attr(p, ui::Attr::kTitle, t);
      if (t == title) return p;
    }
    return 0;
  }
  static std::string text(int control) { return drv::text_of(principal.panel_principal, control); }

  // Starts ORB41 on COM 3 at 19200 baud, runs `steps` in its main window,
  // then leaves it.
  static void run(const std::function<void()>& steps) {
    // The Port dialog: ring item kComConf - 1, that is 2, is picked for COM 3, then Accept.
    when([] { return panel_titled("Port") != 0; },
         [] {
           const int p = panel_titled("Port");
           drv::pick_ring_item(p, 2, kComConf - 1);
           drv::click(p, drv::find_control(p, "Accept"));
         });
    // The Identity dialog gets "0", the unit the meter answers besides its own 7.
    when([] { return panel_titled("Identity") != 0; }, [] { drv::type(panel_titled("Identity"), 2, "0"); });
    when(
        [] {
          // Waits until the main window and its menu bar exist and no popup is stacked, so `steps`
          // meet the window ready.
          return principal.panel_principal > 0 && ui::panel_exists(principal.panel_principal) &&
                 principal.barra_de_menu > 0 && ui::popup_stack().empty();
        },
        [steps] {
          steps();
          // Primes an answer of 1 for the next popup, ahead of the Exit click.
          drv::answer_next_popup(1);
          drv::click(principal.panel_principal, PRINCIPAL_SALIR);
        });
    // argv holds writable strings and ends with a null pointer, as main expects.
    char name[] = "ORB41";
    char* argv[] = {name, nullptr};
    // Blocks until the main window exits; the steps registered above run inside this call.
    EXPECT_EQ(ORB41_main(1, argv), 0);
  }
};

// Exit, the close box and Escape each leave without validating: the main
// window takes the meter's identity and keeps the rest.
struct Leaving {
  const char* name;
  // Takes the screen's panel and leaves it in one way.
  std::function<void(int panel)> leave;
};
void PrintTo(const Leaving& l, std::ostream* os) { *os << l.name; }

class LeavingFromTheMainWindow : public FromTheMainWindow, public ::testing::WithParamInterface<Leaving> {};

TEST_P(LeavingFromTheMainWindow, HandsTheMetersIdentityBackAndNothingIsWritten) {
  std::string id_before, id_after, com_after, baud_after, header_id;
  int velocidad = 0;
  bool closed = false;
  run([&] {
    id_before = text(PRINCIPAL_ID);
    // Registered before the click, because the click only returns after the screen has been left.
    when([] { return panel_configuracion > 0 && top_popup() == panel_configuracion; },
         [&] {
           header_id = drv::text_of(panel_configuracion, ORB41_CONF_ID);
           GetParam().leave(panel_configuracion);
         });
    drv::click(principal.panel_principal, PRINCIPAL_CONFIGURACION);
    // Checked right after the click: the screen must already be gone.
    closed = ui::popup_stack().empty() && panel_configuracion == 0;
    id_after = text(PRINCIPAL_ID);
    com_after = text(PRINCIPAL_COM);
    baud_after = text(PRINCIPAL_VELOCIDAD);
    velocidad = principal.velocidad;
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(id_before, "Id : 0");
  EXPECT_EQ(header_id, "Id : 7");
  EXPECT_EQ(id_after, "Id : 7");
  EXPECT_EQ(com_after, "COM : 3");
  EXPECT_EQ(baud_after, "Baud : 9600");
  EXPECT_EQ(velocidad, 9600);
  EXPECT_EQ(principal.puerto_tcp, 0);
  EXPECT_EQ(principal.direccion_tcp, "");
  // Function 16 (Modbus write multiple registers) would mean leaving had written to the meter.
  for (const auto& r : conf_meter_.requests()) EXPECT_NE(r.function, 16) << "a write to " << r.address;
  // After the identity read, every request went to the meter's identity.
  const auto all = conf_meter_.requests();
  // Needs at least three requests, so the first and last are distinct entries.
  ASSERT_GE(all.size(), 3u);
  // The first request, the identity read, goes to the unit typed in the dialog; the last goes to
  // the identity the meter reported.
  EXPECT_EQ(all[0].unit, 0);
  EXPECT_EQ(all.back().unit, 7);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingFromTheMainWindow,
                         ::testing::Values(Leaving {"Exit", [](int p) { drv::click(p, ORB41_CONF_SALIR); }},
                                           Leaving {"CloseBox", [](int p) { drv::close_window(p); }},
                                           Leaving {"Escape",
                                                    [](int p) {
                                                      // The window manager gives the popup the keyboard.
                                                      QApplication::setActiveWindow(drv::window_of(p));
                                                      // Escape reaches the Exit control through its "Esc"
                                                      // shortcut, checked in the builder test.
                                                      drv::key("Escape");
                                                    }}),
                         [](const ::testing::TestParamInfo<Leaving>& p) { return std::string(p.param.name); });

TEST_F(FromTheMainWindow, AFailedOpeningLeavesTheMainWindowAsItWas) {
  // 352, the serial number, is read after the identity (206), so the meter's ID 7 has already been
  // read when the opening fails.
  conf_meter_.fail_reads("[352]");
  std::string id_after, com_after;
  bool no_panel = false;
  run([&] {
    expect_message();
    drv::click(principal.panel_principal, PRINCIPAL_CONFIGURACION);
    // The opening has already failed by the time the click returns: no panel and no popup are
    // left.
    no_panel = ui::popup_stack().empty() && panel_configuracion == 0;
    id_after = text(PRINCIPAL_ID);
    com_after = text(PRINCIPAL_COM);
  });
  EXPECT_TRUE(no_panel);
  EXPECT_EQ(messages_.size(), 1u);
  // The identity the meter reported stays in the shared state only.
  EXPECT_EQ(ORB41_Sesion.identidad, 7);
  // The header and principal.identidad keep the identity typed at start, unlike a successful
  // opening which takes 7.
  EXPECT_EQ(id_after, "Id : 0");
  EXPECT_EQ(com_after, "COM : 3");
  EXPECT_EQ(principal.identidad, 0);
}

// --- The builder ---------------------------------------------------------------

TEST_F(ConfigurationScreen, BuildsTheFortyFiveControlsInTheirOrder) {
  // Parent 0 and variant 3; the panel is built but not shown, so no opening read is made.
  const int p = Vexa_ORB41_CONFIG_Crear_pantalla(0, 3);
  ASSERT_GT(p, 0);
  // Pointers, because the control numbers are globals set only when the panel is built.
  const int* order[] = {
      &ORB41_CONF_IDENTIDAD,   &ORB41_CONF_BASE,         &ORB41_CONF_NUMERO_DE_SERIE,
      &ORB41_CONF_VOLTIOS,     &ORB41_CONF_TIPO,         &ORB41_CONF_VOLTIOS_SEC,
      &ORB41_CONF_AMPERIOS,    &ORB41_CONF_AMPERIOS_SEC, &ORB41_CONF_WATIOSHORA,
      &ORB41_CONF_BAUDIOS,     &ORB41_CONF_PASSWORD,     &ORB41_CONF_CONTADORES,
      &ORB41_CONF_IP1_PROPIA,  &ORB41_CONF_IP2_PROPIA,   &ORB41_CONF_IP3_PROPIA,
      &ORB41_CONF_IP4_PROPIA,  &ORB41_CONF_IP1_MASCARA,  &ORB41_CONF_IP2_MASCARA,
      &ORB41_CONF_IP3_MASCARA, &ORB41_CONF_IP4_MASCARA,  &ORB41_CONF_IP1_GATEWAY,
      &ORB41_CONF_IP2_GATEWAY, &ORB41_CONF_IP3_GATEWAY,  &ORB41_CONF_IP4_GATEWAY,
      &ORB41_CONF_PUERTO_TCP,  &ORB41_CONF_TEXTMSG_7,    &ORB41_CONF_TEXTMSG_8,
      &ORB41_CONF_TEXTMSG_9,   &ORB41_CONF_VALIDAR,      &ORB41_CONF_SALIR,
      &ORB41_CONF_TEXTMSG,     &ORB41_CONF_PROTOCOLO,    &ORB41_CONF_TEXTMSG_4,
      &ORB41_CONF_TEXTMSG_2,   &ORB41_CONF_TEXTMSG_3,    &ORB41_CONF_TEXTMSG_5,
      &ORB41_CONF_TEXTMSG_6,   &ORB41_CONF_COM,          &ORB41_CONF_ID,
      &ORB41_CONF_VELOCIDAD,   &ORB41_CONF_TELEFONO,     &ORB41_CONF_GENERADOR,
      &ORB41_CONF_CUENTAHORAS, &ORB41_CONF_BACKLIGHT,    &ORB41_CONF_CONTRAST,
  };
  std::vector<int> numbers;
  for (const int* c : order) numbers.push_back(*c);
  EXPECT_EQ(numbers.size(), 45u);
  // The controls are numbered consecutively from the first in this order: a control added, removed
  // or moved breaks the sequence.
  for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[0] + static_cast<int>(i));
  // Nothing exists past the last control, so there are exactly these 45.
  EXPECT_FALSE(ui::ctrl_exists(p, numbers.back() + 1));

  std::string name, title;
  int width = 0, height = 0, close = 0;
  ui::get_panel_attr(p, ui::Attr::kConstantName, name);
  ui::get_panel_attr(p, ui::Attr::kTitle, title);
  ui::get_panel_attr(p, ui::Attr::kWidth, width);
  ui::get_panel_attr(p, ui::Attr::kHeight, height);
  ui::get_panel_attr(p, ui::Attr::kCloseCtrl, close);
  EXPECT_EQ(name, "ORB41_CONF");
  // The builder's own title; the opening replaces it, as "Configuration" in the other tests shows.
  EXPECT_EQ(title, "Configuración");
  EXPECT_EQ(width, 449);
  EXPECT_EQ(height, 407);
  // The close box is bound to Exit, so closing the window leaves the way Exit does.
  EXPECT_EQ(close, ORB41_CONF_SALIR);
  std::string shortcut;
  ui::get_attr(p, ORB41_CONF_SALIR, ui::Attr::kShortcutKey, shortcut);
  EXPECT_EQ(shortcut, "Esc");

  // Ranges and initial values of the fields.
  struct Field {
    // A pointer for the same reason as in order: the number is known only after the build.
    int* control;
    double min, max, initial;
  };
  // Only some IP octets are listed, and their initial values differ, e.g. 255 in the fourth own
  // octet but 0 in the fourth mask octet.
  const Field fields[] = {
      {&ORB41_CONF_IDENTIDAD, 0, 255, 0},        {&ORB41_CONF_BASE, 0, 65535, 0},
      {&ORB41_CONF_VOLTIOS, 0, 1000000, 0},      {&ORB41_CONF_VOLTIOS_SEC, 0, 600, 0},
      {&ORB41_CONF_AMPERIOS, 1, 20000, 5},       {&ORB41_CONF_AMPERIOS_SEC, 1, 5, 5},
      {&ORB41_CONF_WATIOSHORA, 1, 1000000, 1},   {&ORB41_CONF_PASSWORD, 0, 9999, 0},
      {&ORB41_CONF_IP4_PROPIA, 0, 255, 255},     {&ORB41_CONF_IP4_MASCARA, 0, 255, 0},
      {&ORB41_CONF_IP1_MASCARA, 0, 255, 255},    {&ORB41_CONF_IP2_GATEWAY, 0, 255, 255},
      {&ORB41_CONF_PUERTO_TCP, 0, 65535, 30000}, {&ORB41_CONF_BACKLIGHT, 0, 255, 0},
      {&ORB41_CONF_CONTRAST, 0, 9, 0},
  };
  for (const Field& f : fields) {
    double min = -1, max = -1;
    ui::get_attr(p, *f.control, ui::Attr::kMinValue, min);
    ui::get_attr(p, *f.control, ui::Attr::kMaxValue, max);
    EXPECT_EQ(min, f.min) << "control " << *f.control;
    EXPECT_EQ(max, f.max) << "control " << *f.control;
    EXPECT_EQ(number(p, *f.control), f.initial) << "control " << *f.control;
  }
  // The ring starts at its 9600 entry before any meter value is shown.
  EXPECT_EQ(drv::text_of(p, ORB41_CONF_BAUDIOS), "9600");
  EXPECT_EQ(drv::label_of(p, ORB41_CONF_AMPERIOS), etiqueta(TXT_CORRIENTE_PRIMARIA));
  EXPECT_EQ(drv::label_of(p, ORB41_CONF_GENERADOR), etiqueta(TXT_GENERADOR));
  // The speed and phone texts are hidden at build time.
  EXPECT_FALSE(drv::visible(p, ORB41_CONF_VELOCIDAD));
  EXPECT_FALSE(drv::visible(p, ORB41_CONF_TELEFONO));
  // The panel was never shown, so it is discarded here to leave no panel for the next test.
  ui::discard_panel(p);
}

TEST_F(ConfigurationScreen, ABuilderGivenNoParentSaysWhyAndLeavesNothing) {
  // Snapshot to compare against, showing the failed build leaves no panel behind.
  const auto panels_before = drv::visible_panels();
  ::testing::internal::CaptureStdout();
  // 987654 is passed as the parent, where no panel was created.
  const int rc = Vexa_ORB41_CONFIG_Crear_pantalla(987654, 3);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_LT(rc, 0);
  // The builder prints its negative result on stdout in this exact line.
  EXPECT_EQ(out, "Se viene por Error: " + std::to_string(rc) + "\n");
  EXPECT_EQ(drv::visible_panels(), panels_before);
  EXPECT_TRUE(ui::popup_stack().empty());
}

}  // namespace
