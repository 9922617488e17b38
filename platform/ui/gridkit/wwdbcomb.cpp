#include "platform/ui/gridkit/wwdbcomb.h"

namespace {
// The display part and the value part of a mapped item.
AnsiString DisplayPart(const AnsiString& item)
{
    int tab = item.Pos("\t");
    return tab == 0 ? item : item.SubString(1, tab - 1);
}
AnsiString ValuePart(const AnsiString& item)
{
    int tab = item.Pos("\t");
    return tab == 0 ? item : item.SubString(tab + 1, item.Length() - tab);
}
} // namespace

// ---------------------------------------------------------------------------
// TwwDBComboBox

void TwwDBComboBox::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TwwDBComboBox>().Boolean("MapList", &TwwDBComboBox::MapList, &TwwDBComboBox::SetMapList).Default(0);
}

void TwwDBComboBox::SetMapList(bool v)
{
    m_mapList = v;
    DataChange(this);
}

AnsiString TwwDBComboBox::GetText() const
{
    AnsiString text = inherited::GetText();
    return m_mapList ? DisplayPart(text) : text;
}

AnsiString TwwDBComboBox::GetComboValue(const AnsiString& display) const
{
    for (int i = 0; i < Items()->Count(); ++i)
        if (DisplayPart(Items()->Strings(i)) == display)
            return ValuePart(Items()->Strings(i));
    return display;
}

AnsiString TwwDBComboBox::GetComboDisplay(const AnsiString& value) const
{
    for (int i = 0; i < Items()->Count(); ++i)
        if (ValuePart(Items()->Strings(i)) == value)
            return DisplayPart(Items()->Strings(i));
    return value;
}

AnsiString TwwDBComboBox::TextOfField(TField* field) const
{
    if (!m_mapList)
        return field->Text();
    // The whole item, so that the list styles choose it.
    AnsiString value = field->Text();
    for (int i = 0; i < Items()->Count(); ++i)
        if (ValuePart(Items()->Strings(i)) == value)
            return Items()->Strings(i);
    return value;
}

void TwwDBComboBox::WriteField(TField* field)
{
    if (!m_mapList) {
        inherited::WriteField(field);
        return;
    }
    int i = ItemIndex();
    if (i >= 0 && i < Items()->Count() && DisplayPart(Items()->Strings(i)) == GetText())
        field->SetText(ValuePart(Items()->Strings(i)));
    else
        field->SetText(GetComboValue(GetText()));
}

// ---------------------------------------------------------------------------
// TwwDBComboDlg

void TwwDBComboDlg::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TwwDBComboDlg>().Event("OnCustomDlg", &TwwDBComboDlg::OnCustomDlg);
}

TRect TwwDBComboDlg::ButtonRect() const
{
    int w = std::min(Height(), Width());
    return Rect(Width() - w, 0, Width(), Height());
}

void TwwDBComboDlg::DoCustomDlg()
{
    if (OnCustomDlg)
        OnCustomDlg(this);
}

void TwwDBComboDlg::KeyDown(WORD& key, TShiftState shift)
{
    if (key == VK_RETURN && shift.Contains(ssCtrl)) {
        key = 0;
        DoCustomDlg();
        return;
    }
    inherited::KeyDown(key, shift);
}

void TwwDBComboDlg::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft && ButtonRect().Contains(Point(x, y))) {
        if (CanFocus() && !Focused())
            SetFocus();
        DoCustomDlg();
        return;
    }
    inherited::MouseDown(button, shift, x, y);
}

void TwwDBComboDlg::Paint()
{
    inherited::Paint();
    TCanvas* c = Canvas();
    TRect b = ButtonRect();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(b);
    int cx = (b.Left + b.Right) / 2;
    int cy = (b.Top + b.Bottom) / 2;
    c->Brush()->SetColor(clBtnText);
    for (int dx : {-4, 0, 4})
        c->FillRect(Rect(cx + dx - 1, cy, cx + dx + 1, cy + 2));
}
