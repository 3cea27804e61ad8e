#pragma once
// "Fechamento do dia" as a PDF to print: A4, the summary and its chart, the
// day's PIX and the money taken back, more pages when the lists are long,
// each with its number and when it was made in the footer.
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QDateTime>

#include "ui/closing_text.h"

namespace orvek {

// The file's bytes (empty when the PDF could not be drawn). `conferido`:
// the till's PIX total typed for the day, when one was; `gerado`: when, for
// the footer ("Gerado pelo Orvek em DD/MM/AAAA HH:MM"). Dates in the
// heading follow the PC's locale.
QByteArray pdf_fechamento(const ResumoFechamento& r, std::optional<std::int64_t> conferido, const QDateTime& gerado);

}  // namespace orvek
