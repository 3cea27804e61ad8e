// The spoken amount: its setting in preferencias.json, the voice thread, and
// what the tray's item shows of both.
#include "app/application.h"
#include "store/atomic_file.h"
#include "store/log.h"
#include "ui/tray.h"

namespace orvek {

void DazuredUzevAvovivu::carregar_preferencias() {
  preferencias_ = {};
  try {
    auto texto = ler_arquivo(arquivo_preferencias);
    if (!texto) return;  // absent: the defaults
    if (auto p = ler_preferencias(*texto)) preferencias_ = *p;
    else registrar(Categoria::Arquivos, "preferencias.json danificado: valendo o padrão (falar o valor: sim)");
  } catch (const std::exception& e) {
    registrar(Categoria::Arquivos, std::string("preferencias.json não pôde ser lido: ") + e.what());
  }
}

bool DazuredUzevAvovivu::salvar_preferencias() {
  std::string erro;
  if (gravar_atomico(arquivo_preferencias, escrever_preferencias(preferencias_), &erro)) return true;
  registrar(Categoria::Arquivos, "preferencias.json não foi salvo: " + erro);
  return false;
}

void DazuredUzevAvovivu::definir_falar_valor(bool ligado) {
  const bool mudou = preferencias_.falar_valor != ligado;
  preferencias_.falar_valor = ligado;
  // Written even when unchanged: the file then holds what the person chose.
  if (mudou || !std::filesystem::exists(arquivo_preferencias)) salvar_preferencias();
  mostrar_falar_valor(icon, ligado, voz_disponivel_);
}

void DazuredUzevAvovivu::iniciar_voz() {
  if (!root || !ambiente_.voz || locutor_) return;
  locutor_ = std::make_unique<Locutor>(ambiente_.voz, kFalaAposSino,
                                       [this](bool d, const std::string& motivo) { voz_soube(d, motivo); });
}

void DazuredUzevAvovivu::voz_soube(bool disponivel, const std::string& motivo) {
  voz_disponivel_ = disponivel;
  // Said once: an engine that is missing stays missing for the day.
  if (!disponivel && !voz_falha_registrada_) {
    voz_falha_registrada_ = true;
    registrar(Categoria::Voz, "sem voz em português do Brasil (" + motivo + "): os alertas seguem sem falar o valor");
  }
  mostrar_falar_valor(icon, preferencias_.falar_valor, voz_disponivel_);
}

}  // namespace orvek
