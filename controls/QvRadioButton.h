#pragma once
// TQvRadioButton: a radio button that paints its caption itself, like
// TQVCheckBox. Checking one unchecks only the other TQvRadioButtons of its
// parent (radio buttons of other classes there are left alone); becoming
// checked fires OnClick, also when the program checks it.

#include "platform/ui/stdctrls/StdCtrls.h"

class TQvRadioButton : public TButtonControl {
    KW_CLASS(TQvRadioButton, TButtonControl)
public:
    void Create(TComponent* owner) override;

    bool Checked() const { return m_checked; }
    void SetChecked(bool value) override;
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    // The side the mark stands on; there is no right-to-left reading here,
    // so it is always taRightJustify.
    virtual TAlignment GetControlsAlignment() const { return taRightJustify; }

    void WndProc(TMessage& message) override;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void UserClick() override { SetChecked(true); }
    bool GetChecked() const override { return m_checked; }
    void Paint() override;

private:
    bool m_checked = false;
    TAlignment m_alignment = taRightJustify;
};
