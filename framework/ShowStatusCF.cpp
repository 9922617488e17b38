/*
 * Shows a modeless progress window around a gauge that the calling code moves itself. ShowStatus
 * sets caption and range and brings the window up, StepIt advances it, and CloseStatus closes it;
 * the caller still owns the object and frees it.
 */
#include "framework/ShowStatusCF.h"

#include "platform/ui/comctrls/Gauges.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

void TfrmShowStatus::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmShowStatus");
    SetCaption("Status");
    SetClientWidth(501);
    SetClientHeight(65);
    SetBorderStyle(bsSingle);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(poScreenCenter);
    Bevel1 = New<TBevel>(this);
    Bevel1->SetName("Bevel1");
    Bevel1->SetParent(this);
    Bevel1->SetBounds(12, 12, 478, 43);
    StatusBar = New<TGauge>(this);
    StatusBar->SetName("StatusBar");
    StatusBar->SetParent(this);
    StatusBar->SetBounds(20, 26, 460, 21);
    StatusBar->SetForeColor(clBlue);
    StatusBar->SetBackColor(clWindow);
    StatusBar->SetProgress(0);
    Label1 = New<TLabel>(this);
    Label1->SetName("Label1");
    Label1->SetParent(this);
    Label1->SetLeft(20);
    Label1->SetTop(4);
    Label1->SetCaption(GB("处理进度"));
}

void TfrmShowStatus::ShowStatus(const AnsiString& Caption, int Min, int Max)
{
    // Without a converter the caption is shown exactly as passed.
    const AnsiString text = QvConverter ? QvConverter->ToUI(Caption).AsString() : Caption;
    SetCaption(text);
    Label1->SetCaption(text);
    // Equal but non-zero bounds, such as 5 and 5, still show the gauge.
    if (Min != Max || Max != 0) {
        StatusBar->SetMinValue(Min);
        StatusBar->SetMaxValue(Max);
        // Starting from Min also resets a reused window; 0 to 200 then takes 200 steps to fill.
        StatusBar->SetProgress(Min);
        StatusBar->SetVisible(true);
    } else {
        StatusBar->SetVisible(false);
    }
    Show();
    Repaint();
}

void TfrmShowStatus::StepIt()
{
    // Surplus steps are ignored, so a caller may step more often than it announced.
    if (StatusBar->Progress() < StatusBar->MaxValue())
        StatusBar->AddProgress(1);
}

void TfrmShowStatus::CloseStatus() { Close(); }
