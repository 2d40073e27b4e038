/*
 * Fits plain text into widget boxes by shrinking the font, then cutting lines and eliding, or by
 * word-wrapping at a width. fit_text first tries the font as set, then each smaller pixel size
 * down to a floor, and only then drops lines and elides what is left. wrap_text breaks each
 * paragraph at a width and can stop at a height. CaptionLabel, CaptionButton and CaptionRing call
 * these from paintEvent and hand back to Qt's own painting when the text would come out unchanged.
 * CaptionLabel's sizeHint wraps at the same width as its paintEvent, so the size it asks for
 * matches the lines it draws.
 */
#include "platform/ui/text_fit.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace plat::ui::detail {

namespace {

// The single horizontal-ellipsis character, added where lines were dropped.
constexpr QChar kEllipsis(0x2026);

// The lines fit when each is no wider than the box and their stack, with no leading after the last
// line, is no taller; for example, 3 lines at spacing 16 and leading 1 need 3*16-1 = 47 pixels.
bool fits(const QStringList& lines, const QFontMetricsF& fm, QSize box) {
  for (const QString& line : lines) {
    if (fm.horizontalAdvance(line) > box.width()) return false;
  }
  return static_cast<double>(lines.size()) * fm.lineSpacing() - fm.leading() <= box.height();
}

QFont at_pixels(QFont font, int pixels) {
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

// The +2 makes the division round up, so the floor is the ceiling of kMinFitThirds thirds of the
// size. It is raised to kMinFitPixels but never above the size itself, so a font already that
// small is never enlarged.
int min_fit_pixels(int pixels) {
  const int share = (pixels * kMinFitThirds + 2) / 3;
  return std::min(pixels, std::max(kMinFitPixels, share));
}

// pixelSize() is -1 for a font set in points, so QFontInfo supplies the pixel size it resolves to.
int text_pixels(const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize(); }

FittedText fit_text(const QString& text, const QFont& font, QSize box) {
  FittedText fit {font, text};
  const QStringList lines = text.split(QChar('\n'));
  // Empty text, or text that already fits, comes back with the font and text as given.
  if (text.isEmpty() || fits(lines, QFontMetricsF(font), box)) return fit;
  const int set = text_pixels(font);
  const int least = min_fit_pixels(set);
  // Sizes are tried one pixel at a time from the largest down, so the first that fits is the
  // largest that fits.
  for (int pixels = set - 1; pixels >= least; --pixels) {
    const QFont smaller = at_pixels(font, pixels);
    if (fits(lines, QFontMetricsF(smaller), box)) {
      fit.font = smaller;
      fit.smaller = true;
      return fit;
    }
  }
  // Nothing fit, so the floor size is used even though it overflows; when the floor equals the set
  // size, the font is kept.
  if (least < set) {
    fit.font = at_pixels(font, least);
    fit.smaller = true;
  }
  const QFontMetricsF fm(fit.font);
  // The number of whole lines the height holds, at least one; for example, height 40, spacing 16
  // and leading 1 give floor(41/16) = 2.
  const auto room = static_cast<qsizetype>(
      std::max(1.0, std::floor((box.height() + fm.leading()) / std::max(1.0, fm.lineSpacing()))));
  QStringList shown = lines.mid(0, room);
  // The last line shown says that more follows.
  if (lines.size() > room) shown.back() += kEllipsis;
  // Each line is elided to the box width. An overlong last line loses the added ellipsis too, and
  // gets elidedText's own in its place.
  for (QString& line : shown) line = fm.elidedText(line, Qt::ElideRight, box.width());
  fit.text = shown.join(QChar('\n'));
  // True when lines were dropped or elided, even if the font was not shrunk.
  fit.cut = fit.text != text;
  return fit;
}

// Each '\n' paragraph is laid out separately, breaking at word boundaries, or anywhere when one
// word is wider than the width.
WrappedText wrap_text(const QString& text, const QFont& font, int width, int max_height) {
  const QFontMetricsF fm(font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QStringList lines;
  double widest = 0;
  for (const QString& paragraph : text.split(QChar('\n'))) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    bool any = false;
    // createLine gives the line its text range only once setLineWidth is called, so the range is
    // read after that call.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max(1, width));
      // The blanks a line breaks at take no room at its end; the paragraph's
      // own last line stays as it was written.
      QString piece = paragraph.mid(line.textStart(), line.textLength());
      if (line.textStart() + line.textLength() < paragraph.size()) {
        while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
      }
      widest = std::max(widest, fm.horizontalAdvance(piece));
      lines << piece;
      any = true;
    }
    layout.endLayout();
    // An empty paragraph makes no layout line, so a blank line is added to keep its height.
    if (!any) lines << QString();
  }
  WrappedText wrapped;
  // A max_height of 0 or less means no limit; sizeHint passes 0.
  if (max_height > 0) {
    const auto room = static_cast<qsizetype>(
        std::max(1.0, std::floor((max_height + fm.leading()) / std::max(1.0, fm.lineSpacing()))));
    if (lines.size() > room) {
      lines = lines.mid(0, room);
      lines.back() = fm.elidedText(lines.back() + kEllipsis, Qt::ElideRight, std::max(1, width));
      wrapped.cut = true;
    }
  }
  wrapped.text = lines.join(QChar('\n'));
  // The width is the widest line, capped at the wrap width. The height uses the same stack formula
  // as fits, with no leading after the last line.
  wrapped.size =
      QSize(static_cast<int>(std::ceil(std::min(widest, static_cast<double>(std::max(1, width))))),
            static_cast<int>(std::ceil(static_cast<double>(lines.size()) * fm.lineSpacing() - fm.leading())));
  return wrapped;
}

void CaptionLabel::set_fixed_box(bool fixed) {
  // Only a repaint is needed, since the label's size hint does not depend on the fixed box.
  if (fixed == fixed_box_) return;
  fixed_box_ = fixed;
  update();
}

void CaptionLabel::set_wrap_width(int width) {
  // A negative width is treated as 0, which turns wrapping off. updateGeometry makes layouts ask
  // sizeHint again.
  wrap_width_ = std::max(0, width);
  updateGeometry();
  update();
}

QSize CaptionLabel::sizeHint() const {
  // Rich text, empty text and a label with no wrap width take QLabel's own size.
  if (wrap_width_ <= 0 || textFormat() != Qt::PlainText || text().isEmpty()) return QLabel::sizeHint();
  const QMargins m = contentsMargins();
  // QLabel's margin() counts on every side and the indent once, added on top of the contents
  // margins.
  const int extra = 2 * margin() + (indent() > 0 ? indent() : 0);
  return wrap_text(text(), font(), wrap_width_, 0).size +
         QSize(m.left() + m.right() + extra, m.top() + m.bottom() + 2 * margin());
}

// When wrapping, the minimum equals the preferred size, so a layout cannot squeeze the label
// narrower than its wrap.
QSize CaptionLabel::minimumSizeHint() const { return wrap_width_ > 0 ? sizeHint() : QLabel::minimumSizeHint(); }

// The box the text is drawn in: the contents rect less margin() on each side, and less the indent
// on each aligned side.
QRect CaptionLabel::text_box() const {
  QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  if (indent() > 0) {
    if (alignment() & Qt::AlignLeft) box.setLeft(box.left() + indent());
    if (alignment() & Qt::AlignRight) box.setRight(box.right() - indent());
  }
  return box;
}

void CaptionLabel::paintEvent(QPaintEvent* event) {
  if (wrap_width_ > 0 && textFormat() == Qt::PlainText && !text().isEmpty()) {
    const QRect box = text_box();
    // Sized to its text, the lines break where its size was taken.
    const WrappedText wrapped =
        fixed_box_ ? wrap_text(text(), font(), box.width(), box.height()) : wrap_text(text(), font(), wrap_width_, 0);
    QPainter painter(this);
    drawFrame(&painter);
    const int flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()));
    style()->drawItemText(&painter, box, flags, palette(), isEnabled(), wrapped.text, foregroundRole());
    return;
  }
  // Anything other than plain, non-empty text in a fixed box paints as a normal QLabel.
  if (!fixed_box_ || textFormat() != Qt::PlainText || text().isEmpty()) {
    QLabel::paintEvent(event);
    return;
  }
  const QRect box = text_box();
  const FittedText fit = fit_text(text(), font(), box.size());
  // Text that fits unchanged is left to QLabel, so Qt's normal painting is kept.
  if (!fit.smaller && !fit.cut) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  painter.setFont(fit.font);
  const int flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()));
  style()->drawItemText(&painter, box, flags, palette(), isEnabled(), fit.text, foregroundRole());
}

QRect CaptionButton::text_box() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  // Text drawn right up to the frame looks cut even when it is not.
  const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) / 2;
  return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(margin, 0, -margin, 0);
}

void CaptionButton::paintEvent(QPaintEvent* event) {
  QStyleOptionButton option;
  initStyleOption(&option);
  // Fitted to the push-button contents less half the button margin on each side.
  const FittedText fit = fit_text(option.text, font(), text_box().size());
  if (!fit.smaller && !fit.cut) {
    QPushButton::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  painter.setFont(fit.font);
  option.text = fit.text;
  option.fontMetrics = QFontMetrics(fit.font);
  painter.drawControl(QStyle::CE_PushButton, option);
}

QRect CaptionRing::text_box() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The styles keep the shown item a pixel off either side of its field.
  return style()
      ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
      .adjusted(1, 0, -1, 0);
}

void CaptionRing::paintEvent(QPaintEvent* event) {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const FittedText fit = fit_text(option.currentText, font(), text_box().size());
  // Editable combos, whose field is an editor of its own, and items with an icon are painted by Qt
  // unchanged.
  if (isEditable() || !option.currentIcon.isNull() || (!fit.smaller && !fit.cut)) {
    QComboBox::paintEvent(event);
    return;
  }
  // As QComboBox paints itself, with the fitted item.
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.setFont(fit.font);
  option.currentText = fit.text;
  option.fontMetrics = QFontMetrics(fit.font);
  // The label is drawn with the fitted text, font and metrics over the frame drawn above.
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace plat::ui::detail
