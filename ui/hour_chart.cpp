/*
 * Draws 24 hourly amounts as bars scaled to the largest. The drawing function needs only a painter
 * and an area, and restores the painter's state; the widget keeps a copy of the values and calls
 * it on each repaint.
 */
#include "ui/hour_chart.h"

#include <algorithm>

#include <QPainter>
#include <QRectF>

namespace orvek {

void desenhar_grafico_horas(QPainter& p, const QRectF& area, const std::array<std::int64_t, 24>& por_hora) {
  p.save();
  const QFontMetricsF fm(p.font());
  const double rotulos = fm.height() * 1.2;
  // At least 1 high, even when the labels need more than the area has.
  const QRectF barras(area.left(), area.top(), area.width(), std::max(1.0, area.height() - rotulos));
  const std::int64_t maior = *std::max_element(por_hora.begin(), por_hora.end());
  const double passo = barras.width() / 24.0;
  p.setPen(QPen(QColor("#888888"), 0));
  p.drawLine(QPointF(barras.left(), barras.bottom()), QPointF(barras.right(), barras.bottom()));
  for (int h = 0; h < 24; ++h) {
    const std::int64_t v = por_hora[static_cast<std::size_t>(h)];
    // Zero or negative hours get no bar, and an all-zero day never divides by zero.
    if (v > 0 && maior > 0) {
      // In whole centavos up to here; the bar's height is the only fraction.
      const double alto = barras.height() * static_cast<double>(v) / static_cast<double>(maior);
      const QRectF barra(barras.left() + h * passo + passo * 0.15, barras.bottom() - alto, passo * 0.7, alto);
      p.fillRect(barra, v == maior ? QColor("#005fb8") : QColor("#7fb2e5"));
    }
    if (h % 3 == 0) {
      p.setPen(QColor("#333333"));
      const QString hh = QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
      // Three steps wide and centred under its bar, so labels three hours apart touch without
      // overlapping.
      p.drawText(QRectF(barras.left() + h * passo - passo, barras.bottom(), passo * 3, rotulos), Qt::AlignCenter, hh);
    }
  }
  p.restore();
}

GraficoHoras::GraficoHoras(QWidget* pai) : QWidget(pai) {
  setMinimumHeight(140);
  setAccessibleName(QStringLiteral("Pix por hora"));
}

void GraficoHoras::definir(const std::array<std::int64_t, 24>& por_hora) {
  por_hora_ = por_hora;
  update();
}

void GraficoHoras::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  desenhar_grafico_horas(p, QRectF(rect()).adjusted(4, 4, -4, -2), por_hora_);
}

}  // namespace orvek
