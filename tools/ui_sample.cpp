// Opens a panel that holds one control of every kind, so that a reviewer can
// look at the run time's widgets:
//   ui_sample [--screenshot FILE]   (with --screenshot it saves the panel as a
//                                    PNG and ends)
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ui/graph.h"
#include "platform/ui/print.h"
#include "platform/ui/ui.h"

namespace ui = plat::ui;

namespace {

// Ends the event loop with code 0 only on a commit event; every other event passes through with 0.
int on_exit(int, int, int event, void*, int, int) {
  if (event == ui::kCommit) ui::quit_user_interface(0);
  return 0;
}

// Builds the sample panel: one or more controls of each kind, each with a value or attribute set
// so that it shows something, then gives back the panel's handle for main to display.
int build() {
  const int p = ui::new_panel(0, "All control kinds", ui::kAutoCentre, ui::kAutoCentre, 420, 640);
  ui::set_panel_attr(p, ui::Attr::kBackColor, 0xC0C0C0);

  const int num = ui::new_ctrl(p, ui::CtrlKind::kNumeric, "Numeric", 30, 20);
  // The float data type keeps the decimals of 230.45 on screen.
  ui::set_attr(p, num, ui::Attr::kDataType, ui::kFloat);
  ui::set_ctrl_val(p, num, 230.45);
  const int ind = ui::new_ctrl(p, ui::CtrlKind::kNumeric, "Indicator", 80, 20);
  // Indicator mode makes this numeric read-only, unlike the one above.
  ui::set_attr(p, ind, ui::Attr::kCtrlMode, ui::kIndicator);
  ui::set_attr(p, ind, ui::Attr::kFrameColor, 0xFF0000);
  ui::set_ctrl_val(p, ind, 49.98);
  const int str = ui::new_ctrl(p, ui::CtrlKind::kString, "String", 130, 20);
  ui::set_ctrl_val(p, str, "192.168.1.10");
  const int pwd = ui::new_ctrl(p, ui::CtrlKind::kString, "Password", 180, 20);
  // Password mode hides "secret" as it is typed and shown.
  ui::set_attr(p, pwd, ui::Attr::kPasswordMode, 1);
  ui::set_ctrl_val(p, pwd, "secret");

  const int ring = ui::new_ctrl(p, ui::CtrlKind::kRing, "Ring", 230, 20);
  // Each item's label is the rate as text and its value the rate itself, so setting the ring's
  // value to 9600 selects the "9600" item.
  for (int rate : {1200, 2400, 4800, 9600, 19200}) ui::insert_list_item(p, ring, -1, std::to_string(rate), rate);
  ui::set_ctrl_val(p, ring, 9600);
  const int list = ui::new_ctrl(p, ui::CtrlKind::kListBox, "List box", 280, 20);
  // The list box's items all carry the value 0; only their labels differ.
  for (const char* t : {"datos_server", "clientes", "facturas"}) ui::insert_list_item(p, list, -1, t, 0);

  const int msg = ui::new_ctrl(p, ui::CtrlKind::kTextMsg, "Text message", 10, 170);
  ui::set_attr(p, msg, ui::Attr::kTextBold, 1);
  ui::set_attr(p, msg, ui::Attr::kTextPointSize, 14);
  const int led = ui::new_ctrl(p, ui::CtrlKind::kLed, "Alarm", 40, 170);
  ui::set_ctrl_val(p, led, 1);
  const int check = ui::new_ctrl(p, ui::CtrlKind::kCheckBox, "RL 0", 70, 170);
  ui::set_ctrl_val(p, check, 1);
  const int sw = ui::new_ctrl(p, ui::CtrlKind::kBinarySwitch, "Switch", 120, 170);
  ui::set_attr(p, sw, ui::Attr::kOffText, "JBus");
  ui::set_attr(p, sw, ui::Attr::kOnText, "ModBus");
  const int slide = ui::new_ctrl(p, ui::CtrlKind::kSlide, "%", 170, 170);
  ui::set_attr(p, slide, ui::Attr::kMaxValue, 100.0);
  ui::set_attr(p, slide, ui::Attr::kFillColor, 0xFF0000);
  ui::set_attr(p, slide, ui::Attr::kDigitalDisplayVisible, 1);
  ui::set_ctrl_val(p, slide, 37.5);
  // A decoration with an empty label, sized to 110 by 140 with width and height set after it is
  // made.
  const int deco = ui::new_ctrl(p, ui::CtrlKind::kDecoration, "", 160, 160);
  ui::set_attr(p, deco, ui::Attr::kWidth, 110);
  ui::set_attr(p, deco, ui::Attr::kHeight, 140);
  const int pic = ui::new_ctrl(p, ui::CtrlKind::kPicture, "Picture", 330, 170);
  ui::set_attr(p, pic, ui::Attr::kWidth, 48);
  ui::set_attr(p, pic, ui::Attr::kHeight, 48);
  ui::display_image_file(p, pic, "phone_a.ico");

  const int graph = ui::new_ctrl(p, ui::CtrlKind::kGraph, "Graph", 30, 300);
  ui::set_attr(p, graph, ui::Attr::kWidth, 320);
  ui::set_attr(p, graph, ui::Attr::kHeight, 180);
  ui::set_attr(p, graph, ui::Attr::kYName, "P (kW), Q (kvar), S (kVA)");
  // Two 50-point series: a cycles 10 to 16 by i % 7, b runs over 5 to 15 by (3i) % 11; at i = 4, a
  // is 14 and b is 5 + 12 % 11 = 6.
  double a[50], b[50];
  for (int i = 0; i < 50; ++i) {
    a[i] = 10 + i % 7;
    b[i] = 5 + (i * 3) % 11;
  }
  ui::plot_y(p, graph, a, 50, 0xFF0000);
  ui::plot_y(p, graph, b, 50, 0x008000);

  const int table = ui::new_ctrl(p, ui::CtrlKind::kTable, "Table", 240, 300);
  // Two columns and two rows; only the first row is filled, leaving the second row empty.
  ui::insert_table_columns(p, table, -1, 2);
  ui::insert_table_rows(p, table, -1, 2);
  ui::set_table_cell(p, table, 0, 0, "kWh+");
  ui::set_table_cell(p, table, 0, 1, "1.25");
  const int box = ui::new_ctrl(p, ui::CtrlKind::kTextBox, "Text box", 240, 520);
  ui::set_attr(p, box, ui::Attr::kWidth, 100);
  ui::set_ctrl_val(p, box, "AT&W0\nATZ0");

  const int exit = ui::new_ctrl(p, ui::CtrlKind::kCommandButton, "Exit", 380, 20);
  ui::install_ctrl_callback(p, exit, on_exit, nullptr);
  // Closing the window counts as the Exit button, so it also reaches on_exit.
  ui::set_panel_attr(p, ui::Attr::kCloseCtrl, exit);
  ui::new_ctrl(p, ui::CtrlKind::kTimer, "", 0, 0);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (ui::init(argc, argv) != ui::kOk) return 1;
  const int panel = build();
  ui::display_panel(panel);
  int rc = 0;
  // Only exactly "--screenshot FILE" saves an image; any other arguments open the panel
  // interactively.
  if (argc == 3 && std::strcmp(argv[1], "--screenshot") == 0) {
    // Handles pending events 20 times so that the panel is drawn before it is saved.
    for (int i = 0; i < 20; ++i) ui::process_system_events();
    if (ui::save_panel_image(panel, argv[2]) != ui::kOk) {
      // Qt says no more than that the image was not written.
      std::fprintf(stderr,
                   "ui_sample: cannot write the image %s: its directory must exist and be writable, "
                   "and its name end in an image format such as .png\n",
                   argv[2]);
      rc = 1;
    }
  } else {
    // Runs until on_exit quits with 0.
    rc = ui::run_user_interface();
  }
  // Reached on both paths, so the run time is shut down after either a screenshot or an
  // interactive session.
  ui::shutdown();
  return rc;
}
