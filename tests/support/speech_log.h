#pragma once
// What the test session's speech-dispatcher was asked to say: its output
// module (tests/speech/registrar-fala) writes each text down, with its
// language, voice, start and end, in $ORVEK_SESSAO_FALA.
#include <functional>
#include <string>
#include <vector>

namespace orvek::teste {

struct Dita {
  std::string texto, lingua, voz;
  double inicio = 0;  // seconds since the epoch
  double fim = -1;    // -1: never ended (cut short, or still speaking)
};

bool ha_registro_de_fala();
// In the order they began, the texts that `nosso` accepts (other tests' and
// programs' speak into the same service).
std::vector<Dita> ditas(const std::function<bool(const std::string&)>& nosso);
// Accepts a text holding any of `partes`.
std::function<bool(const std::string&)> contendo(std::vector<std::string> partes);
// At least `n` of them, and every one ended.
bool todas_terminadas(const std::vector<Dita>& d, size_t n);
// The system clock as the module's stamps have it.
double agora_epoca();

}  // namespace orvek::teste
