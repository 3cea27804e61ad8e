/*
 * Reads a search page by page until the caller's ler says no page follows, a request fails or the
 * wait for a turn is refused. Each reply is parsed once and handed to ler, whose answer decides
 * between stopping, failing and moving the offset on.
 */
#include "watch/search_pages.h"

#include "store/log.h"
#include "watch/decisions.h"

namespace orvek {

PaginasLidas ler_paginas(const ConfigProvedor& cfg, const std::string& token, CampoData chave_ordem,
                         const std::function<std::string(std::int64_t)>& alvo,
                         const std::function<std::optional<bool>(const PaginaPagamentos&, std::int64_t)>& ler,
                         const Cancelar& cancelado, const AguardarVez& vez) {
  PaginasLidas r;
  for (std::int64_t offset = 0;;) {
    if (vez && !vez()) {
      r.falha.motivo = "busca interrompida";
      return r;
    }
    RespostaApi resp = pedir(cfg, alvo(offset), token, cancelado);
    if (resp.desfecho != Desfecho::Ok) {
      // Past the provider's row limit nothing more can be read: the list is
      // incomplete like after any other refusal, and says which.
      if (alem_do_limite_de_linhas(resp, offset)) {
        // Set beside falha, not instead of it, so a caller that checks only completo still sees a
        // failure.
        r.cortada = true;
        registrar(Categoria::Provedor, "busca cortada no limite de linhas do Mercado Pago na página de offset " +
                                           std::to_string(offset) + ": o que vem depois não foi lido");
      }
      r.falha = std::move(resp);
      return r;
    }
    const PaginaPagamentos pagina = ler_pagamentos(resp.corpo);
    const std::optional<bool> mais = ler(pagina, offset);
    if (!mais) {
      r.falha = std::move(resp);
      r.falha.desfecho = Desfecho::Falha;
      r.falha.motivo = "resposta sem lista de pagamentos";
      return r;
    }
    // The one way out that reaches completo = true; the other exits return before it.
    if (!*mais) break;
    // Backing up over tied rows can hand ler the same payment twice, so ler must tolerate repeats.
    offset = proximo_offset(offset, pagina, chave_ordem);
  }
  r.completo = true;
  return r;
}

}  // namespace orvek
