/*
 * Turns the result of a PIX search into the Portuguese lines the check window shows. The verdict
 * comes from one pass over the rows, which separates those given back in full from those that
 * count, finds the newest of each kind and then picks one of three outcomes by what is left and
 * how old it is. The other functions supply fixed hints, an elapsed time and a shortened bank
 * name. Nothing here keeps state or reads a clock: the caller passes in the current time.
 */
#include "ui/check_text.h"

#include <algorithm>

#include "ui/amount.h"

namespace orvek {

namespace {
// Letters, not bytes: a bank's name is UTF-8.
std::size_t letras_de(const std::string& s) {
  std::size_t n = 0;
  // A UTF-8 continuation byte has the form 10xxxxxx, so only the first byte of each letter adds
  // one: "São" is four bytes and counts 3.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

Veredito veredito_conferencia(const PerguntaPix& pergunta, const std::vector<LinhaConferida>& achados,
                              std::int64_t agora_ms) {
  // Stays empty when no amount was asked; the branches below then word the answer by the ID.
  const std::string de_valor = pergunta.centavos ? "de " + valor_fmt(*pergunta.centavos) : "";
  const bool os_dois = pergunta.centavos && pergunta.por_id;
  std::size_t pelo_valor = 0, pelo_id = 0, valem = 0;
  bool contestado = false;
  const LinhaConferida* ultimo = nullptr;
  const LinhaConferida* devolvido = nullptr;  // the newest given back in full
  for (const auto& l : achados) {
    if (l.devolvido) {
      if (!devolvido || l.aprovado_ms > devolvido->aprovado_ms) devolvido = &l;
      continue;
    }
    ++valem;
    pelo_valor += l.pelo_valor;
    pelo_id += l.pelo_id;
    // Any counted row that is disputed marks the whole verdict, not just the newest one.
    contestado = contestado || l.contestado;
    if (!ultimo || l.aprovado_ms > ultimo->aprovado_ms) ultimo = &l;
  }
  if (!ultimo && devolvido) {
    // It came, and went back: still no money in the account, said so.
    const std::string o_que = devolvido->pelo_id ? "com este ID" : de_valor;
    return {Veredito::Tipo::Nenhum, "❌ O Pix " + o_que + " das " + devolvido->hora +
                                        " foi devolvido: não é dinheiro na conta"};
  }
  if (!ultimo) {
    const std::string o_que = os_dois ? de_valor + " nem com este ID" : pergunta.por_id ? "com este ID" : de_valor;
    return {Veredito::Tipo::Nenhum, "❌ Nenhum Pix " + o_que + " nas últimas 24 horas"};
  }
  const std::string quando = "às " + ultimo->hora + ", " + ultimo->ha;
  const std::string fim = contestado ? " (contestado)" : "";
  // Exactly 15 minutes (900000 ms) still counts as recent, and so does an approval ahead of
  // `agora_ms`, whose difference is negative.
  if (agora_ms - ultimo->aprovado_ms > std::chrono::milliseconds(kChegadaRecente).count()) {
    // Named by the reading it answers; by the ID when both, the stronger.
    const std::string o_que = ultimo->pelo_id ? "com este ID" : de_valor;
    return {Veredito::Tipo::Confira,
            "⚠ O último Pix " + o_que + " chegou " + quando + ": confira o horário do comprovante" + fim};
  }
  std::string quantos;
  // A row that answers both readings adds to both counts, so the two numbers may sum to more than
  // `valem`.
  if (os_dois && pelo_valor && pelo_id)
    quantos = std::to_string(pelo_valor) + " Pix " + de_valor + " e " + std::to_string(pelo_id) + " com este ID";
  else if (os_dois || valem > 1)
    quantos = std::to_string(valem) + " Pix " + (pelo_id ? "com este ID" : de_valor);
  return {Veredito::Tipo::Chegou,
          "✅ Chegou " + quando + (quantos.empty() ? "" : "; " + quantos + " nas últimas 24 horas") + fim};
}

std::string texto_sem_pix() {
  return "Um comprovante sem Pix aqui não é dinheiro na conta: pode ser falso ou um Pix agendado.";
}

std::string texto_consulta_invalida() {
  return "Digite o valor (como 12,50) ou pelo menos 6 letras e números do ID da transação.";
}

std::string texto_digite_o_fim_do_id() {
  return "Digite o fim do ID da transação: as últimas letras e números do comprovante.";
}

std::string texto_ha_quanto(std::int64_t aprovado_ms, std::int64_t agora_ms) {
  // Whole minutes, the rest dropped: 125 minutes become 2 h 5 min, and 120 give just "há 2 h".
  const std::int64_t minutos = (agora_ms - aprovado_ms) / 60000;
  if (minutos < 1) return "há menos de 1 min";
  if (minutos < 60) return "há " + std::to_string(minutos) + " min";
  const std::int64_t horas = minutos / 60, resto = minutos % 60;
  return "há " + std::to_string(horas) + " h" + (resto ? " " + std::to_string(resto) + " min" : "");
}

std::string banco_curto(const std::string& banco, std::size_t letras) {
  // `find` gives npos, the largest value, for a missing separator, so `min` picks whichever comes
  // first and keeps the whole name when there is neither.
  std::string nome = banco.substr(0, std::min(banco.find(" - "), banco.find(',')));
  while (!nome.empty() && nome.back() == ' ') nome.pop_back();
  if (letras_de(nome) <= letras) return nome;
  std::string r;
  std::size_t inicio = 0;
  while (inicio < nome.size()) {
    const std::size_t fim = std::min(nome.find(' ', inicio), nome.size());
    const std::string palavra = nome.substr(inicio, fim - inicio);
    const std::string com = r.empty() ? palavra : r + " " + palavra;
    // The joining space counts as a letter here; the "…" added at the end does not, so a cut name
    // may have `letras` + 1 letters.
    if (letras_de(com) > letras) break;
    r = com;
    inicio = fim + 1;
  }
  if (r.empty()) {
    // One word longer than the room: cut at a letter's edge.
    std::size_t n = 0, i = 0;
    for (; i < nome.size(); ++i) {
      // Stops at the first byte of letter `letras` + 1, so `i` never falls inside a letter: with
      // `letras` 3, "ação" is cut to "açã".
      if ((static_cast<unsigned char>(nome[i]) & 0xC0) != 0x80 && n++ == letras) break;
    }
    r = nome.substr(0, i);
  }
  return r + "…";
}

}  // namespace orvek
