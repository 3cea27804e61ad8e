#pragma once
// The day's list as text: its rows, the total line and the CSV the
// spreadsheets of Brazil read (UTF-8 with a byte-order mark, ";" between
// fields, a decimal comma).
#include <cstdint>
#include <string>
#include <vector>

namespace orvek {

struct LinhaRecebido {
  std::int64_t id = 0;
  std::int64_t aprovado_ms = 0;  // the approval, ms since the epoch
  std::string hora;              // HH:MM of the approval on the PC's clock
  std::string nome;              // the payer's first name, as the alert has it
  std::int64_t centavos = 0;  // the payment's amount
  std::string banco;   // the payer's bank as the provider names it; empty when unknown
  std::string id_pix;  // the end-to-end ID of the customer's receipt; empty when unknown
  std::int64_t centavos_devolvidos = 0;  // given back of it so far
  bool contestado = false;               // the payer's bank asked for it back
};

// `atuais` and `novos` as one list, newest approval first (a later ID first
// on a tie), each ID once: a row for an ID already there replaces it.
std::vector<LinhaRecebido> juntar_recebidos(std::vector<LinhaRecebido> atuais, const std::vector<LinhaRecebido>& novos);

// The total line, by the closing's rule: the day's PIX counted whole,
// "Total: R$ 1.234,50 em 14 pagamentos" ("… em 1 pagamento"; "Nenhum PIX
// recebido hoje." when there is none), the sum taken in whole centavos; then,
// when anything went back today, "devolvido hoje" (money taken back today,
// whatever day its PIX came: what went back of the rows, each at most its
// amount, and `devolvido_de_outros_dias`) and what is left:
// "Total: R$ 70,00 em 2 pagamentos; devolvido hoje (de Pix de qualquer dia):
// R$ 24,00; líquido: R$ 46,00". A disputed PIX counts: its money may yet stay.
std::string texto_total(const std::vector<LinhaRecebido>& linhas, std::int64_t devolvido_de_outros_dias = 0);

// The file's bytes: a header line
// "Hora;Nome;Valor;ID;Banco;ID Pix;Devolvido;Data;Situação" (what was given
// back of it, 0,00 when nothing; the approval's date, DD/MM/AAAA; recebido,
// devolvido em parte, devolvido or contestado), then one line per row in the
// list's order, lines ending in CR LF. A field with ";", a comma, a tab, a
// quote or a line break is quoted; a name a spreadsheet would take for a
// formula is written as text. `nota`, when given, is a last line of one
// field, after the rows.
std::string csv_recebidos(const std::vector<LinhaRecebido>& linhas, const std::string& nota = {});

// "pix-AAAA-MM-DD.csv" for the PC's day at `agora_ms`.
std::string nome_arquivo_csv(std::int64_t agora_ms);

}  // namespace orvek
