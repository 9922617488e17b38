#pragma once
// TQVForm: the root of every form of the program, document forms and
// dialogs alike. It carries the form's code-page settings, adapts fonts for
// an English interface, translates the form from the language files named
// after its class chain, answers texts from language files with built-in
// defaults, and hands the look-up keys and the look-up requests of the
// look-up controls to one overridable call (LookupKeyDown).
//
//   class TfrmRadical : public TQVForm { ... };
//   form->Translate(true);              // TQVForm.Lng, TfrmRadical.Lng, ...
//   AnsiString text;
//   form->GetLangMsg("TfrmRadical", "1", GB("确定"), true, text);

#include "host/CodeConverter.h"
#include "host/LanguageController.h"

#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Forms.h"

#include <cstdint>
#include <vector>

class TBitmap;

class TQVForm : public TForm {
    KW_CLASS(TQVForm, TForm)
public:
    // Makes the converter (which reads the code pages of the client
    // configuration and raises when the interface needs the GB/BIG5 library
    // and it is missing) and the inactive language controller first.
    void Create(TComponent* owner) override;

    // Event handlers
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);

    // Code pages
    // Converts every text of the form for the interface code page, the first
    // time only.
    void ConvertCodePage();
    // The converter's message dialog: captioned by the form, with a font for
    // the interface code page.
    int MessageDlg(const AnsiString& Text, TMsgDlgType DialogType, TMsgDlgButtons Buttons);
    TCodePage OSCodePage() const;
    TCodePage UICodePage() const;
    TCodePage DBCodePage() const;
    std::uint8_t UIConvertMode() const;
    std::uint8_t DBConvertMode() const;

    // Languages
    // TranslateForm on the form itself.
    void Translate(bool ByClassChain);
    // The text of message Id in the language file of Package (as the
    // language controller keeps it), or Default (converted for the interface
    // first with ConvertDefault).
    void GetLangMsg(const AnsiString& Package, const AnsiString& Id, const AnsiString& Default, bool ConvertDefault,
        AnsiString& Text);
    // Applies the language file of each class of AComponent's chain (or of
    // its own class only), base-most first; files that do not exist are
    // skipped. The chain of TranslateForm starts below the platform's form
    // class, that of TranslateComponent below TQVForm (for a component that
    // is no form, at its root class).
    virtual void TranslateForm(TComponent* AComponent, bool ByClassChain);
    virtual void TranslateComponent(TComponent* AComponent, bool ByClassChain);

    // The package names TranslateForm (Form True) or TranslateComponent
    // (Form False) goes through for AComponent, in order.
    static std::vector<AnsiString> LanguagePackages(const TComponent* AComponent, bool ByClassChain, bool Form);

    // Look-up keys
    // F2, F3, F4 and F11 reach a form in two ways: pressed on it (its key
    // preview hands them on through LookupKeyPreview, with the active
    // control), or as the look-up request of a look-up control (WM_F2LOOKUP
    // to WM_F11LOOKUP, with the control that sends it). Both end here, which
    // passes the key to its operation below. A form overrides this call for
    // a rule that holds for every look-up key, and the operations to open
    // its look-ups.
    virtual void LookupKeyDown(WORD& Key, TWinControl* Control);
    // The look-up keys on Control. Descendants open their look-ups here; the
    // root's operations give Control the focus (FocusLookupControl).
    virtual void F2KeyDown(WORD& Key, TWinControl* Control);
    virtual void F3KeyDown(WORD& Key, TWinControl* Control);
    virtual void F4KeyDown(WORD& Key, TWinControl* Control);
    virtual void F11KeyDown(WORD& Key, TWinControl* Control);
    // The look-up requests go to LookupKeyDown.
    void WndProc(TMessage& Message) override;

    // Published components, owned by the form.
    // The code-page converter, reading the client configuration.
    TCodeConverter* QvConverter = nullptr;
    // The language controller, inactive until a language file is applied.
    TQvLangController* LangController = nullptr;

    // Fields
    // The form's texts were converted once.
    bool CodePageConverted = false;
    // The show handler translates the form.
    bool TranslateOnShow = false;

protected:
    // The key preview's part in the look-up keys: a look-up key goes to
    // LookupKeyDown with the active control. True when Key is one.
    bool LookupKeyPreview(WORD& Key);
    // The root step of the look-up keys: Control takes the focus when it is
    // not nil and can take it.
    virtual void FocusLookupControl(TWinControl* Control);

private:
    // Applies the language file of Package to AComponent when it exists.
    void ApplyLanguagePackage(const AnsiString& Package, TComponent* AComponent);
};

// Disabled images for buttons that come with one image only.
//
// A new bitmap (owned by the caller) holding the embossed, greyed form of
// Bitmap: the outline of its dark pixels and of the light pixels that border
// its transparent colour, drawn in the button-highlight colour one pixel down
// and right and in the button-shadow colour over it, on the button face. An
// empty bitmap for nullptr. Bitmap is put into 24-bit pixel format.
TBitmap* CreateDisabledGlyph(TBitmap* Bitmap);
// Widens Bitmap to hold its image and the disabled one side by side, the
// space filled with its transparent colour; nothing for nullptr.
void AddDisabledGlyph(TBitmap* Bitmap);
