#pragma once
// KWAR63, the inspection document's report program, as the work center
// launches it for the module's print, preview, batch print and the images
// of a sign-off send:
//
//   Print / preview  Target [user, company, "KWAR63", window]
//                    Mode   [6, 0, [preview, [head key values](, batch)]]
//   Sign-off images  Target [user, company, "KWAR63"]
//                    Mode   [11, 0, [[key values], 1 JPG | 2 GIF, folder\stem, dpi, voucher format]]
//
// It reads the document through the application server with the login's
// rights in the inspection program (a document the user may not read is
// refused with the server's words) and lays it out as the quality
// department files it: the head with the arrival, the quantities, the
// dates, the inspector, the method, the judgement and the confirm state;
// the items with their sample size, Ac/Re, defects, measured value and
// judgement, each item's defect reasons under it; a signature line; the
// document's keys and the page number on every page.
//
// Print goes to the system's printing service when one is configured (the
// "lp" command and a default destination), otherwise to a PDF file in the
// user's data folder under "reports", and says where; each print counts
// once in the document's print count (TA013). A print that cannot be made
// says why in a message box and leaves nothing behind: no file, no count.
// In a batch (the third parameter True) it says nothing and answers, in
// Result, where the report went or why it could not be made, so that the
// batch ends with one summary. The answer is 0 for a print made and
// lfUnexpected for one that was not.
//
// Preview shows the pages as they will print (TfrmKWAR63): zoom, previous
// and next page, and print. The images are one picture a page: stem.JPG,
// stem_2.JPG, ... (or .GIF).

#include "outside/workcenter/Session.h"

#include "platform/display/Report.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/ScrollBox.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <memory>
#include <string>
#include <vector>

namespace workcenter {

// The program whose rights the report reads the document with.
inline constexpr const char* kReportedProgram = "KWAT27";

// The report of one document (raises EOleException with the server's text
// when it refuses).
TReportSheet ReadReportSheet(TWorkCenterSession& session, const Variant& keys, const AnsiString& format = {});

// Prints the sheet of the document with these keys, counts the print and
// answers where it went, in the module's code page: the printing service's
// destination or the PDF file. Raises with the reason, in the module's
// code page, when the print cannot be made; nothing is then written or
// counted.
AnsiString PrintReport(TWorkCenterSession& session, const Variant& keys, const TReportSheet& sheet);

// The preview: the pages as pictures, at a zoom the user picks.
class TfrmKWAR63 : public TForm {
    KW_CLASS(TfrmKWAR63, TForm)
public:
    void Create(TComponent* owner) override;
    void Show(std::shared_ptr<TWorkCenterSession> session, Variant keys, TReportSheet sheet);

    int PageIndex() const { return m_page; }
    int PageCount() const { return m_pages; }
    // The zoom in percent of the page's printed size on a 96-dpi screen.
    int Zoom() const { return m_zoom; }

    void btnPriorClick(TObject* Sender);
    void btnNextClick(TObject* Sender);
    void btnZoomInClick(TObject* Sender);
    void btnZoomOutClick(TObject* Sender);
    void btnPrintClick(TObject* Sender);

    TPanel* pnlButtons = nullptr;
    TButton* btnPrior = nullptr;
    TButton* btnNext = nullptr;
    TLabel* lblPage = nullptr;
    TButton* btnZoomOut = nullptr;
    TButton* btnZoomIn = nullptr;
    TLabel* lblZoom = nullptr;
    TButton* btnPrint = nullptr;
    TButton* btnClose = nullptr;
    TScrollBox* sbPage = nullptr;
    TImage* imgPage = nullptr;

private:
    void ShowPage();

    std::shared_ptr<TWorkCenterSession> m_session;
    Variant m_keys;
    TReportSheet m_sheet;
    int m_page = 0;
    int m_pages = 1;
    int m_zoom = 100;
};

// Makes KWAR63 launchable by ExecWork (InitWorkCenter calls it).
void RegisterReportProgram();

} // namespace workcenter
