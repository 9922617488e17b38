#include "outside/workcenter/LookupWindow.h"

#include "outside/workcenter/WorkCenterText_p.h"


#include "platform/rtl/CodePage.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/Messages.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace workcenter {

namespace {

// The window's client width: at least the first, at most the second.
constexpr int kLookupWidth = 480;
constexpr int kLookupMaxWidth = 960;

std::wstring Folded(const AnsiString& text, int codePage)
{
    WideString wide = AnsiToWide(text, codePage);
    std::wstring out;
    for (int i = 1; i <= wide.Length(); ++i)
        out += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wide[i])));
    return out;
}

} // namespace

void TfrmLookup::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmLookup");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);
    SetClientWidth(kLookupWidth);
    SetClientHeight(320);
    OnKeyDown = MakeEvent(this, &TfrmLookup::FormKeyDown);

    pnlFilter = New<TPanel>(this);
    pnlFilter->SetName("pnlFilter");
    pnlFilter->SetParent(this);
    pnlFilter->SetHeight(32);
    pnlFilter->SetAlign(alTop);
    pnlFilter->SetBevelOuter(bvNone);
    pnlFilter->SetCaption("");
    lblFilter = New<TLabel>(this);
    lblFilter->SetName("lblFilter");
    lblFilter->SetParent(pnlFilter);
    lblFilter->SetBounds(8, 9, 40, 16);
    lblFilter->SetCaption(GB("筛选"));
    edFilter = New<TEdit>(this);
    edFilter->SetName("edFilter");
    edFilter->SetParent(pnlFilter);
    edFilter->SetBounds(52, 5, 420, 22);
    edFilter->OnChange = MakeEvent(this, &TfrmLookup::edFilterChange);

    pnlButtons = New<TPanel>(this);
    pnlButtons->SetName("pnlButtons");
    pnlButtons->SetParent(this);
    pnlButtons->SetHeight(36);
    pnlButtons->SetAlign(alBottom);
    pnlButtons->SetBevelOuter(bvNone);
    pnlButtons->SetCaption("");
    btnOK = New<TButton>(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(pnlButtons);
    btnOK->SetBounds(304, 6, 80, 24);
    btnOK->SetCaption(GB("确定"));
    btnOK->OnClick = MakeEvent(this, &TfrmLookup::btnOKClick);
    btnCancel = New<TButton>(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(pnlButtons);
    btnCancel->SetBounds(392, 6, 80, 24);
    btnCancel->SetCaption(GB("取消"));
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);

    grdRows = New<TLookupGrid>(this);
    grdRows->SetName("grdRows");
    grdRows->SetParent(this);
    grdRows->SetAlign(alClient);
    grdRows->OnPick = MakeEvent(this, &TfrmLookup::grdRowsPick);

    SetActiveControl(edFilter);
}

void TfrmLookup::SetInterfaceCodePage(TCodePage codePage)
{
    m_codePage = codePage;
    if (codePage == TCodePage::BIG5) {
        Font()->SetName("SimSun");
        Font()->SetCharset(CHINESEBIG5_CHARSET);
    }
    lblFilter->SetCaption(Shown(GB("筛选")));
    btnOK->SetCaption(Shown(GB("确定")));
    btnCancel->SetCaption(Shown(GB("取消")));
}

AnsiString TfrmLookup::Shown(const AnsiString& text) const { return detail::ToInterfaceText(text, m_codePage); }

void TfrmLookup::SetRows(const AnsiString& caption, std::vector<AnsiString> titles, std::vector<Variant> rows,
    const AnsiString& filter)
{
    // The title shows in the interface's code page, as the window's texts.
    SetCaption(Shown(caption));
    for (AnsiString& title : titles)
        title = Shown(title);
    grdRows->SetColumns(std::move(titles));
    m_rows = std::move(rows);
    m_texts.clear();
    for (const Variant& row : m_rows) {
        std::vector<AnsiString> texts;
        for (const Variant& v : detail::ItemsOf(row))
            texts.push_back(Shown(VarToStr(v)));
        m_texts.push_back(std::move(texts));
    }
    if (edFilter->Text() == filter)
        ApplyFilter();
    else
        edFilter->SetText(filter);
    edFilter->SelectAll();
    // Wide enough that no column (a name at the right) is cut, within a
    // usual screen.
    const int wanted = grdRows->ColumnsWidth() + (ClientWidth() - grdRows->ClientWidth()) + 4;
    SetClientWidth(std::clamp(wanted, kLookupWidth, kLookupMaxWidth));
}

void TfrmLookup::ApplyFilter()
{
    const std::wstring filter = Folded(edFilter->Text(), m_codePage.AnsiCodePage());
    m_shown.clear();
    std::vector<std::vector<AnsiString>> shown;
    for (std::size_t i = 0; i < m_texts.size(); ++i) {
        bool keep = filter.empty();
        for (std::size_t c = 0; !keep && c < m_texts[i].size(); ++c)
            keep = Folded(m_texts[i][c], m_codePage.AnsiCodePage()).find(filter) != std::wstring::npos;
        if (keep) {
            m_shown.push_back(static_cast<int>(i));
            shown.push_back(m_texts[i]);
        }
    }
    grdRows->SetRows(std::move(shown));
}

Variant TfrmLookup::ChosenRows() const
{
    if (m_chosen.empty())
        return Variant();
    std::vector<Variant> rows;
    for (int i : m_chosen)
        rows.push_back(m_rows[i]);
    return VarArrayOf(std::span<const Variant>(rows));
}

void TfrmLookup::Pick()
{
    m_chosen.clear();
    for (int shownRow : grdRows->Chosen())
        m_chosen.push_back(m_shown[shownRow]);
    // Nothing to pick keeps the window open.
    if (!m_chosen.empty())
        SetModalResult(mrOk);
}

void TfrmLookup::edFilterChange(TObject*) { ApplyFilter(); }

void TfrmLookup::FormKeyDown(TObject*, WORD& Key, TShiftState Shift)
{
    switch (Key) {
    case VK_RETURN:
        Pick();
        Key = 0;
        break;
    case VK_ESCAPE:
        m_chosen.clear();
        SetModalResult(mrCancel);
        Key = 0;
        break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        // The filter box has no use for these; the list takes them.
        if (ActiveControl() == edFilter && grdRows->Navigate(Key))
            Key = 0;
        break;
    default: (void)Shift; break;
    }
}

void TfrmLookup::grdRowsPick(TObject*) { Pick(); }

void TfrmLookup::btnOKClick(TObject*) { Pick(); }

} // namespace workcenter
