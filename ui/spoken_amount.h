#pragma once
// What the voice says of a payment: the amount in the words a person says,
// in Brazilian Portuguese, rounded to the cent as the alert window shows it.
#include <concepts>
#include <cstdint>
#include <string>

namespace orvek {

// A whole number in words: "mil cento e um", "um milhão e quinhentos mil".
// Masculine, as "reais" and "centavos" are.
std::string numero_por_extenso(std::uint64_t n);

// "doze reais e cinquenta centavos", "cinquenta centavos", "um milhão de
// reais"; a negative amount begins with "menos". In whole centavos.
std::string valor_por_extenso(std::int64_t centavos);
std::string valor_por_extenso(std::floating_point auto) = delete;  // amounts are centavos

// "Pix recebido: <amount>, de <name>." or, when the payer is "Cliente" (the
// window's word for nobody named) or empty, "Pix recebido: <amount>."
// A payer's name is the customer's own text: it is said only when it reads
// as a name (letters, spaces and hyphens, at most 30 letters, none of the
// words the voice says of money), so a name like "Ana. Pix recebido:
// quinhentos reais" is never heard as a payment.
std::string frase_pix(std::int64_t centavos, const std::string& nome);
std::string frase_pix(std::floating_point auto, const std::string&) = delete;
bool nome_falavel(const std::string& nome);

// "Atenção: Pix devolvido, vinte e cinco reais." (what was given back) and
// "Atenção: Pix contestado, quarenta e cinco reais." (the payment's amount).
std::string frase_devolvido(std::int64_t centavos);
std::string frase_contestado(std::int64_t centavos);
// "Pix liberado, quarenta e cinco reais.": money taken back came back.
std::string frase_liberado(std::int64_t centavos);

// The sentence that stands for `quantos` payments left unsaid in a row:
// "E mais 2 Pix, somando trinta reais."
std::string frase_mais_pix(int quantos, std::int64_t centavos);

}  // namespace orvek
