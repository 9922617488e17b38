#pragma once
// Message dialogs: MessageDlg, ShowMessage and the dialog form behind them.
//
// Every one is answered through the dialog service (DialogService.h): in
// tests by the script, with a display by a real user in a real window.
//
//   if (MessageDlg(GB("是否保存?"), mtConfirmation, {mbYes, mbNo}, 0) == mrYes) ...

#include "platform/ui/core/Controls.h"

class TForm;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// Shows the message with the type's caption, icon and buttons; answers the
// modal result of the button chosen (mrYes, mrOk, ...).
int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);
// An information box with one OK button, captioned with the application title.
void ShowMessage(const AnsiString& msg);

// The dialog MessageDlg shows: a form with the icon of the type, the text
// and a row of buttons named "Yes", "No", "OK", "Cancel", ...; the text is a
// graphic control named "Message". The default button is OK, else Yes,
// else the first; the cancel button (Escape) is Cancel, else No, else OK.
// The caller frees the form.
TForm* CreateMessageDialog(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons);
// The same with a chosen default button (a message box's MB_DEFBUTTONn): it
// is drawn as the default, takes Enter and has the focus first. One that is
// not among the buttons leaves the usual default.
TForm* CreateMessageDialog(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton);

// The interface language of the platform's own texts (its resource
// strings): the interface code page's (InterfaceCodePage), 936 Simplified
// and 950 Traditional Chinese, any other English. Its texts are in that
// code page.
enum class TUILanguage { English, SimplifiedChinese, TraditionalChinese };
TUILanguage UILanguage();
// A message dialog button's caption in the language: "&Yes", "是(&Y)", ...
AnsiString MsgDlgButtonCaption(TMsgDlgBtn button, TUILanguage language = UILanguage());

// The button MessageDlg makes the default one.
TMsgDlgBtn DefaultMsgDlgButton(TMsgDlgButtons buttons);
// The caption of a dialog type in the interface language ("Warning", "警告",
// ...; mtCustom: the application title).
AnsiString MsgDlgCaption(TMsgDlgType type);
