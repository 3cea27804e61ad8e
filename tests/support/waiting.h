#pragma once
#include <chrono>
#include <functional>

namespace orvek::teste {

// Checks `cond` every few ms until it holds or `prazo` passes; returns cond().
// Between checks it runs the hook set below (widget tests process Qt events).
bool esperar_ate(const std::function<bool()>& cond, std::chrono::milliseconds prazo = std::chrono::seconds(10));
void ao_esperar(std::function<void()> gancho);

}  // namespace orvek::teste
