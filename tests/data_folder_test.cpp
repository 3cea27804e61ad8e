#include <sys/stat.h>

#include <gtest/gtest.h>

#include "store/data_folder.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace orvek {
namespace {

TEST(PastaDados, RegraPorPlataforma) {
  auto com_appdata = [](const char* n) -> std::optional<fs::path> {
    if (std::string(n) == "APPDATA") return fs::path("C:/Users/João/AppData/Roaming");
    return std::nullopt;
  };
  auto sem_nada = [](const char*) -> std::optional<fs::path> { return std::nullopt; };
  // Set but empty counts as absent: the result must be no folder, not a relative "ORVEK".
  auto appdata_vazio = [](const char*) -> std::optional<fs::path> { return fs::path(); };
  struct Caso {
    Plataforma plataforma;
    BuscaVariavel variavel;
    fs::path home;
    std::optional<fs::path> esperado;
  };
  const Caso casos[] = {
      {Plataforma::Windows, com_appdata, "/home/x", fs::path("C:/Users/João/AppData/Roaming") / "ORVEK"},
      {Plataforma::Windows, sem_nada, "/home/x", std::nullopt},
      {Plataforma::Windows, appdata_vazio, "/home/x", std::nullopt},
      {Plataforma::Outro, com_appdata, "/home/maria", fs::path("/home/maria/.orvek")},
      {Plataforma::Outro, sem_nada, "", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.home.string());
    EXPECT_EQ(regra_pasta_dados(c.plataforma, c.variavel, c.home), c.esperado);
  }
}

TEST(PastaDados, ReservaEhADiretoriaDoCaminhoInicial) {
  EXPECT_EQ(pasta_reserva("/opt/orvek/bin/orvek"), fs::path("/opt/orvek/bin"));
  // A bare name has no directory part, so the working directory stands in for it.
  EXPECT_EQ(pasta_reserva("orvek"), fs::current_path());
  EXPECT_EQ(pasta_reserva(""), fs::current_path());
}

// A folder that was there already (by hand, another umask) is made private too.
TEST(PastaDados, CriadaPrivadaComPaisEExistenteTornadaPrivada) {
  teste::PastaTemp tmp;
  auto nova = tmp / "a/b/.orvek";
  ASSERT_TRUE(garantir_pasta(nova));
  struct stat st {};
  ASSERT_EQ(stat(nova.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto existente = tmp / "existente";
  fs::create_directory(existente);
  fs::permissions(existente, fs::perms(0755), fs::perm_options::replace);
  ASSERT_TRUE(garantir_pasta(existente));
  ASSERT_EQ(stat(existente.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// What a PDF's path may not be: the data folder or anything in it, however
// it is reached (a "..", a link to the folder or to a file in it).
TEST(PastaDados, CaminhoNaPasta) {
  teste::PastaTemp tmp;
  const auto dados = tmp / ".orvek";
  ASSERT_TRUE(garantir_pasta(dados));
  teste::escrever(dados / "ids.json", "[]");
  fs::create_directory_symlink(dados, tmp / "atalho");
  fs::create_symlink(dados / "ids.json", tmp / "f.pdf");
  fs::create_directory(tmp / "outra");
  const struct {
    fs::path caminho;
    bool dentro;
  } casos[] = {
      {dados / "ids.json", true},
      {dados / "novo.pdf", true},                     // not there yet
      {dados / "sub/novo.pdf", true},                 // nor its folder
      {dados, true},
      {tmp / "outra/../.orvek/config.json", true},
      {tmp / "atalho/preferencias.json", true},       // through a link to the folder
      {tmp / "f.pdf", true},                          // a link to a file in it
      {tmp / ".orvek2/ids.json", false},              // a name that only begins alike
      {tmp / "outra/ids.json", false},
      {tmp / "fechamento.pdf", false},
      {tmp.caminho(), false},
  };
  for (const auto& c : casos) EXPECT_EQ(caminho_na_pasta(c.caminho, dados), c.dentro) << c.caminho;
  EXPECT_TRUE(caminho_na_pasta(tmp / "atalho/x.pdf", tmp / "atalho")) << "the folder given by a link";
}

}  // namespace
}  // namespace orvek
