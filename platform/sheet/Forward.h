#pragma once
// Forward declarations of the spreadsheet types.

struct TXlsFont;
struct TXlsCell;
struct TXlsSheet;
class TXlsWorkbook;
class TExcelApplication;
class TExcelWorkbook;
class TQRXLSFilter;
