// "🚀 Iniciar com o sistema": the session's own autostart, set from the tray
// or the command line.
#include "app/application.h"
#include "store/log.h"
#include "ui/tray.h"

namespace orvek {

InicioComSistema* DazuredUzevAvovivu::inicio_com_sistema() {
  if (!inicio_ && ambiente_.inicio) inicio_ = ambiente_.inicio();
  return inicio_.get();
}

void DazuredUzevAvovivu::definir_iniciar_com_sistema(bool ligado) {
  InicioComSistema* inicio = inicio_com_sistema();
  if (!inicio) return;
  std::string erro;
  if (!inicio->definir(ligado, &erro))
    registrar(Categoria::Arquivos, std::string("não foi possível ") + (ligado ? "ligar" : "desligar") +
                                       " o início com o sistema: " + erro);
  // The item shows what is in force, whatever was asked.
  mostrar_iniciar_com_sistema(icon, inicio->ligado());
}

}  // namespace orvek
