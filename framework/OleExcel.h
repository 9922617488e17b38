#pragma once
// TOLEExcel: a non-visual component that drives the spreadsheet application
// late-bound ("Excel.Application"): one workbook with one sheet, cells typed
// as text, integer or number with a number format and a font, save and quit.
// The data module's exports write through it.
//
//   excel->SetConnected(true);
//   excel->NewWorkbook();
//   excel->SetSheetName("KWAT27");
//   excel->PutStr(1, 1, GB("检验单号"), true, nullptr);
//   excel->SetDecimals(2);
//   excel->PutFloat(2, 1, nullptr, true, 1234.5);   // "#,##0.00_ "
//   excel->SaveAs("C:\\Varnel\\c_data\\admin\\KWAT27_20261218090000.xls");
//
// Every call but SetConnected(false) passes the application's failure on
// (EOleException), so the caller can tell a cell that did not take its value.

#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"

#include <cstdint>

class TFont;

// The pattern of the number format a formatted number gets (GetNumberFormat).
enum TNumberType { tp_Number1, tp_Number2, tp_Number3, tp_Number4, tp_Number5 };
const TTypeInfo* TypeInfoTNumberType();

class TOLEExcel : public TComponent {
    KW_CLASS(TOLEExcel, TComponent)
public:
    void Destroy() override;
    static void DeclareProperties(TPropertyRegistrar& r);

    // Properties
    // Quit the application when disconnecting and when the component goes.
    bool AutoCloseExcel() const { return FAutoCloseExcel; }
    void SetAutoCloseExcel(bool Value) { FAutoCloseExcel = Value; }
    // The application's window; written through only while connected.
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    std::uint16_t Decimals() const { return FDecimals; }
    void SetDecimals(std::uint16_t Value) { FDecimals = Value; }
    TNumberType NumberType() const { return FNumberType; }
    void SetNumberType(TNumberType Value) { FNumberType = Value; }
    // The thousands separator of the number format; empty for none.
    const AnsiString& ThousandSign() const { return FThousandSign; }
    void SetThousandSign(const AnsiString& Value) { FThousandSign = Value; }
    // True while an application object is held.
    bool Connected() const { return !VarIsEmpty(Excel); }
    // True makes a new application object; False quits the held one (when
    // AutoCloseExcel) and releases application, workbook and sheet. A failing
    // quit is swallowed: the application is let go all the same.
    void SetConnected(bool Value);

    // Workbook
    void NewWorkbook();
    void SetSheetName(const AnsiString& Name);
    void SaveAs(const AnsiString& FileName);

    // Cells (rows and columns from 1)
    Variant Cell(int Row, int Col) const;
    void SelectCell(int Row, int Col);
    void PutStr(int Row, int Col, const AnsiString& Value, bool AsText, TFont* Font);
    void PutInt(int Row, int Col, bool Formatted, int Value);
    void PutFloat(int Row, int Col, TFont* Font, bool Formatted, double Value);
    // The format a formatted number gets from Decimals, ThousandSign and
    // NumberType ("#,##0.00_ " for tp_Number4 with "," and 2 decimals).
    AnsiString GetNumberFormat() const;
    // 0 when A and B differ by less than 1e-8, 1 when A > B, else -1.
    static int CompareFloat(double A, double B);

    // The code page the texts handed to PutStr are in (0: the system's).
    int TextCodePage = 0;
    // The application, its workbook and the active sheet; Empty when none.
    Variant Excel;
    Variant WorkBook;
    Variant Sheet;

private:
    void PutFont(const Variant& Range, TFont* Font);

    bool FAutoCloseExcel = true;
    bool FVisible = false;
    std::uint16_t FDecimals = 0;
    TNumberType FNumberType = tp_Number4;
    AnsiString FThousandSign = ",";
};
