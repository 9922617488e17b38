#include "host/LibRTTI.h"

namespace {

// The published property of that name, or nullptr when the object is
// absent, the name empty or not published.
const TPropInfo* Find(const TObject* object, const AnsiString& name)
{
    if (!object || name.IsEmpty())
        return nullptr;
    return GetPropInfo(object, name);
}

} // namespace

TMethod GetEventProp(TComponent* component, const AnsiString& name)
{
    return Find(component, name) ? GetMethodProp(component, name) : TMethod{};
}

void SetEventProp(TComponent* component, const AnsiString& name, const TMethod& method)
{
    if (Find(component, name))
        SetMethodProp(component, name, method);
}

AnsiString GetStrPropByName(TObject* object, const AnsiString& name)
{
    return Find(object, name) ? GetStrProp(object, name) : AnsiString();
}

void SetStrPropByName(TComponent* component, const AnsiString& name, const AnsiString& value)
{
    if (Find(component, name))
        SetStrProp(component, name, value);
}

int GetOrdPropByName(TObject* object, const AnsiString& name)
{
    return Find(object, name) ? static_cast<int>(GetOrdProp(object, name)) : 0;
}

void SetOrdPropByName(TComponent* component, const AnsiString& name, int value)
{
    if (Find(component, name))
        SetOrdProp(component, name, value);
}

bool HasProperty(const TObject* object, const AnsiString& name) { return Find(object, name) != nullptr; }

TTypeKind GetPropKind(const TComponent* component, const AnsiString& name)
{
    const TPropInfo* p = Find(component, name);
    return p ? p->Kind() : tkUnknown;
}
