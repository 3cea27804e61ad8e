// The domain's log lines through Qt's logging categories, so a desktop
// session's journal (or the terminal) has them as orvek.watch, orvek.store,
// orvek.provider, orvek.voice and orvek.ui.
#include "system/log_sink.h"

#include <mutex>

#include <QLoggingCategory>

#include "store/log.h"

Q_LOGGING_CATEGORY(orvekWatch, "orvek.watch")
Q_LOGGING_CATEGORY(orvekStore, "orvek.store")
Q_LOGGING_CATEGORY(orvekProvider, "orvek.provider")
Q_LOGGING_CATEGORY(orvekVoice, "orvek.voice")
// The views log under the same name themselves; a category is known by its name.
Q_LOGGING_CATEGORY(orvekUiDoDominio, "orvek.ui")

namespace orvek {

void instalar_registro_qt() {
  static std::once_flag feito;
  std::call_once(feito, [] {
    definir_registro([](Categoria c, const std::string& linha) {
      const QString texto = QString::fromStdString(linha);
      switch (c) {
        case Categoria::Vigia: qCWarning(orvekWatch).noquote() << texto; break;
        case Categoria::Arquivos: qCWarning(orvekStore).noquote() << texto; break;
        case Categoria::Provedor: qCWarning(orvekProvider).noquote() << texto; break;
        case Categoria::Voz: qCWarning(orvekVoice).noquote() << texto; break;
        case Categoria::Interface: qCWarning(orvekUiDoDominio).noquote() << texto; break;
      }
    });
  });
}

}  // namespace orvek
