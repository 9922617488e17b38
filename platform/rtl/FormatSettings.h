#pragma once
// The format settings: separators, date and time formats, currency layout and
// the month and day names every number, date and currency text of the system
// is written and read with.
//
// They live in one global struct, FormatSettings, that code and tests may set;
// the functions that format or parse take a settings argument defaulting to
// it. The defaults are what a Chinese Windows with code page 936 shows
// (texts are code page 936 bytes):
//   DateSeparator '-', ShortDateFormat "yyyy-mm-dd",
//   LongDateFormat "yyyy'年'm'月'd'日'", TimeSeparator ':',
//   ShortTimeFormat "h:mm", LongTimeFormat "h:mm:ss" (24-hour clock),
//   TimeAMString "上午", TimePMString "下午",
//   DecimalSeparator '.', ThousandSeparator ',', CurrencyString "￥",
//   CurrencyFormat 0 ("￥1"), NegCurrFormat 2 ("￥-1"), CurrencyDecimals 2,
//   month names "一月".."十二月" (short and long alike),
//   long day names "星期日".."星期六", short day names "日".."六",
//   ListSeparator ',', TwoDigitYearCenturyWindow 50.
//
//   FormatSettings.ShortDateFormat = "yyyy/mm/dd";   // in a test
//   ResetFormatSettings();                           // back to the defaults

#include "platform/rtl/AnsiString.h"

#include <array>

struct TFormatSettings {
    char DateSeparator = '-';
    char TimeSeparator = ':';
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char ListSeparator = ',';
    AnsiString ShortDateFormat;
    AnsiString LongDateFormat;
    AnsiString ShortTimeFormat;
    AnsiString LongTimeFormat;
    AnsiString TimeAMString;
    AnsiString TimePMString;
    AnsiString CurrencyString;
    // Where the currency string goes around a positive amount: 0 "￥1",
    // 1 "1￥", 2 "￥ 1", 3 "1 ￥".
    int CurrencyFormat = 0;
    // The layout of a negative amount, 0 "(￥1)" to 15 "(1 ￥)" as the
    // platform numbers them; 2 is "￥-1".
    int NegCurrFormat = 2;
    int CurrencyDecimals = 2;
    // Index 0 is January / Sunday.
    std::array<AnsiString, 12> ShortMonthNames;
    std::array<AnsiString, 12> LongMonthNames;
    std::array<AnsiString, 7> ShortDayNames;
    std::array<AnsiString, 7> LongDayNames;
    // A two-digit year is taken within this many years of the current one
    // (0 means the current century).
    int TwoDigitYearCenturyWindow = 50;

    // The settings of a Chinese Windows (code page 936), listed above.
    static TFormatSettings ChineseDefaults();
};

// The settings in force; set fields freely.
extern TFormatSettings FormatSettings;

// Puts FormatSettings back to TFormatSettings::ChineseDefaults().
void ResetFormatSettings();
