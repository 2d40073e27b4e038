// ORB41.uir and orb41/orb41_uir.h name the same numbers: every control, menu
// and item of the file carries a constant, the header gives each constant
// the number the file gives it, and the header names nothing the file lacks.
// A control's constant starts with its panel's, a menu's or an item's with
// MENU_, so a name tells where its number lies.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kUir = ORB_SOURCE_DIR "/orb41/ORB41.uir";
const std::string kHeader = ORB_SOURCE_DIR "/orb41/orb41_uir.h";

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names of the header and their numbers; `lines` counts its definitions,
// read or not, so that one written in another form does not pass unseen.
std::map<std::string, int> header_names(int& lines) {
  const std::string text = read_text(kHeader);
  const std::regex definition(R"(inline constexpr int (\w+) = (\d+);)");
  std::map<std::string, int> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), definition); it != std::sregex_iterator(); ++it) {
    names[(*it)[1].str()] = std::stoi((*it)[2].str());
  }
  lines = 0;
  for (std::size_t at = text.find("constexpr"); at != std::string::npos; at = text.find("constexpr", at + 1)) ++lines;
  return names;
}

// An entry of the file that has a number: where it is, its number and its
// constant ("" when it has none).
struct Entry {
  std::string where;
  int number;
  std::string constant;
  std::string prefix;  // the constant must start with it
};

void menu_entries(const QJsonArray& items, const std::string& where, std::vector<Entry>& out) {
  for (const auto& v : items) {
    const QJsonObject e = v.toObject();
    if (e.value("separator").toBool()) continue;
    const int number = e.value("number").toInt();
    const std::string name = where + " > " + e.value("name").toString().toStdString();
    out.push_back({name, number, e.value("constant").toString().toStdString(), "MENU_"});
    if (e.contains("items")) menu_entries(e.value("items").toArray(), name, out);
  }
}

// Every panel, control, menu bar, menu and item of the file, panels named
// PANEL_ and their constant.
std::vector<Entry> file_entries() {
  QFile file(QString::fromStdString(kUir));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << kUir;
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  std::vector<Entry> out;
  for (const auto& p : root.value("panels").toArray()) {
    const QJsonObject panel = p.toObject();
    const std::string constant = panel.value("constant").toString().toStdString();
    const std::string where = "panel " + std::to_string(panel.value("number").toInt());
    out.push_back({where, panel.value("number").toInt(), constant.empty() ? "" : "PANEL_" + constant, "PANEL_"});
    for (const auto& c : panel.value("controls").toArray()) {
      const QJsonObject control = c.toObject();
      const int number = control.value("number").toInt();
      out.push_back({where + ", control " + std::to_string(number), number,
                     control.value("constant").toString().toStdString(), constant + "_"});
    }
  }
  for (const auto& b : root.value("menu_bars").toArray()) {
    const QJsonObject bar = b.toObject();
    const std::string where = "menu bar " + std::to_string(bar.value("number").toInt());
    out.push_back({where, bar.value("number").toInt(), bar.value("constant").toString().toStdString(), ""});
    menu_entries(bar.value("menus").toArray(), where, out);
  }
  return out;
}

TEST(PanelFileNames, EveryEntryOfTheFileHasAConstantThatSaysWhereItIs) {
  const std::vector<Entry> entries = file_entries();
  ASSERT_GT(entries.size(), 50u);
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.where);
    EXPECT_FALSE(e.constant.empty());
    EXPECT_EQ(e.constant.rfind(e.prefix, 0), 0u) << e.constant << " does not start with " << e.prefix;
  }
}

TEST(PanelFileNames, TheHeaderGivesEachConstantTheNumberOfTheFile) {
  int lines = 0;
  const std::map<std::string, int> names = header_names(lines);
  std::map<std::string, int> in_file;
  for (const Entry& e : file_entries()) {
    if (e.constant.empty()) continue;
    EXPECT_TRUE(in_file.emplace(e.constant, e.number).second) << e.constant << " twice in the file";
    const auto it = names.find(e.constant);
    if (it == names.end()) {
      ADD_FAILURE() << e.constant << " (" << e.where << ") is not in orb41_uir.h";
    } else {
      EXPECT_EQ(it->second, e.number) << e.constant << " (" << e.where << ")";
    }
  }
  for (const auto& [name, number] : names) {
    EXPECT_TRUE(in_file.count(name) == 1) << name << " = " << number << " names nothing in ORB41.uir";
  }
  EXPECT_EQ(static_cast<std::size_t>(lines), names.size()) << "a definition of orb41_uir.h was not read";
}

}  // namespace
