#pragma once
// The message centre's receiver: the host's main-menu window, of window
// class "QVZ_Halvern_MainMenu". A program hands it a document as a message
// to send with WM_COPYDATA, the text
//
//   "PXTL:" program name "$$" HTML holding <A href="pxtl://Korvel/<company>/<program>/query/<condition>">...</A>
//
// where <condition> is the document's key condition, the form's own
// "QMSTA.TA001 = '3401' and QMSTA.TA002 = '20240001' and ...", in the
// attribute with "&" and '"' escaped. The window keeps each link it
// accepted and shows it on demand. It accepts a text only from a window of
// this process (the sender's handle travels in WParam), and only a
// condition of key terms, each a field, " = " and one literal: it reads
// the fields and values out of it, and a text holding anything else (an
// "or", a sub-query, a broken literal) is refused, never resolved.
//
//   auto* menu = New<TfrmMainMenu>(nullptr);
//   HWND target = FindWindow(kMainMenuWindowClass, nullptr);   // menu->Handle()
//   ... SendMessage(target, WM_COPYDATA, form->Handle(), reinterpret_cast<LPARAM>(&data)) ...
//   menu->Links().back().KeyValues                               // {"3401", "20240001", ...}

#include "platform/ui/core/Forms.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <vector>

namespace workcenter {

inline constexpr const char* kMainMenuWindowClass = "QVZ_Halvern_MainMenu";

// One document handed to the message centre.
struct TMessageLink {
    AnsiString ProgramName;
    AnsiString CompanyID;
    AnsiString ProgramID;
    // The key condition as sent, and the fields and values read from it,
    // term by term.
    AnsiString Condition;
    std::vector<AnsiString> KeyFields;
    std::vector<AnsiString> KeyValues;
    // Everything after "$$", as the sender wrote it.
    AnsiString Html;
};

// Reads a message-centre text; false when it is not one.
bool ParseMessageLink(const AnsiString& text, TMessageLink& link);

class TfrmMainMenu : public TForm {
    KW_CLASS(TfrmMainMenu, TForm)
public:
    void Create(TComponent* owner) override;
    AnsiString WindowClassName() const override { return kMainMenuWindowClass; }
    void WndProc(TMessage& message) override;

    const std::vector<TMessageLink>& Links() const { return m_links; }
    // The link as the user reads it: program, company and key values.
    static AnsiString LinkText(const TMessageLink& link);
    // Shows the link of that index in a message box.
    void ShowLink(int index) const;

    // The last link accepted, as LinkText writes it.
    TLabel* lblLink = nullptr;

private:
    std::vector<TMessageLink> m_links;
};

} // namespace workcenter
