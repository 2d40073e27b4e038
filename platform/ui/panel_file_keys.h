// What a panel file may say (docs/panel-files.md): its kinds of control, the
// keys of its objects, and the values and ranges those keys take. For the
// panel file loader only.
#pragma once

#include <QLatin1String>
#include <QString>
#include <cstddef>

#include "platform/ui/ui.h"

namespace plat::ui::detail::panel_file {

// Pairs a kind name as written in a panel file with the control kind it selects.
struct KindName {
  const char* name;
  CtrlKind kind;
};

// Each of the sixteen kinds listed here has exactly one name, matched as written, so "list_box"
// and "listbox" are not the same name.
inline constexpr KindName kKinds[] = {
    {"numeric", CtrlKind::kNumeric},
    {"string", CtrlKind::kString},
    {"text_message", CtrlKind::kTextMsg},
    {"command_button", CtrlKind::kCommandButton},
    {"led", CtrlKind::kLed},
    {"ring", CtrlKind::kRing},
    {"list_box", CtrlKind::kListBox},
    {"check_box", CtrlKind::kCheckBox},
    {"binary_switch", CtrlKind::kBinarySwitch},
    {"slide", CtrlKind::kSlide},
    {"picture", CtrlKind::kPicture},
    {"decoration", CtrlKind::kDecoration},
    {"table", CtrlKind::kTable},
    {"text_box", CtrlKind::kTextBox},
    {"timer", CtrlKind::kTimer},
    {"graph", CtrlKind::kGraph},
};

// Like KindName, but maps a word in the file to a plain int constant, for keys whose value is one
// of a few fixed words.
struct EnumName {
  const char* name;
  int value;
};

// The data type names give signedness and width in bits: "uint16" selects kUShort, and "float"
// selects kFloat.
inline constexpr EnumName kDataTypes[] = {{"int8", kChar}, {"uint8", kUChar}, {"int16", kShort}, {"uint16", kUShort},
                                          {"int32", kInt}, {"uint32", kUInt}, {"float", kFloat}, {"double", kDouble}};
// These are the only three words a "mode" key may take.
inline constexpr EnumName kModes[] = {{"normal", kNormal}, {"indicator", kIndicator}, {"hot", kHot}};
// "centre" is spelled as here, and "center" matches no entry in this table.
inline constexpr EnumName kJustifies[] = {
    {"left", kLeftJustified}, {"centre", kCentreJustified}, {"right", kRightJustified}};

// The type a key's value must have: kInt, kBool, kDouble, kColour and kText are plain values,
// while kDataType, kMode and kJustify are the types of the data_type, mode and text_justify rows
// and take a word from the EnumName tables above.
enum class Type { kOwn, kInt, kBool, kDouble, kColour, kText, kDataType, kMode, kJustify };
// Keys are applied in this order whatever their order in the file, so that
// e.g. a data type holds before the value and a size before the label's place.
enum class Phase { kOwn, kFirst, kSize, kAfterSize, kLast };

// Turns a kind into its bit in a mask of kinds, so every CtrlKind value must stay below the bit
// width of unsigned for the masks below to hold it.
constexpr unsigned bit(CtrlKind k) { return 1u << static_cast<unsigned>(k); }
// All bits set, so the key applies to every kind, the timer included.
inline constexpr unsigned kAny = ~0u;
// Every kind but the timer, which has no size, colour or visibility keys here.
inline constexpr unsigned kWidgets = ~bit(CtrlKind::kTimer);
// These are the kinds that carry a label placed by the label_* keys; text messages, command
// buttons, check boxes, decorations and timers are left out.
inline constexpr unsigned kLabelled = bit(CtrlKind::kNumeric) | bit(CtrlKind::kString) | bit(CtrlKind::kLed) |
                                      bit(CtrlKind::kRing) | bit(CtrlKind::kListBox) | bit(CtrlKind::kBinarySwitch) |
                                      bit(CtrlKind::kSlide) | bit(CtrlKind::kPicture) | bit(CtrlKind::kTable) |
                                      bit(CtrlKind::kTextBox) | bit(CtrlKind::kGraph);
// Kinds whose font, point size, boldness and text colours the text_* keys set.
inline constexpr unsigned kTexts = bit(CtrlKind::kNumeric) | bit(CtrlKind::kString) | bit(CtrlKind::kTextMsg) |
                                   bit(CtrlKind::kCommandButton) | bit(CtrlKind::kRing) | bit(CtrlKind::kListBox) |
                                   bit(CtrlKind::kCheckBox) | bit(CtrlKind::kBinarySwitch) | bit(CtrlKind::kTable) |
                                   bit(CtrlKind::kTextBox);
// Kinds that accept a "value" key; command buttons, pictures, decorations, tables, timers and
// graphs do not.
inline constexpr unsigned kValued = bit(CtrlKind::kNumeric) | bit(CtrlKind::kString) | bit(CtrlKind::kTextMsg) |
                                    bit(CtrlKind::kLed) | bit(CtrlKind::kRing) | bit(CtrlKind::kListBox) |
                                    bit(CtrlKind::kCheckBox) | bit(CtrlKind::kBinarySwitch) | bit(CtrlKind::kSlide) |
                                    bit(CtrlKind::kTextBox);
// The two kinds that take an "items" key.
inline constexpr unsigned kLists = bit(CtrlKind::kRing) | bit(CtrlKind::kListBox);
// The kinds that take a shortcut_key.
inline constexpr unsigned kButtons =
    bit(CtrlKind::kCommandButton) | bit(CtrlKind::kCheckBox) | bit(CtrlKind::kBinarySwitch);
// Single-kind masks that keep the rows below short and combine with |, as in kNumeric | kSlide for
// min_value.
inline constexpr unsigned kNumeric = bit(CtrlKind::kNumeric);
inline constexpr unsigned kSlide = bit(CtrlKind::kSlide);
inline constexpr unsigned kGraph = bit(CtrlKind::kGraph);
inline constexpr unsigned kTable = bit(CtrlKind::kTable);

// One row of kCtrlKeys: the key's name, the type of its value, the kinds it applies to, the phase
// it is applied in, and the attribute it names.
struct Key {
  const char* name;
  Type type;
  unsigned kinds;  // the kinds of control the key applies to
  // Orders this key against the others, as Phase describes, independent of where it sits in the
  // file.
  Phase phase;
  Attr attr;
};

// find_key returns the first row with a given name, so each name may appear only once. A key
// applies to a control only when the control's bit is set in the key's kinds. For example,
// "increment" has kinds kNumeric, so it does not apply to a slide, although "min_value" does.
inline constexpr Key kCtrlKeys[] = {
    {"number", Type::kOwn, kAny, Phase::kOwn, Attr::kTitle},
    {"kind", Type::kOwn, kAny, Phase::kOwn, Attr::kTitle},
    {"comment", Type::kOwn, kAny, Phase::kOwn, Attr::kTitle},
    {"label", Type::kOwn, kAny, Phase::kOwn, Attr::kTitle},
    {"top", Type::kOwn, kAny, Phase::kOwn, Attr::kTitle},
    {"left", Type::kOwn, kAny, Phase::kOwn, Attr::kTitle},
    {"value", Type::kOwn, kValued, Phase::kOwn, Attr::kTitle},
    {"items", Type::kOwn, kLists, Phase::kOwn, Attr::kTitle},
    {"picture", Type::kOwn, bit(CtrlKind::kPicture), Phase::kOwn, Attr::kTitle},
    {"rows", Type::kOwn, kTable, Phase::kOwn, Attr::kTitle},
    {"columns", Type::kOwn, kTable, Phase::kOwn, Attr::kTitle},
    {"cells", Type::kOwn, kTable, Phase::kOwn, Attr::kTitle},
    {"callback", Type::kOwn, kAny, Phase::kOwn, Attr::kTitle},

    {"constant", Type::kText, kAny, Phase::kFirst, Attr::kConstantName},
    {"visible", Type::kBool, kWidgets, Phase::kFirst, Attr::kVisible},
    {"dimmed", Type::kBool, kWidgets, Phase::kFirst, Attr::kDimmed},
    {"mode", Type::kMode, kWidgets & ~bit(CtrlKind::kDecoration), Phase::kFirst, Attr::kCtrlMode},
    {"data_type", Type::kDataType, kNumeric, Phase::kFirst, Attr::kDataType},
    {"min_value", Type::kDouble, kNumeric | kSlide, Phase::kFirst, Attr::kMinValue},
    {"max_value", Type::kDouble, kNumeric | kSlide, Phase::kFirst, Attr::kMaxValue},
    {"increment", Type::kDouble, kNumeric, Phase::kFirst, Attr::kIncrement},
    {"precision", Type::kInt, kNumeric | kSlide, Phase::kFirst, Attr::kPrecision},
    {"text_font", Type::kText, kTexts, Phase::kFirst, Attr::kTextFont},
    {"text_point_size", Type::kInt, kTexts, Phase::kFirst, Attr::kTextPointSize},
    {"text_bold", Type::kBool, kTexts, Phase::kFirst, Attr::kTextBold},
    {"text_color", Type::kColour, kTexts, Phase::kFirst, Attr::kTextColor},
    {"text_bg_color", Type::kColour, kTexts, Phase::kFirst, Attr::kTextBgColor},
    {"back_color", Type::kColour, kWidgets, Phase::kFirst, Attr::kBackColor},
    {"frame_color", Type::kColour, kWidgets, Phase::kFirst, Attr::kFrameColor},
    {"text_justify", Type::kJustify, kNumeric | bit(CtrlKind::kString) | bit(CtrlKind::kTextMsg), Phase::kFirst,
     Attr::kTextJustify},
    {"max_entry_length", Type::kInt, bit(CtrlKind::kString), Phase::kFirst, Attr::kMaxEntryLength},
    {"password_mode", Type::kBool, kNumeric | bit(CtrlKind::kString), Phase::kFirst, Attr::kPasswordMode},
    {"on_color", Type::kColour, bit(CtrlKind::kLed) | bit(CtrlKind::kBinarySwitch), Phase::kFirst, Attr::kOnColor},
    {"off_color", Type::kColour, bit(CtrlKind::kLed) | bit(CtrlKind::kBinarySwitch), Phase::kFirst, Attr::kOffColor},
    {"on_text", Type::kText, bit(CtrlKind::kBinarySwitch), Phase::kFirst, Attr::kOnText},
    {"off_text", Type::kText, bit(CtrlKind::kBinarySwitch), Phase::kFirst, Attr::kOffText},
    {"fill_color", Type::kColour, kSlide, Phase::kFirst, Attr::kFillColor},
    {"x_name", Type::kText, kGraph, Phase::kFirst, Attr::kXName},
    {"y_name", Type::kText, kGraph, Phase::kFirst, Attr::kYName},
    {"plot_bg_color", Type::kColour, kGraph, Phase::kFirst, Attr::kPlotBgColor},
    {"grid_color", Type::kColour, kGraph, Phase::kFirst, Attr::kGridColor},
    {"x_autoscale", Type::kBool, kGraph, Phase::kFirst, Attr::kXAutoscale},
    {"y_autoscale", Type::kBool, kGraph, Phase::kFirst, Attr::kYAutoscale},
    {"refresh_graph", Type::kBool, kGraph, Phase::kFirst, Attr::kRefreshGraph},
    {"interval", Type::kDouble, bit(CtrlKind::kTimer), Phase::kFirst, Attr::kInterval},

    {"width", Type::kInt, kWidgets, Phase::kSize, Attr::kWidth},
    {"height", Type::kInt, kWidgets, Phase::kSize, Attr::kHeight},

    {"size_to_text", Type::kBool, bit(CtrlKind::kTextMsg), Phase::kAfterSize, Attr::kSizeToText},
    {"label_visible", Type::kBool, kLabelled, Phase::kAfterSize, Attr::kLabelVisible},
    {"label_top", Type::kInt, kLabelled, Phase::kAfterSize, Attr::kLabelTop},
    {"label_left", Type::kInt, kLabelled, Phase::kAfterSize, Attr::kLabelLeft},
    {"digital_display_visible", Type::kBool, kSlide, Phase::kAfterSize, Attr::kDigitalDisplayVisible},
    {"dig_disp_top", Type::kInt, kSlide, Phase::kAfterSize, Attr::kDigDispTop},
    {"dig_disp_left", Type::kInt, kSlide, Phase::kAfterSize, Attr::kDigDispLeft},
    {"dig_disp_width", Type::kInt, kSlide, Phase::kAfterSize, Attr::kDigDispWidth},
    {"dig_disp_height", Type::kInt, kSlide, Phase::kAfterSize, Attr::kDigDispHeight},

    {"enabled", Type::kBool, bit(CtrlKind::kTimer), Phase::kLast, Attr::kEnabled},
    {"shortcut_key", Type::kText, kButtons, Phase::kLast, Attr::kShortcutKey},
};

// Scans kCtrlKeys in order with a case-sensitive comparison. It returns a pointer into the static
// table, valid for the whole run, or nullptr for a name that is not a control key, such as "Width"
// or "title".
inline const Key* find_key(const QString& name) {
  for (const Key& k : kCtrlKeys) {
    if (name == QLatin1String(k.name)) return &k;
  }
  return nullptr;
}

// Panel keys.
inline constexpr const char* kPanelKeys[] = {"number",       "comment",      "constant",
                                             "title",        "top",          "left",
                                             "width",        "height",       "back_color",
                                             "can_minimize", "can_maximize", "close_item_visible",
                                             "close_ctrl",   "active_ctrl",  "scale_contents_on_resize",
                                             "callback",     "menu_bar",     "controls"};
// Keys allowed on a menu bar object.
inline constexpr const char* kMenuBarKeys[] = {"number", "comment", "constant", "menus"};
// Keys allowed on an entry of a menu bar.
inline constexpr const char* kEntryKeys[] = {"number",  "comment", "constant", "name",
                                             "checked", "dimmed",  "callback", "items"};
// Keys allowed at the top level of a panel file, outside any panel or menu bar.
inline constexpr const char* kFileKeys[] = {"comment", "panels", "menu_bars"};

// Takes the array by reference so that N is deduced, which lets any of the key lists above be
// passed without a separate length.
template <std::size_t N>
inline bool known(const char* const (&names)[N], const QString& key) {
  // Exact, case-sensitive comparison, so an empty key or one cased differently from the list
  // returns false.
  for (const char* n : names) {
    if (key == QLatin1String(n)) return true;
  }
  return false;
}

// The range of a key that places or sizes something in pixels.
struct PixelRange {
  // A row with fewer than six names has its remaining slots set to nullptr by aggregate
  // initialisation; pixel_range skips those slots.
  const char* keys[6];
  int lo;
  int hi;
};

// Sizes start at 0, while positions may go negative down to -kMaxPixelPosition. For example,
// "label_left" of -5 lies inside the second row's range, but "width" of -5 is below the first
// row's lo of 0.
inline constexpr PixelRange kPixelRanges[] = {
    {{"width", "height", "dig_disp_width", "dig_disp_height"}, 0, kMaxPixelSize},
    {{"top", "left", "label_top", "label_left", "dig_disp_top", "dig_disp_left"},
     -kMaxPixelPosition,
     kMaxPixelPosition},
    {{"text_point_size"}, 0, kMaxTextPixels},
};

// Returns the first row that names the key, or nullptr for a key not measured in pixels, such as
// "precision" or "interval".
inline const PixelRange* pixel_range(const QString& key) {
  for (const PixelRange& r : kPixelRanges) {
    for (const char* k : r.keys) {
      // The nullptr test comes first because the padding slots of keys are null and must not be
      // turned into a QLatin1String for comparison.
      if (k != nullptr && key == QLatin1String(k)) return &r;
    }
  }
  return nullptr;
}

}  // namespace plat::ui::detail::panel_file
