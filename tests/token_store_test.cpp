// Against the real secret service of the test session.
#include <gtest/gtest.h>

#include "app/token_store.h"
#include "tests/helpers.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;

TEST(CofreToken, GuardaLeSubstituiEApaga) {
  teste::PastaTemp tmp;
  CofreToken cofre("ORVEK", "token:" + tmp.caminho().string(), 5s);
  EXPECT_FALSE(cofre.ler());
  ASSERT_TRUE(cofre.gravar("APP_USR-1111"));
  EXPECT_EQ(cofre.ler(), "APP_USR-1111");
  ASSERT_TRUE(cofre.gravar("APP_USR-2222 çã"));
  EXPECT_EQ(cofre.ler(), "APP_USR-2222 çã");
  ASSERT_TRUE(cofre.gravar(""));
  EXPECT_FALSE(cofre.ler());
}

TEST(CofreToken, TokenDoArquivoUsadoEMovidoParaOCofre) {
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja Ana", "token": "APP-legado"})");
  {
    DazuredUzevAvovivu app(teste::ambiente(home.caminho()));
    EXPECT_EQ(app.token, "APP-legado");
    EXPECT_EQ(app.nome_conta, "Loja Ana");
    app.salvar_config();
  }
  EXPECT_EQ(teste::ler(home / ".orvek/config.json"), R"({"nome_conta": "Loja Ana"})");
  DazuredUzevAvovivu depois(teste::ambiente(home.caminho()));
  EXPECT_EQ(depois.token, "APP-legado") << "read back from the store";
}

TEST(CofreToken, ArquivoDanificadoNaoPerdeOTokenDoCofre) {
  teste::PastaTemp home;
  {
    DazuredUzevAvovivu app(teste::ambiente(home.caminho()));
    app.token = "APP-cofre";
    app.nome_conta = "X";
    app.salvar_config();
  }
  teste::escrever(home / ".orvek/config.json", "{ isto nao e json");
  DazuredUzevAvovivu app(teste::ambiente(home.caminho()));
  EXPECT_EQ(app.token, "APP-cofre");
  EXPECT_EQ(app.nome_conta, "");
}

TEST(CofreToken, PastasDiferentesNaoPartilhamToken) {
  teste::PastaTemp a, b;
  {
    DazuredUzevAvovivu app(teste::ambiente(a.caminho()));
    app.token = "APP-a";
    app.salvar_config();
  }
  DazuredUzevAvovivu outra(teste::ambiente(b.caminho()));
  EXPECT_EQ(outra.token, "");
  DazuredUzevAvovivu mesma(teste::ambiente(a.caminho()));
  EXPECT_EQ(mesma.token, "APP-a");
}

TEST(CofreToken, SemServicoDeSegredos_Filho) {
  if (!teste::sou_filho()) GTEST_SKIP() << "runs in its own process";
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "N", "token": "APP-arquivo"})");
  auto inicio = std::chrono::steady_clock::now();
  DazuredUzevAvovivu app(teste::ambiente(home.caminho()));
  app.salvar_config();
  auto gasto = std::chrono::steady_clock::now() - inicio;
  EXPECT_EQ(app.token, "APP-arquivo");
  EXPECT_LT(gasto, 3s) << "no secret service must fail fast, not hang";
  EXPECT_EQ(teste::ler(home / ".orvek/config.json"), R"({"nome_conta": "N"})");
}

TEST(CofreToken, SemServicoDeSegredos) {
  if (teste::sou_filho()) GTEST_SKIP();
  auto r = teste::executar_filho("CofreToken.SemServicoDeSegredos_Filho",
                                 {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
  EXPECT_EQ(r.status, 0) << r.saida;
  EXPECT_EQ(r.saida.find("[  SKIPPED ]"), std::string::npos) << r.saida;
}

}  // namespace
}  // namespace orvek
