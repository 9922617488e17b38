#pragma once
// TObject, class references, TPersistent and TComponent: the object model
// every component, form and data set of the system is built on.
//
// Creation is two-phase. A C++ constructor cannot dispatch to an override,
// the original's constructors can, so C++ constructors only initialise
// members and the original's constructor body is the virtual Create(...).
// New<T>(args) makes the object and runs Create; a class reference
// (TClassOf<T>) does the same for a class chosen at run time.
//
//   auto* edit = New<TEdit>(form);          // form owns it and frees it
//   TClassOf<TForm> cls = TfrmMain::StaticClass();
//   TForm* f = cls.Create(nullptr);         // virtual constructor
//   f->Free();
//
// Free() runs BeforeDestruction, the virtual Destroy() chain (each override
// ends with the inherited one) and deletes the object. Never delete a
// component directly. A Create that raises frees the half-made object
// through Destroy() and lets the exception go on.
//
// Every class names itself and its base with KW_CLASS, which gives it its
// class reference (StaticClass), ClassType/ClassName/InheritsFrom and the
// alias `inherited` for calls to the base.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Set.h"

#include <type_traits>
#include <utility>
#include <vector>

class TObject;
class TPersistent;
class TComponent;
class TMetaClass;
class TPropertyRegistrar;
struct TPropInfo;

// A class reference (the original's TClass).
using TClass = const TMetaClass*;

namespace detail {
// The second phase of creation: Create with the arguments, then
// AfterConstruction; a Create that raises frees the half-made object.
template<typename T, typename... A>
T* RunCreate(T* obj, A&&... args)
{
    try {
        obj->Create(std::forward<A>(args)...);
    } catch (...) {
        obj->FreeAfterFailedCreate();
        throw;
    }
    obj->FinishCreate();
    return obj;
}

template<typename T>
TObject* Construct()
{
    if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
        return nullptr;
    else
        return new T();
}
} // namespace detail

// What the platform knows of a class at run time: its name, its base, how to
// make an instance, and its published properties.
class TMetaClass {
public:
    using Constructor = TObject* (*)();
    using PropertyDeclarer = void (*)(TPropertyRegistrar&);

    TMetaClass(const char* name, TClass parent, Constructor construct, PropertyDeclarer declare);

    const AnsiString& ClassName() const { return m_name; }
    TClass ClassParent() const { return m_parent; }
    bool InheritsFrom(TClass other) const;
    // The same class, whichever copy of its metaclass each side holds (a
    // module library keeps its own copies; class names are unique).
    bool Is(TClass other) const;
    // Makes an instance with its C++ constructor only (no Create); nullptr for
    // an abstract class.
    TObject* NewInstance() const;

    // Published properties declared by this class itself, then by its bases.
    const TPropInfo* FindProperty(const AnsiString& name) const;
    std::vector<const TPropInfo*> Properties() const;

private:
    const std::vector<TPropInfo>& OwnProperties() const;

    AnsiString m_name;
    TClass m_parent;
    Constructor m_construct;
    PropertyDeclarer m_declare;
    mutable std::vector<TPropInfo>* m_props = nullptr;
};

#define KW_CLASS(Self, Base)                                                                          \
public:                                                                                               \
    using inherited = Base;                                                                           \
    static TClass StaticClass()                                                                       \
    {                                                                                                 \
        static const TMetaClass meta(#Self, Base::StaticClass(), &::detail::Construct<Self>,          \
            &Self::DeclareProperties == &Base::DeclareProperties ? nullptr : &Self::DeclareProperties); \
        return &meta;                                                                                 \
    }                                                                                                 \
    TClass ClassType() const override { return StaticClass(); }                                       \
                                                                                                      \
private:

// The root of every class.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    static TClass StaticClass();
    virtual TClass ClassType() const { return StaticClass(); }
    const AnsiString& ClassName() const { return ClassType()->ClassName(); }
    bool ClassNameIs(const AnsiString& name) const;
    TClass ClassParent() const { return ClassType()->ClassParent(); }
    bool InheritsFrom(TClass cls) const { return ClassType()->InheritsFrom(cls); }

    // Runs BeforeDestruction and Destroy, then deletes the object.
    void Free();
    // Called once Create has finished (the last step of construction).
    virtual void AfterConstruction() {}
    virtual void BeforeDestruction() {}
    // The original's destructor body. Overrides end with inherited::Destroy().
    virtual void Destroy() {}

    // A published-property declaration hook: classes that publish properties
    // define their own static DeclareProperties.
    static void DeclareProperties(TPropertyRegistrar&) {}

    // Used by New<T> and class references: runs AfterConstruction, or frees
    // the object when Create raised.
    void FinishCreate() { AfterConstruction(); }
    void FreeAfterFailedCreate();
};

// A typed class reference: a TClass known to be T or a descendant, with a
// virtual constructor.
template<typename T>
class TClassOf {
public:
    TClassOf() = default;
    TClassOf(std::nullptr_t) {}
    TClassOf(TClass cls) : m_class(cls)
    {
        if (cls && !cls->InheritsFrom(T::StaticClass()))
            throw EInvalidCast("Invalid class typecast");
    }
    TClass Class() const { return m_class; }
    explicit operator bool() const { return m_class != nullptr; }
    friend bool operator==(const TClassOf& a, const TClassOf& b) { return a.m_class == b.m_class; }

    // Makes an instance of the referenced class and runs its Create.
    template<typename... A>
    T* Create(A&&... args) const
    {
        if (!m_class)
            throw EInvalidOperation("Class reference is not assigned");
        TObject* raw = m_class->NewInstance();
        if (!raw)
            throw EInvalidOperation("Cannot create an instance of abstract class " + m_class->ClassName());
        return ::detail::RunCreate(static_cast<T*>(raw), std::forward<A>(args)...);
    }

private:
    TClass m_class = nullptr;
};

// Makes a T and runs its Create with the arguments.
template<typename T, typename... A>
T* New(A&&... args)
{
    return ::detail::RunCreate(new T(), std::forward<A>(args)...);
}

// Frees the object and clears the pointer (the original's FreeAndNil).
template<typename T>
void FreeAndNil(T*& obj)
{
    T* p = obj;
    obj = nullptr;
    if (p)
        p->Free();
}

// The class registry behind FindClass/GetClass (by name, letter case ignored).
void RegisterClass(TClass cls);
void UnRegisterClass(TClass cls);
TClass GetClass(const AnsiString& name);   // nullptr when unknown
TClass FindClass(const AnsiString& name);  // raises EClassNotFound

// An object that can be copied from another of its kind and has published
// properties.
class TPersistent : public TObject {
    KW_CLASS(TPersistent, TObject)
public:
    void Create() {}
    // Copies source into this object; the default asks the source to
    // AssignTo this one and raises EConvertError when neither can.
    virtual void Assign(TPersistent* source);
    virtual TPersistent* GetOwner() const { return nullptr; }
    // A path of names, for messages ("Form1.Edit1.Font").
    virtual AnsiString GetNamePath() const;

protected:
    virtual void AssignTo(TPersistent* dest);
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

enum TComponentStateItem {
    csLoading,          // properties are being read from a layout; Loaded() follows
    csReading,
    csWriting,
    csDestroying,       // Destroy() has begun; notifications must not reach back
    csDesigning,        // never set here: there is no designer
    csAncestor,
    csUpdating,
    csFixups,
    csFreeNotification, // someone asked to be told when this component goes
    csInline,
    csDesignInstance,
};
using TComponentState = TSet<TComponentStateItem>;

enum TOperation { opInsert, opRemove };

// How a text lies in its space: fields, columns, panels and labels share it.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A named component that can own other components. An owner frees what it
// owns; a component being freed tells everyone who asked (FreeNotification)
// and its owner's other components, so they can drop their references.
class TComponent : public TPersistent {
    KW_CLASS(TComponent, TPersistent)
public:
    virtual void Create(TComponent* owner);
    void Destroy() override;
    void BeforeDestruction() override;

    // Ownership
    TComponent* Owner() const { return m_owner; }
    int ComponentCount() const { return static_cast<int>(m_components.size()); }
    TComponent* Components(int index) const;
    const std::vector<TComponent*>& ComponentList() const { return m_components; }
    int ComponentIndex() const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DestroyComponents();
    // An owned component by name, letter case ignored; nullptr when none.
    TComponent* FindComponent(const AnsiString& name) const;

    // Names: an identifier, unique among the owner's components (letter case
    // ignored); an empty name is allowed and never clashes.
    const AnsiString& Name() const { return m_name; }
    virtual void SetName(const AnsiString& name);
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    TComponentState ComponentState() const { return m_state; }
    // Marks the start and end of reading properties from a layout; EndLoading
    // calls Loaded on this component and the ones it owns.
    void BeginLoading();
    void EndLoading();

    // Asks to be told (Notification opRemove) when `component` is freed.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    TPersistent* GetOwner() const override { return m_owner; }
    AnsiString GetNamePath() const override;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Told when a component is inserted into or removed from the owner tree,
    // or when a component this one watches is freed.
    virtual void Notification(TComponent* component, TOperation operation);
    // Called after the properties were read from a layout.
    virtual void Loaded();
    void SetComponentState(TComponentStateItem item, bool on);
    virtual void ValidateRename(TComponent* component, const AnsiString& currentName, const AnsiString& newName);
    void ChangeName(const AnsiString& name) { m_name = name; }

private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);
    void RemoveNotification(TComponent* component);

    TComponent* m_owner = nullptr;
    std::vector<TComponent*> m_components;
    std::vector<TComponent*> m_freeNotifies;
    AnsiString m_name;
    int m_tag = 0;
    TComponentState m_state;
};

// True when the text is a valid component name: a letter or '_' followed by
// letters, digits and '_'.
bool IsValidIdent(const AnsiString& name);
