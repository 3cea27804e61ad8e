// The tray icon's image, at any size.
#include "ui/tray_image.h"

#include <QFont>
#include <QPainter>

#include "ui/widgets.h"

namespace orvek {

namespace {
constexpr int kLadoDesenho = 64;  // what the drawing's coordinates are in
const QColor kAzul(0, 120, 255);
}  // namespace

QImage criar_icone_de(int lado) {
  try {
    QImage img(lado, lado, QImage::Format_RGB32);
    img.fill(kAzul);
    QPainter p(&img);
    p.scale(lado / double(kLadoDesenho), lado / double(kLadoDesenho));
    // Bold and large enough that the "$" still reads at the tray's 16-24 px;
    // its ink stands about 34 px tall on the 64 px image.
    QFont fonte(QStringLiteral("DejaVu Sans"));
    fonte.setStyleHint(QFont::SansSerif);
    fonte.setBold(true);
    fonte.setPixelSize(36);
    p.setFont(fonte);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(22, 22, kLadoDesenho - 22, kLadoDesenho - 22), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("$"));
    p.end();
    return img;
  } catch (...) {
    avisar_falha("o ícone da bandeja foi desenhado sem o símbolo");
    QImage img(lado, lado, QImage::Format_RGB32);
    img.fill(kAzul);
    return img;
  }
}

QImage criar_icone() { return criar_icone_de(kLadoDesenho); }

QImage criar_icone(bool problema) {
  QImage img = criar_icone();
  if (!problema) return img;
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 53, 69));
  p.drawEllipse(QPointF(50, 14), 10, 10);
  p.end();
  return img;
}

}  // namespace orvek
