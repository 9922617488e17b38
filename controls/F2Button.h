#pragma once
// TF2Button: a free-standing look-up button that serves one edit control
// anywhere on the form. A click focuses that control and sends the look-up
// request to its form, which treats it as F2 pressed there.
//
//   auto* btn = New<TF2Button>(form);
//   btn->SetParent(pnlHead);
//   btn->SetF2Control(edSupplier);    // square, Gap pixels right of the edit
//
// One control is served by one button: a second button for the same
// control is refused with a message.

#include "controls/GSpdBtn.h"

class TF2Button : public TGSpeedButton {
    KW_CLASS(TF2Button, TGSpeedButton)
public:
    void Create(TComponent* owner) override;

    TWinControl* F2Control() const { return m_f2Control; }
    void SetF2Control(TWinControl* control);
    // Keeps the button square and right of F2Control.
    bool AutoAlign() const { return m_autoAlign; }
    void SetAutoAlign(bool value);
    int Gap() const { return m_gap; }
    void SetGap(int value);

    // The platform's click (OnClick), then the look-up request for an
    // enabled F2Control that took the focus.
    void Click() override;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void AlignToControl();
    // True when another look-up button already serves control.
    bool ServedByAnother(TWinControl* control) const;

    TWinControl* m_f2Control = nullptr;
    bool m_autoAlign = true;
    std::uint8_t m_gap = 2;
};
