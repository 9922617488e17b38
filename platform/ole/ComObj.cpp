#include "platform/ole/ComObj.h"

#include <exception>
#include <mutex>

namespace {

// Member names and ProgIDs are ASCII identifiers; the platform compares them
// without regard to the case of their letters.
std::string Key(const AnsiString& name)
{
    return name.UpperCase().str();
}

[[noreturn]] void RaiseOle(const char* message, int code, const AnsiString& source)
{
    throw EOleException(message, code, source);
}

void CheckCount(std::size_t given, int minArgs, int maxArgs, const AnsiString& source)
{
    if (given < static_cast<std::size_t>(minArgs) || given > static_cast<std::size_t>(maxArgs))
        RaiseOle("Invalid number of parameters.", DISP_E_BADPARAMCOUNT, source);
}

} // namespace

// TAutoMemberTable

const TAutoMemberTable::Member* TAutoMemberTable::Find(const AnsiString& name) const
{
    std::string key = Key(name);
    for (const TAutoMemberTable* table = this; table; table = table->m_parent) {
        auto it = table->m_members.find(key);
        if (it != table->m_members.end())
            return &it->second;
    }
    return nullptr;
}

void TAutoMemberTable::Add(Member member)
{
    std::string key = Key(member.Name);
    if (m_members.contains(key))
        throw EOleException("Automation member '" + member.Name + "' is declared twice");
    m_members.emplace(std::move(key), std::move(member));
}

void detail::RaiseTypeMismatch()
{
    throw EOleException("Type mismatch.", DISP_E_TYPEMISMATCH);
}

// TAutoObject

const TAutoMemberTable& TAutoObject::ClassMembers()
{
    static const TAutoMemberTable table;
    return table;
}

Variant TAutoObject::Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args)
{
    const TAutoMemberTable::Member* member = Members().Find(name);
    if (!member)
        RaiseOle("Unknown name.", DISP_E_UNKNOWNNAME, m_progID);

    // Late-bound calls reach a property's value and a method the same way
    // (the platform asks for "method or property get" alike); only a put
    // needs a property with a setter.
    const TAutoMemberTable::Invoker* call = nullptr;
    if (kind == DispatchKind::PropertyPut) {
        if (!member->Put)
            RaiseOle("Member not found.", DISP_E_MEMBERNOTFOUND, m_progID);
        CheckCount(args.size(), member->PutArgs, member->PutArgs, m_progID);
        call = &member->Put;
    } else {
        if (!member->Get)
            RaiseOle("Member not found.", DISP_E_MEMBERNOTFOUND, m_progID);
        CheckCount(args.size(), member->MinArgs, member->MaxArgs, m_progID);
        call = &member->Get;
    }

    // Keeps the object alive through the call even if the member drops the
    // last reference the caller's side held.
    std::shared_ptr<TAutoObject> self = weak_from_this().lock();
    try {
        return (*call)(*this, args);
    } catch (const EOleException& e) {
        if (!e.Source.IsEmpty() || m_progID.IsEmpty())
            throw;
        throw EOleException(e.Message(), e.ErrorCode, m_progID, e.HelpFile);
    } catch (const Exception& e) {
        throw EOleException(e.Message(), E_UNEXPECTED, m_progID);
    } catch (const std::exception& e) {
        throw EOleException(e.what(), E_UNEXPECTED, m_progID);
    }
}

// The ProgID registry

namespace {

struct OleRegistry {
    std::mutex Lock;
    std::unordered_map<std::string, TOleClassFactory> Classes;
    std::unordered_map<std::string, std::shared_ptr<IDispatch>> Active;
};

OleRegistry& Registry()
{
    static OleRegistry registry;
    return registry;
}

// Sets or takes out a ProgID's entry in one of the registry's maps; what an
// entry held before (a factory's captures, a running object) ends outside the
// lock, since its end may call back here.
template<typename Map>
void Put(Map& map, const AnsiString& progID, typename Map::mapped_type value)
{
    {
        std::lock_guard lock(Registry().Lock);
        std::swap(map[Key(progID)], value);
    }
}

template<typename Map>
bool Remove(Map& map, const AnsiString& progID)
{
    typename Map::mapped_type released;
    {
        std::lock_guard lock(Registry().Lock);
        auto it = map.find(Key(progID));
        if (it == map.end())
            return false;
        released = std::move(it->second);
        map.erase(it);
    }
    return true;
}

[[noreturn]] void RaiseClassString()
{
    throw EOleException("Invalid class string", CO_E_CLASSSTRING);
}

} // namespace

void RegisterOleClass(const AnsiString& progID, TOleClassFactory factory)
{
    Put(Registry().Classes, progID, std::move(factory));
}

bool UnregisterOleClass(const AnsiString& progID)
{
    return Remove(Registry().Classes, progID);
}

bool IsOleClassRegistered(const AnsiString& progID)
{
    OleRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    return r.Classes.contains(Key(progID));
}

Variant CreateOleObject(const AnsiString& progID)
{
    TOleClassFactory factory;
    {
        OleRegistry& r = Registry();
        std::lock_guard lock(r.Lock);
        auto it = r.Classes.find(Key(progID));
        if (it == r.Classes.end() || !it->second)
            RaiseClassString();
        factory = it->second;
    }
    // Outside the lock: a factory may create the objects it depends on.
    std::shared_ptr<IDispatch> object = factory();
    if (!object)
        throw EOleException("No such interface supported", E_NOINTERFACE, progID);
    if (auto* automation = dynamic_cast<TAutoObject*>(object.get()); automation && automation->ProgID().IsEmpty())
        automation->SetProgID(progID);
    return Variant(std::move(object));
}

void RegisterActiveObject(const AnsiString& progID, std::shared_ptr<IDispatch> object)
{
    if (!object) {
        RevokeActiveObject(progID);
        return;
    }
    Put(Registry().Active, progID, std::move(object));
}

bool RevokeActiveObject(const AnsiString& progID)
{
    return Remove(Registry().Active, progID);
}

Variant GetActiveOleObject(const AnsiString& progID)
{
    OleRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    std::string key = Key(progID);
    auto it = r.Active.find(key);
    if (it != r.Active.end())
        return Variant(it->second);
    if (!r.Classes.contains(key))
        RaiseClassString();
    throw EOleException("Operation unavailable", MK_E_UNAVAILABLE, progID);
}

// TOleClassRegistration

TOleClassRegistration::TOleClassRegistration(const AnsiString& progID, TOleClassFactory factory) : m_progID(progID)
{
    RegisterOleClass(progID, std::move(factory));
}

TOleClassRegistration::~TOleClassRegistration()
{
    UnregisterOleClass(m_progID);
}
