/*
 * Words the day's closing for the window, the PDF and the CSV from a filled `ResumoFechamento`,
 * and reads the till's total back from typed text. Amounts are whole centavos throughout, so sums
 * and comparisons are exact. An `incompleto` that is not empty is the one sign that the figures
 * are partial: it adds the suffix to the total lines, the warning and the CSV's last row, and
 * keeps a difference from being flagged.
 */
#include "ui/closing_text.h"

#include <cctype>

#include "ui/amount.h"

namespace orvek {

namespace {
std::string parcial(const ResumoFechamento& r) { return r.incompleto.empty() ? "" : " (parcial)"; }
}  // namespace

std::string linha_pix_recebidos(const ResumoFechamento& r) {
  return "Pix recebidos: " + std::to_string(r.quantos_pix) + " — " + valor_milhar(r.recebido) + parcial(r);
}

std::string linha_devolvido(const ResumoFechamento& r) {
  return "Devolvido no dia: " + valor_milhar(r.devolvido) + " (" + std::to_string(r.quantas_devolucoes) + ")" + parcial(r);
}

std::string linha_contestacao(const ResumoFechamento& r) {
  return "Em contestação: " + std::to_string(r.contestados) + " — " + valor_milhar(r.centavos_contestados) + parcial(r);
}

std::string linha_liquido(const ResumoFechamento& r) {
  // Takes off only what went back; disputed amounts are not subtracted here.
  return "Líquido: " + valor_milhar(r.recebido - r.devolvido) + parcial(r);
}

std::string linha_incompleto(const ResumoFechamento& r) {
  if (r.incompleto.empty()) return "";
  return "⚠ Fechamento incompleto: " + r.incompleto + ". Os totais são parciais.";
}

std::string causa_incompleta(const std::string& busca, std::size_t nao_lidos) {
  std::string s = busca;
  if (nao_lidos == 0) return s;
  // Joins the two causes only when there are two: "limite" with 3 unread gives "limite; 3
  // pagamentos não puderam ser lidos".
  if (!s.empty()) s += "; ";
  return s + (nao_lidos == 1 ? std::string("1 pagamento não pôde ser lido")
                             : std::to_string(nao_lidos) + " pagamentos não puderam ser lidos");
}

// Looks for the largest amount, not the largest number of payments. The comparison is strict, so
// on a tie the earlier hour is named.
std::string linha_hora_movimentada(const std::array<std::int64_t, 24>& por_hora) {
  std::size_t maior = 0;
  for (std::size_t h = 1; h < por_hora.size(); ++h)
    if (por_hora[h] > por_hora[maior]) maior = h;
  if (por_hora[maior] <= 0) return "Nenhum Pix no dia.";
  const std::string hh = (maior < 10 ? "0" : "") + std::to_string(maior);
  return "Hora de mais movimento: " + hh + "h (" + valor_milhar(por_hora[maior]) + ")";
}

// Drops the spaces and a leading "R$", finds the decimal mark, checks the whole part group by
// group and only then converts. A sign, a letter or a misplaced dot gives nullopt, not a guess.
std::optional<std::int64_t> ler_valor_digitado(const std::string& texto) {
  std::string s;
  for (char c : texto)
    if (c != ' ') s += c;
  if (s.rfind("R$", 0) == 0) s.erase(0, 2);
  if (s.empty() || s.size() > 20) return std::nullopt;
  // The decimal mark: a comma, or a dot with one or two digits after it and no comma.
  std::size_t marca = s.rfind(',');
  if (marca == std::string::npos) {
    const std::size_t ponto = s.rfind('.');
    // "50.00" has two digits after its only dot, so that dot is decimal; "1.234" has three, so it
    // is read as 1234 reais. In "1.234.56" neither dot is decimal, and the last group is then
    // refused for its length.
    if (ponto != std::string::npos && s.size() - ponto - 1 <= 2 && s.find('.') == ponto) marca = ponto;
  }
  const std::string inteira = s.substr(0, marca);
  const std::string fracao = marca == std::string::npos ? "" : s.substr(marca + 1);
  // A mark needs one or two digits after it: "5," and "5,123" are both refused.
  if (fracao.size() > 2 || (marca != std::string::npos && fracao.empty())) return std::nullopt;
  // Thousands dots only between groups of three, the first of one to three.
  std::string digitos;
  std::size_t inicio = 0;
  for (bool primeiro = true;; primeiro = false) {
    const std::size_t ponto = inteira.find('.', inicio);
    const std::string grupo = inteira.substr(inicio, ponto == std::string::npos ? std::string::npos : ponto - inicio);
    // A number without dots may have any length, so "1234" passes; once there is a dot the sizes
    // count, and "1234.567" fails on its first group of four.
    const bool agrupado = ponto != std::string::npos || !primeiro;
    if (grupo.empty() || (agrupado && (primeiro ? grupo.size() > 3 : grupo.size() != 3))) return std::nullopt;
    for (char c : grupo)
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digitos += grupo;
    if (ponto == std::string::npos) break;
    inicio = ponto + 1;
  }
  // Keeps `stoll` and the product below in range: 13 digits times 100 stay under 10^15, well
  // within 64 bits.
  if (digitos.size() > 13) return std::nullopt;
  for (char c : fracao)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  std::int64_t centavos = std::stoll(digitos) * 100;
  // A single digit means tenths: "1234,5" gives 123400 + 50 = 123450 centavos.
  if (fracao.size() == 1) centavos += (fracao[0] - '0') * 10;
  if (fracao.size() == 2) centavos += std::stoll(fracao);
  return centavos;
}

std::string linha_diferenca(std::int64_t recebido, std::int64_t conferido, bool parcial) {
  const std::int64_t d = recebido - conferido;
  const std::string fim = parcial ? " (parcial)" : "";
  if (d == 0) return "Diferença: R$ 0,00" + fim;
  // The words carry the direction, so the amount is written without a sign: 10500 received against
  // 10000 counted reads "R$ 5,00 a mais".
  return "Diferença: " + valor_milhar(d < 0 ? -d : d) + (d > 0 ? " a mais no Mercado Pago" : " a menos no Mercado Pago") + fim;
}

// True for a difference in either direction, as long as the total is whole.
bool diferenca_a_conferir(const ResumoFechamento& r, std::int64_t conferido) {
  // Against a partial total a shortfall may be only what was not read.
  return r.incompleto.empty() && conferido != r.recebido;
}

// The order decides when several apply: a disputed PIX already given back reads "devolvido" or
// "devolvido em parte", and "contestado" only while nothing has gone back.
std::string situacao_pix(std::int64_t centavos, std::int64_t centavos_devolvidos, bool contestado) {
  if (devolvido_por_inteiro(centavos, centavos_devolvidos)) return "devolvido";
  if (centavos_devolvidos > 0) return "devolvido em parte";
  if (contestado) return "contestado";
  return "recebido";
}

// `r.pix` is earliest first, so it is walked backwards. The time loses its seconds, "14:05:33"
// becoming "14:05", and the values are given by position, so their order must follow the fields of
// `LinhaRecebido`.
std::vector<LinhaRecebido> linhas_do_fechamento(const ResumoFechamento& r) {
  std::vector<LinhaRecebido> v;
  // Newest first, as the list shows them.
  for (auto it = r.pix.rbegin(); it != r.pix.rend(); ++it)
    v.push_back({it->id, it->aprovado_ms, it->hora.substr(0, 5), it->nome, it->centavos, it->banco, it->id_pix,
                 it->centavos_devolvidos, it->contestado});
  return v;
}

std::string csv_fechamento(const ResumoFechamento& r) {
  if (r.incompleto.empty()) return csv_recebidos(linhas_do_fechamento(r));
  // Last, so a spreadsheet still finds the header on the first line and the
  // columns below it; the Valor column of this row stays empty.
  return csv_recebidos(linhas_do_fechamento(r),
                       "Fechamento incompleto: " + r.incompleto + ". Os totais são parciais.");
}

// With the year first, the files sort by day when listed by name.
std::string nome_pdf_fechamento(const std::string& data_iso) { return "fechamento-" + data_iso + ".pdf"; }

}  // namespace orvek
