// Starting with Windows: the user's Run value, as the installer writes it,
// and the Startup tab's switch beside it, which Windows obeys over it.
#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "system/autostart.h"

namespace orvek {

namespace {

constexpr const wchar_t* kChave = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kAprovado = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr const wchar_t* kValor = L"Orvek";

std::optional<std::wstring> ler_run() {
  DWORD tamanho = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kChave, kValor, RRF_RT_REG_SZ, nullptr, nullptr, &tamanho) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring v(tamanho / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, kChave, kValor, RRF_RT_REG_SZ, nullptr, v.data(), &tamanho) != ERROR_SUCCESS)
    return std::nullopt;
  v.resize(wcsnlen(v.c_str(), v.size()));
  return v;
}

std::optional<std::vector<unsigned char>> ler_aprovado() {
  DWORD tamanho = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kAprovado, kValor, RRF_RT_REG_BINARY, nullptr, nullptr, &tamanho) != ERROR_SUCCESS)
    return std::nullopt;
  std::vector<unsigned char> v(tamanho);
  if (RegGetValueW(HKEY_CURRENT_USER, kAprovado, kValor, RRF_RT_REG_BINARY, nullptr, v.data(), &tamanho) != ERROR_SUCCESS)
    return std::nullopt;
  v.resize(tamanho);
  return v;
}

class InicioWindows final : public InicioComSistema {
 public:
  explicit InicioWindows(std::filesystem::path programa) : programa_(std::move(programa)) {}

  // On when the Run value is there and the Startup tab's switch is not
  // off. A Run value naming another orvek.exe (the portable folder moved,
  // renamed or upgraded) starts nothing: it is pointed at this one.
  bool ligado() override {
    const auto run = ler_run();
    if (!run) return false;
    if (*run != comando()) definir(true, nullptr);
    return inicio_aprovado(ler_aprovado());
  }

  bool definir(bool ligar, std::string* erro) override {
    LSTATUS r;
    if (ligar) {
      const std::wstring c = comando();
      r = RegSetKeyValueW(HKEY_CURRENT_USER, kChave, kValor, REG_SZ, c.c_str(),
                          static_cast<DWORD>((c.size() + 1) * sizeof(wchar_t)));
      // Turned on here, it is on: the Startup tab's switch is cleared.
      if (r == ERROR_SUCCESS) {
        const LSTATUS a = RegDeleteKeyValueW(HKEY_CURRENT_USER, kAprovado, kValor);
        if (a != ERROR_SUCCESS && a != ERROR_FILE_NOT_FOUND) r = a;
      }
    } else {
      r = RegDeleteKeyValueW(HKEY_CURRENT_USER, kChave, kValor);
      if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;
    }
    if (r != ERROR_SUCCESS && erro) *erro = "o registro recusou a mudança (erro " + std::to_string(r) + ")";
    return r == ERROR_SUCCESS;
  }

 private:
  std::wstring comando() const { return L"\"" + programa_.wstring() + L"\""; }
  std::filesystem::path programa_;
};

}  // namespace

std::unique_ptr<InicioComSistema> inicio_da_plataforma(const BuscaVariavel&, const std::filesystem::path&,
                                                       const std::filesystem::path& programa) {
  return std::make_unique<InicioWindows>(programa);
}

}  // namespace orvek
