#pragma once
// KWAT25, the measurement program, as the work center launches it for the
// inspection program's measured-results button:
//
//   Target  [user, company, "KWAT25", window]
//   Param   [condition, ["QMSTB", "TB017", "TB001,TB002,TB003,TB014,TB004,TBC01"]]
//   Mode    [10, rights, unassigned]   rights 8: the values may be changed; 256: look only
//
// It shows TfrmKWAT25 modally: the measured rows of the inspection item the
// condition names (its fields TZ001C, TZ002C, TZ003C, TZ005C, TZ013C,
// TZC01C; MeasuredResults.h on the server) with their limits and measured
// value, and a box for the value. OK (or Enter in the box) writes the value
// back into the rows through the application server and closes; Cancel or
// Escape closes without writing. A value that is no number, or one the
// server refuses, is shown and the window stays open. ExecWork returns when
// the window closes, with the number of rows written as its result.
//
// Texts of the window are the module's code page.

#include "outside/workcenter/LookupGrid.h"
#include "outside/workcenter/Session.h"

#include "platform/ui/core/Forms.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <memory>

namespace workcenter {

// The host's command rights that allow the values to be changed (add,
// edit, query, delete, print, confirm, un-confirm, void); a launch whose
// rights hold none of them only shows them.
inline constexpr int kHostCommandRights = 0xFF;

class TfrmKWAT25 : public TForm {
    KW_CLASS(TfrmKWAT25, TForm)
public:
    void Create(TComponent* owner) override;

    // Lists the rows of the condition (raises EOleException with the
    // server's text when it refuses); readOnly leaves the value box and OK
    // disabled.
    void Open(std::shared_ptr<TWorkCenterSession> session, const AnsiString& condition, const Variant& target,
        bool readOnly);
    // How many rows the last write changed.
    int Written() const { return m_written; }

    // Handlers
    void FormShow(TObject* Sender);
    void btnOKClick(TObject* Sender);
    void edValueKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);

    TLookupGrid* grdRows = nullptr;
    TPanel* pnlValue = nullptr;
    TLabel* lblValue = nullptr;
    TEdit* edValue = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

private:
    void Load();
    void Save();

    std::shared_ptr<TWorkCenterSession> m_session;
    AnsiString m_condition;
    Variant m_target;
    int m_written = 0;
    bool m_readOnly = false;
};

// Makes KWAT25 launchable by ExecWork (InitWorkCenter calls it).
void RegisterMeasuredResultsProgram();

} // namespace workcenter
