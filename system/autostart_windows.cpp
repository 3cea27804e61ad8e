// Starting with Windows: the user's Run value, as the installer writes it.
#include <windows.h>

#include "system/autostart.h"

namespace orvek {

namespace {

constexpr const wchar_t* kChave = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValor = L"Orvek";

class InicioWindows final : public InicioComSistema {
 public:
  explicit InicioWindows(std::filesystem::path programa) : programa_(std::move(programa)) {}

  bool ligado() override {
    DWORD tamanho = 0;
    return RegGetValueW(HKEY_CURRENT_USER, kChave, kValor, RRF_RT_REG_SZ, nullptr, nullptr, &tamanho) ==
           ERROR_SUCCESS;
  }

  bool definir(bool ligar, std::string* erro) override {
    LSTATUS r;
    if (ligar) {
      const std::wstring comando = L"\"" + programa_.wstring() + L"\"";
      r = RegSetKeyValueW(HKEY_CURRENT_USER, kChave, kValor, REG_SZ, comando.c_str(),
                          static_cast<DWORD>((comando.size() + 1) * sizeof(wchar_t)));
    } else {
      r = RegDeleteKeyValueW(HKEY_CURRENT_USER, kChave, kValor);
      if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;
    }
    if (r != ERROR_SUCCESS && erro) *erro = "o registro recusou a mudança (erro " + std::to_string(r) + ")";
    return r == ERROR_SUCCESS;
  }

 private:
  std::filesystem::path programa_;
};

}  // namespace

std::unique_ptr<InicioComSistema> inicio_da_plataforma(const BuscaVariavel&, const std::filesystem::path&,
                                                       const std::filesystem::path& programa) {
  return std::make_unique<InicioWindows>(programa);
}

}  // namespace orvek
