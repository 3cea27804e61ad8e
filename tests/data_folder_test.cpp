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

}  // namespace
}  // namespace orvek
