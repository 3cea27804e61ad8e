/*
 * Reads the history one page at a time and works out where and when to read the next.
 * ler_pagina_historico makes the request and classes the reply, then apos_pagina turns that result
 * into the next cursor without any request or clock of its own. The page given to apos_pagina must
 * be the one read at the cursor's offset, since both the end of the history and a retry are judged
 * from it.
 */
#include "watch/history.h"

#include <algorithm>

#include "watch/backoff.h"
#include "watch/decisions.h"

namespace orvek {

Instante relogio_do_provedor(const RespostaApi& r) {
  if (r.data) return *r.data;
  if (auto t = instante_mais_novo(ler_pagamentos(r.corpo))) return *t;
  return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

PaginaHistorico ler_pagina_historico(const ConfigProvedor& provedor, const std::string& token, std::int64_t offset,
                                     std::optional<Instante> aprovados_desde, const Cancelar& cancelado) {
  PaginaHistorico p;
  p.resposta = pedir(provedor, alvo_pagina_historico(offset), token, cancelado);
  const RespostaApi& r = p.resposta;
  if (r.desfecho == Desfecho::Falha) return p;
  if (r.desfecho == Desfecho::StatusNao200) {
    p.tipo = PaginaHistorico::Tipo::Recusada;
    return p;
  }
  // What the newest page shows approved happened before its reply, whatever
  // its Date header says (whose clock may be seconds off the payments').
  const Instante desde = aprovados_desde ? *aprovados_desde : Instante::max();
  p.pagina = ler_pagamentos(r.corpo);
  DecisaoPagina d = decidir_pagina(p.pagina, desde);
  // The type is still Falha here, so apos_pagina keeps the offset and the same page is asked for
  // again.
  if (d.tipo == DecisaoPagina::Tipo::Falha) return p;
  p.tipo = d.tipo == DecisaoPagina::Tipo::Fim ? PaginaHistorico::Tipo::Fim : PaginaHistorico::Tipo::Mais;
  p.ids = std::move(d.ids);
  p.proximo_offset = orvek::proximo_offset(offset, d.linhas, d.empatados_no_fim);
  return p;
}

CursorHistorico apos_pagina(CursorHistorico c, const PaginaHistorico& p, std::chrono::milliseconds pausa,
                            std::chrono::milliseconds espera_maxima, Relogio::Monotonico agora, bool& completo) {
  completo = false;
  using T = PaginaHistorico::Tipo;
  if (p.tipo == T::Mais) {
    // The provider serves no row past its limit: its last page was this one.
    if (c.offset >= kLimiteLinhas - kTamanhoPagina) {
      completo = true;
      c.pendente = false;
      return c;
    }
    // Capped so that the last page asked for ends at the limit: were the limit 1000 and a page 100
    // rows, 950 would become 900.
    c.offset = std::min(p.proximo_offset, kLimiteLinhas - kTamanhoPagina);
    // A good page brings the wait back to the usual pause, so a later failure does not build on
    // older ones.
    c.espera = pausa;
    c.proxima = agora;
    return c;
  }
  if (p.tipo == T::Fim || (p.tipo == T::Recusada && alem_do_limite_de_linhas(p.resposta, c.offset))) {
    completo = true;
    c.pendente = false;
    return c;
  }
  c.espera = proxima_espera(c.espera, pausa, p.resposta, espera_maxima);
  c.proxima = agora + c.espera;
  return c;
}

}  // namespace orvek
