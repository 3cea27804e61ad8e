#pragma once
// "Conferir um Pix" as text: the verdict line, its warning, and each
// payment's row.
#include <cstdint>
#include <string>

namespace orvek {

// One payment as the window lists it.
struct LinhaConferida {
  std::string hora;  // HH:MM of the approval on the PC's clock
  std::string ha;    // how long ago, "há 3 min"
  std::int64_t centavos = 0;  // the payment's amount
  std::string nome;    // as the alert names the payer
  std::string banco;   // cut to its first words; empty when unknown
  std::string id_pix;  // the end-to-end ID; empty when unknown
  bool devolvido = false;                // given back in full: it no longer counts
  std::int64_t centavos_devolvidos = 0;  // given back of it so far
  bool contestado = false;               // the payer's bank asked for it back: it counts, named so
};

// What was asked, as the verdict names it.
struct PerguntaPix {
  bool por_id = false;
  std::int64_t centavos = 0;  // when not by ID
};

// "✅ 2 Pix de R$ 12,50 nas últimas 24 horas", "✅ 1 Pix com este ID nas
// últimas 24 horas", "❌ Nenhum Pix de R$ 12,50 nas últimas 24 horas", ...;
// with " (contestado)" after when one of those counted is disputed.
std::string texto_veredito(const PerguntaPix& pergunta, std::size_t quantos, bool contestado = false);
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
