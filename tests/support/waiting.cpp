/*
 * Polls a condition in real time until a deadline, running one shared hook between checks.
 */
#include "tests/support/waiting.h"

#include <thread>

namespace orvek::teste {

namespace {
std::function<void()>& gancho_atual() {
  static std::function<void()> g;
  return g;
}
}  // namespace

void ao_esperar(std::function<void()> gancho) { gancho_atual() = std::move(gancho); }

bool esperar_ate(const std::function<bool()>& cond, std::chrono::milliseconds prazo) {
  auto fim = std::chrono::steady_clock::now() + prazo;
  while (!cond()) {
    // The deadline is looked at only after a failed check, so even a zero `prazo` tests `cond`
    // once.
    if (std::chrono::steady_clock::now() > fim) return false;
    if (gancho_atual()) gancho_atual()();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace orvek::teste
