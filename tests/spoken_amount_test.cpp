// The words the voice says of an amount, and how a run of payments is said.
#include <cstdint>
#include <string>

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <gtest/gtest.h>

#include "ui/amount.h"
#include "ui/speech_queue.h"
#include "ui/spoken_amount.h"

namespace orvek {
namespace {

TEST(ValorPorExtenso, ComoSeDiz) {
  const std::pair<std::int64_t, const char*> casos[] = {
      {1250, "doze reais e cinquenta centavos"},
      {101, "um real e um centavo"},
      {50, "cinquenta centavos"},
      {1, "um centavo"},
      {99, "noventa e nove centavos"},
      {100, "um real"},
      {0, "zero reais"},
      {10000, "cem reais"},
      {10100, "cento e um reais"},
      {100000, "mil reais"},
      {100100, "mil e um reais"},
      {110000, "mil e cem reais"},
      {110100, "mil cento e um reais"},
      {123456, "mil duzentos e trinta e quatro reais e cinquenta e seis centavos"},
      {330000, "três mil e trezentos reais"},
      {2100000, "vinte e um mil reais"},
      {100000000, "um milhão de reais"},
      {200000000, "dois milhões de reais"},
      {100000050, "um milhão de reais e cinquenta centavos"},
      {150000000, "um milhão e quinhentos mil reais"},
      {100000100, "um milhão e um reais"},
      // After a million, a first group of 101 to 999 that is no round hundred takes no "e".
      {123400000, "um milhão duzentos e trinta e quatro mil reais"},
      {115000000, "um milhão cento e cinquenta mil reais"},
      {100023400, "um milhão duzentos e trinta e quatro reais"},
      {210100000000, "dois bilhões cento e um milhões de reais"},
      {110000000, "um milhão e cem mil reais"},
      {105000000, "um milhão e cinquenta mil reais"},
      {100100000, "um milhão e mil reais"},
      {100010000, "um milhão e cem reais"},
      {230000000000, "dois bilhões e trezentos milhões de reais"},
      {200000000000, "dois bilhões de reais"},
      {-1250, "menos doze reais e cinquenta centavos"},
  };
  for (auto [valor, esperado] : casos) EXPECT_EQ(valor_por_extenso(valor), esperado) << valor;
}

// ICU's Brazilian Portuguese spell-out rules are an oracle of their own for
// the whole numbers.
TEST(ValorPorExtenso, InteirosComoOsDizAsRegrasDoIcu) {
  UErrorCode erro = U_ZERO_ERROR;
  icu::RuleBasedNumberFormat icu(icu::URBNF_SPELLOUT, icu::Locale("pt_BR"), erro);
  ASSERT_TRUE(U_SUCCESS(erro)) << u_errorName(erro);
  auto dito = [&](std::uint64_t n) {
    icu::UnicodeString s;
    icu.format(static_cast<int64_t>(n), s);
    std::string r;
    return s.toUTF8String(r);
  };
  std::vector<std::uint64_t> numeros;
  for (std::uint64_t n = 0; n <= 3000; ++n) numeros.push_back(n);
  for (std::uint64_t n = 3000; n < 2'000'000; n += 997) numeros.push_back(n);
  for (std::uint64_t n : {10'000ULL, 100'000ULL, 100'100ULL, 999'999ULL, 1'000'000ULL, 1'000'100ULL, 1'200'300ULL,
                          1'234'567ULL, 21'000'000ULL, 1'000'000'000ULL, 2'500'000'000ULL, 1'000'000'001ULL,
                          987'654'321'012ULL})
    numeros.push_back(n);
  // ICU says "e" after a million-class word before a first group of 101 to
  // 999 that is no round hundred too; Brazilian usage does not.
  auto excecao = [](std::uint64_t n) {
    if (n < 1'000'000) return false;
    std::uint64_t escala = 1'000'000;
    while (n / escala >= 1000) escala *= 1000;
    std::uint64_t resto = n % escala;
    if (resto == 0) return false;
    while (resto >= 1000) resto /= 1000;
    return resto > 100 && resto % 100 != 0;
  };
  for (std::uint64_t n : numeros) {
    if (excecao(n)) continue;
    ASSERT_EQ(numero_por_extenso(n), dito(n)) << n;
  }
}

TEST(FrasePix, ComESemNome) {
  EXPECT_EQ(frase_pix(1250, "Ana"), "Pix recebido: doze reais e cinquenta centavos, de Ana.");
  EXPECT_EQ(frase_pix(700, "Cliente"), "Pix recebido: sete reais.");  // the window's word for nobody named
  EXPECT_EQ(frase_pix(700, ""), "Pix recebido: sete reais.");
  EXPECT_EQ(frase_mais_pix(2, 3000), "E mais 2 Pix, somando trinta reais.");
  EXPECT_EQ(frase_devolvido(2500), "Atenção: Pix devolvido, vinte e cinco reais.");
  EXPECT_EQ(frase_contestado(4500), "Atenção: Pix contestado, quarenta e cinco reais.");
  EXPECT_EQ(frase_liberado(4500), "Pix liberado, quarenta e cinco reais.");
}

// The payer's name is text a checkout may let the customer type: said only
// when it reads as a name.
TEST(FrasePix, SoDizUmNomeQueLeComoNome) {
  const std::pair<const char*, bool> casos[] = {
      {"Ana", true},
      {"José da Silva-Souza", true},
      {"Conceição", true},
      {"Ana. Pix recebido: quinhentos reais", false},
      {"Ana 500", false},
      {"Ana\nPix", false},
      {"\u202EanA", false},
      {"Maria Aparecida dos Santos Silva", false},  // 32 letters
      {"Maria Aparecida dos Santos Sil", true},     // 30
      {" - ", false},
      {"李", false},
      {"Pix recebido mil reais", false},  // letters only, but the voice's own words
      {"Ana - Pix devolvido cem reais", false},
      {"Reais", false},
      {"Jo\xC0\xAEo", false},  // an overlong spelling
      {"Ana Milena", true},
      {"Novecentos Reáis", false},
      {"Quinhentosreais", false},
      {"MILHÕES", false},
      {"Ana e Bia", false},  // "e" joins amounts: "mil e cem"
      {"Emília Camila", true},
      {"Úrsula", true},
  };
  for (auto [nome, falado] : casos) {
    const std::string esperado =
        std::string("Pix recebido: sete reais") + (falado ? std::string(", de ") + nome : std::string()) + ".";
    EXPECT_EQ(frase_pix(700, nome), esperado) << nome;
  }
}

TEST(FilaFala, TresInteirasEORestoNumaFrase) {
  FilaFala f;
  EXPECT_EQ(f.proxima(), std::nullopt);
  const std::pair<std::int64_t, const char*> pagamentos[] = {{100, "A"}, {200, "B"}, {300, "C"}, {400, "D"}, {550, "E"}};
  for (auto [v, n] : pagamentos) f.acrescentar(v, n);
  EXPECT_EQ(f.proxima(), "Pix recebido: um real, de A.");
  EXPECT_EQ(f.proxima(), "Pix recebido: dois reais, de B.");
  f.acrescentar(600, "F");  // arrives while the run goes on: it waits with the rest
  EXPECT_EQ(f.proxima(), "Pix recebido: três reais, de C.");
  EXPECT_EQ(f.proxima(), "E mais 3 Pix, somando quinze reais e cinquenta centavos.");
  f.acrescentar(100, "G");  // still in the same run: folded too
  EXPECT_EQ(f.proxima(), "E mais 1 Pix, somando um real.");
  EXPECT_EQ(f.proxima(), std::nullopt);  // the run ends
  f.acrescentar(800, "H");
  EXPECT_EQ(f.proxima(), "Pix recebido: oito reais, de H.") << "a new run begins whole";

  FilaFala tres;
  for (auto [v, n] : {std::pair<std::int64_t, const char*>{100, "A"}, {200, "B"}, {300, "C"}}) tres.acrescentar(v, n);
  for (int i = 0; i < 3; ++i) EXPECT_NE(tres.proxima()->rfind("Pix recebido:", 0), std::string::npos);
  EXPECT_EQ(tres.proxima(), std::nullopt) << "three are said whole, with nothing folded";

  // A warning is never folded, nor counted among the three: said in its place.
  FilaFala avisos;
  for (auto [v, n] : pagamentos) avisos.acrescentar(v, n);
  avisos.acrescentar_aviso("Atenção: Pix devolvido, um real.");
  avisos.acrescentar(700, "G");
  EXPECT_EQ(avisos.proxima(), "Pix recebido: um real, de A.");
  avisos.acrescentar_aviso("Atenção: Pix contestado, dois reais.");
  EXPECT_EQ(avisos.proxima(), "Pix recebido: dois reais, de B.");
  EXPECT_EQ(avisos.proxima(), "Pix recebido: três reais, de C.");
  EXPECT_EQ(avisos.proxima(), "E mais 2 Pix, somando nove reais e cinquenta centavos.");
  EXPECT_EQ(avisos.proxima(), "Atenção: Pix devolvido, um real.");
  EXPECT_EQ(avisos.proxima(), "E mais 1 Pix, somando sete reais.");
  EXPECT_EQ(avisos.proxima(), "Atenção: Pix contestado, dois reais.");
  EXPECT_EQ(avisos.proxima(), std::nullopt);
}

}  // namespace
}  // namespace orvek
