#pragma once
// Automation objects called late-bound by member name, and the ProgID registry
// behind CreateOleObject.
//
// The module never links against the servers it talks to: it creates them by
// ProgID and calls their members by name through Variants of kind
// varDispatch. TAutoObject is the base of every such server here. A class
// lists the members it answers in one table (methods with their arguments,
// property getters and setters); Invoke finds a member without regard to case,
// since callers spell the same member both ways ("WhatIs", "Whatis"), checks
// the argument count, converts the arguments, makes the call and writes
// by-reference arguments back into the caller's Variants.
//
//   class TCounter : public TAutoObject {
//       KW_AUTO_MEMBERS()
//   public:
//       Variant GetSysInfo(const AnsiString& companyID);
//       Variant GETCOUNTER(Variant& name, Variant& params, const Variant& extra);
//   };
//
//   // TCounter.cpp, the member table in one block:
//   const TAutoMemberTable& TCounter::ClassMembers()
//   {
//       static const TAutoMemberTable table = TAutoMembers<TCounter>(TAutoObject::ClassMembers())
//           .Method("GetSysInfo", &TCounter::GetSysInfo)
//           .Method("GETCOUNTER", &TCounter::GETCOUNTER).Optional(1);
//       return table;
//   }
//
//   RegisterOleClass<TCounter>("Demo.Counter");
//   Variant counter = CreateOleObject("Demo.Counter");
//   Variant r = counter.OleFunctionRef("GetCounter", {&name, &params, &extra});
//
// Failures reach the caller as EOleException with the platform's texts and
// codes: an unknown member "Unknown name." (DISP_E_UNKNOWNNAME), a wrong
// argument count "Invalid number of parameters." (DISP_E_BADPARAMCOUNT), an
// argument that does not convert "Type mismatch." (DISP_E_TYPEMISMATCH), a put
// on a read-only property or a method "Member not found."
// (DISP_E_MEMBERNOTFOUND). Any other exception a member raises arrives as an
// EOleException with the same message, code E_UNEXPECTED and the object's
// ProgID as Source, as an exception crossing an automation call does; an
// EOleException passes unchanged.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variants.h"

#include <array>
#include <climits>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

// Status codes of automation calls, as EOleException::ErrorCode carries them.
inline constexpr int E_UNEXPECTED = static_cast<int>(0x8000FFFFu);
inline constexpr int E_NOINTERFACE = static_cast<int>(0x80004002u);
inline constexpr int DISP_E_MEMBERNOTFOUND = static_cast<int>(0x80020003u);
inline constexpr int DISP_E_PARAMNOTFOUND = static_cast<int>(0x80020004u);
inline constexpr int DISP_E_TYPEMISMATCH = static_cast<int>(0x80020005u);
inline constexpr int DISP_E_UNKNOWNNAME = static_cast<int>(0x80020006u);
inline constexpr int DISP_E_BADPARAMCOUNT = static_cast<int>(0x8002000Eu);
inline constexpr int CO_E_CLASSSTRING = static_cast<int>(0x800401F3u);
inline constexpr int MK_E_UNAVAILABLE = static_cast<int>(0x800401E3u);

class TAutoObject;

// The members one class answers, found by name without regard to case. A
// table may have a parent (the base class's table), which is searched after
// the class's own members, so a class can replace a member of its base.
class TAutoMemberTable {
public:
    // Calls one member on self with arguments whose count is already checked.
    using Invoker = std::function<Variant(TAutoObject& self, std::span<Variant> args)>;

    struct Member {
        AnsiString Name; // as declared, for diagnostics
        // A method, or a property's getter; empty for a write-only property.
        Invoker Get;
        // A property's setter (indexes, then the value); empty otherwise.
        Invoker Put;
        bool IsProperty = false;
        // The argument counts Get accepts (method arguments or property
        // indexes); MaxArgs is INT_MAX for a member taking a free list.
        int MinArgs = 0;
        int MaxArgs = 0;
        // The argument count Put takes: the indexes plus the value.
        int PutArgs = 0;
    };

    TAutoMemberTable() = default;
    explicit TAutoMemberTable(const TAutoMemberTable* parent) : m_parent(parent) {}

    // The member of that name here or in a parent; nullptr when none.
    const Member* Find(const AnsiString& name) const;
    // Adds a member; raises EOleException when the table already declares a
    // member of that name (a slip in the table, found at the first call).
    void Add(Member member);

private:
    const TAutoMemberTable* m_parent = nullptr;
    std::unordered_map<std::string, Member> m_members; // keyed by the upper-case name
};

namespace detail {

// Raises the "Type mismatch." failure of an argument that does not convert.
[[noreturn]] void RaiseTypeMismatch();

// What a member's parameter of type P is made from: a Variant parameter uses
// the caller's Variant itself (by reference when P is Variant&); a typed one
// holds the converted value, and a non-const reference to it is written back
// after the call.
template<typename P>
struct AutoArg {
    using Value = std::remove_cvref_t<P>;
    static constexpr bool IsVariant = std::is_same_v<Value, Variant>;
    static constexpr bool WritesBack =
        !IsVariant && std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;

    static Value Convert(const Variant& v)
    {
        try {
            if constexpr (std::is_same_v<Value, AnsiString>)
                return v.AsString();
            else if constexpr (std::is_same_v<Value, WideString>)
                return v.AsWideString();
            else if constexpr (std::is_same_v<Value, bool>)
                return v.AsBoolean();
            else if constexpr (std::is_same_v<Value, int>)
                return v.AsInteger();
            else if constexpr (std::is_same_v<Value, std::int64_t> || std::is_same_v<Value, long long>)
                return static_cast<Value>(v.AsInt64());
            else if constexpr (std::is_same_v<Value, double>)
                return v.AsDouble();
            else if constexpr (std::is_same_v<Value, Currency>)
                return v.AsCurrency();
            else if constexpr (std::is_same_v<Value, TDateTime>)
                return v.AsDateTime();
            else if constexpr (std::is_same_v<Value, std::shared_ptr<IDispatch>>)
                return v.AsDispatch();
            else
                static_assert(sizeof(Value) == 0, "an automation member parameter must be a Variant or a simple type");
        } catch (const EVariantError&) {
            RaiseTypeMismatch();
        }
    }

    explicit AutoArg(Variant& slot) : m_slot(&slot), m_value(Initial(slot)) {}
    decltype(auto) Get()
    {
        if constexpr (IsVariant)
            return static_cast<P>(*m_slot);
        else
            return static_cast<P>(m_value);
    }
    void WriteBack()
    {
        if constexpr (WritesBack)
            *m_slot = Variant(m_value);
    }

    using Held = std::conditional_t<IsVariant, std::tuple<>, Value>;
    static Held Initial(const Variant& slot)
    {
        if constexpr (IsVariant)
            return {};
        else
            return Convert(slot);
    }

    Variant* m_slot;
    [[no_unique_address]] Held m_value;
};

template<typename F>
struct AutoMemberTraits;
template<typename C, typename R, typename... P>
struct AutoMemberTraits<R (C::*)(P...)> {
    using Ret = R;
    using Params = std::tuple<P...>;
    static constexpr int Arity = sizeof...(P);
};
template<typename C, typename R, typename... P>
struct AutoMemberTraits<R (C::*)(P...) const> : AutoMemberTraits<R (C::*)(P...)> {};
template<typename C, typename R, typename... P>
struct AutoMemberTraits<R (C::*)(P...) noexcept> : AutoMemberTraits<R (C::*)(P...)> {};
template<typename C, typename R, typename... P>
struct AutoMemberTraits<R (C::*)(P...) const noexcept> : AutoMemberTraits<R (C::*)(P...)> {};

// A member that takes the argument list as it stands, whatever its length.
template<typename F>
constexpr bool IsFreeListMember()
{
    using Params = typename AutoMemberTraits<F>::Params;
    if constexpr (std::tuple_size_v<Params> != 1)
        return false;
    else
        return std::is_same_v<std::remove_cvref_t<std::tuple_element_t<0, Params>>, std::span<Variant>>;
}

template<typename R, typename Call>
Variant AutoResult(Call&& call)
{
    if constexpr (std::is_void_v<R>) {
        call();
        return Variant();
    } else {
        return Variant(call());
    }
}

template<typename T, typename F, std::size_t... I>
Variant CallAutoMember(F fn, T& self, std::span<Variant> args, std::index_sequence<I...>)
{
    using Traits = AutoMemberTraits<F>;
    constexpr std::size_t N = sizeof...(I);
    // Arguments the caller left out are the platform's "parameter not given".
    std::array<Variant, N> padding;
    std::array<Variant*, N> slots{};
    if constexpr (N > 0) {
        for (std::size_t i = 0; i < N; ++i) {
            if (i < args.size()) {
                slots[i] = &args[i];
            } else {
                padding[i] = EmptyParam();
                slots[i] = &padding[i];
            }
        }
    }
    (void)args;
    // Every argument converts before the call, so a type mismatch is never
    // confused with a failure of the member itself.
    std::tuple<AutoArg<std::tuple_element_t<I, typename Traits::Params>>...> held{*slots[I]...};
    Variant result = AutoResult<typename Traits::Ret>([&] { return (self.*fn)(std::get<I>(held).Get()...); });
    (std::get<I>(held).WriteBack(), ...);
    return result;
}

template<typename T, typename F>
TAutoMemberTable::Invoker MakeAutoInvoker(F fn)
{
    if constexpr (IsFreeListMember<F>()) {
        return [fn](TAutoObject& self, std::span<Variant> args) -> Variant {
            return AutoResult<typename AutoMemberTraits<F>::Ret>(
                [&] { return (static_cast<T&>(self).*fn)(args); });
        };
    } else {
        return [fn](TAutoObject& self, std::span<Variant> args) -> Variant {
            return CallAutoMember<T>(fn, static_cast<T&>(self), args,
                                     std::make_index_sequence<AutoMemberTraits<F>::Arity>());
        };
    }
}

} // namespace detail

// Builds the member table of class T from its member functions. A parameter
// is a Variant (const Variant& or Variant for a value, Variant& for a
// by-reference argument the member may write), or a simple type the argument
// is converted to (AnsiString, WideString, bool, int, std::int64_t, double,
// Currency, TDateTime, std::shared_ptr<IDispatch>), written back when taken by
// non-const reference. A member whose only parameter is std::span<Variant>
// takes the arguments as they come, any number of them. The result is
// anything a Variant can be made from, or void.
template<typename T>
class TAutoMembers {
public:
    explicit TAutoMembers(const TAutoMemberTable& parent) : m_table(&parent) {}

    // A method with as many arguments as fn has parameters.
    template<typename F>
    TAutoMembers& Method(const char* name, F fn)
    {
        TAutoMemberTable::Member m;
        m.Name = name;
        m.Get = detail::MakeAutoInvoker<T>(fn);
        if constexpr (detail::IsFreeListMember<F>()) {
            m.MinArgs = 0;
            m.MaxArgs = INT_MAX;
        } else {
            m.MinArgs = m.MaxArgs = detail::AutoMemberTraits<F>::Arity;
        }
        return Add(std::move(m));
    }
    // The last `count` arguments of the method just declared may be left out;
    // they then arrive as EmptyParam(), so they are best Variant parameters.
    TAutoMembers& Optional(int count)
    {
        if (!m_hasPending || m_pending.IsProperty || m_pending.MaxArgs == INT_MAX || count < 0 ||
            count > m_pending.MaxArgs)
            throw EOleException("Optional arguments need a method with at least that many parameters");
        m_pending.MinArgs = m_pending.MaxArgs - count;
        return *this;
    }
    // A property read by getter and written by setter. The getter's parameters
    // are the property's indexes (none for a plain property); the setter takes
    // the same indexes and then the value.
    template<typename G, typename S>
    TAutoMembers& Property(const char* name, G getter, S setter)
    {
        TAutoMemberTable::Member m = PropertyMember(name);
        m.Get = detail::MakeAutoInvoker<T>(getter);
        m.MinArgs = m.MaxArgs = detail::AutoMemberTraits<G>::Arity;
        m.Put = detail::MakeAutoInvoker<T>(setter);
        m.PutArgs = detail::AutoMemberTraits<S>::Arity;
        return Add(std::move(m));
    }
    template<typename G>
    TAutoMembers& ReadOnly(const char* name, G getter)
    {
        TAutoMemberTable::Member m = PropertyMember(name);
        m.Get = detail::MakeAutoInvoker<T>(getter);
        m.MinArgs = m.MaxArgs = detail::AutoMemberTraits<G>::Arity;
        return Add(std::move(m));
    }
    template<typename S>
    TAutoMembers& WriteOnly(const char* name, S setter)
    {
        TAutoMemberTable::Member m = PropertyMember(name);
        m.Put = detail::MakeAutoInvoker<T>(setter);
        m.PutArgs = detail::AutoMemberTraits<S>::Arity;
        return Add(std::move(m));
    }

    operator TAutoMemberTable() { return Finish(); }
    TAutoMemberTable Finish()
    {
        Flush();
        return std::move(m_table);
    }

private:
    static TAutoMemberTable::Member PropertyMember(const char* name)
    {
        TAutoMemberTable::Member m;
        m.Name = name;
        m.IsProperty = true;
        return m;
    }
    TAutoMembers& Add(TAutoMemberTable::Member m)
    {
        Flush();
        m_pending = std::move(m);
        m_hasPending = true;
        return *this;
    }
    void Flush()
    {
        if (m_hasPending)
            m_table.Add(std::move(m_pending));
        m_hasPending = false;
    }

    TAutoMemberTable m_table;
    TAutoMemberTable::Member m_pending;
    bool m_hasPending = false;
};

// Declares the member table of an automation class: the class defines
// ClassMembers() in its .cpp, and Members() answers it.
#define KW_AUTO_MEMBERS()                                                          \
public:                                                                            \
    static const TAutoMemberTable& ClassMembers();                                 \
    const TAutoMemberTable& Members() const override { return ClassMembers(); }   \
                                                                                   \
private:

// The base of every automation object made here: reference counted
// (objects are held by shared_ptr and live as Variants of kind varDispatch),
// and dispatching calls through the class's member table.
class TAutoObject : public IDispatch, public std::enable_shared_from_this<TAutoObject> {
public:
    TAutoObject() = default;
    TAutoObject(const TAutoObject&) = delete;
    TAutoObject& operator=(const TAutoObject&) = delete;
    ~TAutoObject() override = default;

    Variant Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args) override;

    // The members this class answers (none in the base).
    static const TAutoMemberTable& ClassMembers();
    virtual const TAutoMemberTable& Members() const { return ClassMembers(); }

    // The ProgID the object was created by ("" when made directly); the
    // Source of the failures it reports.
    const AnsiString& ProgID() const { return m_progID; }
    void SetProgID(const AnsiString& progID) { m_progID = progID; }

    // Override points
    // Runs once the object is complete and owned by its shared_ptr (the
    // platform's TAutoObject.Initialize), so it may hand out itself.
    virtual void Initialize() {}

private:
    AnsiString m_progID;
};

// Makes an automation object and runs its Initialize.
template<typename T, typename... A>
    requires std::is_base_of_v<TAutoObject, T>
std::shared_ptr<T> CreateAutoObject(A&&... args)
{
    auto object = std::make_shared<T>(std::forward<A>(args)...);
    object->Initialize();
    return object;
}

// The ProgID registry

// Makes a new automation object for a ProgID.
using TOleClassFactory = std::function<std::shared_ptr<IDispatch>()>;

// Registers (or replaces) the factory of a ProgID; ProgIDs are matched without
// regard to case. A library registers its classes from its init function, or
// at load time through a file-scope TOleClassRegistration.
void RegisterOleClass(const AnsiString& progID, TOleClassFactory factory);
template<typename T>
    requires std::is_base_of_v<TAutoObject, T>
void RegisterOleClass(const AnsiString& progID)
{
    RegisterOleClass(progID, [] { return std::shared_ptr<IDispatch>(CreateAutoObject<T>()); });
}
// Answers whether there was a registration to remove.
bool UnregisterOleClass(const AnsiString& progID);
bool IsOleClassRegistered(const AnsiString& progID);

// A new object of the ProgID as a varDispatch Variant. An unknown ProgID
// raises EOleException "Invalid class string" (CO_E_CLASSSTRING); what the
// factory raises passes to the caller.
Variant CreateOleObject(const AnsiString& progID);

// The running objects: an object made available under its ProgID, which
// GetActiveOleObject answers instead of making a new one. An object is held
// until it is revoked. GetActiveOleObject raises "Operation unavailable"
// (MK_E_UNAVAILABLE) when a registered class has no running object, and
// "Invalid class string" when the ProgID is not known at all.
void RegisterActiveObject(const AnsiString& progID, std::shared_ptr<IDispatch> object);
bool RevokeActiveObject(const AnsiString& progID);
Variant GetActiveOleObject(const AnsiString& progID);

// Registers a factory for its lifetime: at file scope that is load time to
// exit; in a test, the test's scope. At file scope in a static library it
// runs only when the linker keeps that file, so a library whose classes must
// always be there registers them from its init function instead.
//
//   static const TOleClassRegistration reg("BRENNIX.Class1", [] { return MakeServer(); });
class TOleClassRegistration {
public:
    TOleClassRegistration(const AnsiString& progID, TOleClassFactory factory);
    ~TOleClassRegistration();
    TOleClassRegistration(const TOleClassRegistration&) = delete;
    TOleClassRegistration& operator=(const TOleClassRegistration&) = delete;

private:
    AnsiString m_progID;
};
