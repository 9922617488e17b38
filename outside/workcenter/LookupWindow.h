#pragma once
// TfrmLookup: the look-up window (F2/F3). It lists the rows a catalogued
// query answered, narrowed by the text in its filter box, and gives back the
// rows the user chooses.
//
// The filter keeps the rows in which any column contains the filter text
// (letter case ignored). Up, Down, Page Up, Page Down move the selection from
// the filter box too; Space on the list marks rows; Enter, a double click or
// OK picks the marked rows, or the selected one; Escape or Cancel closes the
// window without a choice.
//
// The rows come in the module's code page (936) and go back as they came; on
// a Traditional interface (code page 950) the window shows its texts, the
// titles and the rows in BIG5, and the typed filter is BIG5 too.
//
//   auto* dlg = New<TfrmLookup>(nullptr);
//   dlg->SetInterfaceCodePage(TCodePage::BIG5); // before SetRows
//   dlg->SetRows(caption, titles, rows, typedText);
//   if (dlg->ShowModal() == mrOk) chosen = dlg->ChosenRows();
//   dlg->Free();

#include "outside/workcenter/LookupGrid.h"

#include "platform/rtl/InterfaceCodePage.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <vector>

namespace workcenter {

class TfrmLookup : public TForm {
    KW_CLASS(TfrmLookup, TForm)
public:
    void Create(TComponent* owner) override;

    // The interface's code page (936 unless set), and the window's texts and
    // font in it.
    void SetInterfaceCodePage(TCodePage codePage);
    TCodePage InterfaceCodePage() const { return m_codePage; }
    // What to list: each row an array of its column values.
    void SetRows(const AnsiString& caption, std::vector<AnsiString> titles, std::vector<Variant> rows,
        const AnsiString& filter);
    // The rows the filter lets through, as indexes into the rows given.
    const std::vector<int>& Shown() const { return m_shown; }
    // The chosen rows as an array of rows (unassigned when none).
    Variant ChosenRows() const;

    // Handlers
    void edFilterChange(TObject* Sender);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void grdRowsPick(TObject* Sender);
    void btnOKClick(TObject* Sender);

    TPanel* pnlFilter = nullptr;
    TLabel* lblFilter = nullptr;
    TEdit* edFilter = nullptr;
    TLookupGrid* grdRows = nullptr;
    TPanel* pnlButtons = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

private:
    void ApplyFilter();
    void Pick();
    // A text of the module's code page as the interface shows it.
    AnsiString Shown(const AnsiString& text) const;

    std::vector<Variant> m_rows;
    std::vector<std::vector<AnsiString>> m_texts;
    std::vector<int> m_shown;
    std::vector<int> m_chosen;
    TCodePage m_codePage = TCodePage::GB;
};

} // namespace workcenter
