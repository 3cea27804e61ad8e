#pragma once
// The day's PIX by hour as bars (00 to 23, the amount of each hour), drawn
// with QPainter: the same drawing on screen and in the PDF.
#include <array>
#include <cstdint>

#include <QWidget>

class QPainter;
class QRectF;

namespace orvek {

// Bars in `area`, the busiest hour's darker, hours under them every three.
void desenhar_grafico_horas(QPainter& p, const QRectF& area, const std::array<std::int64_t, 24>& por_hora);

class GraficoHoras : public QWidget {
 public:
  explicit GraficoHoras(QWidget* pai = nullptr);
  void definir(const std::array<std::int64_t, 24>& por_hora);
  const std::array<std::int64_t, 24>& valores() const { return por_hora_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::array<std::int64_t, 24> por_hora_{};
};

}  // namespace orvek
