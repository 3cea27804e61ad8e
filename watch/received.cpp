#include "watch/received.h"

#include <unordered_set>

#include "store/log.h"
#include "watch/decisions.h"

namespace orvek {

RecebidosHoje buscar_recebidos_hoje(const ConfigProvedor& cfg, const std::string& token, const InicioDia& dia,
                                    const Cancelar& cancelado) {
  RecebidosHoje r;
  std::unordered_set<IdPagamento> vistos;  // a payment approved meanwhile shifts the pages by one
  for (std::int64_t offset = 0;; offset += kTamanhoPagina) {
    RespostaApi resp = pedir(cfg, alvo_recebidos(dia.texto(), offset), token, cancelado);
    if (resp.desfecho != Desfecho::Ok) {
      // Past the provider's row limit nothing more can be read; any other
      // refusal leaves the list incomplete, and says so.
      if (alem_do_limite_de_linhas(resp, offset)) r.completo = true;
      else r.falha = std::move(resp);
      return r;
    }
    DecisaoRecebidos d = decidir_recebidos(resp.corpo, offset);
    if (!d.lida) {
      r.falha = std::move(resp);
      r.falha.desfecho = Desfecho::Falha;
      r.falha.motivo = "resposta sem lista de pagamentos";
      return r;
    }
    for (const auto& i : d.ignorados)
      registrar(Categoria::Vigia, "Recebidos hoje: pagamento " + std::to_string(i.id) + " deixado de fora (" + i.motivo + ")");
    for (auto& a : d.itens)
      if (vistos.insert(a.id).second) r.itens.push_back(std::move(a));
    if (!d.mais) break;
  }
  r.completo = true;
  return r;
}

}  // namespace orvek
