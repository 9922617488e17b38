#pragma once
// Scope guards: the one way this code base undoes a temporary change when a
// scope ends, whether it ends normally or by an exception. They replace the
// try/catch(...)-undo-rethrow blocks and the matched New/Free pairs of locals.
//
//   TRestore busy(m_rebuilding, true);        // sets it now, puts the old value back
//   TUpdateGuard update(*items);              // BeginUpdate now, EndUpdate at scope end
//   TControlsDisabled quiet(*dataSet);        // DisableControls / EnableControls
//   TOwned<TStringList> list = MakeOwned<TStringList>();   // Free()d at scope end
//   TScopeExit undo([&] { ed->SetModified(true); });   // any other undo step
//   undo.Dismiss();                           // ...kept only when the work failed
//
// An undo step that throws on a normal exit passes its exception on, as a
// finally block would; one that throws while another exception is already on
// its way is dropped so that the first one reaches the caller (two at once
// would end the process).

#include "platform/rtl/Classes.h"

#include <exception>
#include <memory>
#include <utility>

namespace detail {
// Runs an undo step at the end of a scope entered with `uncaught` exceptions
// in flight.
template<typename F>
void RunUndo(F&& undo, int uncaught)
{
    if (std::uncaught_exceptions() <= uncaught) {
        undo();
        return;
    }
    try {
        undo();
    } catch (...) {
    }
}
}

// Runs a function when the scope ends, unless dismissed first.
template<typename F>
class [[nodiscard]] TScopeExit {
public:
    explicit TScopeExit(F f) : m_f(std::move(f)) {}
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;
    ~TScopeExit() noexcept(false)
    {
        if (m_armed)
            detail::RunUndo(m_f, m_uncaught);
    }
    void Dismiss() { m_armed = false; }

private:
    F m_f;
    int m_uncaught = std::uncaught_exceptions();
    bool m_armed = true;
};

// Gives a variable a value for the scope and puts the old one back after.
template<typename T>
class [[nodiscard]] TRestore {
public:
    explicit TRestore(T& place) : m_place(place), m_old(place) {}
    TRestore(T& place, T value) : m_place(place), m_old(place) { m_place = std::move(value); }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;
    ~TRestore() { m_place = std::move(m_old); }
    const T& OldValue() const { return m_old; }

private:
    T& m_place;
    T m_old;
};

// BeginUpdate now, EndUpdate when the scope ends (string lists, collections,
// list and tree items, anything with the pair).
template<typename T>
class [[nodiscard]] TUpdateGuard {
public:
    explicit TUpdateGuard(T& target) : m_target(target) { m_target.BeginUpdate(); }
    TUpdateGuard(const TUpdateGuard&) = delete;
    TUpdateGuard& operator=(const TUpdateGuard&) = delete;
    ~TUpdateGuard() noexcept(false) { detail::RunUndo([this] { m_target.EndUpdate(); }, m_uncaught); }

private:
    T& m_target;
    int m_uncaught = std::uncaught_exceptions();
};

// DisableControls now, EnableControls when the scope ends (data sets).
template<typename T>
class [[nodiscard]] TControlsDisabled {
public:
    explicit TControlsDisabled(T& dataSet) : m_dataSet(dataSet) { m_dataSet.DisableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;
    ~TControlsDisabled() noexcept(false)
    {
        detail::RunUndo([this] { m_dataSet.EnableControls(); }, m_uncaught);
    }

private:
    T& m_dataSet;
    int m_uncaught = std::uncaught_exceptions();
};

namespace detail {
struct TFreeDeleter {
    void operator()(TObject* obj) const
    {
        if (obj)
            obj->Free();
    }
};
}

// An object owned by a scope or a member, ended through Free() as every
// TObject must be (never delete).
template<typename T>
using TOwned = std::unique_ptr<T, detail::TFreeDeleter>;

// New<T>(args) into an owning pointer.
template<typename T, typename... A>
TOwned<T> MakeOwned(A&&... args)
{
    return TOwned<T>(New<T>(std::forward<A>(args)...));
}
