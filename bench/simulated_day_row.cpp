// A shop's simulated day (the test Dia.VinteEQuatroHoras), as the
// benchmark's row: its wall time, the watcher's heap growth and the worst
// news after an outage against its floor.
#include "bench/measure.h"
#include "tests/support/simulated_day.h"

namespace orvek::bench {

std::vector<Linha> medir_dia() {
  teste::OpcoesDia o;
  o.semente = 1;  // the same day every time
  const teste::ResultadoDia r = teste::viver_dia(o);
  const double por_mil = r.pix_vigiando ? (r.pequenos_fim - r.pequenos_inicio) * 1000.0 / r.pix_vigiando : 0;
  return {{"simulated day (seed 1, 24 h, " + std::to_string(r.pix) + " PIX, " + std::to_string(r.outros) +
               " others): wall time" + (r.falhas.empty() ? "" : " (FAULTS: see the test)"),
           fmt("%.0f s", r.segundos_reais)},
          {"simulated day: the watcher's heap growth per 1,000 PIX (beyond the seen set)", fmt("%.1f KiB", por_mil / 1024)},
          {"simulated day: worst news after an outage, and its floor",
           fmt("%.1f s", r.pior_deteccao_s) + fmt(" (floor %.1f s)", r.piso_da_pior_s)}};
}

}  // namespace orvek::bench
