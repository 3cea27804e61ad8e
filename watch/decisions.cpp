/*
 * Turns one parsed page of payments into a decision and keeps no state of its own: the caller
 * supplies the seen set, the map of open PIX, the offset and the instants to judge by. The
 * history, a round and the received list each have their own function, built on the same small
 * tests for status, receiver and money gone back. Paging is shared as well: the rows tied on the
 * oldest date of a page set how far the next offset steps back.
 */
#include "watch/decisions.h"

#include "provider/requests.h"
#include "watch/refunds.h"
#include "watch/reply_fields.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <limits>
#include <unordered_set>

using nlohmann::json;

namespace orvek {

namespace {
using campos::membro;

// The oldest instant of `campo` on a page, and how many of its rows carry
// it: those the next page may show again, or hold in their place.
struct FimDaPagina {
  std::optional<Instante> mais_antigo;
  std::size_t empatados = 0;
};
FimDaPagina fim_da_pagina(const PaginaPagamentos& pagina, CampoData campo) {
  FimDaPagina f;
  for (const Pagamento& p : pagina.pagamentos) {
    const std::optional<Instante>& t = p.*campo;
    if (!t) continue;
    if (!f.mais_antigo || *t < *f.mais_antigo) {
      // A new minimum restarts the count and the row itself is counted just below: dates 9, 7, 7
      // give 7 with 2 tied. Rows without the date are not counted.
      f.mais_antigo = t;
      f.empatados = 0;
    }
    if (*t == *f.mais_antigo) ++f.empatados;
  }
  return f;
}

// A full page may have a next one; the provider's total, when it gives one,
// says whether it does.
bool ha_mais(const PaginaPagamentos& pagina, std::int64_t offset) {
  const std::size_t n = pagina.pagamentos.size();
  bool mais = n >= static_cast<std::size_t>(kTamanhoPagina);
  // A total can only turn a yes into a no: a short page is the last one whatever the total says,
  // and a full page ending exactly at the total has no successor.
  if (pagina.total) mais = mais && offset + static_cast<std::int64_t>(n) < *pagina.total;
  return mais;
}
}  // namespace

bool pagina_tem_seguinte(const PaginaPagamentos& pagina, std::int64_t offset) { return ha_mais(pagina, offset); }

bool ainda_pode_ser_aprovado(const Pagamento& p) {
  return p.status == "pending" || p.status == "in_process" || p.status == "authorized";
}

std::optional<Instante> instante_mais_novo(const PaginaPagamentos& pagina) {
  std::optional<Instante> mais_novo;
  // Either date may be missing, so both are compared. The result is empty when no payment has one,
  // and the caller must then find another clock.
  for (const Pagamento& p : pagina.pagamentos)
    for (const auto& t : {p.atualizado, p.criado})
      if (t && (!mais_novo || *t > *mais_novo)) mais_novo = t;
  return mais_novo;
}

DecisaoPagina decidir_pagina(const PaginaPagamentos& pagina, Instante aprovados_desde) {
  DecisaoPagina d;
  if (pagina.forma == PaginaPagamentos::Forma::Invalida) return d;  // Falha
  if (pagina.pagamentos.empty()) {
    d.tipo = DecisaoPagina::Tipo::Fim;
    return d;
  }
  d.tipo = DecisaoPagina::Tipo::Continuar;
  // Rows left out below still count here, because the next offset is measured in rows served, not
  // in IDs kept.
  d.linhas = pagina.pagamentos.size();
  d.empatados_no_fim = fim_da_pagina(pagina, &Pagamento::criado).empatados;
  for (const Pagamento& p : pagina.pagamentos) {
    if (ainda_pode_ser_aprovado(p)) continue;
    if (p.status == "approved") {
      // An approved payment without a date is taken as history. With `aprovados_desde` at
      // Instante::max(), no real date reaches the bound, so approved payments all go in.
      if (auto quando = p.aprovado_ou_mudado(); quando && *quando >= aprovados_desde) continue;
    }
    if (p.id) d.ids.push_back(*p.id);
  }
  return d;
}

void anotar_pix_abertos(PixAbertos& abertos, const PaginaPagamentos& pagina, Instante agora) {
  for (const Pagamento& p : pagina.pagamentos) {
    if (!p.id) continue;
    // One dated ahead of the reply (a clock off) would stay young for as
    // long: open only within the provider's clocks' few seconds apart.
    const bool aberto = p.pix() && (p.status == "pending" || p.status == "in_process") && p.criado &&
                        agora - *p.criado < kPixAbertoPor && *p.criado - agora <= kPixAdiantado;
    // A listed payment that fails one of the tests is erased, so a code just paid stops speeding
    // the rounds up. One that is not on this page keeps its entry until ha_pix_aberto drops it by
    // age.
    if (aberto) abertos[*p.id] = *p.criado;
    else abertos.erase(*p.id);
  }
}

bool ha_pix_aberto(PixAbertos& abertos, Instante agora) {
  // The bound mirrors the one in anotar_pix_abertos: at exactly kPixAbertoPor a payment is no
  // longer open in either place.
  std::erase_if(abertos, [&](const auto& par) { return agora - par.second >= kPixAbertoPor; });
  return !abertos.empty();
}

std::chrono::milliseconds pausa_com_pix(PixAbertos& abertos, Instante agora, const RitmoRodadas& ritmo) {
  // This call also drops the expired entries, so the map is known to hold at least one when
  // begin() is read below.
  if (!ha_pix_aberto(abertos, agora)) return ritmo.pausa;
  Instante mais_novo = abertos.begin()->second;
  for (const auto& [id, criado] : abertos) mais_novo = std::max(mais_novo, criado);
  // The youngest decides: ages of 4 and 1 minutes give the short pause, 3 minutes alone the middle
  // one.
  return agora - mais_novo < kPixJovemPor ? ritmo.pausa_curta : ritmo.pausa_media;
}

Alerta alerta_de(const Pagamento& p) {
  Alerta a;
  a.banco = p.banco;
  a.id_pix = p.id_pix;
  // 1990 cents become 19.90; without an amount the field keeps its default. The page decisions
  // check ID and amount before they build an alert.
  if (p.centavos) a.valor = static_cast<double>(*p.centavos) / 100.0;
  a.id = p.id.value_or(0);
  a.aprovado = p.aprovado_ou_mudado();
  a.nome = p.nome.empty() ? "Cliente" : p.nome;
  return a;
}

bool devolvido_depois(const Pagamento& p) {
  return p.status == "refunded" || p.status == "charged_back" || p.status == "in_mediation";
}

bool recebido_por_outra_conta(const Pagamento& p, const std::string& id_conta) {
  return !id_conta.empty() && !p.recebedor.empty() && p.recebedor != id_conta;
}

bool pago_pela_conta(const Pagamento& p, const std::string& id_conta) {
  // Without the empty check, an unknown account would match a payment that names no payer.
  return !id_conta.empty() && p.pagador == id_conta;
}

std::int64_t proximo_offset(std::int64_t offset, std::size_t linhas, std::size_t empatados_no_fim) {
  // At offset 100 with 50 rows, 3 of them tied, the next page begins at 147. If all 50 tie, it
  // begins at 150, since stepping back over the whole page would ask for the same one forever.
  const std::size_t recuo = empatados_no_fim < linhas ? empatados_no_fim : 0;
  return offset + static_cast<std::int64_t>(linhas - recuo);
}

std::int64_t proximo_offset(std::int64_t offset, const PaginaPagamentos& pagina, CampoData campo) {
  // Without a list there are no rows to measure, so the step is one full page.
  if (!pagina.lista()) return offset + kTamanhoPagina;
  return proximo_offset(offset, pagina.pagamentos.size(), fim_da_pagina(pagina, campo).empatados);
}

DecisaoRecebidos decidir_recebidos(const PaginaPagamentos& pagina, std::int64_t offset, bool com_devolvidos,
                                   const std::string& id_conta) {
  DecisaoRecebidos d;
  if (!pagina.lista()) return d;
  d.lida = true;
  d.mais = ha_mais(pagina, offset);
  for (const Pagamento& p : pagina.pagamentos) {
    const bool devolvido = com_devolvidos && devolvido_depois(p);
    // These are dropped without a note in `ignorados`, including payments given back when
    // `com_devolvidos` is false.
    if (!p.id || !(devolvido || p.status == "approved") || !p.pix()) continue;
    if (recebido_por_outra_conta(p, id_conta)) {
      d.ignorados.push_back({*p.id, "recebido por outra conta"});
      continue;
    }
    if (!p.centavos || !p.aprovado_ou_mudado()) {
      d.ignorados.push_back({*p.id, !p.centavos ? "sem valor" : "sem data de aprovação"});
      continue;
    }
    Alerta a = alerta_de(p);
    anotar_devolucao(a, p);
    // Of 5000 cents, 5000 given back puts the ID in the set and 2000 does not; the item is listed
    // either way.
    if (a.centavos_devolvidos >= *p.centavos) d.devolvidos.insert(a.id);
    d.itens.push_back(std::move(a));
  }
  return d;
}

DecisaoRodada decidir_rodada(const PaginaPagamentos& pagina, const ConjuntoIds& vistos, Instante inicio,
                             std::int64_t offset, const std::string& id_conta, std::optional<Instante> adiar_desde) {
  DecisaoRodada d;
  if (!pagina.lista()) return d;
  d.lida = true;
  d.mais = ha_mais(pagina, offset);
  d.linhas = pagina.pagamentos.size();
  const FimDaPagina fim = fim_da_pagina(pagina, &Pagamento::atualizado);
  d.mais_antigo = fim.mais_antigo;
  d.empatados_no_fim = fim.empatados;
  std::unordered_set<IdPagamento> nesta_rodada;  // a reply may list one payment twice
  for (const Pagamento& p : pagina.pagamentos) {
    if (!p.id) continue;
    const IdPagamento id = *p.id;
    if (vistos.count(id) || nesta_rodada.count(id)) continue;
    // Tested before the approval check, which would drop these statuses. One without an amount or
    // for another account falls through to that check and stays unseen.
    if (devolvido_depois(p) && p.pix() && p.centavos && !recebido_por_outra_conta(p, id_conta)) {
      nesta_rodada.insert(id);
      d.vistos_sem_alerta.push_back(id);
      continue;
    }
    if (p.status != "approved" || !p.pix()) continue;
    const auto quando = p.aprovado_ou_mudado();
    if (recebido_por_outra_conta(p, id_conta)) {
      d.ignorados.push_back({id, "recebido por outra conta"});
      // News but for its receiver: kept aside, should the id be the wrong one.
      if (!pago_pela_conta(p, id_conta) && p.centavos && quando && *quando >= inicio)
        d.de_outra_conta.push_back({id, p.recebedor, alerta_de(p)});
      continue;
    }
    if (!p.centavos) {
      // Stays unseen: an amount given (or mended) later is announced then.
      d.ignorados.push_back({id, "sem valor"});
      continue;
    }
    // Approved before watching began: history, even if the history never
    // reached it (past the paging limit) or it changes only now.
    if (!quando) {
      d.ignorados.push_back({id, "sem data de aprovação"});
      continue;
    }
    if (*quando < inicio) {
      // With `inicio` at 12:00:00 and `adiar_desde` at 11:59:50, an approval at 11:59:55 is put
      // aside and one at 11:59:40 is ignored; without `adiar_desde` both are ignored.
      if (adiar_desde && *quando >= *adiar_desde) d.adiados.emplace_back(id, alerta_de(p));
      else d.ignorados.push_back({id, "aprovado antes de a vigia começar"});
      continue;
    }
    // Marked only once it will be announced, so if a first row of this ID lacked its amount, a
    // complete second one still gives the alert.
    nesta_rodada.insert(id);
    d.alertas.emplace_back(id, alerta_de(p));
  }
  return d;
}

ContaDoToken conta_do_token(const std::string& id_conhecido, const std::string& id_respondido) {
  return !id_conhecido.empty() && !id_respondido.empty() && id_conhecido != id_respondido ? ContaDoToken::Outra
                                                                                          : ContaDoToken::Mesma;
}

bool alem_do_limite_de_linhas(const RespostaApi& r, std::int64_t offset) {
  // The first page is never past the limit, so a 400 there remains a failure.
  if (offset <= 0 || r.desfecho != Desfecho::StatusNao200 || r.status != 400) return false;
  // Here the offset alone settles it; a page that ends at the limit or before it needs the body to
  // name the limit.
  if (offset + kTamanhoPagina > kLimiteLinhas) return true;
  // The provider's words for it: "Number of rows exceeded the limits", cause 1000.
  auto nomeia = [](const json* texto) {
    if (!texto || !texto->is_string()) return false;
    std::string t = texto->get<std::string>();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 can be.
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t.find("rows exceeded") != std::string::npos || t.find("number of rows") != std::string::npos;
  };
  if (nomeia(membro(r.corpo, "message"))) return true;
  auto causa_1000 = [&](const json& c) {
    const json* codigo = membro(c, "code");
    // The code counts only as a JSON integer; a cause with its code as text can still match by its
    // description.
    return (codigo && codigo->is_number_integer() && codigo->get<long>() == 1000) || nomeia(membro(c, "description"));
  };
  // `cause` comes as an array of causes, or as one.
  if (const json* causas = membro(r.corpo, "cause")) {
    if (!causas->is_array()) return causa_1000(*causas);
    // An empty array names no cause, so the refusal is treated as an ordinary failure.
    return std::any_of(causas->begin(), causas->end(), causa_1000);
  }
  return false;
}

}  // namespace orvek
