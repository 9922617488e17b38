/*
 * Drives the inspection form through a fixed chain of scripted key presses and clicks, checking
 * the form's datasets and controls as it goes. Each step is a TWalk method that throws when a
 * check fails, and PlayInspectorWalk runs the steps in order, turns what they throw into a failure
 * text and passes it to the caller's callback. The steps share the form's open document, so a
 * later one relies on what the earlier ones left. Every dialog is scripted before the key or click
 * that opens it.
 */
#include "inspection/KWAT27Walk.h"

#include "inspection/KWAT27CD.h"
#include "inspection/KWAT27CF.h"
#include "inspection/KWAT27DF.h"
#include "inspection/KWAT27FF.h"

#include "framework/QVConfirmDate.h"
#include "framework/QvQBE.h"

#include "controls/FDBGrid.h"

#include "outside/workcenter/LookupWindow.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/comctrls/Tabs.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/stdctrls/Buttons.h"

#include <exception>
#include <vector>

namespace {

using workcenter::TfrmLookup;

// Holds plain pointers to the form, its data module and the body dataset and frees none of them,
// so the form must outlive the walk.
class TWalk {
public:
    explicit TWalk(TfrmKWAT27* Form) : form(Form), dm(Form->Dm()), body(Form->Dm()->cdsBody1) {}

    // A failed check ends the step it is in.
    struct EFailed {
        // Must not be empty: PlayInspectorWalk takes an empty text for success.
        std::string Text;
    };
    // EFailed does not derive from std::exception, so whoever calls a step needs a separate catch
    // for it.
    static void Check(bool ok, const std::string& what)
    {
        if (!ok)
            throw EFailed{what};
    }
    TField* H(const char* name) { return dm->cdsMain->FieldByName(name); }
    TField* B(const char* name) { return body->FieldByName(name); }

    // F2 on the active control, the look-up window answered by choosing the
    // first row its filter lets through.
    static void LookUp(const char* filter)
    {
        // Scripted before F2 is pressed, so that the answer is already waiting when the window
        // opens.
        ScriptedUser().ActOnForm<TfrmLookup>([filter](TfrmLookup* dlg) {
            // Typed in the interface's code page, as its input method types.
            dlg->edFilter->SetText(Utf8ToAnsi(filter, dlg->InterfaceCodePage().AnsiCodePage()));
            ScriptedUser().PressKey(VK_RETURN);
        });
        ScriptedUser().PressKey(VK_F2);
    }
    // Focus on the body grid at the row of the item and on the column.
    void ToCell(const char* item, const char* column)
    {
        // Locate moves the body dataset's current row, so the row is settled before the grid gets
        // the focus and the column.
        Check(body->Locate("TB004", item, {}), std::string("no body row for the item ") + item);
        form->gdBody1->SetFocus();
        form->gdBody1->SetSelectedField(B(column));
    }
    static void TypeInCell(const char* text)
    {
        ScriptedUser().TypeText(text);
        ScriptedUser().PressKey(VK_RETURN);
    }

    void NewDocumentFromAnArrival()
    {
        form->FIsKeepOnAdd = false;
        ScriptedUser().PressKey(VK_F5);
        // LookUp sends F2 to whichever control is active, so the focus has to be on edTA001 before
        // it is called.
        Check(form->ActiveControl() == form->edTA001, "F5 did not start a document at its arrival type");
        LookUp("P2002");
        Check(!H("TA002")->AsString().IsEmpty(), "the arrival line was not taken");
    }
    void EnterTheBody()
    {
        ScriptedUser().Click(form->gdBody1);
        // Tab indexes run from 0 while the failure text counts pages from 1: an empty body at
        // index 2 is reported as page 3.
        for (int page = 0; page < 3; ++page) {
            form->TabSet1->SetTabIndex(page);
            Check(body->RecordCount() > 0, "entering the body made no items on page " + std::to_string(page + 1));
        }
    }
    void EnterResults()
    {
        // The page is chosen before ToCell, which searches the body as it stands after the switch
        // and fails the step if the item has no row there.
        form->TabSet1->SetTabIndex(0);
        ToCell("Q003", "TB009");
        TypeInCell("2");
        form->TabSet1->SetTabIndex(1);
        ToCell("Q007", "TB017");
        TypeInCell("120");
        form->TabSet1->SetTabIndex(2);
        ToCell("Q008", "TB018");
        LookUp("不一致");
    }
    void EnterDefectReasons()
    {
        form->TabSet1->SetTabIndex(0);
        // Back to the line where EnterResults typed 2; the same count is entered below for its
        // single reason.
        ToCell("Q003", "TB009");
        // The dialog handler notes a failure here instead of throwing, and carries on to close the
        // window. The text is checked once the click that opened the window has returned.
        std::string failure;
        ScriptedUser().ActOnForm<TfrmKWAT27FF>([this, &failure](TfrmKWAT27FF* f) {
            TClientDataSet* foot = dm->cdsFoot;
            f->DBGrid->SetFocus();
            if (foot->FieldByName("TC006")->AsFloat() != 0)
                failure = "the defect window opened on a count";
            f->DBGrid->SetSelectedField(foot->FieldByName("TC006"));
            ScriptedUser().TypeText("2");
            f->DBGrid->SetSelectedField(foot->FieldByName("TC005"));
            LookUp("D02");
            // F7 ends editing with the row posted; Enter closes the window.
            ScriptedUser().PressKey(VK_F7);
            f->DBGrid->SetFocus();
            ScriptedUser().PressKey(VK_RETURN);
        });
        ScriptedUser().Click(form->gdBody1IButton);
        Check(failure.empty(), failure);
        Check(dm->cdsFoot->RecordCount() == 1, "the defect reason was not kept");
    }
    void Save()
    {
        ScriptedUser().PressKey(VK_F12);
        // Browse state means that no insert or edit is still pending.
        Check(dm->cdsMain->State() == dsBrowse, "the document was not saved");
    }
    void Confirm()
    {
        ScriptedUser().ActOnForm<TQVConfirmDateForm>([](TQVConfirmDateForm* d) { ScriptedUser().Click(d->btnOK); });
        ScriptedUser().Click(form->btnConfirm);
        Check(H("TA014")->AsString() == "Y", "the document was not confirmed");
    }
    bool MakesCopies() { return form->ReinspectMode() == "2"; }
    void CopyForReinspection()
    {
        // The arrival type, number and line, the batch and the count of the
        // confirmed source.
        const AnsiString values[] = {
            H("TA001")->AsString(), H("TA002")->AsString(), H("TA003")->AsString(), H("TAC04")->AsString(),
            H("TA026")->AsString()};
        // The source's values are read before this key, because H reads the current record and F5
        // starts a new one.
        ScriptedUser().PressKey(VK_F5);
        Check(form->btnCopy->Enabled(), "no re-inspection copy on a new document");
        ScriptedUser().ActOnForm<TfrmKWAT27DF>([&values](TfrmKWAT27DF* d) {
            // The order of values must match the order of the dialog's edits, 0 to 4.
            for (int i = 0; i < 5; ++i)
                d->Edits(i)->SetText(values[i]);
            ScriptedUser().Click(d->btnOK);
        });
        ScriptedUser().Click(form->btnCopy);
        // H now reads the copy, while values[4] still holds the source's TA026.
        Check(H("TA026")->AsString() != values[4], "the copy did not count one more");
        ScriptedUser().PressKey(VK_F12);
        Check(dm->cdsMain->State() == dsBrowse, "the re-inspection copy was not saved");
    }
    // After a failed step: the inspector drops the document the step left
    // half done (Esc, the discard answered), so that nothing is pending when
    // the form closes.
    void Abandon()
    {
        ScriptedUser().Reset();
        // The answer is scripted only when an insert or edit is pending; in browse state there is
        // nothing to discard.
        if (dm->cdsMain->State() == dsInsert || dm->cdsMain->State() == dsEdit) {
            ScriptedUser().AnswerMessage(mbOK);
            ScriptedUser().PressKey(VK_ESCAPE);
        }
        // Drops the scripted answer if the question never came.
        ScriptedUser().Reset();
    }
    void QueryBack()
    {
        ScriptedUser().ActOnForm<TQBEForm>([](TQBEForm* q) { ScriptedUser().Click(q->BBOK); });
        ScriptedUser().PressKey(VK_F6);
        Check(dm->cdsMain->RecordCount() > 0, "the query read nothing back");
    }

private:
    TfrmKWAT27* form;
    TdmKWAT27* dm;
    TClientDataSet* body;
};

} // namespace

bool PlayInspectorWalk(TfrmKWAT27* Form, const TInspectorWalkStep& OnStep)
{
    TWalk walk(Form);
    struct TStep {
        const char* Name;
        void (TWalk::*Play)();
    };
    // The order matters: the body needs the new document, the reasons need the results, and the
    // confirm follows the save.
    std::vector<TStep> steps = {
        {"new document from an arrival", &TWalk::NewDocumentFromAnArrival},
        {"items made on entering the body", &TWalk::EnterTheBody},
        {"results on the three pages", &TWalk::EnterResults},
        {"defect reasons", &TWalk::EnterDefectReasons},
        {"saved", &TWalk::Save},
        {"confirmed", &TWalk::Confirm},
    };
    // Added after the confirm, since the copy takes its values from the confirmed document, and
    // before the query, which replaces the current one.
    if (walk.MakesCopies())
        steps.push_back({"re-inspection copy saved", &TWalk::CopyForReinspection});
    steps.push_back({"queried back", &TWalk::QueryBack});

    // The keys go to the active form: the inspector works on this one.
    Form->Show();
    ScriptedUser().Reset();
    for (const TStep& step : steps) {
        std::string failure;
        try {
            (walk.*step.Play)();
            // A dialog the step scripted and never met is a walk gone astray.
            TWalk::Check(ScriptedUser().Done(), "dialogs still waiting: " + ScriptedUser().Trace());
        } catch (const TWalk::EFailed& e) {
            failure = e.Text;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // Clears dialogs the failed step left scripted, before the callback runs.
        if (!failure.empty())
            ScriptedUser().Reset();
        // Called before Abandon, so on a failure the callback still finds the half-done document
        // on the form.
        OnStep(step.Name, failure);
        if (!failure.empty()) {
            try {
                walk.Abandon();
            } catch (const std::exception&) {
                // An error while dropping the document is swallowed; the step's own failure has
                // already been reported.
                ScriptedUser().Reset();
            }
            return false;
        }
    }
    return true;
}
