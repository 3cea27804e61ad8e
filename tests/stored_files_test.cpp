/*
 * Pins down the exact text of the settings, preferences and payment ID files, and how their
 * readers treat odd input. Most tests work on strings alone: a value goes through its writer, the
 * text is compared whole, and the matching reader gives the value back or returns nothing for a
 * text it refuses. The set that holds the IDs is also run against `std::set`. The last two tests
 * touch the disk, in temporary folders, for whole-file replacement and the removal of abandoned
 * temporary files.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "store/stored_files.h"
#include "store/atomic_file.h"
#include "tests/support/files.h"

namespace orvek {
namespace {

// True when the bytes are all printable ASCII, 0x20 to 0x7e. A raw newline, DEL or a byte of a
// UTF-8 sequence (0x80 and up) fails; an empty string passes.
bool ascii_puro(const std::string& s) {
  for (unsigned char c : s)
    if (c > 0x7e || c < 0x20) return false;
  return true;
}

TEST(ArquivoConfig, FormaEscritaExataEIdaEVolta) {
  struct Caso {
    std::string nome, escrito;
  };
  // Anything beyond ASCII is written as UTF-16 escapes, so a character above U+FFFF takes two:
  // U+1F680 less 0x10000 is 0xF680, whose top ten bits give d83d and low ten bits de80. The empty
  // name still gets its key.
  const Caso casos[] = {
      {"", R"({"nome_conta": ""})"},
      {"Loja Exemplo", R"({"nome_conta": "Loja Exemplo"})"},
      {"José Açaí", R"({"nome_conta": "Jos\u00e9 A\u00e7a\u00ed"})"},
      {"Café 🚀", R"({"nome_conta": "Caf\u00e9 \ud83d\ude80"})"},
      {"a\"b\\c\n\t\x01", R"({"nome_conta": "a\"b\\c\n\t\u0001"})"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string escrito = escrever_config(c.nome);
    EXPECT_EQ(escrito, c.escrito);
    EXPECT_TRUE(ascii_puro(escrito));
    auto lido = ler_config(escrito);
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->nome_conta, c.nome);
    // No token was given, so its key is absent from the text and reads back as empty.
    EXPECT_EQ(lido->token, "");
  }
}

TEST(ArquivoConfig, UTF8InvalidoNaoDerrubaENemSaiDoAscii) {
  // 0xff and 0xfe occur nowhere in UTF-8, and the final 0xc3 opens a two-byte sequence that the
  // string's end cuts off. Only ASCII output that can be read again is required; what replaces the
  // bad bytes is left open.
  const std::string escrito = escrever_config(std::string("Jo\xff\xfe") + "\xc3");
  EXPECT_TRUE(ascii_puro(escrito));
  EXPECT_TRUE(ler_config(escrito));
}

TEST(ArquivoConfig, LeituraTolerante) {
  auto c = ler_config(R"({"nome_conta": "Ana", "token": "APP-1", "outra": [1]})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->nome_conta, "Ana");
  EXPECT_EQ(c->token, "APP-1");
  EXPECT_EQ(ler_config("{}")->nome_conta, "");
  // A name of the wrong type refuses the whole text, while a missing name reads as empty.
  for (const char* ruim : {"", "nao json", "[1,2]", "\"texto\"", "{\"nome_conta\": 5}", "{\"nome_conta\": \"a\""}) {
    SCOPED_TRACE(ruim);
    EXPECT_FALSE(ler_config(ruim));
  }
}

// The account's id rides with its name; a file without it, or with an id of
// another shape, still gives its name and token.
TEST(ArquivoConfig, IdDaConta) {
  // The key order is part of the expected text: name, id, token. An empty id or token leaves its
  // key out instead of writing "".
  EXPECT_EQ(escrever_config(ConfigLida{"Loja", "123456789", ""}), R"({"nome_conta": "Loja", "id_conta": "123456789"})");
  EXPECT_EQ(escrever_config(ConfigLida{"Loja", "", "APP-1"}), R"({"nome_conta": "Loja", "token": "APP-1"})");
  EXPECT_EQ(escrever_config(ConfigLida{"Loja", "7", "APP-1"}),
            R"({"nome_conta": "Loja", "id_conta": "7", "token": "APP-1"})");
  // An id may come as a string or as a bare number, and both give the same digits. Null, an array
  // or a negative number counts as no id, without refusing the rest.
  struct Caso {
    const char* texto;
    const char* id;
  } casos[] = {
      {R"({"nome_conta": "Loja", "id_conta": "42"})", "42"},
      {R"({"nome_conta": "Loja", "id_conta": 42})", "42"},
      {R"({"nome_conta": "Loja"})", ""},
      {R"({"nome_conta": "Loja", "id_conta": null})", ""},
      {R"({"nome_conta": "Loja", "id_conta": [1]})", ""},
      {R"({"nome_conta": "Loja", "id_conta": -3})", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    auto lido = ler_config(c.texto);
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->nome_conta, "Loja");
    EXPECT_EQ(lido->id_conta, c.id);
  }
}

// A token whose account the provider has not named yet: no id beside it,
// only the account watched before and when the token was given; a damaged
// mark distrusts the id all the same.
TEST(ArquivoConfig, ContaAConfirmar) {
  using A = ConfigLida::ContaAConfirmar;
  ConfigLida escrita;
  escrita.nome_conta = "Loja";
  escrita.id_conta = "42";  // another account's: never written beside the mark
  escrita.conta_a_confirmar = A{"42", 1798000000123};
  EXPECT_EQ(escrever_config(escrita), R"({"nome_conta": "Loja", "conta_a_confirmar": true, "id_conta_anterior": "42", )"
                                      R"("token_dado_em_ms": 1798000000123})");
  // An empty mark is still a mark: the flag is written, but the earlier id and the time, both at
  // their defaults, are left out. This differs from `nullopt`, which means the account is
  // confirmed.
  escrita.conta_a_confirmar = A{};
  escrita.conta_de_teste = true;
  EXPECT_EQ(escrever_config(escrita), R"({"nome_conta": "Loja", "conta_a_confirmar": true, "conta_de_teste": true})");
  struct Caso {
    const char* texto;
    const char* id;
    std::optional<A> a_confirmar;
  } casos[] = {
      {R"({"nome_conta": "Loja", "conta_a_confirmar": true, "id_conta_anterior": "42", "token_dado_em_ms": 7})", "",
       A{"42", 7}},
      {R"({"nome_conta": "Loja", "conta_a_confirmar": true})", "", A{}},
      // Written by hand or by a later version: the mark wins over an id.
      {R"({"nome_conta": "Loja", "id_conta": "42", "conta_a_confirmar": true})", "", A{}},
      {R"({"nome_conta": "Loja", "id_conta": "42", "conta_a_confirmar": "sim"})", "", A{}},
      {R"({"nome_conta": "Loja", "id_conta": "42", "conta_a_confirmar": false})", "42", std::nullopt},
      {R"({"nome_conta": "Loja", "conta_a_confirmar": true, "id_conta_anterior": [1], "token_dado_em_ms": "7"})", "",
       A{}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    auto lido = ler_config(c.texto);
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->nome_conta, "Loja");
    EXPECT_EQ(lido->id_conta, c.id);
    EXPECT_EQ(lido->conta_a_confirmar, c.a_confirmar);
    // A damaged mark such as "sim" reads as an empty one, is written as true, and must read as an
    // empty one again.
    EXPECT_EQ(ler_config(escrever_config(*lido))->conta_a_confirmar, c.a_confirmar) << "the written form reads back";
  }
}

TEST(ArquivoPreferencias, FormaEscritaELeituraTolerante) {
  EXPECT_EQ(escrever_preferencias({}), R"({"falar_valor": true})");
  EXPECT_EQ(escrever_preferencias({false}), R"({"falar_valor": false})");
  struct Caso {
    std::string texto;
    std::optional<bool> falar;  // nullopt: damaged, the caller takes the defaults
  };
  // Null counts as absent and gives the default, but a value of another type refuses the text, as
  // does a top level that is no object.
  const Caso casos[] = {
      {R"({"falar_valor": false})", false},
      {R"({"falar_valor": true})", true},
      {"{}", true},                                       // absent key: the default
      {R"({"falar_valor": null})", true},
      {R"({"falar_valor": false, "outra": 1})", false},   // a later version's keys are left alone
      {R"({"falar_valor": "nao"})", std::nullopt},
      {R"({"falar_valor": 0})", std::nullopt},
      {"[]", std::nullopt},
      {"", std::nullopt},
      {R"({"falar_valor": fal)", std::nullopt},           // torn
  };
  for (const auto& c : casos) {
    auto p = ler_preferencias(c.texto);
    // Must stop the test on a mismatch: past it, a value in `p` means `c.falar` holds one to
    // compare.
    ASSERT_EQ(p.has_value(), c.falar.has_value()) << c.texto;
    if (p) {
      EXPECT_EQ(p->falar_valor, *c.falar) << c.texto;
    }
  }
}

TEST(ArquivoIds, FormaEscrita) {
  EXPECT_EQ(escrever_ids({}), R"({"ids": []})");
  // The IDs come out in rising order whatever order they were given in.
  EXPECT_EQ(escrever_ids({3, 1, 2}), R"({"ids": [1, 2, 3]})");
  EXPECT_EQ(escrever_ids({9223372036854775807LL, -4}), R"({"ids": [-4, 9223372036854775807]})");
}

TEST(ArquivoIds, LeituraAceitaSoInteirosDe64Bits) {
  // Repeats collapse, and an object without the key is an empty set, not a failure.
  EXPECT_EQ(*ler_ids(R"({"ids": [5, 5, 7, 5]})"), (ConjuntoIds{5, 7}));
  EXPECT_EQ(*ler_ids(R"({"outra": 1})"), ConjuntoIds{});
  EXPECT_EQ(*ler_ids(R"({"ids": [9223372036854775807]})"), ConjuntoIds{9223372036854775807LL});
  // One bad element refuses the whole list. 9223372036854775808 is one above the largest signed
  // 64-bit integer.
  for (const char* ruim : {"", "{", "[1]", R"({"ids": "1"})", R"({"ids": ["1"]})", R"({"ids": [1.5]})",
                           R"({"ids": [[1]]})", R"({"ids": [9223372036854775808]})",
                           R"({"ids": [123456789012345678901234]})", R"({"ids": [1, null]})", R"({"ids": {"a": 1}})"}) {
    SCOPED_TRACE(ruim);
    EXPECT_FALSE(ler_ids(ruim));
  }
}

// The fast reader of the written form and the general reader agree on
// every text, whichever of them takes it.
TEST(ArquivoIds, FormaEscritaEFormasProximasLidasComoJson) {
  // Small departures from the written form: spacing, leading zeros, signs, stray commas, trailing
  // text. Each object here has the "ids" key, and a new one needs it too: without it the oracle
  // below expects a refusal, where `ler_ids` gives an empty set.
  const char* textos[] = {
      R"({"ids": []})", R"({"ids": [1]})", R"({"ids": [3, 1, 2, 3]})", R"({"ids": [-5, 0, 9223372036854775807]})",
      R"({"ids": [-9223372036854775808]})", R"({"ids":[1,2]})", R"({"ids": [1,2]})", R"({"ids": [1, 2] })",
      R"({"ids": [1, 2]} )", R"({"ids": [01]})", R"({"ids": [-01]})", R"({"ids": [+1]})", R"({"ids": [1, ]})",
      R"({"ids": [1 2]})", R"({"ids": [1, 2]}x)", R"({"ids": [9223372036854775808]})", R"({"ids": [1e3]})",
      R"({"ids": [-]})", R"({"ids": [1, -0]})", R"({"ids": [1],  "outra": 2})", R"({"ids": [1.0]})",
  };
  for (const char* t : textos) {
    SCOPED_TRACE(t);
    // Oracle: the JSON library's own reading, by the Part's rules.
    std::optional<std::set<IdPagamento>> esperado;
    // With exceptions off, a text that does not parse gives a discarded value, which is no object,
    // so `esperado` stays empty and a refusal is expected.
    auto j = nlohmann::json::parse(t, nullptr, false);
    if (j.is_object() && j.contains("ids") && j["ids"].is_array()) {
      esperado.emplace();
      for (const auto& v : j["ids"]) {
        // The library keeps non-negative integers as unsigned, so one past INT64_MAX still counts
        // as an integer and would wrap in the conversion below. 1e3 and 1.0 are floating point and
        // are refused.
        if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX)) {
          esperado.reset();
          break;
        }
        esperado->insert(v.get<IdPagamento>());
      }
    }
    auto lido = ler_ids(t);
    ASSERT_EQ(lido.has_value(), esperado.has_value());
    if (lido) {
      EXPECT_EQ(std::set<IdPagamento>(lido->begin(), lido->end()), *esperado);
    }
  }
}

// Against std::set, through many inserts, lookups, merges and clears.
TEST(ConjuntoIds, ComportaSeComoUmConjunto) {
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937_64 rng(42);
  ConjuntoIds c;
  std::set<IdPagamento> oraculo;
  for (int i = 0; i < 20000; ++i) {
    // One draw picks both the kind of ID and the action: below 90 inserts, 90 to 98 looks up, and
    // 99 clears one time in twenty, or about ten clears over the 20000 steps.
    const int op = static_cast<int>(rng() % 100);
    // Mostly rising IDs, as payments arrive, with old and random ones mixed in.
    const IdPagamento id = op < 60 ? 1000000 + i : op < 80 ? static_cast<IdPagamento>(rng() % 5000)
                                                           : static_cast<IdPagamento>(rng());
    if (op < 90) {
      // The result of an insert tells whether the ID was new, so repeats are checked here too.
      EXPECT_EQ(c.insert(id), oraculo.insert(id).second);
    } else if (op < 99) {
      EXPECT_EQ(c.count(id), oraculo.count(id));
    } else if (rng() % 20 == 0) {
      c.clear();
      oraculo.clear();
    }
    ASSERT_EQ(c.size(), oraculo.size());
  }
  // With both ends given, `std::equal` also fails on a difference in length.
  EXPECT_TRUE(std::equal(c.begin(), c.end(), oraculo.begin(), oraculo.end())) << "in rising order";
  EXPECT_EQ(c, ConjuntoIds(oraculo.begin(), oraculo.end()));
  EXPECT_EQ(ConjuntoIds::de_vetor({3, 1, 3, 2}), (ConjuntoIds{1, 2, 3}));
  EXPECT_FALSE(ConjuntoIds({1, 2}) == ConjuntoIds({1, 3}));
}

TEST(GravacaoAtomica, SubstituiInteiroSoParaODono) {
  teste::PastaTemp pasta;
  auto arquivo = pasta / "ids.json";
  // The first content is the longer one, so writing over it in place would leave its tail behind
  // "segundo".
  ASSERT_TRUE(gravar_atomico(arquivo, "primeiro conteudo, mais longo"));
  ASSERT_TRUE(gravar_atomico(arquivo, "segundo"));
  EXPECT_EQ(teste::ler(arquivo), "segundo");
  struct stat st {};
  ASSERT_EQ(stat(arquivo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int arquivos = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(pasta.caminho())) ++arquivos;
  EXPECT_EQ(arquivos, 1) << "no temporary file is left behind";
  // A folder that does not exist makes the save report failure.
  EXPECT_FALSE(gravar_atomico(pasta / "nao-existe" / "ids.json", "x"));
}

// What an interrupted save left: removed, unless its writer still runs.
TEST(GravacaoAtomica, TemporariosAbandonadosSaoRemovidos) {
  teste::PastaTemp pasta;
  // Gets a process number that has just stopped running. The child leaves through `_exit`, so it
  // runs none of the test program's exit handlers, and `waitpid` reaps it: until then it would
  // linger as a zombie that still holds its number.
  const pid_t morto = fork();
  if (morto == 0) _exit(0);
  waitpid(morto, nullptr, 0);
  const std::string vivo = std::to_string(getpid());
  // Each name is paired with whether it must go. The number after "tmp." is the writer's process,
  // so this process's own file stays, as do names outside the given list and a number that is
  // malformed, like "12ab".
  const std::pair<std::string, bool> casos[] = {
      {"ids.json.tmp." + std::to_string(morto) + ".0", true},
      {"config.json.tmp." + std::to_string(morto) + ".12", true},
      {"ids.json.tmp.7", true},  // the form without a process number
      {"ids.json.tmp." + vivo + ".3", false},
      {"ids.json", false},
      {"ids.json.tmpx", false},
      {"outro.json.tmp." + std::to_string(morto) + ".0", false},
      {"ids.json.tmp.12ab.0", false},
  };
  for (const auto& [nome, removido] : casos) teste::escrever(pasta / nome, "x");
  // Three is the count of cases marked true above.
  EXPECT_EQ(remover_temporarios(pasta.caminho(), {"ids.json", "config.json"}), 3);
  for (const auto& [nome, removido] : casos) EXPECT_EQ(std::filesystem::exists(pasta / nome), !removido) << nome;
}

}  // namespace
}  // namespace orvek
