// Captions in boxes the layout fixes: a text that does not fit is drawn
// smaller, down to a readable minimum, and only then cut at its end with an
// ellipsis. The box itself never changes; a control that sizes to its text
// never needs this.
#pragma once

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QString>

namespace plat::ui::detail {

// The smallest a caption gets: 7 pixels high, or two thirds of the size it
// was set to, whichever is larger (8 pixels for the usual 12). A text set
// smaller than that is never shrunk, only cut.
inline constexpr int kMinFitPixels = 7;
inline constexpr int kMinFitThirds = 2;

// The smallest height, in screen pixels, a caption set at `pixels` is drawn at.
int min_fit_pixels(int pixels);
// A font's text height in screen pixels, whether it was set in pixels or in
// points.
int text_pixels(const QFont& font);

struct FittedText {
  QFont font;            // the font as set, or the same at a smaller height
  QString text;          // the whole text, or its start and "…"
  bool smaller = false;  // drawn below the set size
  bool cut = false;      // lines cut at their end (or left out) with "…"
};

// How `text` (lines apart at '\n') is drawn in `box`, the space the control
// leaves for it: as set when it fits; else at the largest smaller height, down
// to the minimum, at which every line fits the width and the lines the
// height; else at the minimum with each line too wide cut at its end and the
// lines past the height left out, the last one shown ending in "…".
FittedText fit_text(const QString& text, const QFont& font, QSize box);

struct WrappedText {
  QString text;  // the lines, apart at '\n'
  QSize size;    // the room they take
  bool cut = false;
};

// `text` (lines apart at '\n') with its lines broken to be no wider than
// `width`: at word boundaries, and inside a word longer than a line (a long
// path). Lines past `max_height` (0: no limit) are left out, the last one
// shown ending in "…".
WrappedText wrap_text(const QString& text, const QFont& font, int width, int max_height);

// A text message. With a box of its own (it does not size to its text) its
// text is fitted when it is painted; text() stays the whole text. With a wrap
// width its lines are wrapped at it, or at its box's width, and the lines its
// box cannot hold are left out.
class CaptionLabel : public QLabel {
 public:
  explicit CaptionLabel(QWidget* parent) : QLabel(parent) {}
  void set_fixed_box(bool fixed);
  // 0, the default, lets lines run on.
  void set_wrap_width(int width);
  // The space the text is drawn in.
  QRect text_box() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool fixed_box_ = false;
  int wrap_width_ = 0;
};

// A command button or binary switch whose caption is fitted to the space
// inside its frame, keeping the style's margins.
class CaptionButton : public QPushButton {
 public:
  explicit CaptionButton(QWidget* parent) : QPushButton(parent) {}
  QRect text_box() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A ring whose shown item is fitted to the space beside its arrow.
class CaptionRing : public QComboBox {
 public:
  explicit CaptionRing(QWidget* parent) : QComboBox(parent) {}
  QRect text_box() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace plat::ui::detail
