#pragma once
// KWAR63, the inspection document's report program, as the work center
// launches it for the module's print, preview, batch print and the images
// of a sign-off send:
//
//   Print / preview  Target [user, company, "KWAR63", window]
//                    Mode   [6, 0, [preview, [head key values]]]
//   Sign-off images  Target [user, company, "KWAR63"]
//                    Mode   [11, 0, [[key values], 1 JPG | 2 GIF, folder\stem, dpi, voucher format]]
//
// It reads the document through the application server with the login's
// rights in the inspection program (a document the user may not read is
// refused with the server's words) and lays it out as the inspector's
// report: the head with its confirm state, the items with their sample
// size, Ac/Re, defects, judgement and defect reason.
//
// Print goes to the system's printing service when one is configured (the
// "lp" command and a default destination), otherwise to a PDF file in the
// user's data folder under "reports", and says where. Preview shows the
// report in a window (TfrmKWAR63) with a print button. The images are one
// picture a page: stem.JPG, stem_2.JPG, ... (or .GIF).

#include "outside/workcenter/LookupGrid.h"
#include "outside/workcenter/Session.h"

#include "platform/display/Report.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <memory>
#include <string>

namespace workcenter {

// The program whose rights the report reads the document with.
inline constexpr const char* kReportedProgram = "KWAT27";

// The report of one document (raises EOleException with the server's text
// when it refuses).
TReportSheet ReadReportSheet(TWorkCenterSession& session, const Variant& keys, const AnsiString& format = {});

// Prints the sheet and answers where it went, in the module's code page:
// the printing service's destination or the PDF file.
AnsiString PrintReport(const TReportSheet& sheet, const std::string& name);

class TfrmKWAR63 : public TForm {
    KW_CLASS(TfrmKWAR63, TForm)
public:
    void Create(TComponent* owner) override;
    void Show(TReportSheet sheet, std::string name);

    void btnPrintClick(TObject* Sender);

    TPanel* pnlHead = nullptr;
    TLabel* lblHead = nullptr;
    TLookupGrid* grdItems = nullptr;
    TPanel* pnlButtons = nullptr;
    TButton* btnPrint = nullptr;
    TButton* btnClose = nullptr;

private:
    TReportSheet m_sheet;
    std::string m_name;
};

// Makes KWAR63 launchable by ExecWork (InitWorkCenter calls it).
void RegisterReportProgram();

} // namespace workcenter
