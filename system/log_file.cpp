/*
 * Appends log lines to a size-capped file and feeds it from Qt's message handler.
 * gravar_registro_em sets the process's single destination, writes a start line, then installs the
 * handler. A Qt message goes first to the handler installed before, then to escrever with its time
 * and category. The file is opened and closed again for each line, under a mutex.
 */
#include "system/log_file.h"

#include <fstream>
#include <memory>

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace orvek {

ArquivoRegistro::ArquivoRegistro(std::filesystem::path arquivo, std::uintmax_t limite)
    : arquivo_(std::move(arquivo)), limite_(limite) {}

std::filesystem::path ArquivoRegistro::antigo() const {
  auto a = arquivo_;
  return a.replace_filename(arquivo_.stem().u8string() + u8".old" + arquivo_.extension().u8string());
}

void ArquivoRegistro::escrever(const std::string& linha) {
  std::lock_guard g(m_);
  std::error_code e;
  std::filesystem::create_directories(arquivo_.parent_path(), e);
  // A missing file sets e and skips the rename. The 1 is the line break: at the default limit of
  // 1048576, 1048570 bytes plus a 6-byte line make 1048577, so the file is renamed first.
  const auto tamanho = std::filesystem::file_size(arquivo_, e);
  if (!e && tamanho + linha.size() + 1 > limite_) {
    // The old copy gives way: at most twice the size on the disk.
    std::filesystem::rename(arquivo_, antigo(), e);
  }
  std::ofstream f(arquivo_, std::ios::app | std::ios::binary);
  f << linha << '\n';
}

namespace {
std::unique_ptr<ArquivoRegistro>& destino() {
  static std::unique_ptr<ArquivoRegistro> d;
  return d;
}
QtMessageHandler anterior = nullptr;

void para_o_arquivo(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
  if (anterior) anterior(tipo, contexto, texto);
  if (!destino()) return;
  const QString categoria = contexto.category ? QString::fromUtf8(contexto.category) : QStringLiteral("orvek");
  destino()->escrever((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + categoria +
                       QStringLiteral(": ") + texto)
                          .toStdString());
}
}  // namespace

void gravar_registro_em(const std::filesystem::path& pasta) {
  // Installing the handler twice would make anterior point at para_o_arquivo itself, which would
  // then call itself without end.
  if (destino()) return;
  destino() = std::make_unique<ArquivoRegistro>(pasta / "orvek.log");
  destino()->escrever(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")).toStdString() +
                      "orvek: iniciado (processo " + std::to_string(QCoreApplication::applicationPid()) + ")");
  anterior = qInstallMessageHandler(para_o_arquivo);
}

}  // namespace orvek
