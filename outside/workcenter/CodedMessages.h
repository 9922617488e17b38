#pragma once
// Coded messages: a kind letter and a code, whose text the application
// server's message table holds in the user's language. The text is filled
// in with the arguments and shown as a message box of the kind's type and
// buttons; the answer is the modal result of the button pressed.
//
//   kind  text of  type          buttons
//   E     E        error         OK
//   W, C  W, C     warning       OK, Cancel
//   D     D        warning       Yes, No, Cancel
//   I     I        information   OK
//   Q     Q        confirmation  OK, Cancel
//   T     E        error         Yes, No, Cancel, Yes to all; "是否继续?" on a last line
//   other itself   custom        OK
//
//   int answer = ShowCodedMessage(session, "W", "000004", VarArrayOf({GB("员工")}));

#include "outside/workcenter/Forward.h"

#include "platform/ui/core/Dialogs.h"
#include "platform/rtl/Variants.h"

namespace workcenter {

struct TCodedMessageKind {
    AnsiString TextKind; // the kind whose text is shown
    TMsgDlgType Type = mtCustom;
    TMsgDlgButtons Buttons;
};

// How a kind letter (compared exactly, upper case) is shown.
TCodedMessageKind CodedMessageKind(const AnsiString& kind);

// The text to show: the message's text and one blank, formatted with the
// arguments (an array, one value, or unassigned for none); for "T" the
// question on a last line. A text with more placeholders than arguments
// raises EConvertError.
AnsiString CodedMessageText(TWorkCenterSession& session, const AnsiString& kind, const AnsiString& code,
    const Variant& args);

// Shows the message and answers the modal result (mrOk, mrCancel, ...).
int ShowCodedMessage(TWorkCenterSession& session, const AnsiString& kind, const AnsiString& code,
    const Variant& args);

} // namespace workcenter
