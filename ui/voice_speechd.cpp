// The voice on Linux: Qt TextToSpeech with its speech-dispatcher engine.
#include <QLocale>
#include <QTextToSpeech>
#include <QTimer>
#include <QVoice>

#include <optional>

#include "ui/voice.h"

namespace orvek {

namespace {

// Qt 6.4 lists the voices of every Portuguese under pt_BR and has no locale
// per voice, so the Brazilian one is told by its name: espeak-ng's
// "Portuguese (Brazil)", or a name given after its language code.
bool voz_brasileira(const QString& nome) {
  const QString n = nome.toLower();
  return n.contains(QStringLiteral("brazil")) || n.contains(QStringLiteral("brasil")) ||
         n.startsWith(QStringLiteral("pt-br")) || n.startsWith(QStringLiteral("pt_br"));
}

// The plainest first: "Portuguese (Brazil)" before its variants ("+klatt").
int preferencia(const QString& nome) { return nome.contains(QLatin1Char('+')) ? 1 : 0; }

class VozSpeechd final : public Voz {
 public:
  bool preparar(std::string* motivo) override {
    if (!QTextToSpeech::availableEngines().contains(QStringLiteral("speechd"))) {
      *motivo = "o plugin speechd do Qt TextToSpeech não está instalado";
      return false;
    }
    tts_ = std::make_unique<QTextToSpeech>(QStringLiteral("speechd"));
    // The engine starts in error when the system's own language has no voice
    // (an English desktop's "C" locale, say); only a list of none is final.
    if (tts_->availableLocales().isEmpty()) {
      *motivo = "o speech-dispatcher não respondeu: " + tts_->errorString().toStdString();
      return false;
    }
    std::optional<QVoice> escolhida;
    QLocale local_escolhido;
    for (const QLocale& local : tts_->availableLocales()) {
      if (local.language() != QLocale::Portuguese) continue;
      tts_->setLocale(local);
      for (const QVoice& v : tts_->availableVoices()) {
        if (!voz_brasileira(v.name())) continue;
        if (!escolhida || preferencia(v.name()) < preferencia(escolhida->name())) {
          escolhida = v;
          local_escolhido = local;
        }
      }
    }
    if (!escolhida) {
      *motivo = "nenhuma voz em português do Brasil no speech-dispatcher";
      return false;
    }
    tts_->setLocale(local_escolhido);
    tts_->setVoice(*escolhida);
    QObject::connect(tts_.get(), &QTextToSpeech::stateChanged, tts_.get(), [this](QTextToSpeech::State s) {
      if (s == QTextToSpeech::Speaking) comecou_ = true;
      if ((s == QTextToSpeech::Ready && comecou_) || s == QTextToSpeech::Error) {
        terminar(s != QTextToSpeech::Error,
                 s == QTextToSpeech::Error ? tts_->errorString().toStdString() : std::string());
      }
    });
    return true;
  }

  void dizer(const std::string& frase, std::function<void(bool, const std::string&)> terminou) override {
    terminou_ = std::move(terminou);
    comecou_ = false;
    tts_->say(QString::fromStdString(frase));
    // An engine that never reports the end must not silence every later
    // payment: a sentence of a few seconds is long over by then.
    guarda_.setSingleShot(true);
    QObject::disconnect(&guarda_, nullptr, nullptr, nullptr);
    QObject::connect(&guarda_, &QTimer::timeout, &guarda_, [this] { terminar(false, "o speech-dispatcher não disse quando terminou"); });
    guarda_.start(30000);
  }

 private:
  void terminar(bool ok, const std::string& motivo) {
    guarda_.stop();
    if (auto f = std::move(terminou_)) {
      terminou_ = nullptr;
      f(ok, motivo);
    }
  }

  std::unique_ptr<QTextToSpeech> tts_;
  std::function<void(bool, const std::string&)> terminou_;
  bool comecou_ = false;
  QTimer guarda_;
};

}  // namespace

std::unique_ptr<Voz> voz_da_plataforma() { return std::make_unique<VozSpeechd>(); }

}  // namespace orvek
