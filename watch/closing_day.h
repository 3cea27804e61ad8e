#pragma once
// "📄 Fechamento do dia": the day's figures at the till, from the payments a
// search listed. What came in is judged by each PIX's approval; what went
// back by the return's own date, whatever day its PIX came.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "provider/payment.h"
#include "provider/provider_time.h"
#include "store/payment_id.h"
#include "watch/decisions.h"

namespace orvek {

// How far back a closing may be asked for, in days before today.
inline constexpr int kDiasFechamento = 90;

// A day of the PC's calendar.
struct DataDia {
  int ano = 0;
  unsigned mes = 0, dia = 0;
  bool operator==(const DataDia&) const = default;
  auto operator<=>(const DataDia&) const = default;
};
// The PC's date at `agora`, in its time zone.
DataDia data_local(std::chrono::system_clock::time_point agora);
// `d` moved by `dias` (negative: back).
DataDia somar_dias(DataDia d, int dias);
// "AAAA-MM-DD".
std::string texto_data(DataDia d);

// A date typed for a closing: "AAAA-MM-DD", a real day of the calendar, not
// after `hoje` and not more than kDiasFechamento days before it. Otherwise
// `erro` says which, in words for the person.
struct DataPedida {
  std::optional<DataDia> data;
  std::string erro;
};
DataPedida ler_data_fechamento(const std::string& texto, DataDia hoje);

// The instants of a local day: from its first one to the next day's first
// (23 or 25 hours where the clocks change), in the PC's time zone.
struct DiaLocal {
  DataDia data;
  InicioDia inicio;
  Instante fim;
  bool contem(Instante t) const { return t >= inicio.instante && t < fim; }
};
DiaLocal dia_local(DataDia d);

// A PIX approved in the day, as it stands now.
struct PixDoDia {
  IdPagamento id = 0;
  Instante aprovado;
  std::int64_t centavos = 0;
  std::string nome, banco, id_pix;
  std::int64_t centavos_devolvidos = 0;  // given back of it so far, any day
  bool contestado = false;               // its dispute is open now
  bool operator==(const PixDoDia&) const = default;
};

// Money taken back in the day: a refund (in full or in part), or a
// charge-back (what was left of the PIX).
struct DevolucaoDoDia {
  enum class Tipo { Reembolso, Estorno } tipo = Tipo::Reembolso;
  IdPagamento id = 0;     // the PIX's
  Instante quando;        // the return's own date, or the payment's last change when the reply gives none
  std::int64_t centavos = 0;
  std::optional<Instante> aprovado_pix;  // the PIX's approval, maybe another day
  std::int64_t centavos_pix = 0;
  std::string banco, id_pix;
  bool operator==(const DevolucaoDoDia&) const = default;
};

struct FechamentoDia {
  std::vector<PixDoDia> pix;                 // approved in the day, earliest first
  std::vector<DevolucaoDoDia> devolucoes;    // taken back in the day, earliest first
  std::int64_t recebido = 0;                 // the day's PIX, whole, in centavos
  std::int64_t devolvido = 0;                // taken back in the day
  std::int64_t devolvido_de_outros_dias = 0; // ... of it, of PIX not approved in the day
  std::size_t contestados = 0;               // the day's PIX in dispute now
  std::int64_t centavos_contestados = 0;
  std::array<std::int64_t, 24> por_hora{};   // received, by the PC's hour of approval
  std::vector<Ignorado> ignorados;           // PIX of the account whose money cannot be judged
  std::int64_t liquido() const { return recebido - devolvido; }
};

// The figures of `dia` from every PIX a search listed changed since its
// start (each payment once, as it stands now). What another account
// received, other methods and payments never approved are left out; a PIX
// with no amount is left out, one whose returned money cannot be believed
// keeps its PIX but not its returns; either is named in `ignorados`, and the
// figures are then not whole. `id_conta`: the watched account's id (empty: not known).
FechamentoDia fechar_dia(const std::vector<Pagamento>& pagamentos, const DiaLocal& dia, const std::string& id_conta = {});

}  // namespace orvek
