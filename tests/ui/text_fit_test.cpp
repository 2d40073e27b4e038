// Captions in fixed boxes: the fitting rule, what the controls draw with it,
// and the colours of a ring's open list.
#include "platform/ui/text_fit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QImage>
#include <QListWidget>
#include <QMap>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/internal.h"
#include "platform/ui/ui.h"
#include "tests/support/painted_text.h"

namespace {

using namespace plat::ui;
using detail::fit_text;
using detail::FittedText;

// U+2026, the one-character ellipsis that a cut caption ends with; the cut checks look for it and
// drop it with chopped(1) before comparing the rest with the text's start.
const QChar kEllipsis(0x2026);

// Copies the application font and changes only its pixel size, so fit results can be compared with
// the same font one pixel larger.
QFont font_of_pixels(int pixels) {
  QFont f = QApplication::font();
  f.setPixelSize(pixels);
  return f;
}

// Measures each line on its own with fractional metrics, so a caption fits when its widest line
// does; empty text splits into one empty line and always fits.
bool fits_width(const QString& text, const QFont& font, int width) {
  const QFontMetricsF fm(font);
  for (const QString& line : text.split('\n')) {
    if (fm.horizontalAdvance(line) > width) return false;
  }
  return true;
}

// Height is the line count times the line spacing, less one leading, because no gap follows the
// last line; the width check is the same as fits_width.
bool fits_box(const QString& text, const QFont& font, QSize box) {
  const QFontMetricsF fm(font);
  return fits_width(text, font, box.width()) &&
         static_cast<double>(text.split('\n').size()) * fm.lineSpacing() - fm.leading() <= box.height();
}

// --- The rule ------------------------------------------------------------------

TEST(FitText, TheSmallestSizeIsSevenPixelsOrTwoThirdsOfTheSetSize) {
  // The table fixes the rounding. Two thirds rounds up: 20 gives 13.3, expected 14, and 16 gives
  // 10.7, expected 11. Seven is the floor from 10 down to 7. A set size under seven (6) is its own
  // smallest size and is never enlarged.
  const struct { int set, least; } cases[] = {{20, 14}, {16, 11}, {12, 8}, {10, 7}, {9, 7}, {8, 7}, {7, 7}, {6, 6}};
  for (const auto& c : cases) EXPECT_EQ(detail::min_fit_pixels(c.set), c.least) << "set " << c.set;
}

// The three results fitting can have; each one is checked differently in the switches below.
enum class Outcome { kAsSet, kSmaller, kCut };

struct FitCase {
  const char* what;
  const char* text;
  int width, height;
  Outcome outcome;
};

// Every case starts from a 12-pixel font, so by the table above the smallest size allowed is 8
// pixels.
TEST(FitText, ChoosesTheLargestSizeThatFitsAndCutsOnlyAtTheSmallest) {
  const FitCase cases[] = {
      {"fits as it is", "Voltage", 80, 15, Outcome::kAsSet},
      {"fits smaller", "Scheinleistung", 80, 15, Outcome::kSmaller},
      {"cut at the smallest size", "Gesamte Blindleistung der Phase", 80, 15, Outcome::kCut},
      {"empty text", "", 10, 15, Outcome::kAsSet},
      {"one long word", "Donaudampfschifffahrtsgesellschaft", 60, 15, Outcome::kCut},
      {"lines that fit smaller", "Reactive\npower", 60, 25, Outcome::kSmaller},
      {"lines past the height", "One\nTwo\nThree", 60, 22, Outcome::kCut},
  };
  const QFont set = font_of_pixels(12);
  const int least = detail::min_fit_pixels(12);
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString text = QString::fromUtf8(c.text);
    const FittedText fit = fit_text(text, set, QSize(c.width, c.height));
    // The pixel size actually chosen, read back from the fitted font rather than assumed from the
    // flags.
    const int drawn = detail::text_pixels(fit.font);
    // Every outcome must fit the box's width, a cut text included with its ellipsis.
    EXPECT_TRUE(fits_width(fit.text, fit.font, c.width)) << fit.text.toStdString();
    switch (c.outcome) {
      case Outcome::kAsSet:
        EXPECT_EQ(fit.text, text);
        // Fitting as set leaves the font equal to the one passed in, not just the same size. The
        // empty caption lands here too.
        EXPECT_EQ(fit.font, set);
        EXPECT_FALSE(fit.smaller || fit.cut);
        break;
      case Outcome::kSmaller:
        EXPECT_EQ(fit.text, text);
        EXPECT_TRUE(fit.smaller);
        EXPECT_FALSE(fit.cut);
        EXPECT_LT(drawn, 12);
        EXPECT_GE(drawn, least);
        // The largest size that fits: one pixel more does not.
        EXPECT_TRUE(fits_box(text, fit.font, QSize(c.width, c.height)));
        EXPECT_FALSE(fits_box(text, font_of_pixels(drawn + 1), QSize(c.width, c.height)));
        break;
      // Cutting happens only once shrinking has reached the smallest size, so a cut font is
      // exactly that size.
      case Outcome::kCut:
        EXPECT_TRUE(fit.cut);
        EXPECT_EQ(drawn, least);
        EXPECT_TRUE(fit.text.endsWith(kEllipsis)) << fit.text.toStdString();
        // What is shown is the text's start, never a piece from its middle.
        EXPECT_TRUE(text.startsWith(fit.text.chopped(1))) << fit.text.toStdString();
        break;
    }
  }
}

// Three 12-pixel lines cannot fit 22 pixels of height. Either one or two lines may be kept, but
// the last kept line must be the original line plus an ellipsis. Dropped lines are marked on the
// last shown line, never by an extra line.
TEST(FitText, LinesPastTheHeightAreLeftOutAndTheLastShownSaysSo) {
  const FittedText fit = fit_text("One\nTwo\nThree", font_of_pixels(12), QSize(60, 22));
  const QFontMetricsF fm(fit.font);
  const QStringList lines = fit.text.split('\n');
  // The same height formula as fits_box, applied to the lines that are actually shown.
  EXPECT_LE(static_cast<double>(lines.size()) * fm.lineSpacing() - fm.leading(), 22.0);
  EXPECT_GE(lines.size(), 1);
  EXPECT_EQ(lines.back(), lines.size() == 1 ? QString("One") + kEllipsis : QString("Two") + kEllipsis);
}

// --- What the controls draw -------------------------------------------------------

class FittedControls : public ::testing::Test {
 protected:
  // Discards the shared panel, then processes events so that anything queued by the discard runs
  // before the next test starts.
  void TearDown() override {
    if (panel_ > 0) discard_panel(panel_);
    process_system_events();
  }
  // Creates one panel on first use and reuses it for every case in a test. That is why each case
  // places its control 30 pixels lower than the one before.
  int panel() {
    if (panel_ == 0) {
      panel_ = new_panel(0, "Captions", 40, 40, 200, 300);
      EXPECT_GT(panel_, 0);
      EXPECT_EQ(display_panel(panel_), kOk);
    }
    return panel_;
  }
  // Reaches behind the public API to a control's Qt widget, so the tests can inspect what it
  // paints.
  static QWidget* widget(int panel, int control) { return detail::find_ctrl(panel, control)->widget; }

  int panel_ = 0;
};

// The space a control's text is drawn in, as its style lays the control out.
QRect text_area(QWidget* w) {
  // A button's text goes where the style lays out SE_PushButtonContents for the button's own state
  // and text. A ring's text goes in its edit field. Anything else, such as a text message, uses
  // its contents rectangle.
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return w->style()->subElementRect(QStyle::SE_PushButtonContents, &option, w);
  }
  if (auto* ring = qobject_cast<QComboBox*>(w)) {
    QStyleOptionComboBox option;
    option.initFrom(ring);
    return w->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, w);
  }
  return w->contentsRect();
}

// One control, the box it is given and the caption placed in it, with the expected result.
struct ControlCase {
  const char* what;
  CtrlKind kind;
  int width, height;  // 0: as the control comes (a text message sizes to its text)
  const char* text;
  Outcome outcome;
};

TEST_F(FittedControls, ACaptionThatDoesNotFitIsDrawnSmallerThenCutInsideItsBox) {
  const ControlCase cases[] = {
      {"heading that fits", CtrlKind::kTextMsg, 80, 15, "Voltage", Outcome::kAsSet},
      {"heading drawn smaller", CtrlKind::kTextMsg, 80, 15, "Scheinleistung", Outcome::kSmaller},
      {"heading cut", CtrlKind::kTextMsg, 80, 15, "Gesamte Blindleistung der Phase", Outcome::kCut},
      {"message sized to its text", CtrlKind::kTextMsg, 0, 0, "Gesamte Blindleistung der Phase", Outcome::kAsSet},
      {"button drawn smaller", CtrlKind::kCommandButton, 75, 26, "Übernehmen", Outcome::kSmaller},
      {"button cut", CtrlKind::kCommandButton, 75, 26, "Blindleistungszähler", Outcome::kCut},
      {"ring's item drawn smaller", CtrlKind::kRing, 60, 22, "15 min.", Outcome::kSmaller},
      {"ring's item cut", CtrlKind::kRing, 60, 22, "Donaudampfschiff", Outcome::kCut},
      {"switch cut", CtrlKind::kBinarySwitch, 60, 24, "Eingeschaltet", Outcome::kCut},
  };
  int top = 10;
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int p = panel();
    const int at = top;
    top += 30;
    // new_ctrl takes the top first and then the left; the geometry check below expects QRect(10,
    // at, ...).
    const int ctrl = new_ctrl(p, c.kind, "", at, 10);
    ASSERT_GT(ctrl, 0);
    // The size is set before the box and the caption. The cases compare drawn pixel sizes with 12,
    // so this setting is expected to draw at 12 pixels.
    ASSERT_EQ(set_attr(p, ctrl, Attr::kTextPointSize, 12), kOk);
    // A width of 0 keeps the control's own size. A text message then grows to fit its text, so
    // even the long caption is drawn as set.
    if (c.width > 0) {
      ASSERT_EQ(set_attr(p, ctrl, Attr::kWidth, c.width), kOk);
      ASSERT_EQ(set_attr(p, ctrl, Attr::kHeight, c.height), kOk);
    }
    // Where the caption goes depends on the kind: a ring gets one list item, a switch gets its off
    // text, and every other kind gets its label.
    switch (c.kind) {
      case CtrlKind::kRing: ASSERT_EQ(insert_list_item(p, ctrl, -1, c.text, 1), kOk); break;
      case CtrlKind::kBinarySwitch: ASSERT_EQ(set_attr(p, ctrl, Attr::kOffText, c.text), kOk); break;
      default: ASSERT_EQ(set_attr(p, ctrl, Attr::kLabelText, c.text), kOk); break;
    }
    QWidget* w = widget(p, ctrl);
    // Exactly one painted run is required, so a caption drawn in pieces fails here.
    const auto painted = orbtest::painted_text(w);
    ASSERT_EQ(painted.size(), 1u);
    const orbtest::PaintedText& t = painted[0];
    const QString text = QString::fromUtf8(c.text);
    const int drawn = detail::text_pixels(t.font);

    // Inside the space the style gives the text, measured with the font drawn.
    const QRect area = text_area(w);
    // The 0.01 allowance absorbs the gap between the fractional span and the style's integer
    // rectangle, on both the left and right edges.
    EXPECT_GE(t.span.left(), area.left() - 0.01);
    EXPECT_LE(t.span.left() + QFontMetricsF(t.font).horizontalAdvance(t.text), area.left() + area.width() + 0.01);
    switch (c.outcome) {
      case Outcome::kAsSet:
        EXPECT_EQ(t.text, text);
        EXPECT_EQ(drawn, 12);
        break;
      case Outcome::kSmaller:
        EXPECT_EQ(t.text, text);
        EXPECT_LT(drawn, 12);
        EXPECT_GE(drawn, detail::min_fit_pixels(12));
        break;
      case Outcome::kCut:
        EXPECT_EQ(drawn, detail::min_fit_pixels(12));
        EXPECT_TRUE(t.text.endsWith(kEllipsis)) << t.text.toStdString();
        EXPECT_TRUE(text.startsWith(t.text.chopped(1))) << t.text.toStdString();
        break;
    }
    // Fitting changes neither the box, nor the size the program set, nor
    // the text it reads back.
    if (c.width > 0) {
      // Only boxes the test set are compared; a message sized to its text has no expected
      // geometry.
      EXPECT_EQ(w->geometry(), QRect(10, at, c.width, c.height));
    }
    int size = 0;
    EXPECT_EQ(get_attr(p, ctrl, Attr::kTextPointSize, size), kOk);
    EXPECT_EQ(size, 12);
    // Only text messages are read back here; get_ctrl_val must return the full text even when the
    // drawn text was cut.
    if (c.kind == CtrlKind::kTextMsg) {
      std::string value;
      EXPECT_EQ(get_ctrl_val(p, ctrl, value), kOk);
      EXPECT_EQ(value, c.text);
    }
  }
}

// --- Colours of a ring's open list --------------------------------------------------

// Pixels of the current item, inside its frame, that stand out from the
// item's own background (the colour most of its pixels have) by at least
// 100 of 255 in brightness: the drawn text, when it can be read.
int ink_of_current_item(QAbstractItemView* view) {
  const QImage image = view->viewport()->grab().toImage();
  // The item rectangle is shrunk by 3 pixels on each side to leave out its frame and focus border,
  // then clipped to the grabbed image.
  const QRect item = view->visualRect(view->currentIndex()).adjusted(3, 3, -3, -3) & image.rect();
  QMap<QRgb, int> count;
  for (int y = item.top(); y <= item.bottom(); ++y) {
    for (int x = item.left(); x <= item.right(); ++x) ++count[image.pixel(x, y)];
  }
  // The background is the most frequent colour. Because the test uses > rather than >=, a tie goes
  // to the colour met first in QMap order, the lowest QRgb. An empty rectangle gives black and no
  // ink.
  QRgb background = 0;
  int most = -1;
  for (auto it = count.cbegin(); it != count.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  }
  // qGray gives a brightness from 0 to 255. A pixel counts as ink when it differs from the
  // background by 100 or more, in either direction.
  const int back = qGray(background);
  int ink = 0;
  for (auto it = count.cbegin(); it != count.cend(); ++it) {
    if (std::abs(qGray(it.key()) - back) >= 100) ink += it.value();
  }
  return ink;
}

// One control kind and its colours. The background is always applied; the text and frame colours
// are applied only when not -1.
struct ListColours {
  const char* what;
  CtrlKind kind;
  int back, text, frame;  // -1: not set
};

TEST_F(FittedControls, TheCurrentItemOfAnOpenListIsReadableWhateverTheControlsColours) {
  const ListColours cases[] = {
      {"white ring", CtrlKind::kRing, 0xFFFFFF, -1, -1},
      {"white ring, black text", CtrlKind::kRing, 0xFFFFFF, 0x000000, -1},
      {"black ring, white text", CtrlKind::kRing, 0x000000, 0xFFFFFF, -1},
      {"grey ring with a frame", CtrlKind::kRing, 0xC0C0C0, -1, 0x808080},
      {"white list box", CtrlKind::kListBox, 0xFFFFFF, -1, -1},
  };
  int top = 10;
  for (const ListColours& c : cases) {
    SCOPED_TRACE(c.what);
    const int p = panel();
    const int ctrl = new_ctrl(p, c.kind, "", top, 10);
    top += 30;
    ASSERT_GT(ctrl, 0);
    ASSERT_EQ(set_attr(p, ctrl, Attr::kTextBgColor, c.back), kOk);
    if (c.text >= 0) {
      ASSERT_EQ(set_attr(p, ctrl, Attr::kTextColor, c.text), kOk);
    }
    if (c.frame >= 0) {
      ASSERT_EQ(set_attr(p, ctrl, Attr::kFrameColor, c.frame), kOk);
    }
    // Each item's value is its number of minutes, so set_ctrl_val with 15 selects "15 min.", as
    // the check on currentIndex confirms.
    for (int minutes : {1, 5, 15, 30}) {
      ASSERT_EQ(insert_list_item(p, ctrl, -1, std::to_string(minutes) + " min.", minutes), kOk);
    }
    ASSERT_EQ(set_ctrl_val(p, ctrl, 15), kOk);
    QAbstractItemView* view = nullptr;
    // A ring's list is its popup, opened and then given a round of events so it is visible before
    // it is grabbed. A list box is its own view and is given focus before being grabbed.
    if (auto* ring = qobject_cast<QComboBox*>(widget(p, ctrl))) {
      ring->showPopup();
      process_system_events();
      view = ring->view();
      ASSERT_TRUE(view->isVisible());
    } else {
      auto* list = qobject_cast<QListWidget*>(widget(p, ctrl));
      ASSERT_NE(list, nullptr);
      list->setFocus();
      view = list;
    }
    ASSERT_EQ(view->currentIndex().data().toString(), "15 min.");
    // At least 10 pixels must stand out from the item's background. A label drawn in the
    // background's own colour would leave almost none.
    EXPECT_GE(ink_of_current_item(view), 10);
    // Closes the popup before the next case adds its control to the same panel.
    if (auto* ring = qobject_cast<QComboBox*>(widget(p, ctrl))) ring->hidePopup();
  }
}

}  // namespace
