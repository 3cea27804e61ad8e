#include "ui/received_text.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <unordered_map>

#include "ui/amount.h"
#include "ui/closing_text.h"

namespace orvek {

namespace {
// The views stay clear of the domain's library: their own one conversion.
std::tm local_de(std::int64_t ms) {
  // Integer division rounds toward zero, so a time before the epoch needs one second less: -1500
  // ms gives -1 - 1 = -2, the second it falls in.
  const std::time_t t = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm r{};
#ifdef _WIN32
  localtime_s(&r, &t);
#else
  localtime_r(&t, &r);
#endif
  return r;
}

// The approval's date as Brazil writes it (DD/MM/AAAA), on the PC's clock.
std::string data_csv(std::int64_t ms) {
  const std::tm d = local_de(ms);
  char buf[16];
  std::strftime(buf, sizeof buf, "%d/%m/%Y", &d);
  return buf;
}

std::string campo_csv(std::string s) {
  // A leading = + - @ (or a tab or CR) makes a spreadsheet run the cell as a formula.
  if (!s.empty() && std::string("=+-@\t\r").find(s[0]) != std::string::npos) s.insert(s.begin(), '\'');
  // Quoted whenever it holds a separator some spreadsheet splits on (a
  // semicolon, a comma, a tab), a quote or a line break: what follows one
  // must never become a cell of its own, a formula maybe.
  if (s.find_first_of(";,\t\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char ch : s) {
    if (ch == '"') q += '"';
    q += ch;
  }
  return q + "\"";
}
}  // namespace

std::vector<LinhaRecebido> juntar_recebidos(std::vector<LinhaRecebido> atuais, const std::vector<LinhaRecebido>& novos) {
  std::unordered_map<std::int64_t, std::size_t> onde;
  for (std::size_t i = 0; i < atuais.size(); ++i) onde[atuais[i].id] = i;
  for (const auto& n : novos) {
    if (auto it = onde.find(n.id); it != onde.end()) {
      atuais[it->second] = n;
    } else {
      // Indexed at once, so an ID repeated within `novos` replaces its earlier row too.
      onde[n.id] = atuais.size();
      atuais.push_back(n);
    }
  }
  // Sorted after the merge, because a replacing row may carry another approval time.
  std::stable_sort(atuais.begin(), atuais.end(), [](const LinhaRecebido& a, const LinhaRecebido& b) {
    return a.aprovado_ms != b.aprovado_ms ? a.aprovado_ms > b.aprovado_ms : a.id > b.id;
  });
  return atuais;
}

std::string texto_total(const std::vector<LinhaRecebido>& linhas, std::int64_t devolvido_de_outros_dias) {
  std::int64_t soma = 0, devolvido = std::max<std::int64_t>(devolvido_de_outros_dias, 0);
  for (const auto& l : linhas) {
    soma += l.centavos;
    devolvido += std::clamp<std::int64_t>(l.centavos_devolvidos, 0, std::max<std::int64_t>(l.centavos, 0));
  }
  std::string t = linhas.empty() ? "Nenhum PIX recebido hoje"
                                 : "Total: " + valor_milhar(soma) + " em " + std::to_string(linhas.size()) +
                                       (linhas.size() == 1 ? " pagamento" : " pagamentos");
  if (devolvido == 0) return linhas.empty() ? t + "." : t;
  // As the closing's "Líquido": what came in today less what went back today.
  return t + "; devolvido hoje (de Pix de qualquer dia): " + valor_milhar(devolvido) + "; líquido: " +
         valor_milhar(soma - devolvido);
}

std::string csv_recebidos(const std::vector<LinhaRecebido>& linhas, const std::string& nota) {
  std::string s = "\xEF\xBB\xBF" "Hora;Nome;Valor;ID;Banco;ID Pix;Devolvido;Data;Situação\r\n";
  for (const auto& l : linhas) {
    std::string valor = valor_fmt(l.centavos);
    valor.erase(0, 3);  // "R$ ": the cell is a number
    std::string devolvido = valor_fmt(std::max<std::int64_t>(l.centavos_devolvidos, 0));
    devolvido.erase(0, 3);
    s += campo_csv(l.hora) + ";" + campo_csv(l.nome) + ";" + valor + ";" + std::to_string(l.id) + ";" +
         campo_csv(l.banco) + ";" + campo_csv(l.id_pix) + ";" + devolvido + ";" + data_csv(l.aprovado_ms) + ";" +
         situacao_pix(l.centavos, l.centavos_devolvidos, l.contestado) + "\r\n";
  }
  if (!nota.empty()) s += campo_csv(nota) + "\r\n";
  return s;
}

std::string nome_arquivo_csv(std::int64_t agora_ms) {
  const std::tm d = local_de(agora_ms);
  char buf[32];
  std::strftime(buf, sizeof buf, "pix-%Y-%m-%d.csv", &d);
  return buf;
}

}  // namespace orvek
