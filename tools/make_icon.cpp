// Writes the program's icon files at build time, drawn by the tray's own code:
//   orvek-icone ico FILE   one .ico holding 16, 20, 24, 32, 40, 48, 64 and 256 px
//                          (orvek.exe's icon, the installer's, the shortcuts')
//   orvek-icone png DIR    DIR/<N>x<N>/apps/orvek.png, the desktop's hicolor sizes
// Each size is drawn at that size, never scaled from another.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "ui/tray_image.h"

namespace {

void u16(QByteArray& b, unsigned v) {
  b.append(char(v & 0xff));
  b.append(char((v >> 8) & 0xff));
}
void u32(QByteArray& b, std::uint32_t v) {
  u16(b, v & 0xffff);
  u16(b, v >> 16);
}

// One image as an icon file holds it: 256 px as PNG (what Windows expects
// at that size), the smaller ones as a 32-bit DIB (what every reader of
// icons takes): a BITMAPINFOHEADER of twice the height, the pixels bottom-up
// in BGRA, and an AND mask of zeros (the alpha channel says it all).
QByteArray imagem_do_icone(const QImage& desenho) {
  QByteArray b;
  if (desenho.width() >= 256) {
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    desenho.save(&buf, "PNG");
    return b;
  }
  const QImage img = desenho.convertToFormat(QImage::Format_ARGB32);
  const int n = img.width();
  const int linha_mascara = ((n + 31) / 32) * 4;
  u32(b, 40);
  u32(b, n);
  u32(b, 2 * n);
  u16(b, 1);   // planes
  u16(b, 32);  // bits per pixel
  u32(b, 0);   // BI_RGB
  u32(b, n * n * 4 + linha_mascara * n);
  u32(b, 0);
  u32(b, 0);
  u32(b, 0);
  u32(b, 0);
  for (int y = n - 1; y >= 0; --y) {
    const auto* px = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < n; ++x) {
      b.append(char(qBlue(px[x])));
      b.append(char(qGreen(px[x])));
      b.append(char(qRed(px[x])));
      b.append(char(qAlpha(px[x])));
    }
  }
  b.append(QByteArray(linha_mascara * n, '\0'));
  return b;
}

bool escrever(const QString& caminho, const QByteArray& dados) {
  QFile f(caminho);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dados) != dados.size()) {
    std::fprintf(stderr, "orvek-icone: cannot write %s\n", qPrintable(caminho));
    return false;
  }
  return true;
}

bool escrever_ico(const QString& caminho) {
  const std::vector<int> lados = {16, 20, 24, 32, 40, 48, 64, 256};
  std::vector<QByteArray> imagens;
  for (int lado : lados) imagens.push_back(imagem_do_icone(orvek::criar_icone_de(lado)));
  // ICONDIR, then one ICONDIRENTRY per image, then the images.
  QByteArray b;
  u16(b, 0);
  u16(b, 1);  // an icon, not a cursor
  u16(b, static_cast<unsigned>(lados.size()));
  std::uint32_t deslocamento = 6 + 16 * static_cast<std::uint32_t>(lados.size());
  for (std::size_t i = 0; i < lados.size(); ++i) {
    b.append(char(lados[i] >= 256 ? 0 : lados[i]));  // 0 means 256
    b.append(char(lados[i] >= 256 ? 0 : lados[i]));
    b.append(char(0));  // no palette
    b.append(char(0));
    u16(b, 1);
    u16(b, 32);
    u32(b, static_cast<std::uint32_t>(imagens[i].size()));
    u32(b, deslocamento);
    deslocamento += static_cast<std::uint32_t>(imagens[i].size());
  }
  for (const QByteArray& img : imagens) b.append(img);
  return escrever(caminho, b);
}

bool escrever_pngs(const QString& pasta) {
  for (int lado : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(pasta).arg(lado);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    if (!QDir().mkpath(dir) || !orvek::criar_icone_de(lado).save(&buf, "PNG") || !escrever(dir + "/orvek.png", png))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Drawn off screen: a build has no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList a = app.arguments();
  if (a.size() == 3 && a[1] == "ico") return escrever_ico(a[2]) ? 0 : 1;
  if (a.size() == 3 && a[1] == "png") return escrever_pngs(a[2]) ? 0 : 1;
  std::fprintf(stderr, "usage: orvek-icone ico FILE | png DIR\n");
  return 2;
}
