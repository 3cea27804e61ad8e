#pragma once
// "Conferir um Pix" as text: the verdict line, its warning, and each
// payment's row.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvek {

// One payment as the window lists it.
struct LinhaConferida {
  std::string hora;  // HH:MM of the approval on the PC's clock
  std::string ha;    // how long ago, "há 3 min"
  std::int64_t aprovado_ms = 0;  // the approval, on the provider's clock
  std::int64_t centavos = 0;  // the payment's amount
  std::string nome;    // as the alert names the payer
  std::string banco;   // cut to its first words; empty when unknown
  std::string id_pix;  // the end-to-end ID; empty when unknown
  bool devolvido = false;                // given back in full: it no longer counts
  std::int64_t centavos_devolvidos = 0;  // given back of it so far
  bool contestado = false;               // the payer's bank asked for it back: it counts, named so
  // Which reading of the question it answers: the amount, the ID's end, or both.
  bool pelo_valor = false;
  bool pelo_id = false;
};

// What was asked, as the verdict names it: an amount, the end of an ID, or
// (digits alone) both.
struct PerguntaPix {
  std::optional<std::int64_t> centavos;  // by amount
  bool por_id = false;
};

// A receipt's PIX reaches the account within seconds: one that came longer
// ago than this is more likely someone else's of the same amount, so it is
// named with its time and the receipt's is to be checked.
inline constexpr std::chrono::minutes kChegadaRecente{15};

struct Veredito {
  // ✅ a PIX that answers came within kChegadaRecente; ⚠ the newest came
  // before; ❌ none, or only ones given back in full ("❌ O Pix de R$ 10,00
  // das 19:38 foi devolvido: não é dinheiro na conta").
  enum class Tipo { Chegou, Confira, Nenhum } tipo = Tipo::Nenhum;
  std::string texto;
  bool operator==(const Veredito&) const = default;
};

// The verdict on `achados` (newest approval first, as the search lists them)
// at `agora_ms` (the provider's clock): "✅ Chegou às 19:38, há 2 min",
// "⚠ O último Pix de R$ 10,00 chegou às 09:00, há 10 h: confira o horário
// do comprovante", "❌ Nenhum Pix de R$ 12,50 nas últimas 24 horas". Those
// given back in full never count. The count follows a ✅ when more than one
// counts, or when digits alone were asked (saying which reading answered);
// " (contestado)" ends it when one of those counted is disputed.
Veredito veredito_conferencia(const PerguntaPix& pergunta, const std::vector<LinhaConferida>& achados,
                              std::int64_t agora_ms);
// Said under a ❌.
std::string texto_sem_pix();
// The hint for an input that is neither an amount nor part of an ID.
std::string texto_consulta_invalida();
// Said instead of a verdict when the text typed is only the start or the
// middle of an ID.
std::string texto_digite_o_fim_do_id();

// "há 3 min", "há 2 h 5 min", "há menos de 1 min" (also for a moment ahead
// of `agora`, as a skewed clock may give).
std::string texto_ha_quanto(std::int64_t aprovado_ms, std::int64_t agora_ms);

// The bank's name cut to its first words: what comes before " - " or ",",
// then as many whole words as fit in `letras` letters ("…" when cut).
std::string banco_curto(const std::string& banco, std::size_t letras = 24);

}  // namespace orvek
