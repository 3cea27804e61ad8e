/*
 * Reads the pages of payments changed since the day began, keeps one copy of each, and hands them
 * to fechar_dia once the reading ends. The page callback fills the list and the page count.
 */
#include "watch/closing_search.h"

#include <unordered_map>

#include "store/log.h"
#include "watch/decisions.h"

namespace orvek {

BuscaFechamento buscar_fechamento(const ConfigProvedor& cfg, const std::string& token, const std::string& id_conta,
                                  const DiaLocal& dia, const Cancelar& cancelado, const AguardarVez& vez) {
  BuscaFechamento r;
  // One copy of each payment, its newest: a payment that changed while the
  // pages were read is listed again above.
  std::unordered_map<IdPagamento, std::size_t> onde;
  std::vector<Pagamento> pagamentos;
  const PaginasLidas lidas = ler_paginas(
      cfg, token, &Pagamento::atualizado,
      [&](std::int64_t offset) { return alvo_fechamento(dia.inicio.instante, offset); },
      [&](const PaginaPagamentos& pagina, std::int64_t offset) -> std::optional<bool> {
        if (!pagina.lista()) return std::nullopt;
        ++r.paginas;
        for (const Pagamento& p : pagina.pagamentos) {
          if (!p.id) continue;
          // Maps the id to a position in pagamentos, which stays valid when the vector grows, as a
          // pointer would not.
          const auto [it, novo] = onde.try_emplace(*p.id, pagamentos.size());
          if (novo) {
            pagamentos.push_back(p);
          } else {
            Pagamento& antes = pagamentos[it->second];
            // On equal dates the copy read last wins; an undated copy never replaces a dated one.
            if (!antes.atualizado || (p.atualizado && *p.atualizado >= *antes.atualizado)) antes = p;
          }
        }
        return pagina_tem_seguinte(pagina, offset);
      },
      cancelado, vez);
  // Also runs after an interrupted read, so the figures may be partial; inteira() tells.
  r.figuras = fechar_dia(pagamentos, dia, id_conta);
  for (const auto& i : r.figuras.ignorados)
    registrar(Categoria::Vigia, "Fechamento do dia: pagamento " + std::to_string(i.id) + " deixado de fora (" + i.motivo + ")");
  r.completo = lidas.completo;
  r.falha = lidas.falha;
  r.cortada = lidas.cortada;
  return r;
}

}  // namespace orvek
