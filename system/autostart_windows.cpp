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

// The program a Run value starts: its first word, quoted or not.
std::wstring programa_do_comando(const std::wstring& c) {
  if (!c.empty() && c[0] == L'"') {
    const auto fim = c.find(L'"', 1);
    return c.substr(1, fim == std::wstring::npos ? std::wstring::npos : fim - 1);
  }
  return c.substr(0, c.find(L' '));
}

// Whether two paths name one file: the same text but for case, or the same
// file on the same volume (a short 8.3 name, another spelling of the path).
bool mesmo_arquivo(const std::wstring& a, const std::wstring& b) {
  if (CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
      CSTR_EQUAL)
    return true;
  auto identidade = [](const std::wstring& p, BY_HANDLE_FILE_INFORMATION* i) {
    HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, i);
    CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return identidade(a, &x) && identidade(b, &y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

class InicioWindows final : public InicioComSistema {
 public:
  explicit InicioWindows(std::filesystem::path programa) : programa_(std::move(programa)) {}

  // On when the Run value starts this very orvek.exe and the Startup tab's
  // switch is not off. Only read: a Run value naming another orvek.exe (a
  // portable folder moved, another copy on a USB stick) is left as it is and
  // reads off, so a copy run once from elsewhere never becomes the program
  // Windows starts at logon; turning the setting on points it here.
  bool ligado() override {
    const auto run = ler_run();
    if (!run || !mesmo_arquivo(programa_do_comando(*run), programa_.wstring())) return false;
    return inicio_aprovado(ler_aprovado());
  }

  bool definir(bool ligar, std::string* erro) override {
    LSTATUS r;
    if (ligar) {
      const std::wstring c = comando();
      r = RegSetKeyValueW(HKEY_CURRENT_USER, kChave, kValor, REG_SZ, c.c_str(),
                          static_cast<DWORD>((c.size() + 1) * sizeof(wchar_t)));
      // Turned on here by the person, it is on: the Startup tab's switch is
      // cleared (nothing else of Orvek's ever touches it).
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
