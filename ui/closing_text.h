#pragma once
// "Fechamento do dia" as text: the summary's lines, the hour the chart
// names, the difference from the till's own count, and the file names. Plain
// values in, text out; the window and the PDF show the same lines.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/received_text.h"

namespace orvek {

// A PIX of the day as the report lists it.
struct PixFechado {
  std::int64_t id = 0;
  std::int64_t aprovado_ms = 0;  // the approval, ms since the epoch
  std::string hora;  // HH:MM:SS of the approval, the PC's clock
  std::string nome;  // the payer's first name, as the alert has it
  std::int64_t centavos = 0;
  std::string banco, id_pix;
  std::int64_t centavos_devolvidos = 0;  // given back of it so far, any day
  bool contestado = false;
};

// Money taken back in the day, with the PIX it came from.
struct DevolucaoFechada {
  std::int64_t id = 0;       // the PIX's
  std::string hora;          // HH:MM:SS of the return
  std::string tipo;          // "Reembolso" or "Estorno (MED)"
  std::int64_t centavos = 0;
  std::string data_pix;      // DD/MM/AAAA HH:MM of the PIX's approval; empty when unknown
  std::int64_t centavos_pix = 0;
  std::string banco, id_pix;
};

struct ResumoFechamento {
  std::string data;   // DD/MM/AAAA
  std::string conta;  // the account holder's name
  std::size_t quantos_pix = 0;
  std::int64_t recebido = 0;
  std::size_t quantas_devolucoes = 0;
  std::int64_t devolvido = 0;
  std::size_t contestados = 0;
  std::int64_t centavos_contestados = 0;
  std::array<std::int64_t, 24> por_hora{};
  std::vector<PixFechado> pix;                 // earliest first
  std::vector<DevolucaoFechada> devolucoes;    // earliest first
  // Why the figures are not whole (the search met the provider's row limit
  // or failed midway, or some of the day's payments could not be read);
  // empty when they are.
  std::string incompleto;
};

// "Pix recebidos: 12 — R$ 1.234,50"; each total line ends in " (parcial)"
// when the figures are not whole.
std::string linha_pix_recebidos(const ResumoFechamento& r);
// "Devolvido no dia: R$ 64,99 (2)"
std::string linha_devolvido(const ResumoFechamento& r);
// "Em contestação: 1 — R$ 45,00"
std::string linha_contestacao(const ResumoFechamento& r);
// "Líquido: R$ 1.169,51" (what came in less what went back)
std::string linha_liquido(const ResumoFechamento& r);
// "⚠ Fechamento incompleto: <cause>. Os totais são parciais."; empty when whole.
std::string linha_incompleto(const ResumoFechamento& r);
// The cause of an incomplete closing: what stopped its search (empty when
// nothing did) and, after it, "1 pagamento não pôde ser lido" / "N
// pagamentos não puderam ser lidos"; empty when the closing is whole.
std::string causa_incompleta(const std::string& busca, std::size_t nao_lidos);
// "Hora de mais movimento: 14h (R$ 820,00)"; "Nenhum Pix no dia." when none.
std::string linha_hora_movimentada(const std::array<std::int64_t, 24>& por_hora);

// What the person typed as the till's PIX total ("1.234,56", "1234,5",
// "R$ 50", "50.00"), in centavos; nullopt for anything else.
std::optional<std::int64_t> ler_valor_digitado(const std::string& texto);
// "Diferença: R$ 0,00"; otherwise how far Mercado Pago's PIX total is from
// the till's: "Diferença: R$ 5,00 a mais no Mercado Pago" / "… a menos …".
// `parcial`: the total is not whole, and the line ends in " (parcial)".
std::string linha_diferenca(std::int64_t recebido, std::int64_t conferido, bool parcial = false);
// Whether the difference is shown as a shortfall to look into (in red):
// not zero, and against a whole total.
bool diferenca_a_conferir(const ResumoFechamento& r, std::int64_t conferido);

// A PIX's situation for the CSV: "recebido", "devolvido em parte",
// "devolvido", "contestado".
std::string situacao_pix(std::int64_t centavos, std::int64_t centavos_devolvidos, bool contestado);

// "fechamento-AAAA-MM-DD.pdf" for a day given as AAAA-MM-DD.
std::string nome_pdf_fechamento(const std::string& data_iso);

// The day's PIX as "Recebidos hoje" lists them, for its CSV.
std::vector<LinhaRecebido> linhas_do_fechamento(const ResumoFechamento& r);
// The closing's CSV: the day's list as "Recebidos hoje" writes it; when not
// whole, a last row says "Fechamento incompleto: <cause>. Os totais são
// parciais." in its first column (the header and the columns stay as they are).
std::string csv_fechamento(const ResumoFechamento& r);

}  // namespace orvek
