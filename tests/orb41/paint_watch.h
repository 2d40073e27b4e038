// What a printout shows, seen from the screen: which of a panel's controls
// were painted while a marker control was shown.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace orbtest {

// Which of a panel's controls were painted while its control `marker` was
// shown. A printout renders the visible controls (the PDF holds them as an
// image, without text); the date shows only while the screen prints.
class PaintWatch : public QObject {
 public:
  PaintWatch(int panel, int marker, const std::vector<int>& controls) {
    for (QWidget* w : QApplication::allWidgets()) {
      if (w->property("orb_panel").toInt() != panel) continue;
      const int c = w->property("orb_ctrl").toInt();
      if (c == marker) marker_ = w;
      if (std::find(controls.begin(), controls.end(), c) != controls.end()) w->installEventFilter(this);
    }
  }
  bool painted(int control) const {
    return std::find(painted_.begin(), painted_.end(), control) != painted_.end();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && marker_ != nullptr && marker_->isVisible()) {
      painted_.push_back(watched->property("orb_ctrl").toInt());
    }
    return false;
  }

 private:
  QWidget* marker_ = nullptr;
  std::vector<int> painted_;
};

}  // namespace orbtest
