// What only the Windows build does: the token in the Credential Manager,
// the data folder under APPDATA, and a save that replaces a file in place.
#include <windows.h>
#include <wincred.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "system/autostart.h"
#include "system/token_store.h"
#include "store/atomic_file.h"
#include "store/data_folder.h"

namespace fs = std::filesystem;

namespace orvek {
namespace {

TEST(Windows, TokenNoGerenciadorDeCredenciais) {
  CofreToken cofre("ORVEK-teste-" + std::to_string(GetCurrentProcessId()), std::chrono::seconds(5));
  const std::string chave = "token:C:/Users/João/AppData/Roaming/ORVEK";
  EXPECT_EQ(cofre.ler(chave), std::nullopt);
  EXPECT_TRUE(cofre.gravar(chave, "APP_USR-1234-abc"));
  EXPECT_EQ(cofre.ler(chave), "APP_USR-1234-abc");
  EXPECT_TRUE(cofre.gravar(chave, "APP_USR-5678-def"));
  EXPECT_EQ(cofre.ler(chave), "APP_USR-5678-def");
  EXPECT_EQ(cofre.ler("token:D:/outra"), std::nullopt) << "one entry per data folder";
  EXPECT_FALSE(cofre.gravar(chave, std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE + 1, 'x'))) << "too long for a credential";
  EXPECT_EQ(cofre.ler(chave), "APP_USR-5678-def") << "a refused write keeps the token";
  EXPECT_TRUE(cofre.gravar(chave, ""));
  EXPECT_EQ(cofre.ler(chave), std::nullopt);
  EXPECT_TRUE(cofre.gravar(chave, "")) << "removing what is not there";
}

TEST(Windows, PastaDeDadosEmAppData) {
  ASSERT_EQ(plataforma_atual(), Plataforma::Windows);
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  ASSERT_TRUE(appdata);
  const auto pasta = regra_pasta_dados(plataforma_atual(), variaveis_do_processo(), home_do_processo());
  ASSERT_TRUE(pasta);
  EXPECT_EQ(*pasta, fs::path(appdata) / "ORVEK");
}

TEST(Windows, GravacaoSubstituiNoLugar) {
  const fs::path pasta = fs::temp_directory_path() / (L"orvek-teste-ç-" + std::to_wstring(GetCurrentProcessId()));
  fs::remove_all(pasta);
  ASSERT_TRUE(garantir_pasta(pasta));
  const fs::path arquivo = pasta / "ids.json";
  std::string erro;
  ASSERT_TRUE(gravar_atomico(arquivo, "{\"ids\": [1]}", &erro)) << erro;
  ASSERT_TRUE(gravar_atomico(arquivo, "{\"ids\": [1, 2]}", &erro)) << erro;
  EXPECT_EQ(ler_arquivo(arquivo), "{\"ids\": [1, 2]}");
  std::size_t arquivos = 0;
  for (const auto& e : fs::directory_iterator(pasta)) arquivos += e.is_regular_file();
  EXPECT_EQ(arquivos, 1u) << "no temporary file left beside it";
  fs::remove_all(pasta);
}

// An antivirus or the search indexer holding ids.json open (without
// FILE_SHARE_DELETE) for a moment: the save waits for it, and succeeds.
TEST(Windows, GravacaoEsperaOArquivoPresoPorOutro) {
  const fs::path pasta = fs::temp_directory_path() / (L"orvek-preso-" + std::to_wstring(GetCurrentProcessId()));
  fs::remove_all(pasta);
  ASSERT_TRUE(garantir_pasta(pasta));
  const fs::path arquivo = pasta / "ids.json";
  std::string erro;
  ASSERT_TRUE(gravar_atomico(arquivo, "{\"ids\": [1]}", &erro)) << erro;
  HANDLE preso = CreateFileW(arquivo.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(preso, INVALID_HANDLE_VALUE);
  std::thread soltar([preso] {
    Sleep(200);
    CloseHandle(preso);
  });
  const bool gravou = gravar_atomico(arquivo, "{\"ids\": [1, 2]}", &erro);
  soltar.join();
  EXPECT_TRUE(gravou) << erro;
  EXPECT_EQ(ler_arquivo(arquivo), "{\"ids\": [1, 2]}");
  fs::remove_all(pasta);
}

// "Iniciar com o sistema" as Windows sees it, from real files: the Startup
// tab's switch off reads off; turned on from the menu, the switch is cleared
// and the Run value names this program; reading never writes, so a Run value
// naming another orvek.exe (the folder moved, a copy on a USB stick) reads off
// and stays as it was, while one naming this very file in another spelling
// (case, a short 8.3 name) reads on.
TEST(Windows, IniciarComOSistemaComoOWindowsVe) {
  const wchar_t* run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const wchar_t* aprovado = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
  auto ler = [&](const wchar_t* chave, DWORD tipo) -> std::optional<std::wstring> {
    DWORD n = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, chave, L"Orvek", tipo, nullptr, nullptr, &n) != ERROR_SUCCESS) return std::nullopt;
    std::wstring v(n / sizeof(wchar_t) + 1, L'\0');
    RegGetValueW(HKEY_CURRENT_USER, chave, L"Orvek", tipo, nullptr, v.data(), &n);
    v.resize(wcsnlen(v.c_str(), v.size()));
    return v;
  };
  auto escrever_run = [&](const std::wstring& v) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, run, L"Orvek", REG_SZ, v.c_str(),
                           static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
  };
  const fs::path pasta = fs::temp_directory_path() / (L"Orvek Programa Longo " + std::to_wstring(GetCurrentProcessId()));
  fs::remove_all(pasta);
  fs::create_directories(pasta / L"outra pasta");
  const fs::path programa = pasta / L"orvek.exe";
  for (const auto& p : {programa, pasta / L"outra pasta" / L"orvek.exe"}) std::ofstream(p) << "MZ";
  const std::wstring comando = L"\"" + programa.wstring() + L"\"";
  auto inicio = inicio_da_plataforma({}, {}, programa);
  ASSERT_TRUE(inicio->definir(true, nullptr));
  EXPECT_EQ(ler(run, RRF_RT_REG_SZ), comando);
  EXPECT_TRUE(inicio->ligado());
  // Switched off in Task Manager's Startup tab: the Run value stays, Windows starts nothing.
  const unsigned char desligado[12] = {0x03, 0, 0, 0, 0x2a, 0x7b, 0x1c, 0x9d, 0x51, 0xd3, 0xda, 0x01};
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, aprovado, L"Orvek", REG_BINARY, desligado, sizeof desligado), ERROR_SUCCESS);
  EXPECT_FALSE(inicio->ligado()) << "the menu's mark must read off";
  // Read by a copy of another folder: still off, and nothing written.
  auto outra = inicio_da_plataforma({}, {}, pasta / L"outra pasta" / L"orvek.exe");
  EXPECT_FALSE(outra->ligado());
  EXPECT_EQ(ler(run, RRF_RT_REG_SZ), comando);
  EXPECT_TRUE(ler(aprovado, RRF_RT_REG_BINARY).has_value()) << "the Startup tab's switch is the person's";
  ASSERT_TRUE(inicio->definir(true, nullptr));
  EXPECT_EQ(ler(aprovado, RRF_RT_REG_BINARY), std::nullopt) << "turned on from the menu: the switch cleared";
  EXPECT_TRUE(inicio->ligado());
  // This very file, spelled otherwise: on.
  std::wstring maiusculas = comando;
  CharUpperBuffW(maiusculas.data(), static_cast<DWORD>(maiusculas.size()));
  ASSERT_EQ(escrever_run(maiusculas), ERROR_SUCCESS);
  EXPECT_TRUE(inicio->ligado()) << "the same path in capitals";
  wchar_t curto[MAX_PATH] = {};
  const DWORD n = GetShortPathNameW(programa.c_str(), curto, MAX_PATH);
  if (n > 0 && n < MAX_PATH && std::wstring(curto) != programa.wstring()) {
    ASSERT_EQ(escrever_run(curto), ERROR_SUCCESS);  // unquoted, as a hand-made value may be
    EXPECT_TRUE(inicio->ligado()) << "the short 8.3 path";
  } else {
    ADD_FAILURE() << "no short name for " << programa << ": the 8.3 case was not tried";
  }
  // The folder moved: another orvek.exe is named; off, and left as it was until turned on here.
  const std::wstring velho = L"\"" + (pasta / L"outra pasta" / L"orvek.exe").wstring() + L"\"";
  ASSERT_EQ(escrever_run(velho), ERROR_SUCCESS);
  EXPECT_FALSE(inicio->ligado());
  EXPECT_EQ(ler(run, RRF_RT_REG_SZ), velho);
  ASSERT_TRUE(inicio->definir(true, nullptr));
  EXPECT_EQ(ler(run, RRF_RT_REG_SZ), comando) << "turned on: pointed at this copy";
  EXPECT_TRUE(inicio->ligado());
  ASSERT_TRUE(inicio->definir(false, nullptr));
  EXPECT_FALSE(inicio->ligado());
  EXPECT_EQ(ler(run, RRF_RT_REG_SZ), std::nullopt);
  fs::remove_all(pasta);
}

}  // namespace
}  // namespace orvek
