#include "platform/rtl/Classes.h"

#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

bool SameTextAscii(const AnsiString& a, const AnsiString& b)
{
    if (a.Length() != b.Length())
        return false;
    for (int i = 1; i <= a.Length(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

std::mutex g_classMutex;
std::map<AnsiString, TClass>& ClassRegistry()
{
    static std::map<AnsiString, TClass> registry;
    return registry;
}

} // namespace

// TMetaClass

TMetaClass::TMetaClass(const char* name, TClass parent, Constructor construct, PropertyDeclarer declare)
    : m_name(name), m_parent(parent), m_construct(construct), m_declare(declare)
{
}

bool TMetaClass::InheritsFrom(TClass other) const
{
    if (!other)
        return false;
    for (TClass c = this; c; c = c->m_parent)
        if (c == other)
            return true;
    for (TClass c = this; c; c = c->m_parent)
        if (c->Is(other))
            return true;
    return false;
}

bool TMetaClass::Is(TClass other) const
{
    // A module library that keeps its symbols to itself holds its own copy
    // of a class's metaclass (StaticClass is inline), so the same class can
    // be met under two addresses: class names are unique, and decide.
    return other && (this == other || m_name == other->m_name);
}

TObject* TMetaClass::NewInstance() const
{
    return m_construct ? m_construct() : nullptr;
}

const std::vector<TPropInfo>& TMetaClass::OwnProperties() const
{
    // Declared on first use, so the order in which classes are initialised
    // at load time does not matter. The list lives as long as the process.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!m_props) {
        auto* props = new std::vector<TPropInfo>();
        if (m_declare) {
            TPropertyRegistrar r(this, *props);
            m_declare(r);
        }
        m_props = props;
    }
    return *m_props;
}

const TPropInfo* TMetaClass::FindProperty(const AnsiString& name) const
{
    for (TClass c = this; c; c = c->m_parent)
        for (const TPropInfo& p : c->OwnProperties())
            if (SameTextAscii(p.Name, name))
                return &p;
    return nullptr;
}

std::vector<const TPropInfo*> TMetaClass::Properties() const
{
    std::vector<const TPropInfo*> out;
    std::vector<TClass> chain;
    for (TClass c = this; c; c = c->m_parent)
        chain.push_back(c);
    // Base classes first, as the platform lists them; an override by name
    // in a descendant replaces the base's entry.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const TPropInfo& p : (*it)->OwnProperties()) {
            auto same = std::find_if(out.begin(), out.end(), [&](const TPropInfo* q) { return SameTextAscii(q->Name, p.Name); });
            if (same != out.end())
                *same = &p;
            else
                out.push_back(&p);
        }
    }
    return out;
}

// TObject

TClass TObject::StaticClass()
{
    static const TMetaClass meta("TObject", nullptr, nullptr, nullptr);
    return &meta;
}

bool TObject::ClassNameIs(const AnsiString& name) const
{
    return SameTextAscii(ClassName(), name);
}

void TObject::Free()
{
    BeforeDestruction();
    Destroy();
    delete this;
}

void TObject::FreeAfterFailedCreate()
{
    try {
        Destroy();
    } catch (...) {
        // The failure of Create is the one that matters.
    }
    delete this;
}

// Class registry

void RegisterClass(TClass cls)
{
    std::lock_guard lock(g_classMutex);
    ClassRegistry()[cls->ClassName().UpperCase()] = cls;
}

void UnRegisterClass(TClass cls)
{
    std::lock_guard lock(g_classMutex);
    auto& reg = ClassRegistry();
    auto it = reg.find(cls->ClassName().UpperCase());
    if (it != reg.end() && it->second == cls)
        reg.erase(it);
}

TClass GetClass(const AnsiString& name)
{
    std::lock_guard lock(g_classMutex);
    auto& reg = ClassRegistry();
    auto it = reg.find(name.UpperCase());
    return it == reg.end() ? nullptr : it->second;
}

TClass FindClass(const AnsiString& name)
{
    TClass cls = GetClass(name);
    if (!cls)
        throw EClassNotFound("Class " + name + " not found");
    return cls;
}

// TPersistent

void TPersistent::Assign(TPersistent* source)
{
    if (!source)
        AssignError(nullptr);
    source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest)
{
    dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const
{
    AnsiString sourceName = source ? source->ClassName() : AnsiString("nil");
    throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

AnsiString TPersistent::GetNamePath() const
{
    return ClassName();
}

// TComponent

bool IsValidIdent(const AnsiString& name)
{
    if (name.IsEmpty())
        return false;
    for (int i = 1; i <= name.Length(); ++i) {
        char c = name[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!(alpha || (i > 1 && digit)))
            return false;
    }
    return true;
}

void TComponent::Create(TComponent* owner)
{
    if (owner)
        owner->InsertComponent(this);
}

void TComponent::BeforeDestruction()
{
    if (!m_state.Contains(csDestroying))
        m_state << csDestroying;
}

void TComponent::Destroy()
{
    m_state << csDestroying;
    // Those who asked are told first, while this component is still whole.
    while (!m_freeNotifies.empty()) {
        TComponent* other = m_freeNotifies.back();
        m_freeNotifies.pop_back();
        other->RemoveNotification(this);
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    if (m_owner)
        m_owner->RemoveComponent(this);
    inherited::Destroy();
}

TComponent* TComponent::Components(int index) const
{
    if (index < 0 || index >= ComponentCount())
        throw EListError(Format(SListIndexError, {index}));
    return m_components[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const
{
    if (!m_owner)
        return -1;
    const auto& list = m_owner->m_components;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::InsertComponent(TComponent* component)
{
    ValidateRename(component, AnsiString(), component->m_name);
    Insert(component);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    Notification(component, opRemove);
    Remove(component);
}

void TComponent::Insert(TComponent* component)
{
    m_components.push_back(component);
    component->m_owner = this;
}

void TComponent::Remove(TComponent* component)
{
    auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it != m_components.end())
        m_components.erase(it);
    component->m_owner = nullptr;
}

void TComponent::DestroyComponents()
{
    // Last created is freed first, as the platform does; each one removes
    // itself from the list while it is freed.
    // Siblings hear of it only when the component asked for notifications.
    while (!m_components.empty()) {
        TComponent* c = m_components.back();
        if (c->m_state.Contains(csFreeNotification))
            RemoveComponent(c);
        else
            Remove(c);
        c->Free();
    }
}

TComponent* TComponent::FindComponent(const AnsiString& name) const
{
    if (name.IsEmpty())
        return nullptr;
    for (TComponent* c : m_components)
        if (SameTextAscii(c->m_name, name))
            return c;
    return nullptr;
}

void TComponent::ValidateRename(TComponent* component, const AnsiString& currentName, const AnsiString& newName)
{
    if (component && !newName.IsEmpty() && !SameTextAscii(currentName, newName)) {
        TComponent* clash = FindComponent(newName);
        if (clash && clash != component)
            throw EComponentError("A component named " + newName + " already exists");
    }
}

void TComponent::SetName(const AnsiString& name)
{
    if (m_name == name)
        return;
    if (!name.IsEmpty() && !IsValidIdent(name))
        throw EComponentError("''" + name + "'' is not a valid component name");
    if (m_owner)
        m_owner->ValidateRename(this, m_name, name);
    else
        ValidateRename(nullptr, m_name, name);
    ChangeName(name);
}

void TComponent::BeginLoading()
{
    m_state << csLoading << csReading;
    for (TComponent* c : m_components)
        c->BeginLoading();
}

void TComponent::EndLoading()
{
    for (TComponent* c : m_components)
        c->EndLoading();
    m_state >> csReading;
    if (m_state.Contains(csLoading))
        Loaded();
}

void TComponent::Loaded()
{
    m_state >> csLoading;
}

void TComponent::SetComponentState(TComponentStateItem item, bool on)
{
    if (on)
        m_state << item;
    else
        m_state >> item;
}

void TComponent::FreeNotification(TComponent* component)
{
    if (!component || component == this)
        return;
    // Both sides keep a link, so whichever goes first tells the other.
    if (std::find(m_freeNotifies.begin(), m_freeNotifies.end(), component) == m_freeNotifies.end())
        m_freeNotifies.push_back(component);
    if (std::find(component->m_freeNotifies.begin(), component->m_freeNotifies.end(), this) == component->m_freeNotifies.end())
        component->m_freeNotifies.push_back(this);
    m_state << csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    if (!component)
        return;
    RemoveNotification(component);
    component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component)
{
    auto it = std::find(m_freeNotifies.begin(), m_freeNotifies.end(), component);
    if (it != m_freeNotifies.end())
        m_freeNotifies.erase(it);
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove && component)
        RemoveFreeNotification(component);
    // Passed on to everything this component owns, last first.
    for (std::size_t i = m_components.size(); i-- > 0;) {
        if (i < m_components.size())
            m_components[i]->Notification(component, operation);
    }
}

AnsiString TComponent::GetNamePath() const
{
    return m_name;
}

void TComponent::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TComponent>()
        .String("Name", &TComponent::Name, &TComponent::SetName)
        .Integer("Tag", &TComponent::Tag, &TComponent::SetTag)
        .Default(0);
}
