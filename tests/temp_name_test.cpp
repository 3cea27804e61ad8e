// A save's temporary name taken by what a crashed save left (on Windows the
// name's number starts at 0 in every process): the next name is tried, on
// the system's own files, on Linux and under Wine alike.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/atomic_file.h"
#include "store/file_ops.h"
#include "tests/support/system_file_ops.h"

namespace fs = std::filesystem;

namespace orvek {
namespace {

// The system's operations, with the names the saves asked to create.
class NomesCriados : public teste::OperacoesDoSistema {
 public:
  Alca criar(const fs::path& a, std::string& e) override {
    nomes.push_back(a);
    return pedir_existente ? kJaExiste : sis().criar(a, e);
  }
  std::vector<fs::path> nomes;
  bool pedir_existente = false;
};

TEST(GravacaoAtomica, TemporarioDeixadoPorOutroNaoImpedeAGravacao) {
  const fs::path pasta = fs::temp_directory_path() / ("orvek-temporario-" + std::to_string(std::random_device{}()));
  fs::remove_all(pasta);
  fs::create_directories(pasta);
  const fs::path arquivo = pasta / "ids.json";
  NomesCriados ops;
  std::string erro;
  {
    UsarOperacoes usar(ops);
    ASSERT_TRUE(gravar_atomico(arquivo, "1", &erro)) << erro;
  }
  // The next three names this process would take, as a crashed one left them.
  const std::string usado = ops.nomes.back().string();
  const auto ponto = usado.rfind('.');
  const unsigned n = std::stoul(usado.substr(ponto + 1));
  std::vector<fs::path> deixados;
  for (unsigned k = 1; k <= 3; ++k) {
    deixados.push_back(usado.substr(0, ponto + 1) + std::to_string(n + k));
    std::ofstream(deixados.back(), std::ios::binary) << "resto";
  }
  ops.nomes.clear();
  {
    UsarOperacoes usar(ops);
    ASSERT_TRUE(gravar_atomico(arquivo, "2", &erro)) << erro;
  }
  EXPECT_EQ(ler_arquivo(arquivo), "2");
  EXPECT_EQ(ops.nomes.size(), 4u) << "three names taken, then a free one";
  for (const auto& d : deixados) EXPECT_EQ(ler_arquivo(d), "resto") << d << ": another's file, left as it was";

  // Every name taken: the save fails, after a bounded number, and says why.
  ops.nomes.clear();
  ops.pedir_existente = true;
  {
    UsarOperacoes usar(ops);
    EXPECT_FALSE(gravar_atomico(arquivo, "3", &erro));
  }
  EXPECT_FALSE(erro.empty());
  EXPECT_LT(ops.nomes.size(), 1000u);
  EXPECT_EQ(ler_arquivo(arquivo), "2");
  fs::remove_all(pasta);
}

}  // namespace
}  // namespace orvek
