#pragma once
// The formulas behind the user-defined fields' codes: what "QueryUDFData"
// computes for a definition's code from the inputs the client gathered.
// Each code's formula is a row of SVRUDFFORMULA, kept by the administrator
// on the server (clients cannot read or write it). A formula is a small
// expression, evaluated here and never handed to the database:
//
//   {1} * {2}               input 1 times input 2 (inputs count from 1)
//   'QC-' || {1}            text joined
//   ({1} - {2}) / {1} * 100 numbers with + - * / and brackets
//
// An input used as a number reads an empty text as 0; a text that is not a
// number, a division by zero, an input past the last one or a malformed
// formula raise EUDFFormulaError with what went wrong and where.
//
//   std::string v = EvaluateUDFFormula("{1} * {2}", {"3", "2.5"});   // "7.5"

#include "platform/rtl/Exceptions.h"

#include <string>
#include <string_view>
#include <vector>

namespace appserver {

KW_DECLARE_EXCEPTION(EUDFFormulaError, Exception);

// The value of Formula over Inputs (UTF-8 texts); numbers come back in
// their shortest plain form ("7.5", "12", "-0.25").
std::string EvaluateUDFFormula(std::string_view Formula, const std::vector<std::string>& Inputs);

} // namespace appserver
