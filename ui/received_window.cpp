#include "ui/received_window.h"

#include <chrono>

#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QWidget>

#include "ui/amount.h"
#include "ui/check_text.h"
#include "ui/widgets.h"

namespace orvek {

namespace {
constexpr int kLargura = 760;
constexpr int kAltura = 520;
}  // namespace

JanelaRecebidos::JanelaRecebidos(QWidget* root, GravarArquivo gravar) : gravar_(std::move(gravar)) {
  if (!root) throw std::runtime_error("sem janela raiz");
  const QPoint canto = canto_centrado(kLargura, kAltura);
  auto* w = new QWidget(root, Qt::Window);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(QStringLiteral("Recebidos hoje"));
  w->resize(kLargura, kAltura);
  w->move(canto);
  auto* layout = new QVBoxLayout(w);

  tabela_ = new QTableWidget(0, 5);
  tabela_->setHorizontalHeaderLabels({QStringLiteral("Hora"), QStringLiteral("Nome"), QStringLiteral("Valor"),
                                      QStringLiteral("Banco"), QStringLiteral("ID da transação")});
  tabela_->verticalHeader()->setVisible(false);
  tabela_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tabela_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tabela_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tabela_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  layout->addWidget(tabela_, 1);

  total_ = rotulo(QStringLiteral("Carregando…"), QFont("Arial", 11, QFont::Bold));
  total_->setObjectName("total");
  total_->setWordWrap(true);  // with money taken back, the line holds three figures
  layout->addWidget(total_);
  aviso_ = rotulo(QString(), QFont("Arial", 9), QColor("darkred"));
  aviso_->setObjectName("aviso");
  aviso_->hide();
  layout->addWidget(aviso_);

  auto* salvar = new QPushButton(QStringLiteral("Salvar CSV…"));
  layout->addWidget(salvar, 0, Qt::AlignRight);
  QObject::connect(salvar, &QPushButton::clicked, w, [this] { salvar_csv(); });

  janela_ = w;
  w->show();
  w->raise();
}

JanelaRecebidos::~JanelaRecebidos() {
  // Null when the person has already closed the window; deleting it here also takes its child
  // widgets and an open save dialog.
  if (janela_) delete janela_.data();
}

bool JanelaRecebidos::aberta() const { return janela_ && janela_->isVisible(); }

void JanelaRecebidos::trazer() {
  if (!janela_) return;
  janela_->show();
  janela_->raise();
  janela_->activateWindow();
}

void JanelaRecebidos::acrescentar(const std::vector<LinhaRecebido>& novas, bool completa) {
  // The merge runs even with the window closed; only the drawing is skipped.
  linhas_ = juntar_recebidos(std::move(linhas_), novas);
  // Stays true once set: a later partial batch adds to a list that was already whole, so the total
  // remains on show.
  carregada_ = carregada_ || completa;
  redesenhar();
}

void JanelaRecebidos::devolvido_de_outros_dias(std::int64_t centavos) {
  devolvido_de_outros_dias_ = centavos;
  redesenhar();
}

void JanelaRecebidos::recomecar(std::int64_t dia_ms) {
  linhas_.clear();
  devolvido_de_outros_dias_ = 0;
  carregada_ = false;
  dia_ms_ = dia_ms;
  avisar("");
}

void JanelaRecebidos::avisar(const std::string& texto) {
  if (!janela_) return;
  aviso_->setText(qs(texto));
  aviso_->setVisible(!texto.empty());
  // Set before redesenhar, which reads it: with no whole list yet, a notice blanks the total line,
  // and clearing the notice brings "Carregando…" back.
  falhou_ = !texto.empty();
  redesenhar();
}

void JanelaRecebidos::redesenhar() {
  if (!janela_) return;
  tabela_->setRowCount(static_cast<int>(linhas_.size()));
  for (int i = 0; i < static_cast<int>(linhas_.size()); ++i) {
    const LinhaRecebido& l = linhas_[i];
    auto* valor = new QTableWidgetItem(qs(valor_com_devolucao(l.centavos, l.centavos_devolvidos, l.contestado, true)));
    valor->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QTableWidgetItem* itens[] = {new QTableWidgetItem(qs(l.hora)), new QTableWidgetItem(qs(l.nome)), valor,
                                 new QTableWidgetItem(qs(banco_curto(l.banco))), new QTableWidgetItem(qs(l.id_pix))};
    for (int c = 0; c < 5; ++c) {
      // Given back in full it no longer counts: shown, but greyed.
      if (devolvido_por_inteiro(l.centavos, l.centavos_devolvidos)) itens[c]->setForeground(QColor("gray"));
      tabela_->setItem(i, c, itens[c]);
    }
  }
  // Until a whole list is in, a partial one must not pass for the day's total.
  total_->setText(carregada_ ? qs(texto_total(linhas_, devolvido_de_outros_dias_)) : falhou_ ? QString() : QStringLiteral("Carregando…"));
}

void JanelaRecebidos::salvar_csv() {
  if (!janela_) return;
  using namespace std::chrono;
  // Named after the list's day, which is not always the clock's now.
  const auto dia = dia_ms_ ? dia_ms_ : duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const QString sugestao = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                               .filePath(qs(nome_arquivo_csv(dia)));
  // Opened without a loop of its own, like the boxes: an exit while it is
  // open closes it with its window, and nothing runs beneath a deleted one.
  auto* dialogo = new QFileDialog(janela_, QStringLiteral("Salvar CSV"), sugestao, QStringLiteral("CSV (*.csv)"));
  dialogo->setAcceptMode(QFileDialog::AcceptSave);
  dialogo->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<QWidget> janela = janela_;
  // The rows of the day the file is named after: past midnight while the
  // dialog is open, the window turns to the new day, the file does not.
  QObject::connect(dialogo, &QFileDialog::fileSelected, janela_,
                   [this, janela, linhas = linhas_](const QString& caminho) {
    if (caminho.isEmpty() || !janela) return;
    const std::string erro = gravar_ ? gravar_(caminho.toStdString(), csv_recebidos(linhas)) : "nada grava arquivos";
    if (!erro.empty())
      abrir_caixa(janela, true, QStringLiteral("Salvar CSV"),
                  QStringLiteral("Não foi possível salvar o arquivo:\n") + qs(erro));
  });
  dialogo->open();
}

}  // namespace orvek
