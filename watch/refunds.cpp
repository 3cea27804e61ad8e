#include "watch/refunds.h"

#include "watch/reply_fields.h"

#include <charconv>
#include <cmath>

using nlohmann::json;

namespace orvek {

namespace {
using campos::membro;
using campos::texto_igual;

std::optional<Instante> data_em(const json& obj, const char* chave) {
  const json* v = membro(obj, chave);
  if (!v || !v->is_string()) return std::nullopt;
  return ler_instante(v->get<std::string>());
}

std::optional<std::int64_t> centavos_de(const json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return em_centavos(d);
}

// Of the refunds the reply lists, what was given back before `inicio`: a
// payment no page of this run showed before may have been partly refunded
// before watching began, and only the rest is news.
std::int64_t devolvido_antes(const json& pagamento, Instante inicio) {
  const json* refunds = membro(pagamento, "refunds");
  if (!refunds || !refunds->is_array()) return 0;
  std::int64_t soma = 0;
  for (const json& r : *refunds) {
    const json* status = membro(r, "status");
    if (status && !status->is_null() && !texto_igual(status, "approved")) continue;
    const auto quando = data_em(r, "date_created");
    const auto c = centavos_de(membro(r, "amount"));
    if (quando && *quando < inicio && c && *c > 0) soma += *c;
  }
  return soma;
}
}  // namespace

std::int64_t em_centavos(double valor) {
  // Rounded from the shortest decimal text that reads back as this double,
  // as the windows write amounts: 2.675 is 268 centavos, as the provider meant.
  if (!std::isfinite(valor)) return 0;
  char buf[400];
  auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(valor), std::chars_format::fixed);
  if (ec != std::errc()) return std::llround(valor * 100.0);
  const std::string texto(buf, fim);
  const auto ponto = texto.find('.');
  std::string frac = ponto == std::string::npos ? "" : texto.substr(ponto + 1);
  const bool sobe = frac.size() > 2 && frac[2] >= '5';
  frac.resize(2, '0');
  std::int64_t c = 0;
  for (char ch : texto.substr(0, ponto) + frac) c = c * 10 + (ch - '0');
  c += sobe;
  return valor < 0 ? -c : c;
}

DinheiroDevolvido devolvido_de(const json& p) {
  DinheiroDevolvido d;
  const json* status = membro(p, "status");
  d.contestado = texto_igual(status, "in_mediation");
  const std::optional<std::int64_t> total = centavos_de(membro(p, "transaction_amount"));
  // Refunded or charged back is the whole amount, whatever the returned
  // amount says: a charge-back after a partial refund leaves that at the part.
  if (texto_igual(status, "refunded") || texto_igual(status, "charged_back")) {
    if (total && *total > 0) d.centavos = *total;
    else d.erro = "devolvido sem valor";
    return d;
  }
  if (const json* v = membro(p, "transaction_amount_refunded"); v && !v->is_null()) {
    const std::optional<std::int64_t> c = centavos_de(v);
    if (!c) {
      d.erro = "valor devolvido não numérico";
      return d;
    }
    if (*c < 0) {
      d.erro = "valor devolvido negativo";
      return d;
    }
    if (*c > 0) {
      if (!total) d.erro = "valor devolvido de um pagamento sem valor";
      else if (*c > *total) d.erro = "valor devolvido acima do valor do pagamento";
      else d.centavos = *c;
      return d;
    }
  }
  return d;
}

DecisaoDevolucoes decidir_devolucoes(const json& corpo, const DevolucoesConhecidas& conhecidas, Instante inicio,
                                     const std::string& id_conta, bool so_historico) {
  DecisaoDevolucoes d;
  const json* r = membro(corpo, "results");
  if (!r || !r->is_array()) return d;
  for (const json& p : *r) {
    const auto id = id_de(p);
    if (!id || !texto_igual(membro(p, "payment_method_id"), "pix") || recebido_por_outra_conta(p, id_conta)) continue;
    const auto mudou = data_em(p, "date_last_updated");
    if (!mudou) continue;  // no telling whether it changed before watching
    const bool novidade = *mudou >= inicio;
    if (so_historico && novidade) continue;
    const DinheiroDevolvido agora = devolvido_de(p);
    if (!agora.erro.empty()) {
      if (novidade) d.ignorados.push_back({*id, agora.erro});
      continue;
    }
    // What is known: this page's own word first (a reply may list one
    // payment twice), then the run's.
    DevolucaoConhecida antes;
    if (auto it = d.conhecer.find(*id); it != d.conhecer.end()) antes = it->second;
    else if (auto jt = conhecidas.find(*id); jt != conhecidas.end()) antes = jt->second;
    DevolucaoConhecida depois = antes;
    if (!novidade) {
      depois.centavos = std::max(antes.centavos, agora.centavos);
      depois.contestado = antes.contestado || agora.contestado;
    } else {
      depois.centavos = std::max(antes.centavos, std::min(devolvido_antes(p, inicio), agora.centavos));
      Alerta base = alerta_de(p);
      base.centavos_pix = centavos_de(base);
      base.centavos_devolvidos = agora.centavos;
      base.contestado = agora.contestado;
      if (agora.centavos > depois.centavos) {
        Alerta a = base;
        a.tipo = TipoAlerta::Devolvido;
        a.valor = static_cast<double>(agora.centavos - depois.centavos) / 100.0;
        d.avisos.push_back(std::move(a));
        depois.centavos = agora.centavos;
      }
      if (agora.contestado && !depois.contestado) {
        if (!base.valor) {
          d.ignorados.push_back({*id, "contestado sem valor"});
        } else {
          Alerta a = base;
          a.tipo = TipoAlerta::Contestado;
          d.avisos.push_back(std::move(a));
          depois.contestado = true;
        }
      }
    }
    if (depois != antes) d.conhecer[*id] = depois;
  }
  return d;
}

void anotar_devolucao(Alerta& a, const json& pagamento) {
  DinheiroDevolvido d = devolvido_de(pagamento);
  if (!d.erro.empty()) {
    const json* status = membro(pagamento, "status");
    const bool inteiro = texto_igual(status, "refunded") || texto_igual(status, "charged_back");
    d.centavos = inteiro && a.valor && std::isfinite(*a.valor) ? em_centavos(*a.valor) : 0;
  }
  a.centavos_devolvidos = d.centavos;
  a.contestado = d.contestado;
}

}  // namespace orvek
