#include "framework/QVForm.h"

#include "host/HalvernINI.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Graphics.h"

#include <algorithm>

void TQVForm::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetCaption("QVForm");
    Font()->SetName(GB("宋体"));
    Font()->SetHeight(-13);
    SetKeyPreview(true);
    SetScaled(false);
    SetShowHint(true);
    SetPosition(poScreenCenter);
    OnCreate = MakeEvent(this, &TQVForm::FormCreate);
    OnShow = MakeEvent(this, &TQVForm::FormShow);
    // FIXME: the form's code-page converter takes these settings over once
    // it is in; it also converts the texts and shows the converted message
    // dialog.
    THalvernIniC* ini = New<THalvernIniC>();
    if (!ini->SysCodePage.IsEmpty())
        m_osCodePage = ini->SysCodePage;
    if (!ini->UICodePage.IsEmpty())
        m_uiCodePage = ini->UICodePage;
    if (!ini->DBCodePage.IsEmpty())
        m_dbCodePage = ini->DBCodePage;
    m_uiMode = ini->UIMode;
    m_dbMode = ini->UIDBMode;
    ini->Free();
}

// ---------------------------------------------------------------------------
// Event handlers

void TQVForm::FormCreate(TObject*)
{
    CodePageConverted = false;
    TranslateOnShow = true;
    const bool english = UICodePage() == "437";
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (IsPublishedProp(c, "ImeName"))
            SetStrProp(c, "ImeName", "");
        if (english && IsPublishedProp(c, "Font"))
            if (auto* font = dynamic_cast<TFont*>(GetObjectProp(c, "Font"))) {
                font->SetCharset(134);
                font->SetName("Tahoma");
            }
        // FIXME: buttons with a single image get their generated disabled
        // image here once the bitmap routines are in.
    }
}

void TQVForm::FormShow(TObject*)
{
    if (TranslateOnShow)
        Translate(true);
}

// ---------------------------------------------------------------------------
// Code pages

void TQVForm::ConvertCodePage()
{
    if (CodePageConverted)
        return;
    CodePageConverted = true;
    // FIXME: the converter's whole-form conversion runs here.
}

int TQVForm::MessageDlg(const AnsiString& Text, TMsgDlgType DialogType, TMsgDlgButtons Buttons)
{
    return ::MessageDlg(Text, DialogType, Buttons, 0);
}

AnsiString TQVForm::OSCodePage() const { return m_osCodePage; }
AnsiString TQVForm::UICodePage() const { return m_uiCodePage; }
AnsiString TQVForm::DBCodePage() const { return m_dbCodePage; }
std::uint8_t TQVForm::UIConvertMode() const { return m_uiMode; }
std::uint8_t TQVForm::DBConvertMode() const { return m_dbMode; }

// ---------------------------------------------------------------------------
// Languages

std::vector<AnsiString> TQVForm::LanguagePackages(const TComponent* AComponent, bool ByClassChain, bool Form)
{
    if (!ByClassChain)
        return {AComponent->ClassName()};
    const TClass stop = !AComponent->InheritsFrom(TCustomForm::StaticClass()) ? nullptr
        : Form ? TForm::StaticClass() : TQVForm::StaticClass();
    std::vector<AnsiString> names;
    for (TClass c = AComponent->ClassType(); c && c != stop; c = c->ClassParent()) {
        // A component that is no form runs up to its root class, which is
        // where the platform's own classes begin.
        if (!stop && (c == TComponent::StaticClass()))
            break;
        names.push_back(c->ClassName());
    }
    std::reverse(names.begin(), names.end());
    return names;
}

void TQVForm::TranslateForm(TComponent* AComponent, bool ByClassChain)
{
    for (const AnsiString& package : LanguagePackages(AComponent, ByClassChain, true))
        ApplyLanguagePackage(package, AComponent);
}

void TQVForm::TranslateComponent(TComponent* AComponent, bool ByClassChain)
{
    for (const AnsiString& package : LanguagePackages(AComponent, ByClassChain, false))
        ApplyLanguagePackage(package, AComponent);
}

bool TQVForm::ApplyLanguagePackage(const AnsiString&, TComponent*)
{
    // FIXME: the language controller applies <package>.Lng here once it is
    // in; until then there are no language files to apply.
    return false;
}

void TQVForm::Translate(bool ByClassChain)
{
    TranslateForm(this, ByClassChain);
}

void TQVForm::GetLangMsg(const AnsiString&, const AnsiString&, const AnsiString& Default, bool, AnsiString& Text)
{
    // FIXME: the language controller's text of the message comes first once
    // it is in; the default is converted for the interface with
    // ConvertDefault.
    Text = Default;
}
