/*
 * Draws the day's closing as an A4 PDF in memory, in three steps. It first lists the report as
 * pieces, each a height and a function that draws it at a given top; then it gives each piece a
 * page and a position; last it paints them in order, with a footer on each page. Placing
 * everything before painting is what lets the first footer already say how many pages there are.
 * The heights are measured on the PDF device itself, so its resolution has to be set before any of
 * them.
 */
#include "ui/closing_pdf.h"

#include <functional>
#include <vector>

#include <QBuffer>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "ui/amount.h"
#include "ui/hour_chart.h"
#include "ui/widgets.h"

namespace orvek {

namespace {
constexpr int kResolucao = 300;  // dots per inch

// One piece of the report, drawn at a height of its own.
struct Peca {
  double altura = 0;
  std::function<void(QPainter&, double topo)> desenhar;
};

QFont fonte(double pontos, bool negrito = false) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSizeF(pontos);
  f.setBold(negrito);
  return f;
}

// Measured against `d`, so the result is in that device's pixels: at 300 dots per inch a 10-point
// font is about 42 pixels in size, far more than on a screen.
double altura_de(const QFont& f, QPaintDevice* d) { return QFontMetricsF(f, d).height(); }
}  // namespace

QByteArray pdf_fechamento(const ResumoFechamento& r, std::optional<std::int64_t> conferido, const QDateTime& gerado) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return {};
  QPdfWriter pdf(&buffer);
  pdf.setResolution(kResolucao);
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                QPageLayout::Millimeter));
  pdf.setTitle(QStringLiteral("Fechamento do dia %1").arg(qs(r.data)));
  pdf.setCreator(QStringLiteral("Orvek"));

  // The area inside the margins, whose corner is the painter's origin: 210 mm less two margins of
  // 15 leaves 180 mm, about 2126 pixels at 300 per inch.
  const QRect pagina = pdf.pageLayout().paintRectPixels(kResolucao);
  const double largura = pagina.width();
  const QFont titulo = fonte(16, true), normal = fonte(10), negrito = fonte(10, true), pequena = fonte(8),
              cabecalho = fonte(8, true);
  const double linha = altura_de(normal, &pdf) * 1.3, linha_p = altura_de(pequena, &pdf) * 1.35;
  const double rodape = altura_de(pequena, &pdf) * 2.5;
  // Height left for the pieces on each page; the strip below it is kept for the footer.
  const double util = pagina.height() - rodape;

  std::vector<Peca> pecas;
  auto texto = [&](const std::string& t, const QFont& f, QColor cor = QColor("black"), double alto = 0) {
    const double h = altura_de(f, &pdf) * 1.4;
    // The inner lambda copies what it uses, because it runs long after this call's parameters are
    // gone. Capturing them by reference would leave it with dead ones.
    pecas.push_back({alto ? alto : h, [=](QPainter& p, double topo) {
                       p.setFont(f);
                       p.setPen(cor);
                       p.drawText(QRectF(0, topo, largura, h), Qt::AlignLeft | Qt::AlignVCenter, qs(t));
                     }});
  };
  // Draws nothing but still takes up height, so gaps are placed by the same rule as text.
  auto espaco = [&](double alto) { pecas.push_back({alto, [](QPainter&, double) {}}); };
  // A row of columns, each a share of the width.
  auto fileira = [&](std::vector<std::string> celulas, std::vector<double> partes, const QFont& f, bool fundo = false) {
    pecas.push_back({linha_p, [=](QPainter& p, double topo) {
                       if (fundo) p.fillRect(QRectF(0, topo, largura, linha_p), QColor("#e8eef5"));
                       p.setFont(f);
                       p.setPen(QColor("black"));
                       double x = 0;
                       for (std::size_t i = 0; i < celulas.size(); ++i) {
                         const double w = largura * partes[i];
                         // Leaves 8 pixels free on each side of the cell. Text too long for the
                         // rest ends in "…" and does not run into the next column; it is measured
                         // on the painter's device, to match what is drawn.
                         p.drawText(QRectF(x + 8, topo, w - 16, linha_p), Qt::AlignLeft | Qt::AlignVCenter,
                                    QFontMetricsF(f, p.device()).elidedText(qs(celulas[i]), Qt::ElideRight, w - 16));
                         x += w;
                       }
                     }});
  };

  const QDate dia = QDate::fromString(qs(r.data), QStringLiteral("dd/MM/yyyy"));
  texto("Fechamento do dia", titulo);
  // A date that does not parse is printed as it came, so the heading is not left blank.
  texto((dia.isValid() ? QLocale::system().toString(dia, QLocale::LongFormat) : qs(r.data)).toStdString() +
            (r.conta.empty() ? "" : " — " + r.conta),
        normal);
  espaco(linha * 0.5);
  if (!r.incompleto.empty()) texto(linha_incompleto(r), negrito, QColor("#b00020"));
  texto(linha_pix_recebidos(r), normal);
  texto(linha_devolvido(r), normal);
  texto(linha_contestacao(r), normal);
  texto(linha_liquido(r), negrito);
  if (conferido) {
    texto("Conferido no caixa: " + valor_milhar(*conferido), normal);
    texto(linha_diferenca(r.recebido, *conferido, !r.incompleto.empty()), normal,
          diferenca_a_conferir(r, *conferido) ? QColor("#b00020") : QColor("black"));
  }
  espaco(linha * 0.5);
  texto("Pix por hora", negrito);
  const double alto_grafico = pagina.height() * 0.2;
  // `por_hora` gets a copy of its own in the closure, like the other values the drawing needs
  // later.
  pecas.push_back({alto_grafico, [=, por_hora = r.por_hora](QPainter& p, double topo) {
                     p.setFont(pequena);
                     desenhar_grafico_horas(p, QRectF(0, topo, largura, alto_grafico), por_hora);
                   }});
  texto(linha_hora_movimentada(r.por_hora), pequena);
  espaco(linha * 0.5);

  texto("Pix recebidos no dia", negrito);
  const std::vector<double> col_pix{0.1, 0.3, 0.24, 0.36};
  // The heading row is a piece like any other, drawn once where the table begins; pages that
  // continue the list do not repeat it.
  fileira({"Hora", "Valor", "Banco", "ID de ponta a ponta"}, col_pix, cabecalho, true);
  for (const auto& x : r.pix)
    fileira({x.hora, valor_com_devolucao(x.centavos, x.centavos_devolvidos, x.contestado, true), x.banco, x.id_pix},
            col_pix, pequena);
  if (r.pix.empty()) texto("Nenhum Pix recebido no dia.", pequena);
  espaco(linha * 0.5);

  texto("Devolvido no dia", negrito);
  const std::vector<double> col_dev{0.1, 0.14, 0.16, 0.2, 0.4};
  fileira({"Hora", "Valor", "Tipo", "Pix de", "ID de ponta a ponta"}, col_dev, cabecalho, true);
  for (const auto& d : r.devolucoes)
    fileira({d.hora, valor_milhar(d.centavos), d.tipo, d.data_pix, d.id_pix}, col_dev, pequena);
  if (r.devolucoes.empty()) texto("Nada devolvido no dia.", pequena);

  // Which page each piece falls on: none is cut at a page's end.
  std::vector<int> pagina_de(pecas.size());
  std::vector<double> topo_de(pecas.size());
  int paginas = 1;
  double y = 0;
  for (std::size_t i = 0; i < pecas.size(); ++i) {
    // With 3000 pixels usable, a piece of 45 at 2980 would end at 3025, so it moves to the top of
    // the next page; one that ends exactly at 3000 stays. `y > 0` lets a piece taller than a page
    // stay at the top, without leaving an empty page before it.
    if (y + pecas[i].altura > util && y > 0) {
      ++paginas;
      y = 0;
    }
    pagina_de[i] = paginas;
    topo_de[i] = y;
    y += pecas[i].altura;
  }

  QPainter p;
  if (!p.begin(&pdf)) return {};
  const QString feito = QStringLiteral("Gerado pelo Orvek em ") + gerado.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
  auto rodape_da = [&](int n) {
    p.setFont(pequena);
    p.setPen(QColor("#555555"));
    // Uses the lower 80% of the reserved strip, so a gap remains under the last piece.
    const QRectF faixa(0, pagina.height() - rodape * 0.8, largura, rodape * 0.8);
    p.drawText(faixa, Qt::AlignLeft | Qt::AlignVCenter, feito);
    p.drawText(faixa, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Página %1 de %2").arg(n).arg(paginas));
  };
  int atual = 1;
  for (std::size_t i = 0; i < pecas.size(); ++i) {
    // The footer has to be drawn before `newPage`, since the painter cannot go back to a finished
    // page. The final page gets its footer after the loop.
    while (pagina_de[i] > atual) {
      rodape_da(atual);
      if (!pdf.newPage()) return {};
      ++atual;
    }
    pecas[i].desenhar(p, topo_de[i]);
  }
  rodape_da(atual);
  // Ending the painter completes the PDF in the buffer; `bytes` is not a whole document before
  // this.
  if (!p.end()) return {};
  buffer.close();
  return bytes;
}

}  // namespace orvek
