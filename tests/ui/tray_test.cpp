/*
 * Tests the tray icon API through its public calls: fresh integer handles, images looked up by
 * name relative to the current directory, menus numbered from 1 with separators, and events passed
 * to a callback. Callbacks append (icon, event, item) to g_calls, which SetUp clears. SetUp also
 * writes a green icon, a red icon and a non-image file into a temporary directory. Tests that use
 * names relative to that directory switch into it with CwdGuard. TearDown removes every icon still
 * installed, so each test starts with icons() empty.
 */
#include "platform/ui/tray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QSize>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/bounded_call.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace plat::tray;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Call = std::tuple<int, int, int>;
// Every callback invocation, in order. It is global because record and remove_self are plain
// functions passed as callbacks.
std::vector<Call> g_calls;

int record(int icon, int event, int item) {
  g_calls.emplace_back(icon, event, item);
  return 0;
}

// Records the call before removing the icon, so the call is still logged even though its handle is
// then gone.
int remove_self(int icon, int event, int item) {
  record(icon, event, item);
  remove_icon(icon);
  return 0;
}

// Puts the working directory back however the test ends.
class CwdGuard {
 public:
  // The old directory is saved before the change and restored in the destructor, so a failed
  // ASSERT that returns early still restores it. Copying is deleted so the restore happens exactly
  // once.
  explicit CwdGuard(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CwdGuard() { std::filesystem::current_path(saved_); }
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  std::filesystem::path saved_;
};

// A 16 by 16 solid colour image saved as ICO. The ASSERT returns only from this helper, not from
// the calling test.
void write_ico(const std::string& path, QColor colour) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(QString::fromStdString(path), "ICO")) << path;
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    write_ico(dir_.file("green.ico"), Qt::green);
    write_ico(dir_.file("red.ico"), Qt::red);
    // This file exists but is not an image, so a load failure is tested separately from a missing
    // file.
    orbtest::write_file(dir_.file("broken.ico"), "not an image at all");
  }
  void TearDown() override {
    for (int icon : icons()) remove_icon(icon);
  }

  // An icon with the menu the programs use: Exit, a separator, Hang up.
  int icon_with_menu(Callback callback) {
    // The empty image name installs an icon without a picture. insert_menu_item returns the new
    // item's 1-based position, and the empty text at 2 is a separator.
    const int icon = install_icon("", "Link", callback);
    EXPECT_GT(icon, 0);
    EXPECT_EQ(attach_menu(icon), kOk);
    EXPECT_EQ(insert_menu_item(icon, "Exit"), 1);
    EXPECT_EQ(insert_menu_item(icon, ""), 2);
    EXPECT_EQ(insert_menu_item(icon, "Hang up"), 3);
    return icon;
  }

  orbtest::TempDir dir_;
};

TEST_F(TrayTest, InstallKeepsImageTooltipAndGivesFreshHandles) {
  CwdGuard cwd(dir_.path());
  const int first = install_icon("green.ico", "Link idle", record);
  ASSERT_GT(first, 0);
  EXPECT_TRUE(icon_exists(first));
  EXPECT_EQ(image_of(first), "green.ico");
  EXPECT_EQ(tooltip_of(first), "Link idle");
  EXPECT_THAT(menu_items(first), IsEmpty());
  EXPECT_EQ(default_item(first), 0);

  EXPECT_EQ(set_tooltip(first, "Answer arriving"), kOk);
  EXPECT_EQ(tooltip_of(first), "Answer arriving");

  const int second = install_icon("red.ico", "", record);
  EXPECT_GT(second, first);
  EXPECT_THAT(icons(), ElementsAre(first, second));

  ASSERT_EQ(remove_icon(first), kOk);
  // A removed handle is not handed out again, even when it was the lowest one.
  const int third = install_icon("green.ico", "", record);
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  EXPECT_THAT(icons(), ElementsAre(second, third));
}

// installed and next are passed to install_icon and set_image; result is set_image's expected
// return; image_after is what image_of must report afterwards.
struct ImageCase {
  const char* name;
  std::string installed;  // the image given at install
  std::string next;       // the image set afterwards
  int result;
  std::string image_after;
};
// Makes gtest print the case's name instead of the struct's raw bytes.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class TrayImageTest : public TrayTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(TrayImageTest, SetImageKeepsThePreviousOneWhenTheFileDoesNotLoad) {
  const ImageCase& c = GetParam();
  CwdGuard cwd(dir_.path());
  const int icon = install_icon(c.installed, "Link", record);
  ASSERT_GT(icon, 0) << "an image that does not load still installs";
  EXPECT_EQ(set_image(icon, c.next), c.result);
  EXPECT_EQ(image_of(icon), c.image_after);
}

// The name generator uses each case's name as its test suffix. "." is a directory. The last case
// shows that a failed install leaves the image empty, and a failed set keeps it empty.
INSTANTIATE_TEST_SUITE_P(
    TrayImages, TrayImageTest,
    ::testing::Values(ImageCase {"Changes", "green.ico", "red.ico", kOk, "red.ico"},
                      ImageCase {"MissingFileKeepsPrevious", "green.ico", "absent.ico", kImageNotLoaded, "green.ico"},
                      ImageCase {"BrokenFileKeepsPrevious", "green.ico", "broken.ico", kImageNotLoaded, "green.ico"},
                      ImageCase {"DirectoryKeepsPrevious", "green.ico", ".", kImageNotLoaded, "green.ico"},
                      ImageCase {"MissingAtInstallThenLoads", "absent.ico", "red.ico", kOk, "red.ico"},
                      ImageCase {"MissingAtInstallStaysEmpty", "absent.ico", "broken.ico", kImageNotLoaded, ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Reading a FIFO would wait for a writer. set_image must return kImageNotLoaded without waiting,
// and the earlier image must stay.
TEST_F(TrayTest, AnImageThatIsAFifoIsRefusedAtOnce) {
  CwdGuard cwd(dir_.path());
  const std::string fifo = dir_.file("fifo.ico");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int icon = install_icon("green.ico", "Link", record);
  EXPECT_EQ(orbtest::call_here_unless_blocked(fifo, [&] { return set_image(icon, "fifo.ico"); }), kImageNotLoaded);
  EXPECT_EQ(image_of(icon), "green.ico");
}

TEST_F(TrayTest, ImageNamesAreLookedUpInTheCurrentDirectory) {
  const int icon = install_icon("", "Link", record);
  ASSERT_GT(icon, 0);
  // Before the directory change, the relative name does not resolve. An absolute path then works
  // too, and image_of reports the name exactly as it was given.
  EXPECT_EQ(set_image(icon, "green.ico"), kImageNotLoaded) << "not found outside the directory";
  CwdGuard cwd(dir_.path());
  EXPECT_EQ(set_image(icon, "green.ico"), kOk);
  EXPECT_EQ(set_image(icon, dir_.file("red.ico")), kOk);
  EXPECT_EQ(image_of(icon), dir_.file("red.ico"));
}

TEST_F(TrayTest, MenuItemsAreNumberedWithSeparatorsAndHaveADefault) {
  const int icon = install_icon("", "Link", record);
  ASSERT_GT(icon, 0);
  // Before attach_menu, every menu call returns kNoMenu rather than an item error.
  EXPECT_EQ(insert_menu_item(icon, "Exit"), kNoMenu);
  EXPECT_EQ(set_default_item(icon, 1), kNoMenu);
  EXPECT_EQ(simulate_menu_pick(icon, 1), kNoMenu);

  ASSERT_EQ(attach_menu(icon), kOk);
  EXPECT_EQ(insert_menu_item(icon, "Exit"), 1);
  EXPECT_EQ(insert_menu_item(icon, ""), 2);
  EXPECT_EQ(insert_menu_item(icon, "Hang up"), 3);
  EXPECT_EQ(set_default_item(icon, 1), kOk);
  EXPECT_THAT(menu_items(icon), ElementsAre("Exit", "", "Hang up"));
  EXPECT_EQ(default_item(icon), 1);

  // 2 is the separator, 4 is past the end and -1 is negative. All are refused, and the default
  // stays 1.
  for (int bad : {2, 4, -1}) {
    EXPECT_EQ(set_default_item(icon, bad), kInvalidItem) << "item " << bad;
  }
  EXPECT_EQ(default_item(icon), 1);
  EXPECT_EQ(attach_menu(icon), kOk);
  EXPECT_THAT(menu_items(icon), ElementsAre("Exit", "", "Hang up")) << "attaching again keeps the menu";
}

TEST_F(TrayTest, MenuPicksAndClicksReachTheCallback) {
  const int icon = icon_with_menu(record);
  // Picks of 0, of the separator and past the end are refused, and they never reach the callback,
  // as g_calls holds exactly five calls. Clicks report item 0. A menu selection sent as a plain
  // event has no item, so it is refused.
  EXPECT_EQ(simulate_menu_pick(icon, 3), kOk);
  EXPECT_EQ(simulate_menu_pick(icon, 1), kOk);
  for (int bad : {0, 2, 4}) {
    EXPECT_EQ(simulate_menu_pick(icon, bad), kInvalidItem) << "item " << bad;
  }
  EXPECT_EQ(simulate_event(icon, kRightClick), kOk);
  EXPECT_EQ(simulate_event(icon, kLeftClick), kOk);
  EXPECT_EQ(simulate_event(icon, kLeftDoubleClick), kOk);
  EXPECT_EQ(simulate_event(icon, kMenuItemSelected), kInvalidItem);
  EXPECT_THAT(g_calls,
              ElementsAre(Call {icon, kMenuItemSelected, 3}, Call {icon, kMenuItemSelected, 1},
                          Call {icon, kRightClick, 0}, Call {icon, kLeftClick, 0}, Call {icon, kLeftDoubleClick, 0}));
}

TEST_F(TrayTest, RemovedHandleIsInvalidEverywhere) {
  CwdGuard cwd(dir_.path());
  const int icon = icon_with_menu(record);
  const int other = install_icon("green.ico", "Other", record);
  ASSERT_EQ(remove_icon(icon), kOk);

  EXPECT_FALSE(icon_exists(icon));
  EXPECT_THAT(icons(), ElementsAre(other));
  EXPECT_EQ(image_of(icon), "");
  EXPECT_EQ(tooltip_of(icon), "");
  EXPECT_THAT(menu_items(icon), IsEmpty());
  EXPECT_EQ(default_item(icon), 0);

  // Every call that takes the removed handle, remove_icon itself included, must return
  // kInvalidIcon and must not invoke the callback.
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"set_image", [&] { return set_image(icon, "green.ico"); }},
      {"set_tooltip", [&] { return set_tooltip(icon, "x"); }},
      {"remove_icon", [&] { return remove_icon(icon); }},
      {"attach_menu", [&] { return attach_menu(icon); }},
      {"insert_menu_item", [&] { return insert_menu_item(icon, "Exit"); }},
      {"set_default_item", [&] { return set_default_item(icon, 1); }},
      {"simulate_menu_pick", [&] { return simulate_menu_pick(icon, 1); }},
      {"simulate_event", [&] { return simulate_event(icon, kLeftClick); }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_EQ(call(), kInvalidIcon) << name;
  }
  EXPECT_THAT(g_calls, IsEmpty());
  EXPECT_EQ(tooltip_of(other), "Other") << "the other icon is untouched";
}

TEST_F(TrayTest, CallbackMayRemoveItsOwnIcon) {
  const int icon = icon_with_menu(remove_self);
  // The pick still returns kOk although the callback removed the icon; a later pick sees the
  // handle as gone.
  EXPECT_EQ(simulate_menu_pick(icon, 1), kOk);
  EXPECT_FALSE(icon_exists(icon));
  EXPECT_EQ(simulate_menu_pick(icon, 1), kInvalidIcon);

  const int clicked = install_icon("", "Link", remove_self);
  EXPECT_EQ(simulate_event(clicked, kLeftDoubleClick), kOk);
  EXPECT_FALSE(icon_exists(clicked));
  EXPECT_THAT(g_calls, ElementsAre(Call {icon, kMenuItemSelected, 1}, Call {clicked, kLeftDoubleClick, 0}));
}

TEST_F(TrayTest, ShippedIconsLoadInEverySize) {
  const std::string resources = std::string(ORB_SOURCE_DIR) + "/resources/";
  for (const char* name :
       {"trffc_a.ico", "trffc_b.ico", "trffc_c.ico", "trffc_d.ico", "phone_a.ico", "phone_b.ico", "phone_c.ico"}) {
    SCOPED_TRACE(name);
    const std::string path = resources + name;
    const int icon = install_icon(path, name, record);
    ASSERT_GT(icon, 0);
    EXPECT_EQ(image_of(icon), path);
    EXPECT_EQ(set_image(icon, path), kOk);

    QImageReader reader(QString::fromStdString(path));
    std::vector<int> sizes;
    // The first frame is read before asking to jump. Sizes are sorted so the order of frames in
    // the file does not matter, and each file must hold exactly one square frame at each of 16, 32
    // and 48.
    do {
      const QImage frame = reader.read();
      if (frame.isNull()) break;
      EXPECT_EQ(frame.width(), frame.height());
      sizes.push_back(frame.width());
    } while (reader.jumpToNextImage());
    std::sort(sizes.begin(), sizes.end());
    EXPECT_THAT(sizes, ElementsAre(16, 32, 48));
  }
}

}  // namespace
