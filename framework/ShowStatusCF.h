#pragma once
// TfrmShowStatus: the small progress window the exports show while they
// write: a caption, a label and a gauge, shown (not modal) for the length of
// one export.
//
//   auto* status = New<TfrmShowStatus>(module);
//   status->ShowStatus(GB("查询结果转 Excel 文件进度"), 0, count);
//   for (...) status->StepIt();
//   status->CloseStatus();
//   status->Free();

#include "framework/QVForm.h"

class TBevel;
class TGauge;
class TLabel;

class TfrmShowStatus : public TQVForm {
    KW_CLASS(TfrmShowStatus, TQVForm)
public:
    void Create(TComponent* owner) override;

    // Caption (converted for the interface) on the form and the label; the
    // gauge shows Min to Max unless both are 0, then it is hidden. The
    // window is shown and painted at once.
    void ShowStatus(const AnsiString& Caption, int Min, int Max);
    // One step, up to the gauge's maximum.
    void StepIt();
    void CloseStatus();

    // Components
    TBevel* Bevel1 = nullptr;
    TGauge* StatusBar = nullptr;
    TLabel* Label1 = nullptr;
};
