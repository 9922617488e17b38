#pragma once
// Published properties by name, for code that knows a component only by its
// class: the forms read a control's DataField, colour it, swap its events,
// without knowing whether it is an edit, a combo box or a grid.
//
// Unlike the platform's GetStrProp and friends these never raise for what is
// not there: an absent object, an empty name or a name the object does not
// publish reads as the empty value and is ignored when set. Names ignore
// letter case.
//
//   if (HasProperty(control, "DataField") && SameText(GetStrPropByName(control, "DataField"), "TA001"))
//       SetOrdPropByName(control, "Color", clYellow);

#include "platform/rtl/TypInfo.h"

class TComponent;

// Events. An absent event reads as an empty reference.
TMethod GetEventProp(TComponent* component, const AnsiString& name);
void SetEventProp(TComponent* component, const AnsiString& name, const TMethod& method);

// Texts ("" when absent) and ordinals (integers, enumerations, Booleans,
// colours; 0 when absent). A property of another kind, or one without a
// setter, still raises as the platform does: that is a mistake of the
// caller, not an absent property.
AnsiString GetStrPropByName(TObject* object, const AnsiString& name);
void SetStrPropByName(TComponent* component, const AnsiString& name, const AnsiString& value);
int GetOrdPropByName(TObject* object, const AnsiString& name);
void SetOrdPropByName(TComponent* component, const AnsiString& name, int value);

bool HasProperty(const TObject* object, const AnsiString& name);
// The property's type kind; tkUnknown when absent.
TTypeKind GetPropKind(const TComponent* component, const AnsiString& name);

// The same four operations under the names older units call them by.
inline AnsiString GetStrPropValue(TObject* object, const AnsiString& name) { return GetStrPropByName(object, name); }
inline int GetOrdPropValue(TObject* object, const AnsiString& name) { return GetOrdPropByName(object, name); }
inline void SetStrPropValue(TComponent* component, const AnsiString& name, const AnsiString& value)
{
    SetStrPropByName(component, name, value);
}
inline void SetOrdPropValue(TComponent* component, const AnsiString& name, int value)
{
    SetOrdPropByName(component, name, value);
}
