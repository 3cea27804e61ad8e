/*
 * Collects the day's approved payments into one list, in the order the pages give them.
 * ler_paginas runs the requests, while the two lambdas here build each page's target and judge its
 * reply, adding to the result as they go. A reading that stops early therefore still returns what
 * earlier pages gave, with completo false.
 */
#include "watch/received.h"

#include <unordered_set>

#include "store/log.h"
#include "watch/decisions.h"
#include "watch/search_pages.h"

namespace orvek {

RecebidosHoje buscar_recebidos_hoje(const ConfigProvedor& cfg, const std::string& token, const std::string& id_conta,
                                    const InicioDia& dia, const Cancelar& cancelado, const AguardarVez& vez) {
  RecebidosHoje r;
  std::unordered_set<IdPagamento> vistos;  // a payment approved meanwhile shifts the pages by one
  const std::string inicio = dia.texto();
  PaginasLidas lidas = ler_paginas(
      cfg, token, &Pagamento::aprovado, [&](std::int64_t offset) { return alvo_recebidos(inicio, offset); },
      [&](const PaginaPagamentos& pagina, std::int64_t offset) -> std::optional<bool> {
        DecisaoRecebidos d = decidir_recebidos(pagina, offset, /*com_devolvidos=*/true, id_conta);
        // Ends the reading as a failed page; ler_paginas fills in the failure.
        if (!d.lida) return std::nullopt;
        for (const auto& i : d.ignorados)
          registrar(Categoria::Vigia,
                    "Recebidos hoje: pagamento " + std::to_string(i.id) + " deixado de fora (" + i.motivo + ")");
        // Pages holding IDs 1, 2, 3 and then 3, 4 give 1, 2, 3, 4.
        for (auto& a : d.itens)
          if (vistos.insert(a.id).second) r.itens.push_back(std::move(a));
        return d.mais;
      },
      cancelado, vez);
  r.completo = lidas.completo;
  r.falha = std::move(lidas.falha);
  r.cortada = lidas.cortada;
  return r;
}

}  // namespace orvek
