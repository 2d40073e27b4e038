// Panel files: panels and menu bars described in JSON (docs/panel-files.md),
// built through the same calls a program makes, with their handlers bound by
// the names the program registered.
#include "platform/ui/panel_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>

#include "platform/sys.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/panel_file_keys.h"

namespace plat::ui {

using namespace detail;
using namespace detail::panel_file;

namespace {

// --- Handlers by name ----------------------------------------------------------

template <typename F>
using Names = std::map<std::string, F, std::less<>>;

// Three separate tables, so one name may stand for a control, a panel and a menu handler at once.
struct Handlers {
  Names<CtrlCallback> ctrl;
  Names<PanelCallback> panel;
  Names<MenuCallback> menu;
};

// Created on first use and kept for the life of the program, so registrations outlast any one
// load.
Handlers& handlers() {
  static Handlers h;
  return h;
}

// A null callback removes the name, a second registration of a name replaces it, and removing a
// name that is not there still returns kOk.
template <typename F>
int enter(Names<F>& names, std::string_view name, F callback) {
  if (name.empty()) return fail(kInvalidValue, "a handler needs a name");
  if (callback == nullptr) {
    if (const auto it = names.find(name); it != names.end()) names.erase(it);
  } else {
    names.insert_or_assign(std::string(name), callback);
  }
  return kOk;
}

// std::less<> in Names lets a string_view be looked up without building a string; an unknown name
// gives null.
template <typename F>
F lookup(const Names<F>& names, std::string_view name) {
  const auto it = names.find(name);
  return it == names.end() ? nullptr : it->second;
}

// --- Messages and files -----------------------------------------------------------

std::string quoted(const QString& s) { return "\"" + ss(s) + "\""; }

// What the last failed call said, without the general text of its code.
std::string reason(int code) {
  // The general text of the code is stripped from the front, with its ": ". Example: detail "X: no
  // item" with head "X" gives "no item"; an empty detail or one that is only the head gives the
  // head.
  std::string d = last_error_detail();
  const std::string head = error_text(code);
  if (d.rfind(head, 0) == 0) {
    d.erase(0, head.size());
    if (d.rfind(": ", 0) == 0) d.erase(0, 2);
  }
  return d.empty() ? head : d;
}

// A file as found: a relative name from `base`, and a name that is not there
// as written found again without regard to case in its directory.
QString find_file(const QString& name, const QString& base) {
  // A relative name is joined to base with "/". For the fallback, the directory is listed in name
  // order, so when several entries differ only in case the first wins.
  const QFileInfo info(QDir::isAbsolutePath(name) ? name : base + "/" + name);
  if (info.isFile()) return info.absoluteFilePath();
  const QDir dir = info.absoluteDir();
  // A missing directory means the file is not found; an empty result stands for that.
  if (!dir.exists()) return {};
  const QString wanted = info.fileName();
  for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return dir.absoluteFilePath(entry);
  }
  return {};
}

// --- Reading and building ----------------------------------------------------------

// One panel file, read once for one load. The first failure is kept with
// where in the file it happened; the caller discards what was built.
class Loader {
 public:
  // open must succeed before panel or menu_bar is called; both return a handle (> 0) or the error
  // code kept.
  bool open(const std::string& file);
  int panel(int parent, int number);
  int menu_bar(int panel, int number);
  // code_ stays kOk until the first error, and only that first error is ever kept.
  int code() const { return code_; }
  const std::string& detail() const { return detail_; }

 private:
  bool error(int code, const std::string& what);
  bool check_keys(const QJsonObject& o, bool (*allowed)(const QString&), const char* what);
  bool find_numbered(const char* list, const char* what, int number, QJsonObject& out);
  bool whole(const QJsonValue& v, const QString& key, int& out);
  // A whole number, within its key's range when the key places or sizes
  // something in pixels.
  bool bounded(const QJsonValue& v, const QString& key, int& out);
  // False, with the error, for a list longer than `limit`.
  bool at_most(qsizetype n, int limit, const char* what, const char* of);
  bool flag(const QJsonValue& v, const QString& key, bool& out);
  bool text(const QJsonValue& v, const QString& key, QString& out);
  // The registered handler that `o` names under "callback" (null when it
  // names none); false, with the error, for an unknown name.
  template <typename F>
  bool callback_of(const QJsonObject& o, const Names<F>& names, const char* what, F& out) {
    out = nullptr;
    if (!o.contains("callback")) return true;
    QString name;
    if (!text(o.value("callback"), "callback", name)) return false;
    out = lookup(names, ss(name));
    if (out == nullptr) {
      return error(kHandlerNotFound, std::string(what) + " callback " + quoted(name) + " is not registered");
    }
    return true;
  }
  bool colour_of(const QJsonValue& v, const QString& key, int& out);
  template <std::size_t N>
  bool named(const QJsonValue& v, const QString& key, const EnumName (&names)[N], int& out);
  bool array(const QJsonValue& v, const QString& key, QJsonArray& out);

  // True when `rc` is kOk; else false, with the error, for `key`.
  bool set_ok(int rc, const char* key);
  bool build_panel(int handle, const QJsonObject& o);
  bool apply_panel_attrs(int handle, const QJsonObject& o);
  bool build_controls(int handle, const QJsonObject& o);
  bool build_control(int panel, const QJsonValue& v);
  // The control's kind, its keys checked against it; null, with the error,
  // when either is wrong.
  const KindName* control_kind(const QJsonObject& o);
  bool apply_key(int panel, int control, const Key& key, const QJsonValue& v);
  bool apply_items(int panel, int control, const QJsonValue& v);
  bool apply_table(int panel, int control, const QJsonObject& o);
  bool apply_picture(int panel, int control, const QJsonValue& v);
  bool apply_value(int panel, int control, CtrlKind kind, const QJsonValue& v);
  bool build_menu_bar(int panel, int number, int& handle);
  bool build_entry(int bar, int menu, int depth, const QJsonValue& v);
  bool build_separator(int bar, int menu, const QJsonObject& o);
  bool apply_entry_flags(int bar, int number, const QJsonObject& o);

  // Every message starts with this path.
  std::string file_;  // the path as found, or where it was looked for
  QString dir_;
  QJsonObject root_;
  // Builders append to at_ and restore their saved copy after each child, so a message names only
  // the path down to the failing part.
  std::string at_;      // where in the file the build is, e.g. "panel 1, control 4"
  // Cleared per menu bar, so numbers need to be unique within a bar only.
  std::set<int> used_;  // numbers of the menu bar being built
  int entries_ = 0;     // menus, items and separators of the menu bar being built
  int code_ = kOk;
  std::string detail_;
};

bool Loader::error(int code, const std::string& what) {
  if (code_ == kOk) {
    code_ = code;
    detail_ = file_ + ": " + (at_.empty() ? "" : at_ + ": ") + what;
  }
  return false;
}

bool Loader::open(const std::string& file) {
  file_ = file;
  // A relative name is looked for from the executable's directory, not the working directory.
  const QString path = find_file(qs(file), qs(sys::executable_dir()));
  if (path.isEmpty()) {
    // The message then names the full path looked for.
    file_ = QDir::isAbsolutePath(qs(file)) ? file : sys::executable_dir() + "/" + file;
    return error(kFileError, "not found, nor in another case of its name");
  }
  file_ = ss(path);
  dir_ = QFileInfo(path).absolutePath();
  QByteArray data;
  std::string why;
  if (!read_ui_file(file_, kMaxPanelFileBytes, data, why)) {
    // The size failure is told apart by the text read_ui_file wrote into why.
    if (why.rfind("larger than", 0) == 0) {
      return error(kFileError, "larger than a panel file may be (" + std::to_string(kMaxPanelFileBytes) + " bytes)");
    }
    return error(kFileError, "cannot be read: " + why);
  }
  QJsonParseError parse {};
  const QJsonDocument doc = QJsonDocument::fromJson(data, &parse);
  if (parse.error != QJsonParseError::NoError) {
    const qsizetype at = std::clamp<qsizetype>(parse.offset, 0, data.size());
    const QByteArray before = data.left(at);
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = at - (before.lastIndexOf('\n') + 1) + 1;
    return error(kFileError, "syntax error at line " + std::to_string(line) + ", column " + std::to_string(column) +
                                 " (offset " + std::to_string(parse.offset) + "): " + ss(parse.errorString()));
  }
  if (!doc.isObject()) return error(kFileError, "the file holds no JSON object");
  root_ = doc.object();
  if (!check_keys(
          root_, [](const QString& k) { return known(kFileKeys, k); }, "file"))
    return false;
  // A "panels" or "menu_bars" that is no list counts as 0 here through toArray; find_numbered
  // reports it when it is looked up.
  return at_most(root_.value("panels").toArray().size(), kMaxFilePanels, "panels", "a file") &&
         at_most(root_.value("menu_bars").toArray().size(), kMaxFilePanels, "menu bars", "a file");
}

bool Loader::at_most(qsizetype n, int limit, const char* what, const char* of) {
  if (n <= limit) return true;
  return error(kFileError,
               std::to_string(n) + " " + what + ", more than " + of + " may have (" + std::to_string(limit) + ")");
}

// The first key that allowed refuses stops the check with kInvalidAttribute.
bool Loader::check_keys(const QJsonObject& o, bool (*allowed)(const QString&), const char* what) {
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (!allowed(it.key()))
      return error(kInvalidAttribute, std::string("unknown ") + what + " key " + quoted(it.key()));
  }
  return true;
}

// A file without the list finds nothing and sets no error; the caller then supplies the not-found
// error.
bool Loader::find_numbered(const char* list, const char* what, int number, QJsonObject& out) {
  const QJsonValue all = root_.value(QLatin1String(list));
  if (!all.isUndefined() && !all.isArray()) return error(kFileError, quoted(list) + " is not a list");
  bool found = false;
  // The loop runs past a match so that a second entry with the same number is still caught, and
  // every entry's number is checked on the way.
  for (const QJsonValue v : all.toArray()) {
    int n = 0;
    if (!v.isObject() || !v.toObject().contains("number")) {
      return error(kFileError, std::string("every entry of \"") + list + "\" is an object with a \"number\"");
    }
    if (!whole(v.toObject().value("number"), "number", n)) return false;
    if (n != number) continue;
    if (found) return error(kFileError, std::string(what) + " " + std::to_string(number) + " is there twice");
    found = true;
    out = v.toObject();
  }
  return found;
}

bool Loader::whole(const QJsonValue& v, const QString& key, int& out) {
  const double d = v.toDouble();
  if (!v.isDouble() || d != std::trunc(d) || d < INT_MIN || d > INT_MAX) {
    return error(kInvalidValue, quoted(key) + " is not a whole number");
  }
  out = static_cast<int>(d);
  return true;
}

bool Loader::bounded(const QJsonValue& v, const QString& key, int& out) {
  if (!whole(v, key, out)) return false;
  // A key without a pixel range takes any whole number.
  const PixelRange* r = pixel_range(key);
  if (r == nullptr || (out >= r->lo && out <= r->hi)) return true;
  return error(kInvalidValue, quoted(key) + " " + std::to_string(out) + " is out of the range " +
                                  std::to_string(r->lo) + " to " + std::to_string(r->hi) + " pixels");
}

bool Loader::flag(const QJsonValue& v, const QString& key, bool& out) {
  if (!v.isBool()) return error(kInvalidValue, quoted(key) + " is not true or false");
  out = v.toBool();
  return true;
}

bool Loader::text(const QJsonValue& v, const QString& key, QString& out) {
  if (!v.isString()) return error(kInvalidValue, quoted(key) + " is not a text");
  out = v.toString();
  return true;
}

bool Loader::colour_of(const QJsonValue& v, const QString& key, int& out) {
  // Compiled once and reused. Example: "#FF8000" gives 0xFF8000, that is 16744448; "FF8000" and
  // "#FF80" are refused.
  static const QRegularExpression rgb("^#[0-9A-Fa-f]{6}$");
  if (!v.isString() || !rgb.match(v.toString()).hasMatch()) {
    return error(kInvalidValue, quoted(key) + " is not a colour \"#RRGGBB\"");
  }
  out = v.toString().mid(1).toInt(nullptr, 16);
  return true;
}

template <std::size_t N>
bool Loader::named(const QJsonValue& v, const QString& key, const EnumName (&names)[N], int& out) {
  std::string choices;
  for (const auto& n : names) {
    if (v.toString() == QLatin1String(n.name) && v.isString()) {
      out = n.value;
      return true;
    }
    choices += (choices.empty() ? "\"" : ", \"") + std::string(n.name) + "\"";
  }
  return error(kInvalidValue, quoted(key) + " is none of " + choices);
}

bool Loader::array(const QJsonValue& v, const QString& key, QJsonArray& out) {
  // A value that is not a list is a file error, not kInvalidValue.
  if (!v.isArray()) return error(kFileError, quoted(key) + " is not a list");
  out = v.toArray();
  return true;
}

int Loader::panel(int parent, int number) {
  // at_ is cleared so that the messages of this panel start at the file name.
  at_.clear();
  QJsonObject o;
  if (!find_numbered("panels", "panel", number, o)) {
    // Not finding the panel without an earlier error (such as a malformed "panels") becomes
    // kPanelNotFound.
    if (code_ == kOk) error(kPanelNotFound, "no panel " + std::to_string(number));
    return code_;
  }
  at_ = "panel " + std::to_string(number);
  if (!check_keys(
          o, [](const QString& k) { return known(kPanelKeys, k); }, "panel"))
    return code_;
  QString title;
  int size[2] = {0, 0};
  // Both "top" and "left" default to kAutoCentre; leaving a key out or writing "centre" keeps
  // that.
  int place[2] = {kAutoCentre, kAutoCentre};
  if (o.contains("title") && !text(o.value("title"), "title", title)) return code_;
  const char* size_keys[2] = {"width", "height"};
  for (int i = 0; i < 2; ++i) {
    if (!o.contains(size_keys[i])) {
      error(kFileError, std::string("no \"") + size_keys[i] + "\"");
      return code_;
    }
    if (!bounded(o.value(size_keys[i]), size_keys[i], size[i])) return code_;
  }
  const char* place_keys[2] = {"top", "left"};
  for (int i = 0; i < 2; ++i) {
    const QJsonValue v = o.value(place_keys[i]);
    // Any other text gets its own message; everything else goes to bounded, which rejects
    // non-numbers.
    if (v.isUndefined() || v == QJsonValue("centre")) continue;
    if (v.isString()) {
      error(kInvalidValue, std::string("\"") + place_keys[i] + "\" is neither a whole number nor \"centre\"");
      return code_;
    }
    if (!bounded(v, place_keys[i], place[i])) return code_;
  }
  // make_panel takes top, left, height, width, so the height is size[1] and the width size[0].
  const int handle = make_panel(parent, ss(title), place[0], place[1], size[1], size[0]);
  if (handle < 0) {
    // A negative handle is an error code; its detail is taken from the failed call.
    error(handle, reason(handle));
    return code_;
  }
  if (!build_panel(handle, o)) {
    // A panel that failed midway is discarded, so a failed load leaves no panel behind.
    discard_panel(handle);
    return code_;
  }
  // Again with the menu bar, which makes the window taller.
  if (place[0] == kAutoCentre || place[1] == kAutoCentre) centre_panel(handle);
  return handle;
}

// The message reads "\"key\": " and the failed call's own text.
bool Loader::set_ok(int rc, const char* key) {
  return rc == kOk || error(rc, std::string("\"") + key + "\": " + reason(rc));
}

bool Loader::build_panel(int handle, const QJsonObject& o) {
  // build_menu_bar appends the menu bar to at_, so the panel's place is saved first and put back
  // afterwards.
  const std::string panel_at = at_;
  if (!apply_panel_attrs(handle, o) || !build_controls(handle, o)) return false;
  if (o.contains("menu_bar")) {
    int number = 0;
    int bar = 0;
    if (!whole(o.value("menu_bar"), "menu_bar", number)) return false;
    if (!build_menu_bar(handle, number, bar)) return false;
    at_ = panel_at;
  }
  // Last: a panel callback sees no kDiscard for a load that failed.
  PanelCallback callback = nullptr;
  if (!callback_of(o, handlers().panel, "panel", callback)) return false;
  if (callback != nullptr) install_panel_callback(handle, callback, nullptr);
  return true;
}

bool Loader::apply_panel_attrs(int handle, const QJsonObject& o) {
  if (o.contains("constant")) {
    QString name;
    if (!text(o.value("constant"), "constant", name)) return false;
    // Attributes go in this order: constant name, background colour, then the flags in list order.
    if (!set_ok(set_panel_attr(handle, Attr::kConstantName, ss(name)), "constant")) return false;
  }
  if (o.contains("back_color")) {
    int rgb = 0;
    if (!colour_of(o.value("back_color"), "back_color", rgb)) return false;
    if (!set_ok(set_panel_attr(handle, Attr::kBackColor, rgb), "back_color")) return false;
  }
  const std::pair<const char*, Attr> flags[] = {{"can_minimize", Attr::kCanMinimize},
                                                {"can_maximize", Attr::kCanMaximize},
                                                {"close_item_visible", Attr::kCloseItemVisible},
                                                {"scale_contents_on_resize", Attr::kScaleContentsOnResize}};
  for (const auto& [key, attr] : flags) {
    if (!o.contains(key)) continue;
    bool on = false;
    if (!flag(o.value(key), key, on)) return false;
    // A window's frame belongs to top-level panels only.
    if (!set_ok(set_panel_attr(handle, attr, on ? 1 : 0), key)) return false;
  }
  return true;
}

// The controls, then the panel's attributes that name one of them.
bool Loader::build_controls(int handle, const QJsonObject& o) {
  const std::string panel_at = at_;
  if (o.contains("controls")) {
    QJsonArray controls;
    if (!array(o.value("controls"), "controls", controls)) return false;
    // The count is checked before any control is built.
    if (!at_most(controls.size(), kMaxControls, "controls", "a panel")) return false;
    for (const QJsonValue c : controls) {
      if (!build_control(handle, c)) return false;
      // build_control appends ", control N", so at_ returns to the panel for the next control.
      at_ = panel_at;
    }
  }
  for (const auto& [key, attr] :
       {std::pair {"close_ctrl", Attr::kCloseCtrl}, std::pair {"active_ctrl", Attr::kActiveCtrl}}) {
    if (!o.contains(key)) continue;
    int control = 0;
    // 0 is accepted and means no control; any other number is checked against the controls just
    // built, whatever their order in the file.
    if (!whole(o.value(key), key, control)) return false;
    if (control != 0 && find_ctrl(handle, control) == nullptr) {
      return error(kInvalidControl, std::string("\"") + key + "\": no control " + std::to_string(control));
    }
    if (!set_ok(set_panel_attr(handle, attr, control), key)) return false;
  }
  return true;
}

bool Loader::build_control(int panel, const QJsonValue& v) {
  if (!v.isObject()) return error(kFileError, "a control is not an object");
  const QJsonObject o = v.toObject();
  if (!o.contains("number")) return error(kFileError, "a control has no \"number\"");
  int number = 0;
  if (!whole(o.value("number"), "number", number)) return false;
  // at_ grows before the kind is checked, so kind errors name the control's number.
  at_ += ", control " + std::to_string(number);
  const KindName* kind = control_kind(o);
  if (kind == nullptr) return false;
  QString label;
  int place[2] = {0, 0};
  if (o.contains("label") && !text(o.value("label"), "label", label)) return false;
  if (o.contains("top") && !bounded(o.value("top"), "top", place[0])) return false;
  if (o.contains("left") && !bounded(o.value("left"), "left", place[1])) return false;
  // Label, top and left default to empty, 0 and 0; a negative result from make_ctrl is an error
  // code.
  const int rc = make_ctrl(panel, number, kind->kind, ss(label), place[0], place[1]);
  if (rc < 0) return error(rc, reason(rc));

  // Each phase walks kCtrlKeys in table order and applies only the keys of that phase that the
  // object holds.
  auto apply_phase = [&](Phase phase) {
    for (const Key& key : kCtrlKeys) {
      if (key.phase == phase && o.contains(key.name) && !apply_key(panel, number, key, o.value(key.name))) {
        return false;
      }
    }
    return true;
  };
  // The order is kFirst, kSize, kAfterSize, then items, table, picture and value, then kLast, so a
  // ring's "value" is set after its items exist.
  if (!apply_phase(Phase::kFirst) || !apply_phase(Phase::kSize) || !apply_phase(Phase::kAfterSize)) return false;
  if (o.contains("items") && !apply_items(panel, number, o.value("items"))) return false;
  if (kind->kind == CtrlKind::kTable && !apply_table(panel, number, o)) return false;
  if (o.contains("picture") && !apply_picture(panel, number, o.value("picture"))) return false;
  if (o.contains("value") && !apply_value(panel, number, kind->kind, o.value("value"))) return false;
  if (!apply_phase(Phase::kLast)) return false;
  CtrlCallback callback = nullptr;
  if (!callback_of(o, handlers().ctrl, "control", callback)) return false;
  // The handler is installed last, after the value is set.
  if (callback != nullptr) install_ctrl_callback(panel, number, callback, nullptr);
  return true;
}

const KindName* Loader::control_kind(const QJsonObject& o) {
  if (!o.value("kind").isString()) {
    error(kFileError, "no \"kind\"");
    return nullptr;
  }
  const QString kind_text = o.value("kind").toString();
  const KindName* kind = nullptr;
  // The kind is matched exactly, with case.
  for (const auto& k : kKinds) {
    if (kind_text == QLatin1String(k.name)) kind = &k;
  }
  if (kind == nullptr) {
    error(kInvalidControl, "unknown control kind " + quoted(kind_text));
    return nullptr;
  }
  at_ += " (" + std::string(kind->name) + ")";
  // Every key of the object, "number" and "kind" included, goes through find_key; one that is
  // unknown or not marked for this kind in key->kinds stops the build.
  for (auto it = o.begin(); it != o.end(); ++it) {
    const Key* key = find_key(it.key());
    if (key == nullptr) {
      error(kInvalidAttribute, "unknown attribute " + quoted(it.key()));
      return nullptr;
    }
    if ((key->kinds & bit(kind->kind)) == 0) {
      error(kInvalidAttribute, quoted(it.key()) + " does not apply to a " + kind->name);
      return nullptr;
    }
  }
  return kind;
}

bool Loader::apply_key(int panel, int control, const Key& key, const QJsonValue& v) {
  const QString name = QLatin1String(key.name);
  int rc = kOk;
  int i = 0;
  switch (key.type) {
    // kOwn keys set nothing here.
    case Type::kOwn: return true;
    case Type::kInt:
      if (!bounded(v, name, i)) return false;
      rc = set_attr(panel, control, key.attr, i);
      break;
    case Type::kBool: {
      bool on = false;
      if (!flag(v, name, on)) return false;
      rc = set_attr(panel, control, key.attr, on ? 1 : 0);
      break;
    }
    case Type::kDouble:
      if (!v.isDouble()) return error(kInvalidValue, quoted(name) + " is not a number");
      rc = set_attr(panel, control, key.attr, v.toDouble());
      break;
    case Type::kColour:
      if (!colour_of(v, name, i)) return false;
      rc = set_attr(panel, control, key.attr, i);
      break;
    case Type::kText: {
      QString s;
      if (!text(v, name, s)) return false;
      rc = set_attr(panel, control, key.attr, std::string_view(ss(s)));
      break;
    }
    case Type::kDataType:
      if (!named(v, name, kDataTypes, i)) return false;
      rc = set_attr(panel, control, key.attr, i);
      break;
    case Type::kMode:
      if (!named(v, name, kModes, i)) return false;
      rc = set_attr(panel, control, key.attr, i);
      break;
    case Type::kJustify:
      if (!named(v, name, kJustifies, i)) return false;
      rc = set_attr(panel, control, key.attr, i);
      break;
  }
  // The message is "\"key\": " and the failed call's own text.
  return rc == kOk || error(rc, quoted(name) + ": " + reason(rc));
}

bool Loader::apply_items(int panel, int control, const QJsonValue& v) {
  QJsonArray items;
  if (!array(v, "items", items)) return false;
  // The count is checked before any item is inserted.
  if (!at_most(items.size(), kMaxListItems, "items", "a ring or list box")) return false;
  for (const QJsonValue item : items) {
    const QJsonObject o = item.toObject();
    if (!item.isObject() || !o.value("label").isString() || !o.contains("value")) {
      return error(kFileError, "every item is an object with a \"label\" and a \"value\"");
    }
    for (auto it = o.begin(); it != o.end(); ++it) {
      // "comment" is allowed and ignored.
      if (it.key() != "label" && it.key() != "value" && it.key() != "comment") {
        return error(kInvalidAttribute, "unknown item key " + quoted(it.key()));
      }
    }
    const std::string label = ss(o.value("label").toString());
    const QJsonValue value = o.value("value");
    int rc = kOk;
    // Text stays text, a whole number within int becomes an int, and any other number stays a
    // double. Example: 2 is inserted as int 2, 2.5 and 1e10 as doubles.
    const double d = value.toDouble();
    if (value.isString()) {
      // -1 appends, so items keep the file's order.
      rc = insert_list_item(panel, control, -1, label, std::string_view(ss(value.toString())));
    } else if (value.isDouble() && d == std::trunc(d) && d >= INT_MIN && d <= INT_MAX) {
      rc = insert_list_item(panel, control, -1, label, static_cast<int>(d));
    } else if (value.isDouble()) {
      rc = insert_list_item(panel, control, -1, label, d);
    } else {
      return error(kInvalidValue, "the value of item " + quoted(qs(label)) + " is neither a number nor a text");
    }
    if (rc != kOk) return error(rc, "item " + quoted(qs(label)) + ": " + reason(rc));
  }
  return true;
}

bool Loader::apply_table(int panel, int control, const QJsonObject& o) {
  int rows = 0;
  int columns = 0;
  if (o.contains("rows") && !whole(o.value("rows"), "rows", rows)) return false;
  if (o.contains("columns") && !whole(o.value("columns"), "columns", columns)) return false;
  QJsonArray cells;
  if (o.contains("cells") && !array(o.value("cells"), "cells", cells)) return false;
  // The cells given widen the table as needed.
  rows = std::max(rows, static_cast<int>(cells.size()));
  for (const QJsonValue row : cells) {
    if (!row.isArray()) return error(kFileError, "\"cells\" is not a list of rows");
    columns = std::max(columns, static_cast<int>(row.toArray().size()));
  }
  // Only "rows" or "columns" can be negative here, since list sizes never are.
  if (rows < 0 || columns < 0) return error(kInvalidValue, "a table cannot have fewer than 0 rows or columns");
  // Past a limit this names the rows, columns or cells that are too many.
  int rc = insert_table_rows(panel, control, -1, rows);
  if (rc == kOk) rc = insert_table_columns(panel, control, -1, columns);
  if (rc != kOk) return error(rc, reason(rc));
  for (int r = 0; r < cells.size(); ++r) {
    const QJsonArray row = cells.at(r).toArray();
    for (int c = 0; c < row.size(); ++c) {
      if (!row.at(c).isString())
        return error(kInvalidValue, "cell " + std::to_string(r) + ", " + std::to_string(c) + " is not a text");
      // A cell that is not text stops the load, with the cells before it already filled in.
      set_table_cell(panel, control, r, c, ss(row.at(c).toString()));
    }
  }
  return true;
}

bool Loader::apply_picture(int panel, int control, const QJsonValue& v) {
  QString name;
  if (!text(v, "picture", name)) return false;
  // Pictures are looked for beside the panel file.
  const QString path = find_file(name, dir_);
  if (path.isEmpty()) return error(kFileError, "picture " + quoted(name) + " not found");
  const int rc = display_image_file(panel, control, ss(path));
  return rc == kOk || error(rc, "picture " + reason(rc));
}

bool Loader::apply_value(int panel, int control, CtrlKind kind, const QJsonValue& v) {
  int rc = kOk;
  switch (kind) {
    // Numeric and slide controls take a number; LED, check box and binary switch take true or
    // false, sent as 1 or 0.
    case CtrlKind::kNumeric:
    case CtrlKind::kSlide:
      if (!v.isDouble()) return error(kInvalidValue, "\"value\" is not a number");
      rc = set_ctrl_val(panel, control, v.toDouble());
      break;
    case CtrlKind::kLed:
    case CtrlKind::kCheckBox:
    case CtrlKind::kBinarySwitch: {
      bool on = false;
      if (!flag(v, "value", on)) return false;
      rc = set_ctrl_val(panel, control, on ? 1 : 0);
      break;
    }
    case CtrlKind::kRing:
    case CtrlKind::kListBox:
      // Rings and list boxes take either a text or a number; every other kind takes a text.
      if (v.isString()) {
        rc = set_ctrl_val(panel, control, std::string_view(ss(v.toString())));
      } else if (v.isDouble()) {
        rc = set_ctrl_val(panel, control, v.toDouble());
      } else {
        return error(kInvalidValue, "\"value\" is neither a number nor a text");
      }
      break;
    default: {
      QString s;
      if (!text(v, "value", s)) return false;
      rc = set_ctrl_val(panel, control, std::string_view(ss(s)));
      break;
    }
  }
  return rc == kOk || error(rc, "\"value\": " + reason(rc));
}

int Loader::menu_bar(int panel, int number) {
  // Cleared so that messages start at "menu bar N"; from a panel load at_ holds the panel instead.
  at_.clear();
  int handle = 0;
  if (!build_menu_bar(panel, number, handle)) return code_;
  return handle;
}

bool Loader::build_menu_bar(int panel, int number, int& handle) {
  QJsonObject o;
  if (!find_numbered("menu_bars", "menu bar", number, o)) {
    if (code_ == kOk) error(kInvalidMenu, "no menu bar " + std::to_string(number));
    return false;
  }
  // Within a panel load this is appended to "panel N".
  at_ += (at_.empty() ? "" : ", ") + std::string("menu bar ") + std::to_string(number);
  if (!check_keys(
          o, [](const QString& k) { return known(kMenuBarKeys, k); }, "menu bar"))
    return false;
  QJsonArray menus;
  if (o.contains("menus") && !array(o.value("menus"), "menus", menus)) return false;
  // Reset per bar: numbers and the entry count are kept per menu bar.
  used_.clear();
  entries_ = 0;
  handle = make_menu_bar(panel);
  // A negative handle is an error code.
  if (handle < 0) return error(handle, reason(handle));
  const std::string bar_at = at_;
  for (const QJsonValue menu : menus) {
    if (!build_entry(handle, 0, 1, menu)) {
      // A bar that failed midway is discarded before it is ever attached.
      discard_menu_bar(handle);
      return false;
    }
    at_ = bar_at;
  }
  // Attached only once every entry is built; attach_menu_bar discards any other bar the panel had.
  attach_menu_bar(handle);
  return true;
}

bool Loader::build_entry(int bar, int menu, int depth, const QJsonValue& v) {
  if (!v.isObject()) return error(kFileError, "a menu or item is not an object");
  // Counted before the separator test, so separators count against the limit as well.
  if (++entries_ > kMaxMenuEntries) {
    return error(kFileError,
                 "more menus, items and separators than a menu bar may have (" + std::to_string(kMaxMenuEntries) + ")");
  }
  const QJsonObject o = v.toObject();
  // A separator object needs no "number".
  if (o.contains("separator")) return build_separator(bar, menu, o);
  if (!o.contains("number")) return error(kFileError, "a menu or item has no \"number\"");
  int number = 0;
  if (!whole(o.value("number"), "number", number)) return false;
  // An object with "items" is a menu, even with an empty list; any other is an item.
  const bool is_menu = o.contains("items");
  at_ += (is_menu ? ", menu " : ", item ") + std::to_string(number);
  if (!check_keys(
          o, [](const QString& k) { return known(kEntryKeys, k); }, "menu"))
    return false;
  // Duplicate numbers within one bar are caught here, before make_menu or make_menu_item is
  // called.
  if (!used_.insert(number).second) return error(kInvalidMenu, "number " + std::to_string(number) + " is used twice");
  QString name;
  if (o.contains("name") && !text(o.value("name"), "name", name)) return false;
  if (is_menu && (o.contains("checked") || o.contains("callback"))) {
    return error(kInvalidAttribute, "a menu has no \"checked\" or \"callback\"; its items have");
  }
  // Top-level menus are at depth 1, and a menu deeper than kMaxMenuDepth is refused; items are not
  // limited by depth.
  if (is_menu && depth > kMaxMenuDepth) {
    return error(kFileError,
                 "menus nested deeper than a menu bar may have them (" + std::to_string(kMaxMenuDepth) + ")");
  }
  int rc = is_menu ? make_menu(bar, menu, number, ss(name)) : make_menu_item(bar, menu, number, ss(name));
  if (rc != kOk) return error(rc, reason(rc));
  if (is_menu) {
    QJsonArray items;
    if (!array(o.value("items"), "items", items)) return false;
    const std::string menu_at = at_;
    for (const QJsonValue item : items) {
      if (!build_entry(bar, number, depth + 1, item)) return false;
      at_ = menu_at;
    }
  }
  // Flags are set after the menu's children exist; a dimmed menu makes pick refuse every item
  // below it.
  if (!apply_entry_flags(bar, number, o)) return false;
  MenuCallback callback = nullptr;
  if (!callback_of(o, handlers().menu, "menu", callback)) return false;
  // The handler is installed last, once the entry is complete.
  if (callback != nullptr) install_menu_callback(bar, number, callback, nullptr);
  return true;
}

bool Loader::build_separator(int bar, int menu, const QJsonObject& o) {
  // Only the value true makes a separator; false or any other value is refused.
  if (o.value("separator") != QJsonValue(true)) return error(kInvalidValue, "\"separator\" is not true");
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (it.key() != "separator" && it.key() != "comment") {
      return error(kInvalidAttribute, "a separator has no " + quoted(it.key()));
    }
  }
  const int rc = make_menu_separator(bar, menu);
  return rc == kOk || error(rc, reason(rc));
}

bool Loader::apply_entry_flags(int bar, int number, const QJsonObject& o) {
  // "checked" never reaches here for a menu, since build_entry already refused it.
  for (const auto& [key, attr] : {std::pair {"checked", MenuAttr::kChecked}, std::pair {"dimmed", MenuAttr::kDimmed}}) {
    bool on = false;
    if (!o.contains(key)) continue;
    if (!flag(o.value(key), key, on)) return false;
    const int rc = set_menu_bar_attr(bar, number, attr, on ? 1 : 0);
    if (rc != kOk) return error(rc, reason(rc));
  }
  return true;
}

}  // namespace

// A null callback removes the name from the table.
int register_ctrl_callback(std::string_view name, CtrlCallback callback) {
  return enter(handlers().ctrl, name, callback);
}

int register_panel_callback(std::string_view name, PanelCallback callback) {
  return enter(handlers().panel, name, callback);
}

int register_menu_callback(std::string_view name, MenuCallback callback) {
  return enter(handlers().menu, name, callback);
}

int load_panel(int parent, const std::string& file, int panel_number) {
  // Loading a panel needs the library initialised; load_menu_bar checks only that the panel
  // exists.
  if (!initialised()) return fail(kNotInitialised);
  // Parent 0 means a top-level panel; any other parent must exist.
  if (parent != 0 && find_panel(parent) == nullptr) return fail(kInvalidPanel, "parent " + std::to_string(parent));
  Loader loader;
  // A result above 0 is the handle; anything else is recorded through fail with the loader's code
  // and detail.
  const int rc = loader.open(file) ? loader.panel(parent, panel_number) : loader.code();
  return rc > 0 ? rc : fail(loader.code(), loader.detail());
}

int load_menu_bar(int panel, const std::string& file, int number) {
  if (find_panel(panel) == nullptr) return fail(kInvalidPanel);
  Loader loader;
  const int rc = loader.open(file) ? loader.menu_bar(panel, number) : loader.code();
  return rc > 0 ? rc : fail(loader.code(), loader.detail());
}

}  // namespace plat::ui
