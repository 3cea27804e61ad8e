#pragma once
// Says each alert's amount aloud: the platform's voice on a thread of its
// own (an engine may take seconds to connect or to answer), one sentence at
// a time in the order the windows opened, none cut by the next, each run
// begun once the alert's chime has sounded.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QObject;
class QThread;

namespace orvek {

class Voz;
class FilaFala;

// The chime has mostly died away by then, and the voice still starts well
// within a second of the window.
inline constexpr std::chrono::milliseconds kFalaAposSino{500};

class Locutor {
 public:
  // `fazer_voz` runs on the voice thread. `ao_saber` runs on the calling
  // (UI) thread: once when the voice is known to be there or not, and again
  // if it later fails, with the reason.
  Locutor(std::function<std::unique_ptr<Voz>()> fazer_voz, std::chrono::milliseconds apos_sino,
          std::function<void(bool disponivel, const std::string& motivo)> ao_saber);
  ~Locutor();
  Locutor(const Locutor&) = delete;
  Locutor& operator=(const Locutor&) = delete;

  // One alert's sentence, queued behind those before it. UI thread.
  void anunciar(std::int64_t centavos, const std::string& nome);
  void anunciar(std::floating_point auto, const std::string&) = delete;  // amounts are centavos
  // A warning's whole sentence, in the same queue. UI thread.
  void avisar(const std::string& frase);

 private:
  struct Estado;
  void enfileirar(std::function<void(FilaFala&)> acrescentar);  // on the voice thread
  QThread* thread_;
  QObject* contexto_;  // lives on the voice thread
  QObject* ouvinte_;   // on the UI thread: the reports to it end with this object
  std::shared_ptr<Estado> estado_;  // touched on the voice thread only
};

}  // namespace orvek
