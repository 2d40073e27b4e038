// The widgets behind the control kinds that Qt has no direct match for, and
// the numeric entry whose commits follow what the user does.
#pragma once

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace plat::ui::detail {

// A numeric entry or indicator. Commits come from the user only: Enter, the
// arrows or the wheel, and leaving the field after a change.
class NumericBox : public QDoubleSpinBox {
 public:
  explicit NumericBox(QWidget* parent) : QDoubleSpinBox(parent) {}
  std::function<void()> on_commit;
  void set_masked(bool masked);
  bool masked() const;
  // The value the program set or the user last committed.
  void mark_committed() { committed_ = value(); }
  // An empty field until the next show_value.
  void show_no_value();
  // Shows `v`; a field that shows it already is left alone, unpainted.
  void show_value(double v);

 protected:
  QString textFromValue(double v) const override;
  void stepBy(int steps) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void commit();
  double committed_ = 0.0;
  bool blank_ = false;
};

// A round lamp.
class LedWidget : public QWidget {
 public:
  explicit LedWidget(QWidget* parent) : QWidget(parent) {}
  void set_state(bool on, const QColor& on_colour, const QColor& off_colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool on_ = false;
  QColor on_colour_ = Qt::red;
  QColor off_colour_ = Qt::darkRed;
};

// A vertical bar filled from the bottom in proportion to its value; in
// normal mode the user sets it with the mouse.
class BarWidget : public QWidget {
 public:
  explicit BarWidget(QWidget* parent) : QWidget(parent) {}
  void set_range(double min, double max);
  void set_value(double value);
  double value() const { return value_; }
  void set_colours(const QColor& fill, const QColor& frame);
  void set_operable(bool operable) { operable_ = operable; }
  std::function<void()> on_commit;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void set_from(int y);
  double min_ = 0.0;
  double max_ = 100.0;
  double value_ = 0.0;
  QColor fill_ = Qt::blue;
  QColor frame_ = Qt::gray;
  bool operable_ = false;
  bool dragging_ = false;
};

}  // namespace plat::ui::detail
