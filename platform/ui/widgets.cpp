#include "platform/ui/widgets.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace plat::ui::detail {

void NumericBox::set_masked(bool masked) {
  lineEdit()->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
  // The spin box checks the shown text when it commits, which is dots once
  // masked, and would fall back to the old value; tracked keystrokes take
  // each typed digit into the value as it comes.
  setKeyboardTracking(masked);
}

bool NumericBox::masked() const { return lineEdit()->echoMode() == QLineEdit::Password; }

void NumericBox::show_no_value() {
  blank_ = true;
  lineEdit()->clear();
}

void NumericBox::show_value(double v) {
  // A polling screen writes its values on every tick, changed or not; each
  // write would repaint the field, also where the text stays the same.
  if (!blank_ && lineEdit()->text() == textFromValue(v)) return;
  blank_ = false;
  setValue(v);
}

QString NumericBox::textFromValue(double v) const { return blank_ ? QString() : QDoubleSpinBox::textFromValue(v); }

void NumericBox::stepBy(int steps) {
  if (isReadOnly()) return;
  QDoubleSpinBox::stepBy(steps);
  commit();
}

void NumericBox::keyPressEvent(QKeyEvent* event) {
  // What the user types is a value shown.
  if (!isReadOnly()) blank_ = false;
  QDoubleSpinBox::keyPressEvent(event);
  if (!isReadOnly() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // Enter commits even an unchanged value: a picker accepts on it.
    interpretText();
    commit();
  }
}

void NumericBox::focusOutEvent(QFocusEvent* event) {
  QDoubleSpinBox::focusOutEvent(event);
  if (!isReadOnly() && value() != committed_) commit();
}

void NumericBox::commit() {
  committed_ = value();
  if (on_commit) on_commit();
}

void LedWidget::set_state(bool on, const QColor& on_colour, const QColor& off_colour) {
  on_ = on;
  on_colour_ = on_colour;
  off_colour_ = off_colour;
  update();
}

void LedWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int d = std::max(2, std::min(width(), height()) - 2);
  const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
  p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
  p.setBrush(on_ ? on_colour_ : off_colour_);
  p.drawEllipse(r);
}

void BarWidget::set_range(double min, double max) {
  min_ = min;
  max_ = max > min ? max : min + 1.0;
  update();
}

void BarWidget::set_value(double value) {
  value_ = value;
  update();
}

void BarWidget::set_colours(const QColor& fill, const QColor& frame) {
  fill_ = fill;
  frame_ = frame;
  update();
}

void BarWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect().adjusted(0, 0, -1, -1);
  p.fillRect(r, QColor(0xFF, 0xFF, 0xFF));
  const double share = std::clamp((value_ - min_) / (max_ - min_), 0.0, 1.0);
  const int filled = static_cast<int>(share * r.height());
  p.fillRect(QRect(r.left(), r.bottom() - filled, r.width(), filled), fill_);
  p.setPen(frame_);
  p.drawRect(r);
}

void BarWidget::set_from(int y) {
  const double share = 1.0 - std::clamp(static_cast<double>(y) / std::max(1, height()), 0.0, 1.0);
  set_value(min_ + share * (max_ - min_));
}

void BarWidget::mousePressEvent(QMouseEvent* event) {
  if (!operable_ || event->button() != Qt::LeftButton) return;
  dragging_ = true;
  set_from(event->position().toPoint().y());
}

void BarWidget::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) set_from(event->position().toPoint().y());
}

void BarWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  set_from(event->position().toPoint().y());
  if (on_commit) on_commit();
}

}  // namespace plat::ui::detail
