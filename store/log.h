#pragma once
// One line per thing a person helping the merchant needs to know: a change
// of the watching state, a failed save. Never a token, never a reply body.
// The domain has no logging library of its own; the program routes these
// lines to Qt's logging categories (orvek.watch, orvek.store, orvek.provider,
// orvek.voice).
#include <functional>
#include <string>

namespace orvek {

enum class Categoria { Vigia, Arquivos, Provedor, Voz, Interface };

using Registro = std::function<void(Categoria, const std::string& linha)>;

// Where the lines go; none set: standard error.
void definir_registro(Registro destino);
void registrar(Categoria categoria, const std::string& linha);
// Inside a catch block: what the exception being handled says, for a log
// line (its what(), never more).
std::string motivo_da_excecao();

}  // namespace orvek
