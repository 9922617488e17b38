// Several daemons over one database, as a site runs them, with many clients
// at once: nothing a user did not cause is refused.

#include "outside/appserver/ServerTestSupport.h"

#include "platform/db/Packet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace appserver;
using namespace appserver::testing;

class Site : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { KW_SKIP_UNLESS_WORLD(world); }
    ServerWorld world{GetParam()};
};

int Col(const std::vector<TPacketColumn>& columns, const char* name)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Name == name)
            return static_cast<int>(i);
    throw Exception(AnsiString("no column ") + name);
}

Variant ConnectItems(const char* user = "admin") { return VarArrayOf({"KWAT27", user, kDemoCompany, "DEMO", "True", "False"}); }

// The documents a condition selects, as the client reads them.
TDataPacket Read(IAppServer& s, const std::string& where)
{
    s.AS_DataRequest("pvdMain", VarArrayOf({WideString::FromUtf8(where), ""}));
    int recs = 0;
    Variant params, owner;
    return DecodePacket(s.AS_GetRecords("pvdMain", -1, recs, grMetaData | grReset, WideString(), params, owner));
}

// A copy of the first document read, with its items, as a new document the
// server numbers.
TDataPacket NewCopy(const TDataPacket& read)
{
    TDataPacket d;
    d.Kind = pkDelta;
    d.Columns = read.Columns;
    const auto& body = d.Columns[static_cast<std::size_t>(Col(d.Columns, "qryBody"))].Children;
    TPacketRow head;
    head.Status = usInserted;
    head.Values = read.Rows.at(0).Values;
    head.Values[static_cast<std::size_t>(Col(d.Columns, "TA026"))] = AnsiString("");
    head.Nested.resize(read.Rows[0].Nested.size());
    for (const TPacketRow& readItem : read.Rows[0].Nested.at(0)) {
        TPacketRow item;
        item.Status = usInserted;
        item.Values = readItem.Values;
        item.Values[static_cast<std::size_t>(Col(body, "TB014"))] = AnsiString("");
        item.Nested.resize(readItem.Nested.size());
        head.Nested[0].push_back(std::move(item));
    }
    d.Rows.push_back(std::move(head));
    return d;
}

// The messages of the rows an apply refused.
std::vector<std::string> Apply(IAppServer& s, const TDataPacket& delta)
{
    int errors = 0;
    Variant owner;
    Variant r = s.AS_ApplyUpdates("pvdMain", EncodePacket(delta), -1, errors, owner);
    std::vector<std::string> refused;
    if (!r.IsNull())
        for (const TPacketError& e : DecodeApplyResult(r).Errors)
            refused.push_back(AnsiToUtf8(e.Message, 936));
    return refused;
}

TEST_P(Site, NewDocumentsSavedAtOnceThroughThreeDaemonsAreAllNumberedAndStored)
{
    constexpr int kClients = 6, kAdds = 8;
    const std::vector<int> ports = world.DaemonPorts(3);
    std::vector<ServerWorld::Client> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.push_back(ServerWorld::ReachPort(ports[static_cast<std::size_t>(c) % ports.size()], world.TokenFor("admin")));
        ASSERT_EQ(clients.back().Server.OleFunction("Connect", ConnectItems()).AsInteger(), 0);
        clients.back().Server.OleFunction("SetIsSeq", true);
    }
    const TDataPacket read = Read(*clients[0].Connection->GetServer(), "QMSTA.TA002 = '20240001'");
    ASSERT_EQ(read.Rows.size(), 1u);
    auto count = [&](const char* sql) { return world.Open()->Query(sql).Rows[0][0].AsInt(); };
    const char* heads = "SELECT COUNT(*) FROM QMSTA";
    const char* items = "SELECT COUNT(*) FROM QMSTB";
    const std::int64_t headsBefore = count(heads), itemsBefore = count(items);
    std::vector<std::string> refused[kClients];
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            IAppServer& s = *clients[static_cast<std::size_t>(c)].Connection->GetServer();
            for (int i = 0; i < kAdds; ++i)
                for (std::string& message : Apply(s, NewCopy(read)))
                    refused[c].push_back(std::move(message));
        });
    for (auto& t : threads)
        t.join();
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(refused[c], std::vector<std::string>()) << "client " << c;
    EXPECT_EQ(count(heads), headsBefore + kClients * kAdds);
    EXPECT_EQ(count(items), itemsBefore + static_cast<std::int64_t>(kClients * kAdds * read.Rows[0].Nested[0].size()));
}

INSTANTIATE_TEST_SUITE_P(Backends, Site, ::testing::ValuesIn(ServerBackends()), BackendName);

} // namespace
