// The token is never in the clear, files are private, TLS is always verified.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "system/token_store.h"
#include "provider/requests.h"
#include "sim/substitute.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/provider_log.h"
#include "tests/support/waiting.h"

namespace orvek {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
// The checks below search for this exact text, so it must be one that no file would hold by
// chance.
constexpr const char* kSegredo = "APP_USR-SEGREDO-7f3a9c41";

bool contem(const fs::path& arquivo, const std::string& texto) {
  return teste::ler(arquivo).find(texto) != std::string::npos;
}

// Only the permission bits, without the file type. The struct starts zeroed, so a path that cannot
// be read gives 0 and matches neither 0700 nor 0600.
unsigned modo(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// A whole life of the program (the helper's ciclo_completo): token saved
// through the dialog, refused and unusable replies, an alert, then "Sair".
TEST(Seguranca, TokenNuncaEmClaroEArquivosPrivados) {
  teste::PastaTemp home;
  auto r = teste::executar({ORVEK_FILHOS, "ciclo_completo"},
                           {{"ORVEK_HOME", home.caminho()}, {"ORVEK_URLS", home / "urls.txt"}, {"ORVEK_SEGREDO", kSegredo}},
                           60s, true);
  ASSERT_EQ(r.status, 0) << r.saida;
  EXPECT_EQ(r.saida.find(kSegredo), std::string::npos) << "token on standard output or error";
  // Shows that the log did reach the captured output; otherwise the token's absence from it would
  // prove nothing.
  EXPECT_NE(r.saida.find("orvek.watch: token recusado pelo Mercado Pago (status 401)"), std::string::npos)
      << "the log lines were written: " << r.saida;
  // The search for the token in the URLs means something only if requests were recorded, hence the
  // stop here and the check for a known path after it.
  ASSERT_TRUE(fs::exists(home / "urls.txt"));
  EXPECT_FALSE(contem(home / "urls.txt", kSegredo)) << "token in a request URL";
  EXPECT_TRUE(contem(home / "urls.txt", "/users/me?"));

  // No file holds it, in the data folder or anywhere in HOME but the keyring's own.
  std::vector<fs::path> raizes = {home.caminho()};
  if (const char* h = std::getenv("HOME")) raizes.push_back(h);
  int vistos = 0;
  for (const auto& raiz : raizes) {
    for (auto it = fs::recursive_directory_iterator(raiz, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
      // The keyring is where the token belongs. Cancelling the pending recursion keeps the walk
      // out of that folder while the loop goes on with its siblings.
      if (it->path().filename() == "keyrings") {
        it.disable_recursion_pending();
        continue;
      }
      // The URL list was checked above. Sockets and pipes are passed over, as reading one could
      // block or fail.
      if (it->path() == home / "urls.txt" || !it->is_regular_file()) continue;
      ++vistos;
      EXPECT_FALSE(contem(it->path(), kSegredo)) << it->path();
    }
  }
  // Guards against a walk that found nothing to read: config.json and ids.json alone make two.
  EXPECT_GE(vistos, 2);

  const auto pasta = home / ".orvek";
  EXPECT_EQ(modo(pasta), 0700u);
  EXPECT_EQ(modo(pasta / "config.json"), 0600u);
  EXPECT_EQ(modo(pasta / "ids.json"), 0600u);
  // The whole text is compared, so an extra key, such as one holding the token, fails too.
  EXPECT_EQ(teste::ler(pasta / "config.json"), R"({"nome_conta": "Loja Segura", "id_conta": "52000001"})");
  // In C++20 generic_u8string() gives char8_t text, so its bytes are copied into the std::string
  // that the key needs. The key joins "token:" and the data folder's path.
  auto u8 = pasta.generic_u8string();
  EXPECT_EQ(CofreToken("ORVEK", 5s).ler("token:" + std::string(u8.begin(), u8.end())), kSegredo)
      << "the token lives in the secret service";
}

TEST(Seguranca, VerificacaoDoCertificadoNaoSeDesliga) {
  sim::Substituto estranho;  // its CA is trusted by nobody
  // The account exists on this server, so an unknown token cannot be what makes the requests fail.
  estranho.adicionar_conta("TOK");
  sim::Substituto outro;
  const std::pair<const char*, const char*> tentativas[] = {
      {"CURL_INSECURE", "1"},          {"ORVEK_INSECURE", "1"},          {"ORVEK_SSL_VERIFY", "0"},
      {"CURLOPT_SSL_VERIFYPEER", "0"}, {"GIT_SSL_NO_VERIFY", "1"},       {"NODE_TLS_REJECT_UNAUTHORIZED", "0"},
      {"SSL_NO_VERIFY", "1"},          {"CURL_CA_BUNDLE", "/dev/null"},
  };
  for (auto [nome, valor] : tentativas) setenv(nome, valor, 1);
  // Another server's CA, no path at all and a file that does not exist: each must end in failure,
  // never in a connection without verification.
  for (std::string ca : {outro.arquivo_ca(), std::string(), std::string("/nonexistent/ca.pem")}) {
    // Read after the variables are set, so that any of them the configuration obeyed would take
    // effect.
    ConfigProvedor cfg = ConfigProvedor::do_ambiente();
    cfg.base = estranho.base();
    cfg.arquivo_ca = ca;
    EXPECT_EQ(pedir(cfg, alvo_conta(), "TOK").desfecho, Desfecho::Falha) << "CA file '" << ca << "'";
  }
  // The environment belongs to the whole test process, so the variables must not reach later
  // tests.
  for (auto [nome, valor] : tentativas) unsetenv(nome);
  // The failure has to come before the request is sent: a server that received it would already
  // have the token.
  EXPECT_TRUE(estranho.pedidos().empty());
}

// SSLKEYLOGFILE set in the user's environment would have libcurl write the
// TLS secrets of every request, and so the token's, to that file.
TEST(Seguranca, SegredosDoTlsNuncaVaoParaUmArquivo) {
  sim::Substituto sim;
  sim.adicionar_conta("TOK-chaves", {{"first_name", "Loja"}});
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-chaves"})");
  const auto chaves = home / "chaves-tls.log";
  {
    teste::ProcessoFundo p({ORVEK_BIN}, {{"HOME", home.caminho()}, {"QT_QPA_PLATFORM", "offscreen"},
                                         {"ORVEK_API_BASE", sim.base()}, {"ORVEK_CA_FILE", sim.arquivo_ca()},
                                         {"SSLKEYLOGFILE", chaves.string()}});
    // Two good rounds prove that TLS connections were made with the variable set; without them, a
    // missing file would say nothing.
    ASSERT_TRUE(teste::esperar_ate([&] { return teste::contar_rodadas_boas(sim) >= 2; }, 20s));
  }
  EXPECT_FALSE(fs::exists(chaves)) << "TLS secrets written to SSLKEYLOGFILE";
}

TEST(Seguranca, BaseSemHttpsNadaEnvia) {
  // Non-blocking, so that the counting loop at the end stops once no connection is waiting. The
  // port stays 0 in the address, which lets the system choose a free one, read back with
  // getsockname().
  int escuta = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in end{};
  end.sin_family = AF_INET;
  end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(escuta, reinterpret_cast<sockaddr*>(&end), sizeof end), 0);
  socklen_t n = sizeof end;
  getsockname(escuta, reinterpret_cast<sockaddr*>(&end), &n);
  // The kernel completes connections into this queue without an accept(), so an attempt made while
  // the program runs is still there to be counted afterwards.
  listen(escuta, 16);
  const std::string porta = std::to_string(ntohs(end.sin_port));
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"token": "TOK-http"})");
  // Plain http, the same scheme in capitals, and no scheme at all, which libcurl would by default
  // take as http.
  for (std::string base : {"http://127.0.0.1:" + porta, "HTTP://127.0.0.1:" + porta, "127.0.0.1:" + porta}) {
    teste::ProcessoFundo p({ORVEK_BIN}, {{"HOME", home.caminho()}, {"QT_QPA_PLATFORM", "offscreen"}, {"ORVEK_API_BASE", base}});
    // Time for the program to start and try a request; ending it sooner could pass only because
    // nothing had been attempted yet.
    std::this_thread::sleep_for(1500ms);
  }
  int aceitas = 0;
  while (accept(escuta, nullptr, nullptr) >= 0) ++aceitas;
  close(escuta);
  EXPECT_EQ(aceitas, 0) << "a non-https base must send nothing";
}

}  // namespace
}  // namespace orvek
