#pragma once
// TfrmMLInfo: the sign-off status of a document as the workflow answers it,
// one grid row per step (pass, branch, role, times, decision and the
// people), with a popup command that saves the grid as a fixed-width text
// file.
//
//   TOwned<TfrmMLInfo> dlg = MakeOwned<TfrmMLInfo>(form);
//   dlg->SetRows(rows);          // vectors of the ten values of a step
//   dlg->ShowModal();

#include "framework/QVForm.h"

#include <array>
#include <vector>

class TBitBtn;
class TMenuItem;
class TPopupMenu;
class TSaveDialog;
class TStringGrid;

// The ten values of one step, in the grid's column order after the number.
using TSignOffStatusRow = std::array<AnsiString, 10>;

class TfrmMLInfo : public TQVForm {
    KW_CLASS(TfrmMLInfo, TQVForm)
public:
    void Create(TComponent* owner) override;

    // Fills the grid (rows numbered from 1; an all-empty row is skipped),
    // widens the columns that need it and sizes the grid and the form.
    void SetRows(const std::vector<TSignOffStatusRow>& Rows);
    // The grid's rows, titles first, each cell padded to its column's width
    // in characters: the text file N1 writes.
    AnsiString GridText() const;
    // Writes GridText to FileName; False when the file cannot be written.
    bool SaveGridText(const AnsiString& FileName) const;

    // Event handlers
    void btnOKClick(TObject* Sender);
    void N1Click(TObject* Sender);

    TStringGrid* StringGrid1 = nullptr;
    TBitBtn* btnOK = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* N1 = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;
};
