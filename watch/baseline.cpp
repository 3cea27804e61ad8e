// The baseline: the account's whole history marked as seen, page by page.
#include "app/application.h"
#include "provider/requests.h"
#include "watch/decisions.h"

namespace orvek {

namespace {
constexpr std::int64_t kTamanhoPagina = 50;
}

void DazuredUzevAvovivu::carregar_pagamentos_antigos() {
  try {
    std::string t;
    {
      std::lock_guard g(lock);
      t = token;
    }
    if (t.empty()) return;
    for (std::int64_t offset = 0;; offset += kTamanhoPagina) {
      RespostaApi r = pedir(ambiente_.provedor, alvo_pagina_historico(offset), t);
      if (r.desfecho == Desfecho::Falha) return;  // keep what was added, write nothing
      if (r.desfecho == Desfecho::StatusNao200) break;
      DecisaoPagina d = decidir_pagina(r.corpo);
      if (d.tipo == DecisaoPagina::Tipo::Falha) return;
      if (d.tipo == DecisaoPagina::Tipo::Fim) break;
      std::lock_guard g(lock);
      ids.insert(d.ids.begin(), d.ids.end());
    }
    salvar_ids();
  } catch (...) {
  }
}

}  // namespace orvek
