// The seen set and ids.json: read once before the owner runs, written by the
// owner while it runs (else by whoever asks; the exit's by a thread of its
// own), always outside the watcher's lock, one write at a time, and never a
// copy older than one already written.
#include <algorithm>
#include <memory>

#include "store/atomic_file.h"
#include "store/log.h"
#include "store/stored_files.h"
#include "watch/watcher.h"

namespace orvek {

void Vigia::carregar_ids() {
  std::optional<ConjuntoIds> lidos;
  try {
    auto texto = ler_arquivo(config_.arquivo_ids);
    if (!texto) return;
    lidos = ler_ids(*texto);
  } catch (const std::exception& e) {
    registrar(Categoria::Arquivos, "não foi possível ler " + config_.arquivo_ids.filename().string() + ": " + e.what());
    return;
  }
  if (!lidos) {
    registrar(Categoria::Arquivos, config_.arquivo_ids.filename().string() + " danificado; começando com o conjunto vazio");
    return;
  }
  std::lock_guard g(estado_lock_);
  if (dono_rodando_) return;  // the owner's set is its own now
  ids_ = std::move(*lidos);
}

unsigned Vigia::pedir_gravacao() {
  const unsigned n = ++gravacoes_pedidas_;
  enviar({Comando::Tipo::SalvarAgora, {}, 0, n});
  return n;
}

void Vigia::salvar_ids() { pedir_gravacao(); }

bool Vigia::salvar_e_aguardar(std::chrono::milliseconds prazo) {
  const unsigned n = ++gravacoes_pedidas_;
  std::optional<CopiaIds> aqui;
  {
    // Decided under the lock the owner hands over with: the save goes to a
    // running owner, or to a thread of its own, never to this thread (the
    // UI's, at the exit), so the wait below bounds it.
    FilaComandos::Trava g(estado_lock_);
    if (dono_rodando_) {
      comandos_.enviar({Comando::Tipo::SalvarAgora, {}, 0, n}, false, g);
    } else if (!gravador_saida_.joinable()) {
      // No owner to write it (no token yet, the keyring still waiting).
      gravador_saida_ = std::thread([this, copia = tirar_copia(), n] {
        gravar_copia(copia);
        comandos_.marcar([n](Marcos& m) { m.gravacao_feita = std::max(m.gravacao_feita, n); });
      });
    } else {
      aqui = tirar_copia();  // a second such save: written here, after the first
    }
  }
  if (aqui) {
    gravar_copia(*aqui);
    comandos_.marcar([n](Marcos& m) { m.gravacao_feita = std::max(m.gravacao_feita, n); });
  }
  return comandos_.aguardar([n](const Marcos& m) { return m.gravacao_feita >= n; }, prazo);
}

std::string Vigia::falha_gravacao() {
  std::lock_guard g(estado_lock_);
  return falha_gravacao_;
}

Vigia::CopiaIds Vigia::tirar_copia() {
  return {std::make_shared<const ConjuntoIds>(ids_), ++copias_tiradas_};
}

void Vigia::gravar_copia(const CopiaIds& copia) {
  std::string erro;
  bool ok = false;
  {
    std::lock_guard serie(gravacao_lock_);  // the exit's thread writes beside the others
    // A later copy is on disk already: this one would take back what it added.
    if (copia.numero <= copia_gravada_) return;
    try {
      ok = gravar_atomico(config_.arquivo_ids, escrever_ids(*copia.ids), &erro);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    if (ok) copia_gravada_ = copia.numero;
  }
  if (!ok) {
    registrar(Categoria::Arquivos, "não foi possível gravar " + config_.arquivo_ids.filename().string() + ": " + erro);
    if (erro.empty()) erro = "falha desconhecida";
  }
  // The views tell of a failed save until one succeeds: the next start may
  // announce again what this run could not write down. Only the latest
  // copy's outcome counts, whichever write ended last.
  bool mudou = false;
  {
    std::lock_guard g(estado_lock_);
    if (copia.numero >= falha_da_copia_) {
      falha_da_copia_ = copia.numero;
      const std::string agora = ok ? std::string() : erro;
      mudou = agora != falha_gravacao_;
      falha_gravacao_ = agora;
    }
  }
  if (mudou && config_.ao_mudar_estado) config_.ao_mudar_estado();
}

void Vigia::gravar() {
  // The copy is taken under `estado_lock_`; the write and its fsyncs, up to
  // megabytes, run without it, so the status box and the exit go on.
  CopiaIds copia;
  {
    std::lock_guard g(estado_lock_);
    copia = tirar_copia();
  }
  gravar_copia(copia);
}

}  // namespace orvek
