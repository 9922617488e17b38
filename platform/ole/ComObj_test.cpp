#include "platform/ole/ComObj.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A small server in the shape of the ones the module calls: a query member
// spelled two ways by its callers, a counter call with by-reference
// arguments and an optional third one, a phrase picker writing a text back,
// a plain and an indexed property, a member taking any number of arguments,
// and members that fail.
class TTestServer : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    Variant WhatIs(const AnsiString& what)
    {
        if (what == "SQLTYPE")
            return 0;
        return "20240501";
    }
    Variant GETCOUNTER(Variant& name, Variant& params, const Variant& extra)
    {
        Extra = extra;
        name = "SimpleSql";
        params = VarArrayOf({"done"});
        return 7;
    }
    int GetPhrase2(const AnsiString& user, int handle, AnsiString& text)
    {
        text = text + "/" + user + "/" + AnsiString(std::to_string(handle));
        return 1;
    }
    AnsiString GetBaseLimited() const { return BaseLimited; }
    void SetBaseLimited(const AnsiString& value) { BaseLimited = value; }
    Variant GetCell(int row, int col) const
    {
        auto it = Cells.find({row, col});
        return it == Cells.end() ? Variant() : it->second;
    }
    void SetCell(int row, int col, const Variant& value) { Cells[{row, col}] = value; }
    int ReturnCount() const { return 3; }
    void SetSecret(const AnsiString& value) { Secret = value; }
    int Sum(std::span<Variant> args)
    {
        int sum = 0;
        for (const Variant& a : args)
            sum += a.AsInteger();
        return sum;
    }
    void Fail() { throw EDatabaseError("Table QMSTA is missing"); }
    void FailOle() { throw EOleException("Refused", 0x12345, "Other.Source"); }
    void Initialize() override { Initialized = true; }

    AnsiString BaseLimited;
    AnsiString Secret;
    Variant Extra;
    std::map<std::pair<int, int>, Variant> Cells;
    bool Initialized = false;
};

const TAutoMemberTable& TTestServer::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TTestServer>(TAutoObject::ClassMembers())
        .Method("WhatIs", &TTestServer::WhatIs)
        .Method("GETCOUNTER", &TTestServer::GETCOUNTER).Optional(1)
        .Method("GetPhrase2", &TTestServer::GetPhrase2)
        .Method("Sum", &TTestServer::Sum)
        .Method("Fail", &TTestServer::Fail)
        .Method("FailOle", &TTestServer::FailOle)
        .Property("BaseLimited", &TTestServer::GetBaseLimited, &TTestServer::SetBaseLimited)
        .Property("Cells", &TTestServer::GetCell, &TTestServer::SetCell)
        .ReadOnly("ReturnCount", &TTestServer::ReturnCount)
        .WriteOnly("Secret", &TTestServer::SetSecret);
    return table;
}

// A derived server: replaces one member, keeps the others.
class TDerivedServer : public TTestServer {
    KW_AUTO_MEMBERS()
public:
    Variant WhatIsAgain(const AnsiString&) { return "derived"; }
};

const TAutoMemberTable& TDerivedServer::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TDerivedServer>(TTestServer::ClassMembers())
        .Method("whatis", &TDerivedServer::WhatIsAgain);
    return table;
}

template<typename F>
EOleException OleFailure(F&& call)
{
    try {
        call();
    } catch (const EOleException& e) {
        return e;
    }
    ADD_FAILURE() << "no EOleException";
    return EOleException("");
}

Variant NewServer()
{
    return Variant(CreateAutoObject<TTestServer>());
}

TEST(TAutoObject, FindsMembersWithoutRegardToCase)
{
    Variant server = NewServer();
    for (const char* name : {"WhatIs", "Whatis", "WHATIS", "whatis"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(server.OleFunction(name, "TODAY").AsString(), "20240501");
        EXPECT_EQ(server.OleFunction(name, "SQLTYPE").AsInteger(), 0);
    }
    EXPECT_EQ(server.OlePropertyGet("returncount").AsInteger(), 3);
}

TEST(TAutoObject, WritesByReferenceArgumentsBackIntoTheCallersVariants)
{
    Variant server = NewServer();
    Variant name = "SIMPLESQL";
    Variant params = VarArrayOf({"select 1", "A"});
    Variant extra = VarArrayOf({"C01", "DB"});
    Variant result = server.OleFunctionRef("GetCounter", {&name, &params, &extra});
    EXPECT_EQ(result.AsInteger(), 7);
    EXPECT_EQ(name.AsString(), "SimpleSql");
    ASSERT_TRUE(params.IsArray());
    EXPECT_EQ(VarArrayHighBound(params, 1), 0);
    EXPECT_EQ(params[0].AsString(), "done");

    // Passed by value, the caller's Variants stay as they were.
    Variant name2 = "SIMPLESQL";
    server.OleFunction("GetCounter", name2, params, extra);
    EXPECT_EQ(name2.AsString(), "SIMPLESQL");
}

TEST(TAutoObject, WritesTypedReferenceParametersBack)
{
    Variant server = NewServer();
    Variant user = "U1", handle = 42, text = "phrase";
    EXPECT_EQ(server.OleFunctionRef("GetPhrase2", {&user, &handle, &text}).AsInteger(), 1);
    EXPECT_EQ(text.AsString(), "phrase/U1/42");
    EXPECT_EQ(user.AsString(), "U1");
}

TEST(TAutoObject, LeftOutOptionalArgumentsArriveAsEmptyParam)
{
    auto object = CreateAutoObject<TTestServer>();
    Variant server(object);
    Variant name = "X", params;
    server.OleFunctionRef("GETCOUNTER", {&name, &params});
    EXPECT_EQ(object->Extra.VarType(), varError);
    EXPECT_EQ(object->Extra.AsError(), EmptyParam().AsError());
}

TEST(TAutoObject, PutsAndGetsProperties)
{
    auto object = CreateAutoObject<TTestServer>();
    Variant server(object);
    server.OlePropertySet("BaseLimited", "D11=Y");
    EXPECT_EQ(object->BaseLimited, "D11=Y");
    EXPECT_EQ(server.OlePropertyGet("baselimited").AsString(), "D11=Y");

    // An indexed property: the indexes, then the value.
    server.OlePropertySet("Cells", 2, 3, "Error!");
    EXPECT_EQ(server.OlePropertyGet("Cells", 2, 3).AsString(), "Error!");
    EXPECT_TRUE(server.OlePropertyGet("Cells", 1, 1).IsEmpty());

    // A property read the way a method is called, and a write-only one.
    EXPECT_EQ(server.OleFunction("ReturnCount").AsInteger(), 3);
    server.OlePropertySet("Secret", "s");
    EXPECT_EQ(object->Secret, "s");
}

TEST(TAutoObject, RaisesUnknownNameForAMissingMember)
{
    Variant server = NewServer();
    EOleException e = OleFailure([&] { server.OleFunction("NoSuchMember", 1); });
    EXPECT_EQ(e.Message(), "Unknown name.");
    EXPECT_EQ(e.ErrorCode, DISP_E_UNKNOWNNAME);
    e = OleFailure([&] { server.OlePropertySet("NoSuchProperty", 1); });
    EXPECT_EQ(e.ErrorCode, DISP_E_UNKNOWNNAME);
}

TEST(TAutoObject, RaisesInvalidNumberOfParametersForAWrongCount)
{
    Variant server = NewServer();
    struct Case {
        const char* name;
        DispatchKind kind;
        int count;
        bool ok;
    };
    const Case cases[] = {
        {"WhatIs", DispatchKind::Method, 0, false},
        {"WhatIs", DispatchKind::Method, 2, false},
        {"GETCOUNTER", DispatchKind::Method, 1, false},
        {"GETCOUNTER", DispatchKind::Method, 2, true},
        {"GETCOUNTER", DispatchKind::Method, 3, true},
        {"GETCOUNTER", DispatchKind::Method, 4, false},
        {"Sum", DispatchKind::Method, 0, true},
        {"Sum", DispatchKind::Method, 9, true},
        {"BaseLimited", DispatchKind::PropertyGet, 1, false},
        {"BaseLimited", DispatchKind::PropertyPut, 2, false},
        {"Cells", DispatchKind::PropertyGet, 1, false},
        {"Cells", DispatchKind::PropertyPut, 2, false},
        {"Cells", DispatchKind::PropertyPut, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.count));
        std::vector<Variant> args(static_cast<std::size_t>(c.count), Variant(1));
        if (c.ok) {
            EXPECT_NO_THROW(server.Dispatch(c.name, c.kind, args));
        } else {
            EOleException e = OleFailure([&] { server.Dispatch(c.name, c.kind, args); });
            EXPECT_EQ(e.Message(), "Invalid number of parameters.");
            EXPECT_EQ(e.ErrorCode, DISP_E_BADPARAMCOUNT);
        }
    }
}

TEST(TAutoObject, RaisesMemberNotFoundForAPutOnAMethodOrReadOnlyProperty)
{
    Variant server = NewServer();
    for (const char* name : {"WhatIs", "ReturnCount"}) {
        SCOPED_TRACE(name);
        EOleException e = OleFailure([&] { server.OlePropertySet(name, 1); });
        EXPECT_EQ(e.Message(), "Member not found.");
        EXPECT_EQ(e.ErrorCode, DISP_E_MEMBERNOTFOUND);
    }
    EXPECT_EQ(OleFailure([&] { server.OlePropertyGet("Secret"); }).ErrorCode, DISP_E_MEMBERNOTFOUND);
}

TEST(TAutoObject, RaisesTypeMismatchForAnArgumentThatDoesNotConvert)
{
    Variant server = NewServer();
    Variant user = "U1", handle = "not a number", text = "";
    EOleException e = OleFailure([&] { server.OleFunctionRef("GetPhrase2", {&user, &handle, &text}); });
    EXPECT_EQ(e.Message(), "Type mismatch.");
    EXPECT_EQ(e.ErrorCode, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(text.AsString(), "");
}

TEST(TAutoObject, PassesAFreeArgumentListAsItCame)
{
    Variant server = NewServer();
    EXPECT_EQ(server.OleFunction("Sum").AsInteger(), 0);
    EXPECT_EQ(server.OleFunction("Sum", 1, 2, "3").AsInteger(), 6);
}

TEST(TAutoObject, ReportsAFailingMemberAsEOleExceptionFromItsProgID)
{
    TOleClassRegistration reg("Test.Failing", [] { return std::shared_ptr<IDispatch>(CreateAutoObject<TTestServer>()); });
    Variant server = CreateOleObject("Test.Failing");
    EOleException e = OleFailure([&] { server.OleProcedure("Fail"); });
    EXPECT_EQ(e.Message(), "Table QMSTA is missing");
    EXPECT_EQ(e.ErrorCode, E_UNEXPECTED);
    EXPECT_EQ(e.Source, "Test.Failing");

    // The object's own automation failures name it too; a failure that
    // already names its source passes unchanged.
    EXPECT_EQ(OleFailure([&] { server.OleProcedure("Missing"); }).Source, "Test.Failing");
    e = OleFailure([&] { server.OleProcedure("FailOle"); });
    EXPECT_EQ(e.ErrorCode, 0x12345);
    EXPECT_EQ(e.Source, "Other.Source");
}

TEST(TAutoObject, DerivedTableReplacesAndInheritsMembers)
{
    Variant server(CreateAutoObject<TDerivedServer>());
    EXPECT_EQ(server.OleFunction("WHATIS", "TODAY").AsString(), "derived");
    EXPECT_EQ(server.OleFunction("Sum", 4, 5).AsInteger(), 9);
    server.OlePropertySet("BaseLimited", "x");
    EXPECT_EQ(server.OlePropertyGet("BaseLimited").AsString(), "x");
}

TEST(TAutoMemberTable, RefusesTheSameNameTwice)
{
    auto declare = [] {
        TAutoMemberTable table = TAutoMembers<TTestServer>(TAutoObject::ClassMembers())
            .Method("WhatIs", &TTestServer::WhatIs)
            .Method("WHATIS", &TTestServer::WhatIs);
    };
    EXPECT_THROW(declare(), EOleException);
}

TEST(TAutoObject, LivesAsLongAsAVariantHoldsIt)
{
    std::weak_ptr<TTestServer> watch;
    {
        auto object = CreateAutoObject<TTestServer>();
        EXPECT_TRUE(object->Initialized);
        watch = object;
        Variant a(std::move(object));
        EXPECT_EQ(a.VarType(), varDispatch);
        Variant b = a;
        a.Clear();
        EXPECT_FALSE(watch.expired());
        EXPECT_EQ(b.OleFunction("Sum", 1).AsInteger(), 1);
    }
    EXPECT_TRUE(watch.expired());
}

// The ProgID registry

TEST(CreateOleObject, MakesANewObjectOfARegisteredProgID)
{
    int made = 0;
    TOleClassRegistration reg("BRENNIX.TestClass", [&made] {
        ++made;
        return std::shared_ptr<IDispatch>(CreateAutoObject<TTestServer>());
    });
    EXPECT_TRUE(IsOleClassRegistered("brennix.testclass"));
    Variant a = CreateOleObject("brennix.TESTCLASS");
    Variant b = CreateOleObject("BRENNIX.TestClass");
    EXPECT_EQ(a.VarType(), varDispatch);
    EXPECT_EQ(made, 2);
    EXPECT_NE(a.AsDispatch(), b.AsDispatch());
    EXPECT_EQ(std::dynamic_pointer_cast<TAutoObject>(a.AsDispatch())->ProgID(), "brennix.TESTCLASS");
    EXPECT_EQ(a.OleFunction("whatis", "TODAY").AsString(), "20240501");
}

TEST(CreateOleObject, RaisesInvalidClassStringForAnUnknownProgID)
{
    {
        TOleClassRegistration reg("Test.Scoped", [] { return std::shared_ptr<IDispatch>(CreateAutoObject<TTestServer>()); });
        EXPECT_NO_THROW(CreateOleObject("Test.Scoped"));
    }
    for (const char* progID : {"Test.Scoped", "No.Such.Class", ""}) {
        SCOPED_TRACE(progID);
        EOleException e = OleFailure([&] { CreateOleObject(progID); });
        EXPECT_EQ(e.Message(), "Invalid class string");
        EXPECT_EQ(e.ErrorCode, CO_E_CLASSSTRING);
    }
}

TEST(CreateOleObject, ReplacesTheFactoryOfARegisteredProgID)
{
    TOleClassRegistration reg("Test.Replaced", [] { return std::shared_ptr<IDispatch>(CreateAutoObject<TTestServer>()); });
    RegisterOleClass<TDerivedServer>("TEST.REPLACED");
    EXPECT_EQ(CreateOleObject("Test.Replaced").OleFunction("WhatIs", "x").AsString(), "derived");
}

TEST(GetActiveOleObject, AnswersTheRunningObjectOnly)
{
    TOleClassRegistration reg("Test.Running", [] { return std::shared_ptr<IDispatch>(CreateAutoObject<TTestServer>()); });
    EXPECT_EQ(OleFailure([] { GetActiveOleObject("Test.Running"); }).ErrorCode, MK_E_UNAVAILABLE);
    EXPECT_EQ(OleFailure([] { GetActiveOleObject("Test.NotThere"); }).ErrorCode, CO_E_CLASSSTRING);

    auto running = CreateAutoObject<TTestServer>();
    RegisterActiveObject("Test.Running", running);
    EXPECT_EQ(GetActiveOleObject("TEST.RUNNING").AsDispatch(), running);
    EXPECT_TRUE(RevokeActiveObject("Test.Running"));
    EXPECT_FALSE(RevokeActiveObject("Test.Running"));
    EXPECT_EQ(OleFailure([] { GetActiveOleObject("Test.Running"); }).ErrorCode, MK_E_UNAVAILABLE);
}

} // namespace
