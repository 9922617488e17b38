#pragma once
// The labelled edits and combo boxes of the document forms, and the look-up
// request their buttons send.
//
// Each labelled control owns a plain label ("EditLabel") that stands on one
// side of it, on the control's parent, and follows its place, parent,
// Enabled and Visible. TQvBtnEdit and TQvBtnDBEdit also own a square
// look-up button ("F2Button") right of the edit: a click runs OnDialog when
// assigned, else focuses the edit and sends the look-up request.
//
//   auto* ed = New<TQvBtnDBEdit>(form);
//   ed->SetParent(pnlHead);
//   ed->SetBounds(80, 8, 120, 21);      // label left of it, button right
//   ed->SetCaption(GB("供应商"));
//   ed->SetDataSource(dsMain);
//   ed->SetDataField("TA004");
//
// The look-up request is the message WM_F2LOOKUP (WM_USER + 10) sent, and
// handled before the send returns, to the form that owns the control, with
// wParam 0 and lParam the control; WM_F3LOOKUP, WM_F4LOOKUP and
// WM_F11LOOKUP (+11 to +13) stand for F3, F4 and F11 in the same way. The
// receiver takes the control back with ComponentFromLParam, which answers
// only live components.

#include "controls/GSpdBtn.h"

#include "platform/ui/dbctrls/DBCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/gridkit/wwdbcomb.h"

enum : unsigned {
    WM_F2LOOKUP = WM_USER + 10,
    WM_F3LOOKUP = WM_USER + 11,
    WM_F4LOOKUP = WM_USER + 12,
    WM_F11LOOKUP = WM_USER + 13,
};

// Gives control the focus when it can take it and, when it then has the
// focus, sends msg to the form that owns it (the form it sits on when its
// owner is none). False when nothing was sent.
bool SendLookupRequest(TWinControl* control, unsigned msg = WM_F2LOOKUP);

enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };
KW_ENUM_TYPEINFO(TLabelPosition, lpAbove, lpBelow, lpLeft, lpRight)

namespace detail {

// The attached label of a labelled control, shared by the six classes.
template<class Base>
class TLabelled : public Base {
public:
    void Create(TComponent* owner) override
    {
        Base::Create(owner);
        m_label = New<TLabel>(this);
        m_label->SetName("EditLabel");
        m_label->SetCaption("");
        m_label->SetFocusControl(this);
        m_label->FreeNotification(this);
        m_label->SetParent(Base::Parent());
    }

    TLabel* EditLabel() const { return m_label; }
    // The label's text; empty, and not settable, once the label is gone.
    AnsiString Caption() const { return m_label ? m_label->Caption() : AnsiString(); }
    void SetCaption(const AnsiString& value)
    {
        if (!m_label)
            return;
        m_label->SetCaption(value);
        PlaceLabel(m_position);
    }
    TLabelPosition LabelPosition() const { return m_position; }
    void SetLabelPosition(TLabelPosition value) { PlaceLabel(value); }
    int LabelSpacing() const { return m_spacing; }
    // A negative spacing is ignored.
    void SetLabelSpacing(int value)
    {
        if (value < 0)
            return;
        m_spacing = value;
        PlaceLabel(m_position);
    }

    void SetParent(TWinControl* parent) override
    {
        Base::SetParent(parent);
        if (m_label)
            m_label->SetParent(parent);
    }
    void SetBounds(int left, int top, int width, int height) override
    {
        Base::SetBounds(left, top, width, height);
        PlaceLabel(m_position);
    }
    void WndProc(TMessage& message) override
    {
        Base::WndProc(message);
        if (message.Msg == CM_ENABLEDCHANGED || message.Msg == CM_VISIBLECHANGED)
            FollowState();
    }

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        Base::Notification(component, operation);
        if (operation == opRemove && component == m_label)
            m_label = nullptr;
    }
    // The attached parts take the control's Enabled and Visible.
    virtual void FollowState()
    {
        if (!m_label)
            return;
        m_label->SetEnabled(Base::Enabled());
        m_label->SetVisible(Base::Visible());
    }

private:
    void PlaceLabel(TLabelPosition position)
    {
        if (!m_label)
            return;
        m_position = position;
        const int w = m_label->Width(), h = m_label->Height();
        const int l = Base::Left(), t = Base::Top();
        switch (position) {
        case lpAbove: m_label->SetBounds(l, t - h - m_spacing, w, h); break;
        case lpBelow: m_label->SetBounds(l, t + Base::Height() + m_spacing, w, h); break;
        case lpLeft: m_label->SetBounds(l - w - m_spacing, t + (Base::Height() - h) / 2, w, h); break;
        case lpRight: m_label->SetBounds(l + Base::Width() + m_spacing, t + (Base::Height() - h) / 2, w, h); break;
        }
    }

    TLabel* m_label = nullptr;
    TLabelPosition m_position = lpLeft;
    int m_spacing = 4;
};

// The look-up button of TQvBtnEdit and TQvBtnDBEdit.
template<class Base>
class TWithLookupButton : public Base {
public:
    void Create(TComponent* owner) override
    {
        Base::Create(owner);
        m_button = New<TGSpeedButton>(this);
        m_button->SetName("F2Button");
        m_button->SetFlat(true);
        m_button->SetGlyphIndex(8);
        m_button->OnClick = MakeEvent<void(TObject*)>([this](TObject*) { ButtonClick(); });
        m_button->FreeNotification(this);
        m_button->SetParent(Base::Parent());
        PlaceButton();
    }

    TGSpeedButton* Button() const { return m_button; }
    int ButtonSpacing() const { return m_buttonSpacing; }
    void SetButtonSpacing(int value)
    {
        m_buttonSpacing = value;
        PlaceButton();
    }
    // The button's glyph number; ignored once the button is gone.
    int GlyphIndex() const { return m_glyphIndex; }
    void SetGlyphIndex(int value)
    {
        if (!m_button)
            return;
        m_button->SetGlyphIndex(value);
        m_glyphIndex = value;
    }
    AnsiString ButtonHint() const { return m_button ? m_button->Hint() : AnsiString(); }
    void SetButtonHint(const AnsiString& value)
    {
        if (m_button)
            m_button->SetHint(value);
    }

    // Replaces the look-up request on a click; its sender is the edit.
    TNotifyEvent OnDialog;

    void SetParent(TWinControl* parent) override
    {
        Base::SetParent(parent);
        if (m_button)
            m_button->SetParent(parent);
    }
    void SetBounds(int left, int top, int width, int height) override
    {
        Base::SetBounds(left, top, width, height);
        PlaceButton();
    }

    // What a click of the button does.
    void ButtonClick()
    {
        if (OnDialog) {
            OnDialog(this);
            return;
        }
        SendLookupRequest(this);
    }

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        Base::Notification(component, operation);
        if (operation == opRemove && component == m_button)
            m_button = nullptr;
    }
    void FollowState() override
    {
        Base::FollowState();
        if (!m_button)
            return;
        m_button->SetEnabled(Base::Enabled());
        m_button->SetVisible(Base::Visible());
    }

private:
    void PlaceButton()
    {
        if (!m_button)
            return;
        const int h = Base::Height();
        m_button->SetBounds(Base::Left() + Base::Width() + m_buttonSpacing, Base::Top(), h, h);
    }

    TGSpeedButton* m_button = nullptr;
    int m_buttonSpacing = 2;
    int m_glyphIndex = 8;
};

// The published properties the labelled classes share.
template<class C>
void DeclareLabelled(TPropertyRegistrar& r)
{
    r.For<C>()
        .String("Caption", &C::Caption, &C::SetCaption)
        .Enum("LabelPosition", TypeInfoTLabelPosition(), &C::LabelPosition, &C::SetLabelPosition).Default(lpLeft)
        .Integer("LabelSpacing", &C::LabelSpacing, &C::SetLabelSpacing).Default(4);
}
template<class C>
void DeclareLookupButton(TPropertyRegistrar& r)
{
    TNotifyEvent C::*onDialog = &C::OnDialog;
    r.For<C>()
        .Integer("ButtonSpacing", &C::ButtonSpacing, &C::SetButtonSpacing).Default(2)
        .Integer("GlyphIndex", &C::GlyphIndex, &C::SetGlyphIndex).Default(8)
        .String("ButtonHint", &C::ButtonHint, &C::SetButtonHint)
        .Event("OnDialog", onDialog);
}

} // namespace detail

class TQvEdit : public detail::TLabelled<TEdit> {
    KW_CLASS(TQvEdit, detail::TLabelled<TEdit>)
public:
    static void DeclareProperties(TPropertyRegistrar& r) { detail::DeclareLabelled<TQvEdit>(r); }
};

class TQvDBEdit : public detail::TLabelled<TDBEdit> {
    KW_CLASS(TQvDBEdit, detail::TLabelled<TDBEdit>)
public:
    static void DeclareProperties(TPropertyRegistrar& r) { detail::DeclareLabelled<TQvDBEdit>(r); }
};

class TQvComboBox : public detail::TLabelled<TComboBox> {
    KW_CLASS(TQvComboBox, detail::TLabelled<TComboBox>)
public:
    static void DeclareProperties(TPropertyRegistrar& r) { detail::DeclareLabelled<TQvComboBox>(r); }
};

class TQvDBComboBox : public detail::TLabelled<TwwDBComboBox> {
    KW_CLASS(TQvDBComboBox, detail::TLabelled<TwwDBComboBox>)
public:
    static void DeclareProperties(TPropertyRegistrar& r) { detail::DeclareLabelled<TQvDBComboBox>(r); }
};

class TQvBtnEdit : public detail::TWithLookupButton<TQvEdit> {
    KW_CLASS(TQvBtnEdit, detail::TWithLookupButton<TQvEdit>)
public:
    static void DeclareProperties(TPropertyRegistrar& r) { detail::DeclareLookupButton<TQvBtnEdit>(r); }
};

class TQvBtnDBEdit : public detail::TWithLookupButton<TQvDBEdit> {
    KW_CLASS(TQvBtnDBEdit, detail::TWithLookupButton<TQvDBEdit>)
public:
    static void DeclareProperties(TPropertyRegistrar& r) { detail::DeclareLookupButton<TQvBtnDBEdit>(r); }
};
