/*
 * Builds a window with one day's figures and keeps it in step with the data handed to it. The
 * constructor makes the widgets empty; carregando names a day and clears the old figures, then
 * mostrar fills them in and enables the two save buttons. So carregando must come before mostrar,
 * which is not told the day: the typed count and the file names go by data_iso_. Closing the
 * window deletes its widgets and empties janela_, so the public methods that touch widgets test it
 * first.
 */
#include "ui/closing_window.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QWidget>

#include "ui/amount.h"
#include "ui/closing_pdf.h"
#include "ui/hour_chart.h"
#include "ui/widgets.h"

namespace orvek {

namespace {
constexpr int kLargura = 560;
constexpr int kAltura = 640;

// Starts empty and left-aligned, to be filled later. The layout hands the label to the window,
// which deletes it.
QLabel* linha(QBoxLayout* l, const char* nome, const QFont& f) {
  auto* r = rotulo(QString(), f);
  r->setObjectName(nome);
  r->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  l->addWidget(r);
  return r;
}
}  // namespace

// `conferidos` is kept as a plain pointer: it may be null, otherwise it must outlive this object,
// as conferir writes to it on each edit.
JanelaFechamento::JanelaFechamento(QWidget* root, AcoesFechamento acoes, std::map<std::string, std::string>* conferidos)
    : acoes_(std::move(acoes)), conferidos_(conferidos) {
  if (!root) throw std::runtime_error("sem janela raiz");
  const QPoint canto = canto_centrado(kLargura, kAltura);
  auto* w = new QWidget(root, Qt::Window);
  // Closing deletes the widget and everything in it, leaving the member pointers below dangling;
  // only janela_, a QPointer, turns null by itself.
  w->setAttribute(Qt::WA_DeleteOnClose);
  // The till's program keeps the keyboard until the person clicks here.
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  w->setWindowTitle(QStringLiteral("Fechamento do dia"));
  w->resize(kLargura, kAltura);
  w->move(canto);
  auto* layout = new QVBoxLayout(w);

  auto* topo = new QHBoxLayout();
  voltar_ = new QPushButton(QStringLiteral("◀"));
  voltar_->setObjectName("voltar");
  voltar_->setAccessibleName(QStringLiteral("Dia anterior"));
  avancar_ = new QPushButton(QStringLiteral("▶"));
  avancar_->setObjectName("avancar");
  avancar_->setAccessibleName(QStringLiteral("Dia seguinte"));
  for (auto* b : {voltar_, avancar_}) {
    b->setFixedWidth(40);
    // Tab never lands here; focus comes by a click alone.
    b->setFocusPolicy(Qt::ClickFocus);
  }
  dia_ = rotulo(QString(), QFont("Arial", 13, QFont::Bold));
  dia_->setObjectName("dia");
  topo->addWidget(voltar_);
  topo->addWidget(dia_, 1, Qt::AlignCenter);
  topo->addWidget(avancar_);
  layout->addLayout(topo);
  // With `w` as the connection's context, the lambda goes when the window does, so `this` is not
  // used through a dead button. The day changes only when the caller answers with carregando.
  QObject::connect(voltar_, &QPushButton::clicked, w, [this] { if (acoes_.mudar_dia) acoes_.mudar_dia(-1); });
  QObject::connect(avancar_, &QPushButton::clicked, w, [this] { if (acoes_.mudar_dia) acoes_.mudar_dia(+1); });

  conta_ = linha(layout, "conta", QFont("Arial", 10));
  conta_->setAlignment(Qt::AlignCenter);
  incompleto_ = linha(layout, "incompleto", QFont("Arial", 10, QFont::Bold));
  incompleto_->setStyleSheet(QStringLiteral("color: #b00020"));
  incompleto_->setWordWrap(true);
  incompleto_->hide();
  aviso_ = linha(layout, "aviso", QFont("Arial", 9));
  aviso_->setStyleSheet(QStringLiteral("color: darkred"));
  aviso_->setWordWrap(true);
  aviso_->hide();

  const QFont f("Arial", 11);
  pix_ = linha(layout, "pix", f);
  devolvido_ = linha(layout, "devolvido", f);
  contestacao_ = linha(layout, "contestacao", f);
  liquido_ = linha(layout, "liquido", QFont("Arial", 11, QFont::Bold));

  grafico_ = new GraficoHoras();
  grafico_->setObjectName("grafico");
  // Same stretch as the table below, so the two share the spare height.
  layout->addWidget(grafico_, 1);
  hora_ = linha(layout, "hora", QFont("Arial", 9));

  auto* caixa = new QHBoxLayout();
  caixa->addWidget(rotulo(QStringLiteral("Conferido no caixa: R$"), f));
  conferido_ = new QLineEdit();
  conferido_->setObjectName("conferido");
  conferido_->setAccessibleName(QStringLiteral("Conferido no caixa"));
  conferido_->setFixedWidth(120);
  conferido_->setFocusPolicy(Qt::ClickFocus);
  caixa->addWidget(conferido_);
  diferenca_ = rotulo(QString(), f);
  diferenca_->setObjectName("diferenca");
  caixa->addWidget(diferenca_, 1);
  layout->addLayout(caixa);
  // textChanged fires for setText as well as for typing, which is why carregando blocks it.
  QObject::connect(conferido_, &QLineEdit::textChanged, w, [this] { conferir(); });

  layout->addWidget(rotulo(QStringLiteral("Devolvido no dia"), QFont("Arial", 10, QFont::Bold)));
  devolucoes_ = new QTableWidget(0, 5);
  devolucoes_->setObjectName("devolucoes");
  devolucoes_->setHorizontalHeaderLabels({QStringLiteral("Hora"), QStringLiteral("Valor"), QStringLiteral("Tipo"),
                                          QStringLiteral("Pix de"), QStringLiteral("ID da transação")});
  devolucoes_->verticalHeader()->setVisible(false);
  devolucoes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  devolucoes_->setFocusPolicy(Qt::ClickFocus);
  devolucoes_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Must follow the call for all columns, which would otherwise set this one back to
  // ResizeToContents.
  devolucoes_->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
  layout->addWidget(devolucoes_, 1);

  auto* botoes = new QHBoxLayout();
  botoes->addStretch(1);
  pdf_ = new QPushButton(QStringLiteral("Salvar PDF…"));
  pdf_->setObjectName("salvar_pdf");
  csv_ = new QPushButton(QStringLiteral("Salvar CSV…"));
  csv_->setObjectName("salvar_csv");
  for (auto* b : {pdf_, csv_}) {
    b->setFocusPolicy(Qt::ClickFocus);
    // Nothing to save yet: mostrar enables both, carregando disables them again.
    b->setEnabled(false);
    botoes->addWidget(b);
  }
  layout->addLayout(botoes);
  QObject::connect(pdf_, &QPushButton::clicked, w, [this] { salvar(true); });
  QObject::connect(csv_, &QPushButton::clicked, w, [this] { salvar(false); });

  janela_ = w;
  w->show();
  w->raise();
}

// If the person already closed the window, janela_ is null and nothing is deleted twice. Otherwise
// the delete also ends the connections whose lambdas hold `this`.
JanelaFechamento::~JanelaFechamento() {
  if (janela_) delete janela_.data();
}

bool JanelaFechamento::aberta() const { return janela_ && janela_->isVisible(); }

// Raised without activateWindow, so it does not ask for the keyboard.
void JanelaFechamento::trazer() {
  if (!janela_) return;
  janela_->show();
  janela_->raise();
}

// Leaves the warning line alone: a text set by avisar stays until avisar is called with an empty
// one.
void JanelaFechamento::carregando(const std::string& data_iso, const std::string& data, const std::string& conta,
                                  bool pode_voltar, bool pode_avancar) {
  if (!janela_) return;
  // Set before the field is refilled, because conferir stores whatever the field holds under this
  // day. The other order could file one day's count under another.
  data_iso_ = data_iso;
  // Without a summary, conferir shows no difference and salvar does nothing, so the last day's
  // figures cannot be mixed with the new day's name.
  resumo_.reset();
  dia_->setText(qs(data));
  conta_->setText(qs(conta));
  voltar_->setEnabled(pode_voltar);
  avancar_->setEnabled(pode_avancar);
  pix_->setText(QStringLiteral("Carregando…"));
  for (auto* l : {devolvido_, contestacao_, liquido_, hora_}) l->clear();
  incompleto_->hide();
  grafico_->definir({});
  devolucoes_->setRowCount(0);
  pdf_->setEnabled(false);
  csv_->setEnabled(false);
  // Keeps setText from running conferir through the signal. The call below runs it once, even when
  // the text did not change and no signal would have come.
  const QSignalBlocker quieto(conferido_);
  conferido_->setText(conferidos_ && conferidos_->count(data_iso) ? qs(conferidos_->at(data_iso)) : QString());
  conferir();
}

void JanelaFechamento::mostrar(const ResumoFechamento& r) {
  if (!janela_) return;
  resumo_ = r;
  pix_->setText(qs(linha_pix_recebidos(r)));
  devolvido_->setText(qs(linha_devolvido(r)));
  contestacao_->setText(qs(linha_contestacao(r)));
  liquido_->setText(qs(linha_liquido(r)));
  incompleto_->setText(qs(linha_incompleto(r)));
  incompleto_->setVisible(!r.incompleto.empty());
  grafico_->definir(r.por_hora);
  hora_->setText(qs(linha_hora_movimentada(r.por_hora)));
  // Rows must exist before setItem fills them; the table then owns the items and deletes those
  // they replace.
  devolucoes_->setRowCount(static_cast<int>(r.devolucoes.size()));
  for (int i = 0; i < static_cast<int>(r.devolucoes.size()); ++i) {
    const DevolucaoFechada& d = r.devolucoes[static_cast<std::size_t>(i)];
    auto* valor = new QTableWidgetItem(qs(valor_milhar(d.centavos)));
    valor->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QTableWidgetItem* itens[] = {new QTableWidgetItem(qs(d.hora)), valor, new QTableWidgetItem(qs(d.tipo)),
                                 new QTableWidgetItem(qs(d.data_pix)), new QTableWidgetItem(qs(d.id_pix))};
    for (int c = 0; c < 5; ++c) devolucoes_->setItem(i, c, itens[c]);
  }
  pdf_->setEnabled(true);
  csv_->setEnabled(true);
  // The count may have been typed or restored while the figures were loading; only now is there
  // something to compare it with.
  conferir();
}

void JanelaFechamento::avisar(const std::string& texto) {
  if (!janela_) return;
  aviso_->setText(qs(texto));
  aviso_->setVisible(!texto.empty());
  // Takes away "Carregando…" when no figures are in. Once a summary is held, the line keeps its
  // figure beside the warning.
  if (!texto.empty() && !resumo_) pix_->clear();
}

void JanelaFechamento::conferir() {
  const std::string texto = conferido_->text().toStdString();
  // Kept as typed, before it is parsed and even while figures are loading, so an unfinished value
  // comes back as it was left. An emptied field removes the day's entry.
  if (conferidos_ && !data_iso_.empty()) {
    if (texto.empty()) conferidos_->erase(data_iso_);
    else (*conferidos_)[data_iso_] = texto;
  }
  const auto c = ler_valor_digitado(texto);
  if (texto.empty() || !resumo_) {
    diferenca_->clear();
    return;
  }
  if (!c) {
    diferenca_->setText(QStringLiteral("Valor não entendido"));
    diferenca_->setStyleSheet(QStringLiteral("color: #b00020"));
    return;
  }
  diferenca_->setText(qs(linha_diferenca(resumo_->recebido, *c, !resumo_->incompleto.empty())));
  // An empty style sheet clears the red left by an earlier difference or by text that could not be
  // read.
  diferenca_->setStyleSheet(diferenca_a_conferir(*resumo_, *c) ? QStringLiteral("color: #b00020; font-weight: bold") : QString());
}

void JanelaFechamento::salvar(bool pdf) {
  if (!janela_ || !resumo_) return;
  const std::string nome = pdf ? nome_pdf_fechamento(data_iso_) : "pix-" + data_iso_ + ".csv";
  const QString sugestao =
      QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(qs(nome));
  const QString titulo = pdf ? QStringLiteral("Salvar PDF") : QStringLiteral("Salvar CSV");
  auto* dialogo = new QFileDialog(janela_, titulo, sugestao, pdf ? QStringLiteral("PDF (*.pdf)") : QStringLiteral("CSV (*.csv)"));
  dialogo->setAcceptMode(QFileDialog::AcceptSave);
  dialogo->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, so the window may be gone or on another day when a file is chosen. The
  // lambda therefore carries its own copies of the summary and the count, and a pointer that turns
  // null with the window.
  QPointer<QWidget> janela = janela_;
  // The figures shown when it was asked: the file is that day's, whatever the window turns to meanwhile.
  const auto conferido = ler_valor_digitado(conferido_->text().toStdString());
  QObject::connect(dialogo, &QFileDialog::fileSelected, janela_,
                   [this, janela, pdf, titulo, r = *resumo_, conferido](const QString& caminho) {
                     if (caminho.isEmpty() || !janela) return;
                     std::string bytes;
                     if (pdf) {
                       const QByteArray b = pdf_fechamento(r, conferido, QDateTime::currentDateTime());
                       bytes.assign(b.constData(), static_cast<std::size_t>(b.size()));
                     } else {
                       bytes = csv_fechamento(r);
                     }
                     std::string erro = bytes.empty() ? "o PDF não pôde ser desenhado" : "";
                     // An empty text from gravar means success. Empty bytes already left a message
                     // in erro, so gravar is not called and no empty file is written.
                     if (erro.empty()) erro = acoes_.gravar ? acoes_.gravar(caminho.toStdString(), bytes) : "nada grava arquivos";
                     if (!erro.empty())
                       abrir_caixa(janela, true, titulo, QStringLiteral("Não foi possível salvar o arquivo:\n") + qs(erro));
                   });
  dialogo->open();
}

}  // namespace orvek
