/*
 * Put-off closes wait in a list shared with the callbacks handed out, and run earliest first as
 * the test moves time.
 */
#include "tests/support/window_clock.h"

#include <algorithm>

namespace orvek::teste {

std::function<void(QWidget*, RelogioDeJanelas::ms)> RelogioDeJanelas::agendar() {
  // Shares ownership of the state, so the callback stays usable after the clock is gone.
  return [e = estado_](QWidget* janela, ms apos) { e->pendentes.push_back({janela, e->agora + apos}); };
}

void RelogioDeJanelas::avancar(ms quanto) {
  const ms ate = estado_->agora + quanto;
  for (;;) {
    auto proximo = std::min_element(estado_->pendentes.begin(), estado_->pendentes.end(),
                                    [](const Fechamento& a, const Fechamento& b) { return a.quando < b.quando; });
    if (proximo == estado_->pendentes.end() || proximo->quando > ate) break;
    // Copied and erased before close(), which may schedule another and invalidate the iterator.
    const Fechamento f = *proximo;
    estado_->pendentes.erase(proximo);
    // A close scheduled during this one counts from its moment, not from `ate`.
    estado_->agora = f.quando;
    if (f.janela) f.janela->close();
  }
  estado_->agora = ate;
}

}  // namespace orvek::teste
