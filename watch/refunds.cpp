#include "watch/refunds.h"

#include <algorithm>

namespace orvek {

namespace {
bool tudo_de_volta(const Pagamento& p) { return p.status == "refunded" || p.status == "charged_back"; }

double em_reais(std::int64_t centavos) { return static_cast<double>(centavos) / 100.0; }

// What a payment first seen now held when watching began, as far as the
// reply dates it. Its refunds carry their own dates; a charge-back, a
// dispute or a returned amount no refund explains carry none, and count as
// before the start only on a payment approved before it.
DevolucaoConhecida no_inicio(const Pagamento& p, const DinheiroDevolvido& agora, Instante inicio) {
  const auto aprovado = p.aprovado_ou_mudado();
  const bool aprovado_antes = !aprovado || *aprovado < inicio;
  std::int64_t antes = 0, listado = 0;
  for (const Reembolso& r : p.reembolsos) {
    listado += r.centavos;
    if (r.criado ? *r.criado < inicio : aprovado_antes) antes += r.centavos;
  }
  if (aprovado_antes) antes += std::max<std::int64_t>(0, agora.centavos - listado);
  DevolucaoConhecida b;
  b.centavos = std::min(antes, agora.centavos);
  b.contestado = agora.contestado && aprovado_antes;
  return b;
}
}  // namespace

DinheiroDevolvido devolvido_de(const Pagamento& p) {
  DinheiroDevolvido d;
  d.contestado = p.status == "in_mediation";
  if (tudo_de_volta(p)) {
    if (p.centavos) d.centavos = *p.centavos;
    else d.erro = "devolvido sem valor";
    d.dito = true;
    return d;
  }
  if (p.devolvido_invalido) {
    d.erro = "valor devolvido em que não se pode crer";
    return d;
  }
  if (p.centavos_devolvidos && *p.centavos_devolvidos > 0) {
    if (!p.centavos) d.erro = "valor devolvido de um pagamento sem valor";
    else d.centavos = *p.centavos_devolvidos;
  }
  // Without the payment's own amount a returned zero proves nothing, nor
  // does a returned amount below the refunds the same reply lists.
  std::int64_t listado = 0;
  for (const Reembolso& r : p.reembolsos) listado += r.centavos;
  d.dito = p.centavos_devolvidos.has_value() && p.centavos.has_value() && listado <= *p.centavos_devolvidos;
  return d;
}

DecisaoDevolucoes decidir_devolucoes(const PaginaPagamentos& pagina, const DevolucoesConhecidas& conhecidas,
                                     Instante inicio, const std::string& id_conta, bool so_historico) {
  DecisaoDevolucoes d;
  for (const Pagamento& p : pagina.pagamentos) {
    if (!p.id || !p.pix() || recebido_por_outra_conta(p, id_conta)) continue;
    // A status a PIX holds once approved, or nothing is learnt: a reply
    // without one says nothing of a dispute ending.
    if (p.status != "approved" && !tudo_de_volta(p) && p.status != "in_mediation") continue;
    const IdPagamento id = *p.id;
    if (!p.atualizado) continue;  // no telling whether it changed before watching
    const bool novidade = *p.atualizado >= inicio;
    if (so_historico && novidade) continue;
    const DinheiroDevolvido agora = devolvido_de(p);
    if (!agora.erro.empty()) {
      if (novidade) d.ignorados.push_back({id, agora.erro});
      continue;
    }
    // What is known: this page's own word first (a reply may list one
    // payment twice), then the run's.
    std::optional<DevolucaoConhecida> conhecida;
    if (auto it = d.conhecer.find(id); it != d.conhecer.end()) conhecida = it->second;
    else if (auto jt = conhecidas.find(id); jt != conhecidas.end()) conhecida = jt->second;
    if (conhecida && conhecida->atualizado && *p.atualizado < *conhecida->atualizado) continue;  // an older copy
    DevolucaoConhecida depois{agora.centavos, agora.contestado, p.atualizado};
    // Less taken back only on a newer change that says so: two copies of
    // one change, or a reply silent on the returned amount, never free money.
    const bool mais_nova = !conhecida || !conhecida->atualizado || *p.atualizado > *conhecida->atualizado;
    if (conhecida && !(mais_nova && agora.dito)) depois.centavos = std::max(depois.centavos, conhecida->centavos);
    if (conhecida && !mais_nova) depois.contestado = depois.contestado || conhecida->contestado;
    if (novidade) {
      const DevolucaoConhecida antes = conhecida ? *conhecida : no_inicio(p, agora, inicio);
      Alerta base = alerta_de(p);
      base.aprovado = p.aprovado;  // of which PIX: its approval, not this change
      base.centavos_pix = p.centavos;
      base.centavos_devolvidos = depois.centavos;
      base.contestado = depois.contestado;
      auto avisar = [&](TipoAlerta tipo, std::int64_t centavos, MotivoLiberacao motivo = MotivoLiberacao::Nenhum) {
        Alerta a = base;
        a.tipo = tipo;
        a.valor = em_reais(centavos);
        a.motivo = motivo;
        d.avisos.push_back(std::move(a));
      };
      if (depois.centavos > antes.centavos) avisar(TipoAlerta::Devolvido, depois.centavos - antes.centavos);
      if (depois.centavos < antes.centavos)
        avisar(TipoAlerta::Liberado, antes.centavos - depois.centavos, MotivoLiberacao::EstornoDesfeito);
      if (depois.contestado && !antes.contestado) {
        if (!p.centavos) {
          d.ignorados.push_back({id, "contestado sem valor"});
          depois.contestado = false;  // told once it can be
        } else {
          avisar(TipoAlerta::Contestado, *p.centavos);
        }
      }
      // A dispute that ended with money still here, for what stays; what
      // went back with it (a charge-back) was told above.
      if (antes.contestado && !depois.contestado && p.centavos && *p.centavos > depois.centavos)
        avisar(TipoAlerta::Liberado, *p.centavos - depois.centavos, MotivoLiberacao::ContestacaoTerminou);
    }
    // Known from now on, also with nothing taken back: a dispute opened on
    // it later is a change from this, whatever the reply leaves undated.
    if (!conhecida || depois != *conhecida) d.conhecer[id] = depois;
  }
  return d;
}

void anotar_devolucao(Alerta& a, const Pagamento& p) {
  DinheiroDevolvido d = devolvido_de(p);
  if (!d.erro.empty()) d.centavos = tudo_de_volta(p) && p.centavos ? *p.centavos : 0;
  a.centavos_devolvidos = d.centavos;
  a.contestado = d.contestado;
}

}  // namespace orvek
