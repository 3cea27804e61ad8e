// One round of the owner: the first page of what changed since the last good
// round, every time, then the windows the ledger holds, within the minute's
// share; each unseen approved PIX payment announced once, and each PIX
// whose money was taken back since watching began.
#include "store/log.h"
#include "watch/backoff.h"
#include "watch/decisions.h"
#include "watch/watcher.h"

namespace orvek {

namespace {
std::string faixa_texto(const FaixaPendente& f) {
  return escrever_instante(f.de) + " a " + escrever_instante(f.ate);
}
}  // namespace

std::optional<DecisaoRodada> Vigia::julgar_pagina(const RespostaApi& r, Instante limiar, std::int64_t offset) {
  const PaginaPagamentos pagina = ler_pagamentos(r.corpo);
  DecisaoRodada d;
  {
    // Only the owner changes the set; the lock is for its readers, and
    // none is judged once the exit has begun.
    std::lock_guard g(estado_lock_);
    if (encerrado_) return std::nullopt;
    // While the history comes in, what was approved just before the start
    // waits for it.
    const std::optional<Instante> adiar =
        historico_.pendente ? std::optional<Instante>(inicio_vigia_ - config_.margem) : std::nullopt;
    d = decidir_rodada(pagina, ids_, limiar, offset, id_conta_, adiar);
    for (const auto& [id, alerta] : d.alertas) ids_.insert(id);
    ids_.insert(d.vistos_sem_alerta.begin(), d.vistos_sem_alerta.end());
  }
  for (auto& [id, alerta] : d.adiados) adiados_.emplace(id, std::move(alerta));
  anotar_ignorados(d.ignorados);
  anotar_de_outra_conta(d);
  anotar_pix_abertos(abertos_, pagina, relogio_do_provedor(r));
  const bool vistos = !d.alertas.empty() || !d.vistos_sem_alerta.empty();
  std::erase_if(d.alertas, [&](const auto& par) { return !anunciados_.primeira_vez(par.first); });
  if (vistos) {
    // Saved before the alerts reach the queue: a crash between the two can
    // cost an alert, but never announces a payment twice.
    gravar();
    for (auto& [id, alerta] : d.alertas) fila_alertas.colocar(std::move(alerta));
  }
  julgar_devolucoes(pagina, /*so_historico=*/false);
  return d;
}

Vigia::PaginaLida Vigia::ler_pagina(const std::string& alvo, Instante limiar, std::int64_t offset) {
  PaginaLida p;
  p.resposta = pedir(config_.provedor, alvo, token_, cancelar());
  // A command came: this page counts for nothing, and is asked again.
  if (interrompido()) return p;
  anotar_freio(p.resposta);
  if (p.resposta.desfecho == Desfecho::Ok) {
    p.decisao = julgar_pagina(p.resposta, limiar, offset);
    if (!p.decisao) return p;  // the exit has begun
    if (p.decisao->lida) {
      p.ensinou = PaginaLida::Lida;
      return p;
    }
    // A page that came back without its list counts as a failed one.
    p.resposta.desfecho = Desfecho::Falha;
    p.resposta.motivo = "resposta sem lista de pagamentos";
  }
  p.ensinou = alem_do_limite_de_linhas(p.resposta, offset) ? PaginaLida::Cortada : PaginaLida::Recusada;
  return p;
}

Relogio::Monotonico Vigia::rodada() {
  // The margin reaches before watching began only once the history is all
  // in: until then an unseen payment approved just before may simply be on
  // a page the history has not read yet.
  const Instante limiar = historico_.pendente ? inicio_vigia_ : inicio_vigia_ - config_.margem;
  const auto inicio = config_.relogio->monotonico();
  // The first page, always: news lands there (newest change first), so no
  // window, however long it is refused, holds an alert back. (Its turn in
  // the minute's share was awaited before the step began.)
  livro_.contar_primeira(inicio);
  const bool apos_queda = livro_.apos_queda(inicio);
  const PaginaLida p0 = ler_pagina(alvo_rodada(desde_, 0), limiar, 0);
  if (p0.ensinou == PaginaLida::Parada) return config_.relogio->monotonico();
  if (p0.ensinou != PaginaLida::Lida) {
    // Nothing was read: the next round reads from the same place, after a
    // pause from the failure's end.
    anotar_resposta(p0.resposta);
    ritmo_ = apos_rodada(ritmo_, p0.resposta, false, ritmo().pausa, ritmo());
    return config_.relogio->monotonico();
  }
  const Instante agora_provedor = relogio_do_provedor(p0.resposta);
  const auto lida = config_.relogio->monotonico();
  desde_ = livro_.apos_primeira_pagina({desde_, agora_provedor, p0.decisao->mais, p0.decisao->mais_antigo, apos_queda}, lida);
  // The windows until the next round is due, or the share says wait.
  const auto pausa = pausa_com_pix(abertos_, agora_provedor, ritmo());
  const std::optional<RespostaApi> falha = ler_faixas(limiar, lida + pausa, pausa);
  if (interrompido()) return config_.relogio->monotonico();
  // A window refused while the first page answered: watching is not whole
  // until it reads.
  anotar_resposta(falha ? *falha : p0.resposta);
  if (falha) {
    ritmo_ = apos_rodada(ritmo_, *falha, false, ritmo().pausa, ritmo());
    return config_.relogio->monotonico();
  }
  // The pause counts from the first page's reply: the windows are read in it.
  ritmo_ = apos_rodada(ritmo_, p0.resposta, true, pausa_com_pix(abertos_, agora_provedor, ritmo()), ritmo());
  return lida;
}

std::optional<RespostaApi> Vigia::ler_faixas(Instante limiar, Relogio::Monotonico ate, std::chrono::milliseconds pausa) {
  for (;;) {
    const auto agora = config_.relogio->monotonico();
    if (pausa.count() > 0 && agora >= ate) return std::nullopt;
    const std::optional<FaixaPendente> f = livro_.proxima(agora);
    if (!f || !livro_.cabe_janela(agora, pausa, !e_releitura(*f))) return std::nullopt;
    livro_.contar_janela(agora);
    const PaginaLida p = ler_pagina(alvo_da_faixa(*f), limiar, f->offset);
    if (p.ensinou == PaginaLida::Parada) return std::nullopt;  // the window stays as it was
    PaginaDaFaixa pagina;
    pagina.provedor_respondeu = true;  // this round's first page was answered
    pagina.lida = p.ensinou == PaginaLida::Lida;
    if (pagina.lida) {
      pagina.mais = p.decisao->mais;
      pagina.mais_antigo = p.decisao->mais_antigo;
    } else {
      pagina.falha = &p.resposta;
      pagina.alem_do_limite = p.ensinou == PaginaLida::Cortada;
    }
    const RestoDaFaixa resto = livro_.apos_pagina(*f, pagina, config_.relogio->monotonico());

    if (pagina.lida && f->motivo != MotivoFaixa::Resto && !p.decisao->alertas.empty()) {
      std::string ids;
      for (const auto& [id, _] : p.decisao->alertas) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
      registrar(Categoria::Vigia, "a busca do Mercado Pago listou tarde o pagamento " + ids + "; anunciado agora");
    }
    if (pagina.alem_do_limite) {
      registrar(Categoria::Vigia, "limite de linhas do Mercado Pago na página de offset " + std::to_string(f->offset) +
                                      ": os pagamentos alterados às " + escrever_instante(f->ate) +
                                      " além dela não puderam ser lidos e foram deixados de lado");
      continue;
    }
    if (resto.dividida || resto.abandonada) {
      registrar(Categoria::Vigia, "a página de offset " + std::to_string(f->offset) + " dos pagamentos alterados de " +
                                      faixa_texto(*f) + " foi recusada " + std::to_string(kRecusasAntesDeDividir) +
                                      " vezes (" + p.resposta.motivo + ")" +
                                      (resto.dividida ? ": lida em duas metades"
                                                      : ": não pôde ser lida e foi deixada de lado"));
    }
    // One refused page ends the round; the next tries it again after its
    // pause. The rounds say how the provider is doing; a page of the
    // re-read's, a search of its own, does not.
    if (!pagina.lida) return e_releitura(*f) ? std::nullopt : std::optional<RespostaApi>(p.resposta);
  }
}

}  // namespace orvek
