#pragma once
// Method references: the events of components.
//
// An event is a reference to a method of some object (the original's
// "procedure of object"): it can be stored, compared, saved, cleared,
// chained and put back, and it can be handed around untyped (TMethod) by the
// property system. Two references are equal when they call the same method
// on the same object.
//
//   btnOk->OnClick = MakeEvent(this, &TfrmMain::btnOkClick);
//   TNotifyEvent saved = ds->AfterOpen;   // save
//   ds->AfterOpen = nullptr;              // switch off
//   ds->AfterOpen = saved;                // and back on
//   if (ds->AfterOpen) ds->AfterOpen(ds); // call when assigned
//
// A lambda can be bound too (MakeEvent(fn)); each binding is its own
// identity, so it equals only its copies.

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>

class TObject;

// The untyped form of any method reference: the object, the method's
// identity and the trampoline that calls it. The property system reads and
// writes events as TMethod; Signature tells which event type it came from.
struct TMethod {
    using CodeBytes = std::array<unsigned char, 2 * sizeof(void*)>;

    void* Data = nullptr;                    // the object the method is called on
    CodeBytes Code{};                        // the member-function pointer's bytes, or a lambda's id
    void* Invoker = nullptr;                 // the typed trampoline
    std::shared_ptr<void> Holder;            // keeps a bound lambda alive
    const std::type_info* Signature = nullptr;

    bool Assigned() const { return Invoker != nullptr; }
    // Same method on the same object.
    friend bool operator==(const TMethod& a, const TMethod& b)
    {
        return a.Invoker == b.Invoker && a.Data == b.Data && a.Code == b.Code;
    }
    // Same method, whatever the object (the original's comparison of @Event).
    bool SameCode(const TMethod& other) const { return Invoker == other.Invoker && Code == other.Code; }
};

template<typename Signature>
class TEvent;

template<typename R, typename... A>
class TEvent<R(A...)> {
public:
    using Trampoline = R (*)(const TMethod&, A...);

    TEvent() = default;
    TEvent(std::nullptr_t) {}
    // From the untyped form; a method of another signature gives an empty event.
    explicit TEvent(const TMethod& m)
    {
        if (m.Assigned() && m.Signature && *m.Signature == typeid(R(A...)))
            m_method = m;
    }

    template<typename C, typename M>
    static TEvent Bind(C* object, M method)
    {
        static_assert(std::is_member_function_pointer_v<M>);
        TEvent e;
        e.m_method.Data = static_cast<void*>(object);
        static_assert(sizeof(M) <= sizeof(TMethod::CodeBytes));
        std::memcpy(e.m_method.Code.data(), &method, sizeof(M));
        e.m_method.Invoker = reinterpret_cast<void*>(&CallMember<C, M>);
        e.m_method.Signature = &typeid(R(A...));
        return e;
    }

    template<typename F>
    static TEvent Bind(F&& fn)
    {
        using Fn = std::decay_t<F>;
        TEvent e;
        auto holder = std::make_shared<Fn>(std::forward<F>(fn));
        void* id = holder.get();
        std::memcpy(e.m_method.Code.data(), &id, sizeof(id));
        e.m_method.Holder = std::move(holder);
        e.m_method.Invoker = reinterpret_cast<void*>(&CallFunctor<Fn>);
        e.m_method.Signature = &typeid(R(A...));
        return e;
    }

    explicit operator bool() const { return m_method.Assigned(); }
    bool Assigned() const { return m_method.Assigned(); }
    void Clear() { m_method = TMethod{}; }
    TEvent& operator=(std::nullptr_t)
    {
        Clear();
        return *this;
    }

    R operator()(A... args) const
    {
        return reinterpret_cast<Trampoline>(m_method.Invoker)(m_method, std::forward<A>(args)...);
    }

    const TMethod& Method() const { return m_method; }
    // The object the method is bound to (nullptr for a lambda).
    void* Data() const { return m_method.Data; }

    friend bool operator==(const TEvent& a, const TEvent& b) { return a.m_method == b.m_method; }
    friend bool operator==(const TEvent& a, std::nullptr_t) { return !a.Assigned(); }

private:
    template<typename C, typename M>
    static R CallMember(const TMethod& m, A... args)
    {
        M method;
        std::memcpy(&method, m.Code.data(), sizeof(M));
        return (static_cast<C*>(m.Data)->*method)(std::forward<A>(args)...);
    }

    template<typename Fn>
    static R CallFunctor(const TMethod& m, A... args)
    {
        return (*static_cast<Fn*>(m.Holder.get()))(std::forward<A>(args)...);
    }

    TMethod m_method;
};

// Binds a method of an object to an event of the matching type.
template<typename Obj, typename C, typename R, typename... A>
TEvent<R(A...)> MakeEvent(Obj* object, R (C::*method)(A...))
{
    return TEvent<R(A...)>::Bind(static_cast<C*>(object), method);
}

// Binds a function object; it equals only its own copies.
template<typename Signature, typename F>
TEvent<Signature> MakeEvent(F&& fn)
{
    return TEvent<Signature>::Bind(std::forward<F>(fn));
}

using TNotifyEvent = TEvent<void(TObject* Sender)>;
