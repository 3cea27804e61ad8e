#include "ui/spoken_amount.h"

#include <algorithm>
#include <cctype>
#include <array>

#include "ui/amount.h"

namespace orvek {

namespace {

constexpr std::array<const char*, 20> kUnidades{
    "zero",  "um",    "dois",  "três",      "quatro",   "cinco",     "seis",      "sete",     "oito",     "nove",
    "dez",   "onze",  "doze",  "treze",     "catorze",  "quinze",    "dezesseis", "dezessete", "dezoito", "dezenove"};
constexpr std::array<const char*, 10> kDezenas{"",       "",        "vinte",    "trinta",  "quarenta",
                                               "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
constexpr std::array<const char*, 10> kCentenas{"",           "cento",      "duzentos",  "trezentos", "quatrocentos",
                                                "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};

// 1..999.
std::string ate_mil(unsigned n) {
  if (n == 100) return "cem";
  std::string r;
  if (n >= 100) {
    r = kCentenas[n / 100];
    n %= 100;
    if (n == 0) return r;
    r += " e ";
  }
  if (n < 20) return r + kUnidades[n];
  r += kDezenas[n / 10];
  if (n % 10) r += std::string(" e ") + kUnidades[n % 10];
  return r;
}

struct Escala {
  std::uint64_t valor;
  const char* singular;
  const char* plural;
};
constexpr std::array<Escala, 4> kEscalas{{{1'000'000'000'000'000ULL, "quatrilhão", "quatrilhões"},
                                          {1'000'000'000'000ULL, "trilhão", "trilhões"},
                                          {1'000'000'000ULL, "bilhão", "bilhões"},
                                          {1'000'000ULL, "milhão", "milhões"}}};

// The highest group of three digits of `n` (n > 0).
std::uint64_t grupo_mais_alto(std::uint64_t n) {
  while (n >= 1000) n /= 1000;
  return n;
}

// What follows a group joins it with "e" when it is below a hundred or a
// round number of hundreds: "mil e cem", "mil cento e um". After a million
// or more, a first group of 101 to 999 that is no round hundred takes none:
// "um milhão duzentos e trinta e quatro mil", but "um milhão e quinhentos mil".
std::string juntar(std::string cabeca, std::uint64_t resto, bool apos_milhao) {
  if (resto == 0) return cabeca;
  bool com_e = resto < 100 || resto % 100 == 0;
  if (apos_milhao) {
    const std::uint64_t g = grupo_mais_alto(resto);
    if (g > 100 && g % 100 != 0) com_e = false;
  }
  return cabeca + (com_e ? " e " : " ") + numero_por_extenso(resto);
}

bool redondo_em_milhoes(std::uint64_t n) { return n >= 1'000'000 && n % 1'000'000 == 0; }

}  // namespace

std::string numero_por_extenso(std::uint64_t n) {
  if (n < 1000) return n == 0 ? kUnidades[0] : ate_mil(static_cast<unsigned>(n));
  for (const Escala& e : kEscalas) {
    if (n < e.valor) continue;
    const std::uint64_t quantos = n / e.valor;
    return juntar(numero_por_extenso(quantos) + " " + (quantos == 1 ? e.singular : e.plural), n % e.valor, true);
  }
  const std::uint64_t milhares = n / 1000;
  return juntar(milhares == 1 ? "mil" : numero_por_extenso(milhares) + " mil", n % 1000, false);
}

std::string valor_por_extenso(std::int64_t centavos_total) {
  // The window's own text, so the words and the window never differ by a cent.
  const std::string texto = valor_fmt(centavos_total);  // "R$ -1234,50"
  std::string corpo = texto.substr(3);
  const bool negativo = !corpo.empty() && corpo[0] == '-';
  if (negativo) corpo.erase(0, 1);
  const auto virgula = corpo.find(',');
  if (virgula == std::string::npos) return texto;  // not a finite amount: say it as written
  const std::string inteiro = corpo.substr(0, virgula);
  const unsigned centavos = static_cast<unsigned>(std::stoul(corpo.substr(virgula + 1)));
  // Beyond what a 64-bit count holds no payment goes; say the digits.
  if (inteiro.size() > 19) return texto;
  const std::uint64_t reais = std::stoull(inteiro);

  std::string r;
  if (reais > 0 || centavos == 0) {
    r = numero_por_extenso(reais) + (redondo_em_milhoes(reais) ? " de" : "") + (reais == 1 ? " real" : " reais");
  }
  if (centavos > 0) {
    if (!r.empty()) r += " e ";
    r += ate_mil(centavos) + (centavos == 1 ? " centavo" : " centavos");
  }
  return (negativo ? "menos " : "") + r;
}

bool nome_falavel(const std::string& nome) {
  // Letters of the Latin alphabets Brazilian names are written in (accents
  // included), spaces and hyphens; anything else may be words of the payer's.
  std::size_t letras = 0, i = 0;
  bool alguma_letra = false;
  while (i < nome.size()) {
    const unsigned char c = static_cast<unsigned char>(nome[i]);
    char32_t cp = 0;
    std::size_t n = 1;
    if (c < 0x80) cp = c;
    else if ((c & 0xE0) == 0xC0 && i + 1 < nome.size()) cp = c & 0x1F, n = 2;
    else if ((c & 0xF0) == 0xE0 && i + 2 < nome.size()) cp = c & 0x0F, n = 3;
    else return false;
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(nome[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800)) return false;  // an overlong spelling
    const bool letra = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') ||
                       (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7);
    if (!letra && cp != ' ' && cp != '-') return false;
    alguma_letra = alguma_letra || letra;
    if (++letras > 30) return false;
    i += n;
  }
  if (!alguma_letra) return false;
  // Letters can still spell a sentence of the voice's own ("Pix recebido mil
  // reais"): a name with its words, or a number's, is not said. Compared
  // without case or accents, the money words also inside a longer word.
  std::string dobrado;
  for (std::size_t k = 0; k < nome.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(nome[k]);
    if (c == 0xC3 && k + 1 < nome.size()) {
      // The Latin-1 letters with accents, to their bare letter.
      static const char kSemAcento[] = "aaaaaaaceeeeiiiidnooooo/ouuuuyty";
      const unsigned char d = static_cast<unsigned char>(nome[++k]) & 0x1F;
      dobrado += kSemAcento[d];
    } else {
      dobrado += c == '-' ? ' ' : static_cast<char>(std::tolower(c));
    }
  }
  static const char* const kDentro[] = {"pix", "recebid", "devolvid", "contestad", "liberad", "reais", "reai",
                                        "centavo", "milhao", "milhoe", "bilhao", "bilhoe", "atencao"};
  for (const char* p : kDentro)
    if (dobrado.find(p) != std::string::npos) return false;
  static const char* const kNumeros[] = {
      "zero", "um", "uma", "dois", "duas", "tres", "quatro", "cinco", "seis", "sete", "oito", "nove", "dez",
      "onze", "doze", "treze", "catorze", "quatorze", "quinze", "dezesseis", "dezessete", "dezoito", "dezenove",
      "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta", "oitenta", "noventa", "cem", "cento",
      "duzentos", "trezentos", "quatrocentos", "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos",
      "mil", "real", "valor", "pagamento", "e"};
  std::size_t inicio = 0;
  while (inicio <= dobrado.size()) {
    const std::size_t fim = std::min(dobrado.find(' ', inicio), dobrado.size());
    const std::string palavra = dobrado.substr(inicio, fim - inicio);
    for (const char* p : kNumeros)
      if (palavra == p) return false;
    inicio = fim + 1;
  }
  return true;
}

std::string frase_pix(std::int64_t centavos, const std::string& nome) {
  std::string r = "Pix recebido: " + valor_por_extenso(centavos);
  if (nome != "Cliente" && nome_falavel(nome)) r += ", de " + nome;
  return r + ".";
}

std::string frase_devolvido(std::int64_t centavos) {
  return "Atenção: Pix devolvido, " + valor_por_extenso(centavos) + ".";
}

std::string frase_contestado(std::int64_t centavos) {
  return "Atenção: Pix contestado, " + valor_por_extenso(centavos) + ".";
}

std::string frase_liberado(std::int64_t centavos) { return "Pix liberado, " + valor_por_extenso(centavos) + "."; }

std::string frase_mais_pix(int quantos, std::int64_t centavos) {
  return "E mais " + std::to_string(quantos) + " Pix, somando " + valor_por_extenso(centavos) + ".";
}

}  // namespace orvek
