#pragma once
// TCodeConverter: the code-page converter every form carries as QvConverter.
//
// The program's texts are Simplified Chinese in code page 936 (GB). A site
// may run the user interface in Traditional Chinese (950, BIG5) and keep its
// database in either code page. The converter learns the code pages and the
// conversion modes from the host's configuration when it is made, converts a
// form's visible texts and fonts once after the form is created, and converts
// data values between database, program and interface through the GB/BIG5
// library (TTranslator), which exists only when the interface needs
// converting (UIMode not 0).
//
//   AnsiString shown = QvConverter->ToUI(GB("检验单")).AsString();
//   QvConverter->ConvertForm(form, "", true);
//
// The unit also holds the code-page-950 extension: extra byte pairs of code
// page 950 that every ANSI/wide conversion of the program applies while the
// system code page is 950 and the host key's UseKBIG5 is not "0". It is
// switched on when the library is loaded.

#include "platform/rtl/Classes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/core/Dialogs.h"

#include <cstdint>
#include <memory>

class TCustomListView;
class TFont;
class TForm;
class TStringAlignGrid;
class TStringList;
class TTranslator;

// Where a component's settings come from: the client configuration
// (HalvernC.ini) or the server one (HalvernS.ini).
enum TDesignType { dtClient, dtServer };
KW_ENUM_TYPEINFO(TDesignType, dtClient, dtServer)

// Conversion kinds of ConvertValue; any other kind converts nothing.
inline constexpr int ckBIG5ToGB = 1;
inline constexpr int ckGBToBIG5 = 2;

class TCodeConverter : public TComponent {
    KW_CLASS(TCodeConverter, TComponent)
public:
    // Code pages 936, modes 0 and dtClient, then the settings of the
    // client configuration; a translator when UIMode is not 0 (which raises
    // when the library is missing).
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Reads the code pages and modes again from the configuration that
    // DesignType names, and makes or frees the translator to match.
    void LoadSettings();

    // Data values. ToUI and DBToUI convert by UIMode and UIDBMode; FromUI
    // and UIToDB convert back and never raise (a failure gives the input).
    Variant ToUI(const Variant& value);
    Variant DBToUI(const Variant& value);
    Variant FromUI(const Variant& value);
    Variant UIToDB(const Variant& value);
    // Empty, Null, kind 0 or no translator: the value itself. Arrays are
    // walked (one and two dimensions, nested arrays in place); anything else
    // is converted as its text and comes back as a text Variant.
    Variant ConvertValue(int kind, const Variant& value);
    AnsiString BIG5ToGB(const AnsiString& text);
    AnsiString GBToBIG5(const AnsiString& text);

    // Forms. ConvertForm changes the texts and fonts of the form and the
    // components it owns; with a non-empty listMode only NameList decides
    // which components are converted and how (see ConvertFormByList).
    // Nothing happens without a translator.
    void ConvertForm(TForm* form, const AnsiString& listMode, bool deep);
    // names: [Name1, [Name2, "Caption", "Hint"], ...]: a listed name alone
    // gets ParentFont False and nothing else; a name with property groups
    // gets every group except those named.
    void ConvertFormByList(TForm* form, const Variant& names, bool deep);
    // A caption in GB as a window's title takes it: converted to BIG5 when
    // titles show in BIG5, that is on a 950 interface (or on a 950 system
    // before the host sets the interface's code page), else unchanged.
    AnsiString TitleOf(const AnsiString& caption);
    // The form's caption through TitleOf.
    void ConvertFormCaption(TForm* form);
    // Modes 0, 1 and 4: SimSun, character set 134; 2 and 3: SimSun, 136;
    // other modes leave the font.
    void SetFontCharset(int mode, TFont* font);

    // The standard message dialog, captioned and with a font for the
    // interface code page; an empty message shows nothing and answers 0.
    int MessageDlg(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons);

    TDesignType DesignType() const { return m_designType; }
    void SetDesignType(TDesignType value) { m_designType = value; }

    static void DeclareProperties(TPropertyRegistrar& r);

    TTranslator* Translator = nullptr;
    TCodePage OSCodePage = TCodePage::GB;
    TCodePage UICodePage = TCodePage::GB;
    TCodePage DBCodePage = TCodePage::GB;
    std::uint8_t UIMode = 0;
    std::uint8_t UIDBMode = 0;
    // The names of the last ConvertFormByList: a name, or a name followed by
    // property-group names, the parts joined by the character with code 3.
    TStringList* NameList = nullptr;

private:
    void LoadNameList(const Variant& names, bool grouped);
    Variant ConvertArray(int kind, const Variant& value);
    AnsiString ConvertText(const AnsiString& text) { return ConvertValue(UIMode, text).AsString(); }
    // The property groups of one component, all but those named in except.
    void ApplyGroups(TComponent* component, const AnsiString& except);
    void ApplyClassWork(TComponent* component, bool deep);
    // Every column caption, every item caption and every sub-item that has a
    // column, GB to BIG5.
    void ConvertListView(TCustomListView* listView);
    // The condition panel's hints, range words, switch caption and list
    // view, GB to BIG5.
    void ConvertSelectPanel(TComponent* panel);
    // Every cell's text and hint, the fonts of the cells, columns, fixed
    // columns, rows and fixed rows, and the lists of the control descriptions.
    void ConvertAlignGrid(TStringAlignGrid* grid);

    TDesignType m_designType = dtClient;
    AnsiString m_group; // LoadNameList's work field
};

// The code-page-950 extension table (see the unit comment).
class TCodePage950Extension : public TCodePageExtension {
public:
    bool Decode(unsigned char lead, unsigned char trail, char16_t& ch) const override;
    bool Encode(char16_t ch, unsigned char& lead, unsigned char& trail) const override;
};

// Installs the extension when the system code page is 950 and UseKBIG5 is
// not "0" (a missing key or value counts as on), removes it otherwise; runs
// once when the library is loaded, and again when a test pins another code
// page. Answers whether it is in force.
bool ApplyCodePage950Extension();
