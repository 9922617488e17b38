#pragma once
// Test support of the control library: a shown form that records the
// look-up requests it gets, over a client data set of a few rows.

#include "controls/QvzEdit.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/GraphicsRecording.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace controlstest {

// A form that notes each look-up request as "F2:edName(focused);" where
// focused tells whether the asking control had the focus when it came.
class TRequestForm : public TForm {
    KW_CLASS(TRequestForm, TForm)
public:
    std::string Requests;

    void WndProc(TMessage& m) override
    {
        if (m.Msg >= WM_F2LOOKUP && m.Msg <= WM_F11LOOKUP) {
            static const char* const keys[] = {"F2", "F3", "F4", "F11"};
            auto* asker = dynamic_cast<TWinControl*>(ComponentFromLParam(m.LParam));
            Requests += std::string(keys[m.Msg - WM_F2LOOKUP]) + ":" + (asker ? asker->Name().str() : "?")
                + (asker && asker->Focused() ? "(focused)" : "") + ";";
            return;
        }
        inherited::WndProc(m);
    }
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptedUser().Reset();
        form = New<TRequestForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 480, 320);
        cds = New<TClientDataSet>(form);
        cds->FieldDefs()->Add("CODE", ftString, 8);
        cds->FieldDefs()->Add("FLAG", ftString, 1);
        cds->FieldDefs()->Add("AMOUNT", ftFloat);
        cds->CreateDataSet();
        cds->AppendRecord({"A1", "Y", 1234.5});
        cds->AppendRecord({"B2", "n", -3.25});
        cds->AppendRecord({"C3", "X", 0.0});
        cds->First();
        src = New<TDataSource>(form);
        src->SetDataSet(cds);
        other = Place<TEdit>("edOther", 300, 280, 100, 21);
    }
    void TearDown() override
    {
        form->Free();
        EXPECT_TRUE(ScriptedUser().Done()) << ScriptedUser().Trace();
        ScriptedUser().Reset();
    }

    template<typename T>
    T* Place(const char* name, int left, int top, int width, int height)
    {
        T* c = New<T>(form);
        c->SetName(name);
        c->SetParent(form);
        c->SetBounds(left, top, width, height);
        return c;
    }
    void Show()
    {
        form->Show();
        other->SetFocus();
    }

    TRequestForm* form = nullptr;
    TClientDataSet* cds = nullptr;
    TDataSource* src = nullptr;
    TEdit* other = nullptr;
};

// What a control paints, as the recording canvas logs it.
inline std::string PaintLog(TControl* control)
{
    auto backend = std::make_unique<TRecordingCanvasBackend>(TSize{control->Width(), control->Height()});
    TRecordingCanvasBackend* rec = backend.get();
    TCanvas* canvas = New<TCanvas>();
    canvas->SetBackend(std::move(backend));
    control->PaintTo(canvas);
    std::string log = rec->Log();
    canvas->Free();
    return log;
}

} // namespace controlstest
