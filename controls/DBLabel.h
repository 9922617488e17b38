#pragma once
// TDBLabel: a caption glued to one control. It places itself on a chosen
// side of FocusControl and, when that control shows a field (it publishes
// DataSource and DataField), takes the field's display label as its text.
//
//   auto* lbl = New<TDBLabel>(form);
//   lbl->SetParent(pnlHead);
//   lbl->SetFocusControl(edSupplier);   // left of it, 4 pixels apart
//
// One label per control: a second label for the same control is refused
// with a message. The label is placed when one of its properties is set.

#include "platform/ui/stdctrls/StdCtrls.h"

enum TPos { psTop, psLeft, psRight, psBottom };
KW_ENUM_TYPEINFO(TPos, psTop, psLeft, psRight, psBottom)

class TDBLabel : public TLabel {
    KW_CLASS(TDBLabel, TLabel)
public:
    void Create(TComponent* owner) override;

    TWinControl* FocusControl() const { return TLabel::FocusControl(); }
    void SetFocusControl(TWinControl* control);
    TPos Pos() const { return m_pos; }
    void SetPos(TPos value);
    int Gap() const { return m_gap; }
    void SetGap(int value);
    bool AutoAlign() const { return m_autoAlign; }
    void SetAutoAlign(bool value);
    bool AutoCaption() const { return m_autoCaption; }
    void SetAutoCaption(bool value);

    // The caption from the field, then the place.
    void RefreshLabel();

    static void DeclareProperties(TPropertyRegistrar& r);

private:
    bool ServedByAnother(TWinControl* control) const;
    void TakeFieldCaption();
    void Place();

    TPos m_pos = psLeft;
    std::uint8_t m_gap = 4;
    bool m_autoAlign = true;
    bool m_autoCaption = true;
};
