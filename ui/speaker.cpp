#include "ui/speaker.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "ui/speech_queue.h"
#include "ui/voice.h"

namespace orvek {

struct Locutor::Estado {
  QObject* contexto = nullptr;  // the voice thread's own object
  std::function<std::unique_ptr<Voz>()> fazer_voz;
  std::chrono::milliseconds apos_sino;
  std::function<void(bool, const std::string&)> avisar;  // posts to the UI thread
  std::unique_ptr<Voz> voz;
  bool disponivel = false;
  bool ocupada = false;  // saying a sentence, or waiting for the chime before one
  FilaFala fila;

  void seguinte() {
    auto frase = fila.proxima();
    if (!frase) {
      ocupada = false;
      return;
    }
    voz->dizer(*frase, [this](bool ok, const std::string& motivo) {
      if (!ok) {
        // An engine that cannot speak now (Wine's SAPI never can) is no
        // voice: said once, and alerts go on without it.
        disponivel = false;
        fila.esvaziar();
        ocupada = false;
        avisar(false, motivo);
        return;
      }
      // Posted, so sentences queued meanwhile are in before the next is chosen.
      QMetaObject::invokeMethod(contexto, [this] { seguinte(); }, Qt::QueuedConnection);
    });
  }
};

Locutor::Locutor(std::function<std::unique_ptr<Voz>()> fazer_voz, std::chrono::milliseconds apos_sino,
                 std::function<void(bool, const std::string&)> ao_saber)
    : thread_(new QThread), contexto_(new QObject), ouvinte_(new QObject), estado_(std::make_shared<Estado>()) {
  estado_->contexto = contexto_;
  thread_->setObjectName(QStringLiteral("orvek-voz"));
  estado_->fazer_voz = std::move(fazer_voz);
  estado_->apos_sino = apos_sino;
  // The UI thread hears through its own event loop; once this is gone, nothing.
  QPointer<QObject> vivo(ouvinte_);
  estado_->avisar = [vivo, f = std::move(ao_saber)](bool d, const std::string& m) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [vivo, f, d, m] {
          if (vivo) f(d, m);
        },
        Qt::QueuedConnection);
  };
  contexto_->moveToThread(thread_);
  thread_->start();
  QMetaObject::invokeMethod(contexto_, [e = estado_] {
    std::string motivo;
    e->voz = e->fazer_voz ? e->fazer_voz() : nullptr;
    e->disponivel = e->voz && e->voz->preparar(&motivo);
    if (!e->voz) motivo = "nenhum motor de fala";
    if (!e->disponivel) e->voz.reset();
    e->avisar(e->disponivel, motivo);
  });
}

Locutor::~Locutor() {
  delete ouvinte_;
  // The engine is a child of the voice thread: it goes there, before the thread.
  QMetaObject::invokeMethod(contexto_, [e = estado_] { e->voz.reset(); }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete contexto_;
  delete thread_;
}

void Locutor::anunciar(std::int64_t centavos, const std::string& nome) {
  enfileirar([centavos, nome](FilaFala& f) { f.acrescentar(centavos, nome); });
}

void Locutor::avisar(const std::string& frase) {
  enfileirar([frase](FilaFala& f) { f.acrescentar_aviso(frase); });
}

void Locutor::enfileirar(std::function<void(FilaFala&)> acrescentar) {
  QMetaObject::invokeMethod(contexto_, [e = estado_, c = contexto_, acrescentar = std::move(acrescentar)] {
    if (!e->disponivel) return;
    acrescentar(e->fila);
    if (e->ocupada) return;
    e->ocupada = true;
    QTimer::singleShot(e->apos_sino, c, [e] { e->seguinte(); });
  });
}

}  // namespace orvek
