#pragma once
// The gauge: a bar (or pie) that shows how far a job has come, with the
// percentage written over it. A progress window shows one while it works.
//
//   auto* g = New<TGauge>(form);  g->SetParent(form);
//   g->SetForeColor(clBlue);  g->SetBackColor(clWindow);
//   g->SetMinValue(0);  g->SetMaxValue(count);
//   g->AddProgress(1);

#include "platform/ui/core/Controls.h"

enum TGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };

class TGauge : public TGraphicControl {
    KW_CLASS(TGauge, TGraphicControl)
public:
    void Create(TComponent* owner) override;

    // Progress stays between MinValue and MaxValue; a new range pulls it in.
    int MinValue() const { return m_minValue; }
    void SetMinValue(int value);
    int MaxValue() const { return m_maxValue; }
    void SetMaxValue(int value);
    int Progress() const { return m_progress; }
    void SetProgress(int value);
    void AddProgress(int value) { SetProgress(m_progress + value); }
    // Whole percent of the range done (0 for an empty range).
    int PercentDone() const;

    TGaugeKind Kind() const { return m_kind; }
    void SetKind(TGaugeKind kind);
    TColor ForeColor() const { return m_foreColor; }
    void SetForeColor(TColor color);
    TColor BackColor() const { return m_backColor; }
    void SetBackColor(TColor color);
    bool ShowText() const { return m_showText; }
    void SetShowText(bool value);

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Paint() override;

private:
    int m_minValue = 0;
    int m_maxValue = 100;
    int m_progress = 0;
    TGaugeKind m_kind = gkHorizontalBar;
    TColor m_foreColor = clBlack;
    TColor m_backColor = clWhite;
    bool m_showText = true;
};

const TTypeInfo* TypeInfoTGaugeKind();
