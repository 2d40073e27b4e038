// The texts a widget paints, each with its font and the place it takes: the
// widget paints itself onto a device that keeps nothing else. Tests check
// what is drawn, not what a widget holds.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QTransform>
#include <QWidget>
#include <cmath>
#include <vector>

namespace orbtest {

struct PaintedText {
  QString text;
  QFont font;
  QRectF span;  // from the start to the end of its advance, from its ascent to its descent, in widget coordinates
};

class TextRecorder : public QPaintDevice {
 public:
  explicit TextRecorder(QSize size) : size_(size) {}
  const std::vector<PaintedText>& texts() const { return engine_.texts; }

  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 0x7fffffff;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  struct Engine : QPaintEngine {
    Engine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& changed) override {
      if (changed.state() & DirtyTransform) transform = changed.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      const QRectF local(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
      texts.push_back({item.text(), item.font(), transform.mapRect(local)});
    }
    Type type() const override { return User; }

    QTransform transform;
    std::vector<PaintedText> texts;
  };

  QSize size_;
  mutable Engine engine_;
};

// The texts `w` paints (itself only, without its children), in the order it
// paints them.
inline std::vector<PaintedText> painted_text(QWidget* w) {
  TextRecorder device(w->size());
  w->render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  return device.texts();
}

// Pixels within `area` of a curve drawn in `colour` on white: blends of the
// two, as a smoothed line leaves them, holding at least a third of the
// colour.
inline int curve_pixels(const QImage& image, const QRect& area, QColor colour) {
  const double to[3] = {255.0 - colour.red(), 255.0 - colour.green(), 255.0 - colour.blue()};
  const double norm = to[0] * to[0] + to[1] * to[1] + to[2] * to[2];
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor px = image.pixelColor(x, y);
      const double v[3] = {255.0 - px.red(), 255.0 - px.green(), 255.0 - px.blue()};
      const double share = (v[0] * to[0] + v[1] * to[1] + v[2] * to[2]) / norm;
      double off = 0.0;
      for (int i = 0; i < 3; ++i) off += (v[i] - share * to[i]) * (v[i] - share * to[i]);
      n += share >= 0.33 && std::sqrt(off) < 25.0;
    }
  }
  return n;
}

}  // namespace orbtest
