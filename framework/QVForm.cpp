/*
 * Sets up what the program's forms share when they are created and shown, and routes their look-up
 * keys. Create makes the converter and the language controller that the code-page and language
 * methods work through, so it must run before any of them. Showing a form walks its class chain
 * and applies the language file of each class that has one. Pressed look-up keys and look-up
 * request messages meet in LookupKeyDown, which calls one overridable operation per key. The
 * drawing code at the end builds embossed disabled images, which FormCreate adds to buttons that
 * carry a single image.
 */
#include "framework/QVForm.h"

#include "controls/QvBtnDBCombo.h"
#include "controls/QvzEdit.h"
#include "controls/SelectPnl.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/core/DataModule.h"
#include "platform/ui/core/Graphics.h"

#include <algorithm>
#include <cstddef>

namespace {

template <class TButtonWithGlyph>
void AddDisabledImage(TButtonWithGlyph* button)
{
    // A count other than 1 means the button already has its further images. This also makes a
    // second call harmless, because the first one leaves the count at 2.
    if (button->NumGlyphs() != 1 || button->Glyph()->Empty())
        return;
    AddDisabledGlyph(button->Glyph());
    // The count must follow the widening: a 16-pixel image is now 32 wide, and the button has to
    // split it into two halves.
    button->SetNumGlyphs(2);
}

// One bit per pixel of a bitmap, row by row.
struct TMask {
    int Width = 0;
    int Height = 0;
    std::vector<bool> Bits;
    // The caller keeps x and y inside the mask. With Width 16, the pixel (3, 2) is bit 2 * 16 + 3
    // = 35.
    bool At(int x, int y) const { return Bits[static_cast<std::size_t>(y) * Width + x]; }
};

// The monochrome form of a bitmap against a black background: black pixels
// give set bits, all others clear ones.
TMask MonochromeMask(const TBitmap& bitmap)
{
    TMask mask{bitmap.Width(), bitmap.Height(), {}};
    mask.Bits.resize(static_cast<std::size_t>(mask.Width) * mask.Height);
    for (int y = 0; y < mask.Height; ++y)
        for (int x = 0; x < mask.Width; ++x)
            mask.Bits[static_cast<std::size_t>(y) * mask.Width + x] = bitmap.Pixel(x, y) == clBlack;
    return mask;
}

// The mask blitted at (dx, dy) with text colour black and background white
// under a brush of `color` by raster operation $E20746: the brush paints
// where the mask's bits are set, the bitmap stays everywhere else.
void DrawMask(TBitmap* bitmap, const TMask& mask, int dx, int dy, TColor color)
{
    for (int y = 0; y < mask.Height; ++y)
        for (int x = 0; x < mask.Width; ++x)
            if (mask.At(x, y))
                bitmap->SetPixel(x + dx, y + dy, color);
}

void Fill(TBitmap* bitmap, TColor color)
{
    for (int y = 0; y < bitmap->Height(); ++y)
        for (int x = 0; x < bitmap->Width(); ++x)
            bitmap->SetPixel(x, y, color);
}

bool IsDark(TColor c)
{
    // The three channels add up to 0 to 765, and 384 is 3 * 128, so a colour is dark when its
    // channels average below 128. Grey 127 gives 381 and is dark; grey 128 gives 384 and is light.
    return GetRValue(c) + GetGValue(c) + GetBValue(c) < 384;
}

} // namespace

void TQVForm::Create(TComponent* owner)
{
    inherited::Create(owner);
    QvConverter = New<TCodeConverter>(this);
    QvConverter->SetName("QvConverter");
    QvConverter->SetDesignType(dtClient);
    LangController = New<TQvLangController>(this);
    LangController->SetName("LangController");
    LangController->SetActive(false);
    SetCaption("QVForm");
    Font()->SetName(GB("宋体"));
    Font()->SetHeight(-13);
    SetKeyPreview(true);
    SetScaled(false);
    SetShowHint(true);
    SetPosition(poScreenCenter);
    // The handlers are only stored here. FormCreate asks QvConverter for the code page, so the
    // converter has to exist before the event fires.
    OnCreate = MakeEvent(this, &TQVForm::FormCreate);
    OnShow = MakeEvent(this, &TQVForm::FormShow);
}

// ---------------------------------------------------------------------------
// Event handlers

void TQVForm::FormCreate(TObject*)
{
    CodePageConverted = false;
    // A form that must not be translated has to clear this after FormCreate has run and before it
    // is shown.
    TranslateOnShow = true;
    const bool english = UICodePage() == TCodePage::English;
    // Only components the form owns at this moment are adapted; one added later keeps its font and
    // its single image.
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (IsPublishedProp(c, "ImeName"))
            SetStrProp(c, "ImeName", "");
        if (english && IsPublishedProp(c, "Font"))
            if (auto* font = dynamic_cast<TFont*>(GetObjectProp(c, "Font"))) {
                font->SetCharset(134);
                font->SetName("Tahoma");
            }
        // Buttons that bring one image get a generated disabled one;
        // without it a disabled button would show its normal image.
        // The buttons of the look-up edit, the look-up combo and the
        // condition panel are their own components, not the form's.
        if (auto* lookup = dynamic_cast<TQvBtnDBEdit*>(c)) {
            if (lookup->Button())
                AddDisabledImage(lookup->Button());
        } else if (auto* combo = dynamic_cast<TQvBtnDBCombo*>(c)) {
            if (combo->Button())
                AddDisabledImage(combo->Button());
        } else if (auto* select = dynamic_cast<TSelectPanel*>(c)) {
            for (TF2Button* button : {select->FFromButton, select->FToButton, select->FListButton})
                AddDisabledImage(button);
        } else if (auto* speed = dynamic_cast<TSpeedButton*>(c))
            AddDisabledImage(speed);
        else if (auto* bit = dynamic_cast<TBitBtn*>(c))
            AddDisabledImage(bit);
    }
}

void TQVForm::FormShow(TObject*)
{
    // The flag is not cleared, so the language files are applied again at each show.
    if (TranslateOnShow)
        Translate(true);
}

// ---------------------------------------------------------------------------
// Code pages

void TQVForm::ConvertCodePage()
{
    if (CodePageConverted)
        return;
    // Set before the conversion, so a call arriving while it runs returns at once. It also stays
    // set if ConvertForm raises, and the texts are not converted a second time.
    CodePageConverted = true;
    QvConverter->ConvertForm(this, "", true);
}

int TQVForm::MessageDlg(const AnsiString& Text, TMsgDlgType DialogType, TMsgDlgButtons Buttons)
{
    return QvConverter->MessageDlg(Text, DialogType, Buttons);
}

TCodePage TQVForm::OSCodePage() const { return QvConverter->OSCodePage; }
TCodePage TQVForm::UICodePage() const { return QvConverter->UICodePage; }
TCodePage TQVForm::DBCodePage() const { return QvConverter->DBCodePage; }
std::uint8_t TQVForm::UIConvertMode() const { return QvConverter->UIMode; }
std::uint8_t TQVForm::DBConvertMode() const { return QvConverter->UIDBMode; }

// ---------------------------------------------------------------------------
// Languages

std::vector<AnsiString> TQVForm::LanguagePackages(const TComponent* AComponent, bool ByClassChain, bool Form)
{
    if (!ByClassChain)
        return {AComponent->ClassName()};
    // The stop class itself is left out. For TfrmQVDialog, Form True gives TQVForm, TfrmQVDialog,
    // and Form False gives TfrmQVDialog alone.
    const TClass stop = !AComponent->InheritsFrom(TCustomForm::StaticClass()) ? nullptr
        : Form ? TForm::StaticClass() : TQVForm::StaticClass();
    std::vector<AnsiString> names;
    for (TClass c = AComponent->ClassType(); c && !c->Is(stop); c = c->ClassParent()) {
        // A component that is no form runs up to its root class, which is
        // where the platform's own classes begin.
        if (!stop && (c->Is(TDataModule::StaticClass()) || c->Is(TComponent::StaticClass())))
            break;
        names.push_back(c->ClassName());
    }
    // The walk collects the most derived class first. Reversed, the base file is applied first and
    // a descendant's file has the last word on texts both contain.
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

void TQVForm::ApplyLanguagePackage(const AnsiString& Package, TComponent* AComponent)
{
    // The name comes first because FileName depends on it. Without a file the controller is not
    // activated here, but it keeps the new package name.
    LangController->SetLangPackageName(Package);
    if (!FileExists(LangController->FileName()))
        return;
    LangController->SetActive(true);
    LangController->ActiveReader()->Read(AComponent);
}

void TQVForm::Translate(bool ByClassChain)
{
    TranslateForm(this, ByClassChain);
}

void TQVForm::GetLangMsg(const AnsiString& Package, const AnsiString& Id, const AnsiString& Default,
    bool ConvertDefault, AnsiString& Text)
{
    // The default is converted before the look-up, so Message receives a fallback ready for
    // display. Pass ConvertDefault False for text already in the interface code page.
    const AnsiString fallback = ConvertDefault ? QvConverter->ToUI(Default).AsString() : Default;
    Text = LangController->Message(Package, Id, fallback);
}

// ---------------------------------------------------------------------------
// Look-up keys

namespace {

// The look-up key a look-up request stands for; 0 for any other message.
WORD LookupRequestKey(unsigned Msg)
{
    switch (Msg) {
    case WM_F2LOOKUP: return VK_F2;
    case WM_F3LOOKUP: return VK_F3;
    case WM_F4LOOKUP: return VK_F4;
    case WM_F11LOOKUP: return VK_F11;
    default: return 0;
    }
}

} // namespace

void TQVForm::WndProc(TMessage& Message)
{
    WORD key = LookupRequestKey(Message.Msg);
    if (key == 0) {
        inherited::WndProc(Message);
        return;
    }
    // The control that asks travels in LParam; anything that is not a live
    // control of this process asks for nothing.
    Message.Result = 0;
    // The cast gives nullptr for a request without a live control, so overrides must accept a null
    // Control. The key is a local copy here: a change an override makes to it goes no further.
    LookupKeyDown(key, dynamic_cast<TWinControl*>(ComponentFromLParam(Message.LParam)));
}

bool TQVForm::LookupKeyPreview(WORD& Key)
{
    if (Key != VK_F2 && Key != VK_F3 && Key != VK_F4 && Key != VK_F11)
        return false;
    // Here Key is the caller's own variable, so an override that changes it changes what the
    // caller sees. True only says that it was a look-up key, even when no control is active or no
    // window opened.
    LookupKeyDown(Key, ActiveControl());
    return true;
}

void TQVForm::LookupKeyDown(WORD& Key, TWinControl* Control)
{
    switch (Key) {
    case VK_F2: F2KeyDown(Key, Control); break;
    case VK_F3: F3KeyDown(Key, Control); break;
    case VK_F4: F4KeyDown(Key, Control); break;
    case VK_F11: F11KeyDown(Key, Control); break;
    default: break;
    }
}

// A descendant that calls the inherited operation first has the focus on Control before its
// look-up window opens.
void TQVForm::F2KeyDown(WORD&, TWinControl* Control) { FocusLookupControl(Control); }
void TQVForm::F3KeyDown(WORD&, TWinControl* Control) { FocusLookupControl(Control); }
void TQVForm::F4KeyDown(WORD&, TWinControl* Control) { FocusLookupControl(Control); }
void TQVForm::F11KeyDown(WORD&, TWinControl* Control) { FocusLookupControl(Control); }

void TQVForm::FocusLookupControl(TWinControl* Control)
{
    // A control that cannot take the focus is passed over quietly, and the override that called
    // this still goes on.
    if (Control && Control->CanFocus())
        Control->SetFocus();
}

// ---------------------------------------------------------------------------
// Disabled images

TBitmap* CreateDisabledGlyph(TBitmap* Bitmap)
{
    // The owner pointer frees the bitmap if a drawing step raises; release hands it to the caller.
    TOwned<TBitmap> result = MakeOwned<TBitmap>();
    if (!Bitmap)
        return result.release();
    // Done before Assign, so source and result share a format and the colour comparisons below
    // work on plain RGB values.
    Bitmap->SetPixelFormat(pf24bit);
    result->Assign(Bitmap);
    const int w = Bitmap->Width();
    const int h = Bitmap->Height();
    const TColor t = ColorToRGB(Bitmap->TransparentColor());
    // Assign was needed for the size and format only; the copied pixels are wiped here, leaving a
    // blank sheet for the outline.
    Fill(result.get(), t);
    // Clamping makes a neighbour outside the image read as the edge pixel itself: at x = 0 the
    // left neighbour is the pixel being tested. The image's border alone therefore never makes a
    // light pixel part of the outline. An image without pixels does not reach the clamp, since the
    // loops do not run.
    auto transparentAt = [&](int x, int y) {
        return Bitmap->Pixel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)) == t;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TColor c = Bitmap->Pixel(x, y);
            if (c == t)
                continue;
            // Light pixels count only on the image's outline, so a light
            // area shows as its edge.
            if (IsDark(c) || transparentAt(x, y - 1) || transparentAt(x, y + 1) || transparentAt(x - 1, y)
                || transparentAt(x + 1, y))
                result->SetPixel(x, y, clBlack);
        }
    // The shape is saved in the mask because the same bitmap is now refilled as the button face.
    const TMask mask = MonochromeMask(*result);
    Fill(result.get(), clBtnFace);
    // The order matters: a set pixel (3, 4) puts highlight on (4, 5) and shadow on (3, 4). Where a
    // neighbour's shadow falls on a highlight, the shadow must win, so it is drawn last.
    DrawMask(result.get(), mask, 1, 1, clBtnHighlight);
    DrawMask(result.get(), mask, 0, 0, clBtnShadow);
    return result.release();
}

void AddDisabledGlyph(TBitmap* Bitmap)
{
    if (!Bitmap)
        return;
    // Both images are taken before the bitmap is widened and refilled, since the fill wipes the
    // original pixels.
    TOwned<TBitmap> copy = MakeOwned<TBitmap>();
    copy->Assign(Bitmap);
    TOwned<TBitmap> disabled(CreateDisabledGlyph(Bitmap));
    const int w = Bitmap->Width();
    Bitmap->SetWidth(w * 2);
    TCanvas* canvas = Bitmap->Canvas();
    canvas->Brush()->SetColor(Bitmap->TransparentColor());
    canvas->FillRect(Rect(0, 0, Bitmap->Width(), Bitmap->Height()));
    canvas->Draw(0, 0, copy.get());
    // The disabled image starts at the old width: for a 16-pixel image it covers columns 16 to 31.
    canvas->Draw(w, 0, disabled.get());
}
