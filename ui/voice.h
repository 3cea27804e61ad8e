#pragma once
// The platform's speech engine with a Brazilian Portuguese voice. Made, used
// and destroyed on one thread, the voice thread (ui/speaker.h), since an
// engine may take seconds to answer.
#include <functional>
#include <memory>
#include <string>

namespace orvek {

class Voz {
 public:
  virtual ~Voz() = default;
  // Connects to the engine and picks its Brazilian Portuguese voice; false,
  // with `motivo`, when there is no engine or no such voice.
  virtual bool preparar(std::string* motivo) = 0;
  // Says `frase`; `terminou` runs on this thread once it has ended, with
  // false (and `motivo`) when the engine could not say it.
  virtual void dizer(const std::string& frase, std::function<void(bool ok, const std::string& motivo)> terminou) = 0;
};

// Speech dispatcher through Qt TextToSpeech on Linux, SAPI 5 on Windows.
std::unique_ptr<Voz> voz_da_plataforma();

}  // namespace orvek
