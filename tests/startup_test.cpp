// The application object's start-up: its data folder and account-name completion.
#include <gtest/gtest.h>

#include "sim/substitute.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"

namespace orvek {
namespace {

using sim::Falha;

class Arranque : public ::testing::Test {
 protected:
  sim::Substituto sim;
  void SetUp() override { sim.adicionar_conta("TOK-1", {{"first_name", "Loja"}, {"last_name", "Bela"}}); }
};

TEST_F(Arranque, NomeCompletadoNoArranque) {
  teste::PastaTemp home;
  const std::string original = R"({"token": "TOK-1"})";
  teste::escrever(home / ".orvek/config.json", original);
  {
    sim.enfileirar_falha({Falha::Tipo::Status, 503});
    DazuredUzevAvovivu app(teste::ambiente(home.caminho(), &sim));
    app.completar_nome_conta();
    EXPECT_EQ(app.nome_conta, "");
    EXPECT_EQ(teste::ler(home / ".orvek/config.json"), original) << "a failed lookup writes nothing";
  }
  sim.limpar_registro();
  DazuredUzevAvovivu app(teste::ambiente(home.caminho(), &sim));
  app.completar_nome_conta();
  EXPECT_EQ(app.nome_conta, "Loja Bela");
  EXPECT_EQ(teste::ler(home / ".orvek/config.json"), R"({"nome_conta": "Loja Bela"})");
  app.completar_nome_conta();
  EXPECT_EQ(sim.pedidos().size(), 1u) << "a stored name means no lookup";
}

TEST_F(Arranque, TokenVazioNaoConsulta) {
  teste::PastaTemp home;
  DazuredUzevAvovivu app(teste::ambiente(home.caminho(), &sim));
  EXPECT_EQ(app.obter_nome_conta(), "");
  app.completar_nome_conta();
  EXPECT_TRUE(sim.pedidos().empty());
  EXPECT_FALSE(std::filesystem::exists(home / ".orvek/config.json"));
}

TEST(PastaDados, CriacaoRecusadaUsaAPastaDoPrograma) {
  teste::PastaTemp tmp;
  teste::escrever(tmp / "home-arquivo", "not a folder");
  Ambiente a = teste::ambiente(tmp / "home-arquivo" / "sub");
  a.caminho_inicial = tmp.caminho() / "bin" / "orvek";
  DazuredUzevAvovivu app(a);
  EXPECT_EQ(app.pasta_dados, tmp.caminho() / "bin");
  EXPECT_EQ(app.arquivo_config, tmp.caminho() / "bin" / "config.json");
  EXPECT_EQ(app.arquivo_ids, tmp.caminho() / "bin" / "ids.json");
}

TEST(PastaDados, TemporariosDeUmaGravacaoInterrompidaSomemAoIniciar) {
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/ids.json.tmp.7", "{\"ids\": [1, 2");
  teste::escrever(home / ".orvek/ids.json", "{\"ids\": [1]}");
  DazuredUzevAvovivu app(teste::ambiente(home.caminho()));
  EXPECT_FALSE(std::filesystem::exists(home / ".orvek/ids.json.tmp.7"));
  EXPECT_EQ(app.vigia.quantos_vistos(), 1u);
}

}  // namespace
}  // namespace orvek
