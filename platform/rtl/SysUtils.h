#pragma once
// The runtime's text and number functions, with the platform's behaviour:
// conversions between numbers and text, Format and FormatFloat, trimming,
// case, comparison, searching and editing of AnsiStrings (double-byte aware
// where the name starts with Ansi), quoting, and the pure-text file path
// functions ('\' and '/' both separate folders).
//
//   AnsiString s = Format("%s-%.4d", {prefix, serial});
//   double d = StrToFloat(" 12.5 ");              // blanks around are allowed
//   throw EConvertError(Format("'%s' is not a valid integer value", {text}));
//
// Numbers and texts follow FormatSettings (FormatSettings.h); the functions
// that read or write one take a settings argument defaulting to it.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Set.h"
#include "platform/rtl/Variants.h"

#include <cstdint>
#include <initializer_list>
#include <span>

// Integers
AnsiString IntToStr(std::int64_t value);
// Upper-case hexadecimal, zero-filled to at least digits.
AnsiString IntToHex(std::int64_t value, int digits);
// Leading blanks, a sign and "$" or "0x" hexadecimal are accepted; anything
// else raises EConvertError ("'abc' is not a valid integer value").
int StrToInt(const AnsiString& s);
std::int64_t StrToInt64(const AnsiString& s);
int StrToIntDef(const AnsiString& s, int def);
std::int64_t StrToInt64Def(const AnsiString& s, std::int64_t def);
bool TryStrToInt(const AnsiString& s, int& value);
bool TryStrToInt64(const AnsiString& s, std::int64_t& value);

// Floating point
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Blanks around the number are allowed; the decimal separator is the
// settings' one; an exponent is allowed. Anything else raises EConvertError
// ("'x' is not a valid floating point value").
double StrToFloat(const AnsiString& s, const TFormatSettings& fs = FormatSettings);
double StrToFloatDef(const AnsiString& s, double def, const TFormatSettings& fs = FormatSettings);
bool TryStrToFloat(const AnsiString& s, double& value, const TFormatSettings& fs = FormatSettings);
// 15 significant digits, no trailing zeros, scientific ("1E20") only when
// the number needs it.
AnsiString FloatToStr(double value, const TFormatSettings& fs = FormatSettings);
// precision: significant digits; digits: decimals for ffFixed/ffNumber/
// ffCurrency, least exponent digits for ffExponent. Halves round away from
// zero on the decimal digits.
AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& fs = FormatSettings);
// Picture formats: 0 digit, # optional digit, . decimal point, , thousands,
// E+ E- e+ e- exponent, 'x' "x" literal text, sections "positive;negative;zero".
AnsiString FormatFloat(const AnsiString& format, double value, const TFormatSettings& fs = FormatSettings);

// Currency
// Up to four decimals, no trailing zeros.
AnsiString CurrToStr(Currency value, const TFormatSettings& fs = FormatSettings);
// As StrToFloat, rounded to four decimals ("'x' is not a valid floating point value").
Currency StrToCurr(const AnsiString& s, const TFormatSettings& fs = FormatSettings);
Currency StrToCurrDef(const AnsiString& s, Currency def, const TFormatSettings& fs = FormatSettings);
bool TryStrToCurr(const AnsiString& s, Currency& value, const TFormatSettings& fs = FormatSettings);

// Format. Directives: %[index:][-][width][.precision]type with the types
// d u x (integers), e f g n m (floats and Currency), s (text; any other plain
// value is written as VarToStr writes it), and %% for a percent sign. Width,
// precision and index may be '*' (taken from the next argument). A missing
// argument raises EConvertError ("No argument for format '%s'"), an argument of
// the wrong kind raises EConvertError ("Format '%d' invalid or incompatible
// with argument"); extra arguments are ignored.
AnsiString Format(const AnsiString& format, std::initializer_list<Variant> args,
                  const TFormatSettings& fs = FormatSettings);
AnsiString Format(const AnsiString& format, std::span<const Variant> args, const TFormatSettings& fs = FormatSettings);

// Trimming removes spaces and control characters.
AnsiString Trim(const AnsiString& s);
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);

// Case. UpperCase/LowerCase change ASCII letters byte by byte; the Ansi forms
// leave double-byte characters of the system code page whole (their trail
// bytes may look like ASCII letters).
AnsiString UpperCase(const AnsiString& s);
AnsiString LowerCase(const AnsiString& s);
AnsiString AnsiUpperCase(const AnsiString& s);
AnsiString AnsiLowerCase(const AnsiString& s);

// Comparison: < 0, 0 or > 0. CompareStr is byte order, CompareText ignores
// ASCII case. The Ansi forms compare as the system's locale does: letters
// alike apart from case first (double-byte characters in code-page order,
// which for code page 936 is the pinyin order of the common characters), and
// only then a lower-case letter before its capital.
int CompareStr(const AnsiString& a, const AnsiString& b);
int CompareText(const AnsiString& a, const AnsiString& b);
bool SameText(const AnsiString& a, const AnsiString& b);
int AnsiCompareStr(const AnsiString& a, const AnsiString& b);
int AnsiCompareText(const AnsiString& a, const AnsiString& b);
bool AnsiSameText(const AnsiString& a, const AnsiString& b);
bool AnsiSameStr(const AnsiString& a, const AnsiString& b);

// Editing, 1-based.
int Length(const AnsiString& s);
int Length(const WideString& s);
AnsiString Copy(const AnsiString& s, int index, int count);
WideString Copy(const WideString& s, int index, int count);
// 0 when sub does not occur.
int Pos(const AnsiString& sub, const AnsiString& s);
int Pos(const WideString& sub, const WideString& s);
// Never matches from the trail byte of a double-byte character.
int AnsiPos(const AnsiString& sub, const AnsiString& s);
void Delete(AnsiString& s, int index, int count);
void Delete(WideString& s, int index, int count);
void Insert(const AnsiString& source, AnsiString& s, int index);
AnsiString StringOfChar(char c, int count);

enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TSet<TReplaceFlag>;
// Double-byte aware; rfIgnoreCase ignores case as AnsiUpperCase does.
AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags);

// Quoting
// 'it''s' for it's.
AnsiString QuotedStr(const AnsiString& s);
AnsiString AnsiQuotedStr(const AnsiString& s, char quote);
// Reads a quoted text starting at src (which must point at quote), undoubles
// the quotes inside, and moves src past the closing quote. Without a leading
// quote it returns '' and leaves src alone.
AnsiString AnsiExtractQuotedStr(const char*& src, char quote);
// The quoted text without its quotes, or s itself when it is not quoted.
AnsiString AnsiDequotedStr(const AnsiString& s, char quote);

// Delimiters (double-byte aware: a trail byte is never a delimiter).
// Whether s[index] is one of delimiters.
bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, int index);
// The 1-based index of the last byte of s that is one of delimiters, or 0.
int LastDelimiter(const AnsiString& delimiters, const AnsiString& s);

// What a byte of a text is in the system code page.
enum TMbcsByteType { mbSingleByte, mbLeadByte, mbTrailByte };
TMbcsByteType ByteType(const AnsiString& s, int index);
// index is 0-based into the NUL-terminated text.
TMbcsByteType StrByteType(const char* str, unsigned index);

// File path texts (no file system access).
AnsiString ExtractFilePath(const AnsiString& fileName);  // with the trailing separator
AnsiString ExtractFileDir(const AnsiString& fileName);   // without it
AnsiString ExtractFileName(const AnsiString& fileName);
AnsiString ExtractFileExt(const AnsiString& fileName);   // with the dot
AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension);
AnsiString IncludeTrailingBackslash(const AnsiString& s);
AnsiString ExcludeTrailingBackslash(const AnsiString& s);
AnsiString IncludeTrailingPathDelimiter(const AnsiString& s);
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& s);
