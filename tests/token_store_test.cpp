// Against the real secret service of the test session.
#include <gtest/gtest.h>

#include "system/token_store.h"
#include "sim/substitute.h"
#include "tests/support/provider_log.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/waiting.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;

TEST(CofreToken, GuardaLeSubstituiEApaga) {
  teste::PastaTemp tmp;
  CofreToken cofre("ORVEK", 5s);
  // The key carries the temporary folder's path, which keeps this entry apart from those of other
  // folders in the same store.
  const std::string chave = "token:" + tmp.caminho().string();
  EXPECT_FALSE(cofre.ler(chave));
  ASSERT_TRUE(cofre.gravar(chave, "APP_USR-1111"));
  EXPECT_EQ(cofre.ler(chave), "APP_USR-1111");
  // A second write to the same key replaces the value; the accented letters check that text beyond
  // ASCII comes back unchanged.
  ASSERT_TRUE(cofre.gravar(chave, "APP_USR-2222 çã"));
  EXPECT_EQ(cofre.ler(chave), "APP_USR-2222 çã");
  // This write leaves the key absent: gravar reports success, yet ler then finds nothing.
  ASSERT_TRUE(cofre.gravar(chave, ""));
  EXPECT_FALSE(cofre.ler(chave));
}

// A token found in config.json is used at once, and salvar_config moves it to the store: the file
// keeps nome_conta but loses the token.
TEST(CofreToken, TokenDoArquivoUsadoEMovidoParaOCofre) {
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja Ana", "token": "APP-legado"})");
  {
    // The inner scope ends this instance before the file is checked, so the next one has only the
    // store to take the token from.
    DazuredUzevAvovivu app(teste::ambiente_com_chaveiro(home.caminho()));
    EXPECT_EQ(app.vigia.token_atual(), "APP-legado");
    EXPECT_EQ(app.nome_conta, "Loja Ana");
    app.salvar_config();
  }
  EXPECT_EQ(teste::ler(home / ".orvek/config.json"), R"({"nome_conta": "Loja Ana"})");
  DazuredUzevAvovivu depois(teste::ambiente_com_chaveiro(home.caminho()));
  EXPECT_EQ(depois.vigia.token_atual(), "APP-legado") << "read back from the store";
}

TEST(CofreToken, ArquivoDanificadoNaoPerdeOTokenDoCofre) {
  teste::PastaTemp home;
  {
    DazuredUzevAvovivu app(teste::ambiente_com_chaveiro(home.caminho()));
    app.vigia.definir_token("APP-cofre");  // as the token dialog leaves it
    app.nome_conta = "X";
    app.salvar_config();
  }
  // Written once the first instance is gone, so its own save can't replace the damaged text.
  teste::escrever(home / ".orvek/config.json", "{ isto nao e json");
  DazuredUzevAvovivu app(teste::ambiente_com_chaveiro(home.caminho()));
  EXPECT_EQ(app.vigia.token_atual(), "APP-cofre");
  EXPECT_EQ(app.nome_conta, "");
}

// Tokens are kept apart by home folder. Reopening `a` at the end shows that its token really was
// stored, so finding none in `b` is not just a failed save.
TEST(CofreToken, PastasDiferentesNaoPartilhamToken) {
  teste::PastaTemp a, b;
  {
    DazuredUzevAvovivu app(teste::ambiente_com_chaveiro(a.caminho()));
    app.vigia.definir_token("APP-a");
    app.salvar_config();
  }
  DazuredUzevAvovivu outra(teste::ambiente_com_chaveiro(b.caminho()));
  EXPECT_EQ(outra.vigia.token_atual(), "");
  DazuredUzevAvovivu mesma(teste::ambiente_com_chaveiro(a.caminho()));
  EXPECT_EQ(mesma.vigia.token_atual(), "APP-a");
}

// No secret service at all (the helper's sem_servico_de_segredos): it fails
// fast, and the only copy of the token, in the file, is never lost.
TEST(CofreToken, SemServicoDeSegredos) {
  // The unusable bus address goes to a child process, so the other tests here keep the session's
  // own bus.
  auto r = teste::executar({ORVEK_FILHOS, "sem_servico_de_segredos"},
                           {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}}, 60s, true);
  EXPECT_EQ(r.status, 0) << r.saida;
  EXPECT_NE(r.saida.find("FILHO OK"), std::string::npos) << r.saida;
}

}  // namespace
}  // namespace orvek
