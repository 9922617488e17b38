/*
 * Builds the standard message dialog and turns the simple message calls into requests for the
 * dialog service. MessageDlg and ShowMessage only describe the box; when a real window is wanted,
 * the service calls CreateMessageDialog, which measures the text, makes the icon, text and
 * buttons, and lays them out. A pressed button writes its ModalResult to the form, and that
 * becomes the caller's answer. The caption and name tables are indexed by the button or type enum
 * value, so their order must follow the enums.
 */
#include "platform/ui/core/Dialogs.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/DialogService.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace {

// The dialogs' resource strings in the interface languages (UTF-8).
struct TResourceText {
    const char* English;
    const char* Simplified;
    const char* Traditional;
};
// In TMsgDlgBtn order, one entry for each value from mbYes to mbHelp; MsgDlgButtonCaption indexes
// it directly.
const TResourceText ButtonCaptions[] = {{"&Yes", "是(&Y)", "是(&Y)"}, {"&No", "否(&N)", "否(&N)"},
    {"OK", "确定", "確定"}, {"Cancel", "取消", "取消"}, {"&Abort", "中止(&A)", "中止(&A)"},
    {"&Retry", "重试(&R)", "重試(&R)"}, {"&Ignore", "忽略(&I)", "略過(&I)"}, {"&All", "全部(&A)", "全部(&A)"},
    {"N&o to All", "全否(&O)", "全部否(&O)"}, {"Yes to &All", "全是(&A)", "全部是(&A)"},
    {"&Help", "帮助(&H)", "說明(&H)"}};
// There is no entry for mtCustom, which MsgDlgCaption must answer before it reaches this table.
const TResourceText TypeCaptions[] = {{"Warning", "警告", "警告"}, {"Error", "错误", "錯誤"},
    {"Information", "信息", "資訊"}, {"Confirm", "确认", "確認"}};

AnsiString Localized(const TResourceText& text, TUILanguage language)
{
    // The Chinese texts are converted from UTF-8 to the code page of their own language; the
    // English ones are plain ASCII and need no conversion.
    switch (language) {
    case TUILanguage::SimplifiedChinese: return Utf8ToAnsi(text.Simplified, 936);
    case TUILanguage::TraditionalChinese: return Utf8ToAnsi(text.Traditional, 950);
    default: return text.English;
    }
}

// The shown text names the files of this machine by their own paths: a
// Windows-style name ("Z:\tmp\a.xls") whose folder exists here becomes
// the local path ("/tmp/a.xls"). A name runs to the next blank or quote.
AnsiString WithLocalPaths(const AnsiString& msg)
{
    const std::string in = msg.str();
    std::string out;
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        // A drive letter, colon and backslash, with no letter or digit before it: the "e:\" in
        // "File:\x" is not taken for a drive.
        const bool starts = std::isalpha(c) && i + 2 < in.size() && in[i + 1] == ':' && in[i + 2] == '\\'
            && (i == 0 || !std::isalnum(static_cast<unsigned char>(in[i - 1])));
        if (!starts) {
            // A double-byte character is copied whole: its trail byte may
            // look like a letter.
            const std::size_t n = IsLeadByte(c) && i + 1 < in.size() ? 2 : 1;
            out.append(in, i, n);
            i += n;
            continue;
        }
        std::size_t end = i;
        while (end < in.size() && !std::isspace(static_cast<unsigned char>(in[end])) && in[end] != '"' && in[end] != '\'')
            end += IsLeadByte(static_cast<unsigned char>(in[end])) && end + 1 < in.size() ? 2 : 1;
        // Punctuation that ends the sentence is not part of the name: in "Cannot open
        // Z:\tmp\a.xls." the name starts at 12, the scan stops at 25 and end steps back to 24. The
        // limit of i + 3 keeps the root "Z:\" whole.
        while (end > i + 3 && std::strchr(".,;:!?)", in[end - 1]))
            --end;
        const AnsiString name(in.substr(i, end - i).c_str());
        std::error_code ec;
        const std::filesystem::path local = LocalPath(name);
        // Only the folder is tested, so a message about a file that does not exist is translated
        // too. With ec, a failed lookup counts as no folder instead of raising.
        if (std::filesystem::is_directory(local.parent_path(), ec))
            out += Utf8ToAnsi(local.string()).str();
        else
            out.append(in, i, end - i);
        i = end;
    }
    return AnsiString(out.c_str());
}

const char* const ButtonNames[] = {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore",
    "All", "NoToAll", "YesToAll", "Help"};

// The pieces of the message dialog. They are private to it: the stock
// controls of the program are a library of their own.

// A push button: the focused one or else the default one takes Enter, the
// cancel one takes Escape, its accelerator and a click press it.
class TDialogButton : public TCustomControl {
    KW_CLASS(TDialogButton, TCustomControl)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetTabStop(true);
        SetColor(clBtnFace);
    }

    TModalResult ModalResult = mrNone;
    bool Default = false;
    bool Cancel = false;

    // The inherited click comes first, so the button's ModalResult is put on the form last and
    // replaces one set meanwhile.
    void Click() override
    {
        inherited::Click();
        if (TCustomForm* form = GetParentForm(this))
            form->SetModalResult(ModalResult);
    }

    void WndProc(TMessage& m) override
    {
        switch (m.Msg) {
        case CM_DIALOGKEY: {
            TWMKey key(m);
            // With Yes as the default and the focus on No, Enter belongs to No: Yes sees another
            // dialog button focused and declines. With the focus on no dialog button, the default
            // one takes it.
            bool enter = key.CharCode() == VK_RETURN && (Focused() || (Default && !FocusOnOtherButton()));
            bool escape = key.CharCode() == VK_ESCAPE && Cancel;
            if ((enter || escape) && key.Shift().Empty() && CanFocus()) {
                Click();
                key.SetResult(1);
            }
            return;
        }
        case CM_DIALOGCHAR:
            if (IsAccel(static_cast<WORD>(m.WParam), Caption().c_str()) && CanFocus()) {
                Click();
                m.Result = 1;
            }
            return;
        case WM_KEYUP:
            // Space presses on release, and the press ends the handling here; other keys go on to
            // the inherited WndProc.
            if (static_cast<WORD>(m.WParam) == VK_SPACE && Focused()) {
                Click();
                return;
            }
            break;
        default:
            break;
        }
        inherited::WndProc(m);
    }

protected:
    void Paint() override
    {
        TCanvas* c = Canvas();
        TRect r = ClientRect();
        if (Default) {
            c->Brush()->SetColor(clBlack);
            c->FrameRect(r);
            InflateRect(r, -1, -1);
        }
        DrawBevel(c, r);
        c->Brush()->SetStyle(bsClear);
        TRect text = r;
        c->DrawText(Caption(), text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        if (Focused()) {
            TRect focus = r;
            InflateRect(focus, -3, -3);
            c->DrawFocusRect(focus);
        }
    }

private:
    bool FocusOnOtherButton() const
    {
        TCustomForm* form = GetParentForm(this);
        TWinControl* f = form ? form->FocusedControl() : nullptr;
        return f && f != this && f->InheritsFrom(TDialogButton::StaticClass());
    }
};

// The message text, broken into lines to fit its width.
class TDialogText : public TGraphicControl {
    KW_CLASS(TDialogText, TGraphicControl)
protected:
    void Paint() override
    {
        TRect r = ClientRect();
        Canvas()->Brush()->SetStyle(bsClear);
        // The flags match those of the measuring call in CreateMessageDialog, so the lines break
        // as they did when the height was computed; DT_NOPREFIX shows an ampersand as it is.
        Canvas()->DrawText(Caption(), r, DT_WORDBREAK | DT_NOPREFIX);
    }
};

// The icon of the dialog type, drawn: a red disc with a cross for an error,
// a yellow triangle with "!" for a warning, a blue disc with "i" or "?".
class TDialogIcon : public TGraphicControl {
    KW_CLASS(TDialogIcon, TGraphicControl)
public:
    TMsgDlgType Type = mtInformation;

protected:
    void Paint() override
    {
        TCanvas* c = Canvas();
        c->Pen()->SetColor(clBlack);
        const char* mark = "i";
        switch (Type) {
        case mtError:
            c->Brush()->SetColor(clRed);
            c->Ellipse(0, 0, 32, 32);
            mark = "X";
            break;
        case mtWarning:
            c->Brush()->SetColor(clYellow);
            c->Polygon({{16, 1}, {31, 30}, {1, 30}});
            mark = "!";
            break;
        case mtConfirmation:
            c->Brush()->SetColor(clBlue);
            c->Ellipse(0, 0, 32, 32);
            mark = "?";
            break;
        default:
            c->Brush()->SetColor(clBlue);
            c->Ellipse(0, 0, 32, 32);
            break;
        }
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetStyle({fsBold});
        c->Font()->SetColor(Type == mtWarning ? clBlack : clWhite);
        // Starting at 4 puts the centre of the mark at 18 instead of 16, towards the broad part of
        // the triangle.
        TRect r = Rect(0, 4, 32, 32);
        c->DrawText(mark, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
};

} // namespace

// OK wins, then Yes, then the lowest enum value: {mbRetry, mbCancel} gives mbCancel. An empty set
// gives mbOK.
TMsgDlgBtn DefaultMsgDlgButton(TMsgDlgButtons buttons)
{
    if (buttons.Contains(mbOK))
        return mbOK;
    if (buttons.Contains(mbYes))
        return mbYes;
    for (int b = mbYes; b <= mbHelp; ++b)
        if (buttons.Contains(static_cast<TMsgDlgBtn>(b)))
            return static_cast<TMsgDlgBtn>(b);
    return mbOK;
}

TUILanguage UILanguage()
{
    const TCodePage ui = InterfaceCodePage();
    if (ui == TCodePage::BIG5)
        return TUILanguage::TraditionalChinese;
    return ui == TCodePage::GB ? TUILanguage::SimplifiedChinese : TUILanguage::English;
}

AnsiString MsgDlgButtonCaption(TMsgDlgBtn button, TUILanguage language)
{
    return Localized(ButtonCaptions[button], language);
}

AnsiString MsgDlgCaption(TMsgDlgType type)
{
    if (type == mtCustom)
        return Application->Title();
    return Localized(TypeCaptions[type], UILanguage());
}

TForm* CreateMessageDialog(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return CreateMessageDialog(msg, type, buttons, DefaultMsgDlgButton(buttons));
}

TForm* CreateMessageDialog(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton)
{
    // The empty set is filled before the default is checked, so defaultButton ends up being one of
    // the buttons made.
    if (buttons.Empty())
        buttons = {mbOK};
    if (!buttons.Contains(defaultButton))
        defaultButton = DefaultMsgDlgButton(buttons);
    const int margin = 8;
    const int buttonWidth = 75;
    const int buttonHeight = 25;
    const int spacing = 8;

    // Holds the form until the end, so an exception while the controls are built frees it.
    TOwned<TForm> owned = MakeOwned<TForm>(nullptr);
    TForm* dlg = owned.get();
    dlg->SetBorderStyle(bsDialog);
    dlg->SetPosition(poScreenCenter);
    dlg->Font()->Assign(Screen->IconFont());
    dlg->SetCaption(MsgDlgCaption(type));

    // The text takes at most half the screen's width; its lines decide
    // the height. It is measured as a picture of the dialog draws it, with
    // the font's real metrics where a display draws it.
    const AnsiString shown = WithLocalPaths(msg);
    // The width given is a limit: DT_CALCRECT writes back the size the broken lines really take,
    // and draws nothing.
    TRect textRect = Rect(0, 0, Screen->Width() / 2, 0);
    TOwned<TBitmap> probe = MeasuringBitmap();
    probe->Canvas()->Font()->Assign(dlg->Font());
    probe->Canvas()->DrawText(shown, textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    int textLeft = margin;
    if (type != mtCustom) {
        auto* icon = New<TDialogIcon>(dlg);
        icon->SetName("Image");
        icon->Type = type;
        icon->SetParent(dlg);
        icon->SetBounds(margin, margin, 32, 32);
        textLeft = margin + 32 + margin;
    }
    auto* text = New<TDialogText>(dlg);
    text->SetName("Message");
    text->SetCaption(shown);
    text->SetParent(dlg);
    text->SetBounds(textLeft, margin, textRect.Width(), textRect.Height());

    // Escape presses Cancel, else No, else OK. For {mbAbort, mbRetry} this picks mbOK, which has
    // no button there, so Escape presses none.
    TMsgDlgBtn cancelButton = buttons.Contains(mbCancel) ? mbCancel : buttons.Contains(mbNo) ? mbNo : mbOK;
    std::vector<TDialogButton*> row;
    // Walking the enum fixes the order on screen, whatever order the caller listed the buttons in.
    for (int b = mbYes; b <= mbHelp; ++b) {
        auto btn = static_cast<TMsgDlgBtn>(b);
        if (!buttons.Contains(btn))
            continue;
        auto* button = New<TDialogButton>(dlg);
        button->SetName(ButtonNames[b]);
        button->SetCaption(MsgDlgButtonCaption(btn));
        button->ModalResult = ModalResultOf(btn);
        button->Default = btn == defaultButton;
        button->Cancel = btn == cancelButton;
        button->SetParent(dlg);
        row.push_back(button);
    }
    // The default button comes first in tab order, so it has the focus
    // when the dialog shows.
    for (TDialogButton* button : row)
        if (button->Default)
            button->SetTabOrder(0);
    // With an icon, a text of 200 by 13 and two buttons, the row is 2 * 75 + 8 = 158 wide, the
    // text starts at 48 and the content is 240 wide, so the client width is 256. The icon's
    // bottom, 40, lies below the text's, 21, so the buttons start at 56 and the client height is
    // 89. They stand at x = 49 and 132.
    int rowWidth = static_cast<int>(row.size()) * buttonWidth + (static_cast<int>(row.size()) - 1) * spacing;
    int textBottom = std::max(margin + textRect.Height(), type != mtCustom ? margin + 32 : 0);
    int clientWidth = std::max(rowWidth, textLeft + textRect.Width() - margin) + 2 * margin;
    int buttonTop = textBottom + 2 * margin;
    dlg->SetClientWidth(clientWidth);
    dlg->SetClientHeight(buttonTop + buttonHeight + margin);
    int x = (clientWidth - rowWidth) / 2;
    for (TDialogButton* button : row) {
        button->SetBounds(x, buttonTop, buttonWidth, buttonHeight);
        x += buttonWidth + spacing;
    }
    // From here the caller owns the form.
    return owned.release();
}

// The last parameter is not used. An empty set becomes OK here as well, since a service may answer
// from the request without building a dialog.
int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int)
{
    if (buttons.Empty())
        buttons = {mbOK};
    return DialogService().ShowMessageBox(
        {"MessageDlg", msg, MsgDlgCaption(type), type, buttons, DefaultMsgDlgButton(buttons), {}});
}

void ShowMessage(const AnsiString& msg)
{
    // The answer is dropped, as OK is the only button.
    DialogService().ShowMessageBox({"ShowMessage", msg, Application->Title(), mtCustom, {mbOK}, mbOK, {}});
}
