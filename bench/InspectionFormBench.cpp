// The inspection form on large documents, headless, over a fresh demo
// database reached in-process. Three documents of 200, 2,000 and 20,000
// items are written straight into the database; then, in turns, each is
// opened through the form's own query (SetCondition) and the form painted,
// the body grid paged through to its end a page at a time (Page Down, the
// grid painted after each page), one item changed and the document saved.
// The provider's own open of the 2,000-item document is the baseline of the
// form's open.
//
//   Ratios   grow_x   the whole cycle at 20,000 items / at 2,000   (target <= 12)
//            open_x   form open + paint at 2,000 / provider open   (target <= 1.5)
//            open_both_x  the same / the provider's and the colour rules' opens
//            open_raw_x   the same / a raw read of the document's rows: its
//                     head, items and defects by three plain SELECTs on its
//                     key (each an index range), in key order, into the
//                     storage's plain rows (no joins, no packet: what the
//                     open costs over the rows alone; no target)
//            page_x   one page of the grid at 20,000 / at 200      (target <= 1.5)
//            save_x   save of one changed item at 20,000 / at 200  (target <= 1.5)
//
// InspectionForm/Start  the start of the form as a user meets it: the form
// made, initialized, shown and painted, the first document on show, over a
// database that holds the three large documents as well as the demo's.
//            start_first_ms  the first start in the process (the one a user
//                            waits for; target <= 500)
//            start_ms        the median of the starts after it
//            peak_MB         the process's peak resident memory after the
//                            first start (target <= 80; the benchmark runs
//                            first, so that nothing else has grown it)
//            start_MB        the resident memory the first start added
//            config_reads    the host's configuration read from disk during
//                            the first start (target 1)
//            first_fetch_items  the items the first fetch brought
// Run it alone (--benchmark_filter=Start) for the memory figures; with
// --start_demo_only the large documents are left out, for comparison.
//
// InspectionForm/Opens and InspectionForm/Saves repeat the form's open (of
// the 200- and 2,000-item documents) and the save of one changed item of
// the 20,000-item document alone, for a profiler.
//
// Each ratio is of the medians of its rounds, so both sides meet the same
// machine at the same moment; of five, so that two noisy rounds on this
// kind of machine still leave the median alone. Run with
// QT_QPA_PLATFORM=offscreen (the display picks it by itself without a
// display).

#include "inspection/KWAT27CD.h"
#include "inspection/KWAT27CF.h"

#include "framework/HostedFormTesting_test.h"

#include "controls/FDBGrid.h"

#include "host/Brokers.h"
#include "host/HalvernINI.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/providers/ProviderServer.h"
#include "outside/appserver/ServerTesting_test.h"
#include "outside/appserver/storage/Storage.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/db/Provider.h"
#include "platform/db/UserRights.h"
#include "platform/display/Display.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/ScriptedUser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using appserver::testing::ServerWorld;
using appserver::testing::Way;

namespace {

constexpr int kSizes[] = {200, 2000, 20000};

// The batch of the document of Items items: a batch of its own of the
// demo's second arrival line.
std::string Batch(int items) { return items == 200 ? "0002" : items == 2000 ? "0003" : "0004"; }

std::string ItemCode(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "Q%05d", i);
    return buf;
}

template<typename F>
double Seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Copies of the demo's second document (its head and its one item), one
// document per size in a batch of its own, each item numbered anew.
void SeedDocuments(appserver::Storage& db)
{
    const appserver::SqlResult head =
        db.Query("SELECT * FROM QMSTA WHERE COMPANY = 'DEMO' AND TA001 = '3401' AND TA002 = '20240002'");
    const appserver::SqlResult item =
        db.Query("SELECT * FROM QMSTB WHERE COMPANY = 'DEMO' AND TB001 = '3401' AND TB002 = '20240002'");
    if (head.Rows.size() != 1 || item.Rows.size() != 1)
        throw std::runtime_error("the demo document to copy is missing");
    auto insert = [](const char* table, const appserver::SqlResult& r) {
        std::string columns, marks;
        for (const auto& c : r.Columns) {
            columns += (columns.empty() ? "" : ", ") + c.Name;
            marks += marks.empty() ? "?" : ", ?";
        }
        return std::string("INSERT INTO ") + table + " (" + columns + ") VALUES (" + marks + ")";
    };
    const std::string headSql = insert("QMSTA", head), itemSql = insert("QMSTB", item);
    const int headBatch = head.ColumnIndex("TAC04"), itemBatch = item.ColumnIndex("TBC01"), itemNo = item.ColumnIndex("TB004");
    appserver::TransactionGuard tx(db);
    for (int size : kSizes) {
        appserver::SqlRow h = head.Rows[0];
        h[static_cast<std::size_t>(headBatch)] = Batch(size);
        // No quantities, so that the batches together stay within the
        // arrival's quantity the save checks.
        for (const char* q : {"TA007", "TA008", "TA025", "TA032", "TAC01"})
            h[static_cast<std::size_t>(head.ColumnIndex(q))] = 0.0;
        db.Execute(headSql, h);
        appserver::SqlRow b = item.Rows[0];
        b[static_cast<std::size_t>(itemBatch)] = Batch(size);
        // Nothing sampled or destroyed: the head's totals stay 0.
        for (const char* q : {"TB005", "TB009"})
            b[static_cast<std::size_t>(item.ColumnIndex(q))] = 0.0;
        b[static_cast<std::size_t>(item.ColumnIndex("TB019"))] = "N";
        for (int i = 0; i < size; ++i) {
            b[static_cast<std::size_t>(itemNo)] = ItemCode(i);
            db.Execute(itemSql, b);
        }
    }
    tx.Commit();
}

AnsiString Condition(int items)
{
    return ("TA001 = '3401' AND TA002 = '20240002' AND TAC04 = '" + Batch(items) + "'").c_str();
}

// The world, the logged-in form shown on it and the provider beside it.
class TBench {
public:
    TBench()
    {
        InitDisplay();
        SeedDocuments(*world.Open());
        framework_testing::WriteClientConfiguration(host, world, Way::Local);
        ScriptedUser().Reset();
        SetClock([] { return EncodeDate(2024, 1, 20); });
        center = framework_testing::LoggedInWorkCenter(world, "admin");
        form = New<TfrmKWAT27>(nullptr);
        form->SetModulePath("/opt/varnel/libKWAT27C.so");
        form->Brokers->HostObject = Variant(center);
        if (!form->Initialize(VarArrayOf({"admin", "DEMO", "DEMO", 0, ""})))
            throw std::runtime_error("the form did not start");
        form->Show();
        formPicture = New<TBitmap>();
        gridPicture = New<TBitmap>();

        db = world.Open();
        auto session = std::make_shared<appserver::ProviderSession>();
        session->Db = db.get();
        session->UserID = "admin";
        session->CompanyID = "DEMO";
        session->UserGroup = "G01";
        session->ProgramID = "KWAT27";
        session->Rights = PowerDataRights(
            db->Query("SELECT POWER_DATA FROM SVRPOWER WHERE USER_ID = 'admin' AND PROGRAM_ID = 'KWAT27'")
                .Rows.at(0)
                .at(0)
                .AsText());
        provider = std::make_shared<appserver::TProviderServer>(session);
    }
    ~TBench()
    {
        formPicture->Free();
        gridPicture->Free();
        form->Free();
        ResetClock();
        ScriptedUser().Reset();
    }

    TClientDataSet* Head() const { return form->Dm()->cdsMain; }
    TClientDataSet* Body() const { return form->Dm()->cdsBody1; }

    // The form's query for the document, then the whole form painted.
    // Paint: the time of the painting alone.
    void Open(int items, double& paint)
    {
        if (!form->SetCondition(Head(), Condition(items), form->Dm()->FKeyFields) || Head()->RecordCount() != 1
            || Body()->RecordCount() != items)
            throw std::runtime_error("the document of " + std::to_string(items) + " items did not open");
        paint = Seconds([&] { RenderToBitmap(form, formPicture); });
    }
    // The provider's open of the same document: the condition, then all
    // rows; Name "pvdColor" opens the colour rules' rows of it instead.
    void ProviderOpen(int items, const char* name = "pvdMain")
    {
        Variant owner;
        provider->AS_DataRequest(name, VarArrayOf({WideString(Condition(items)), form->Dm()->FKeyFields}));
        int recs = 0;
        Variant params;
        Variant packet = provider->AS_GetRecords(name, AllRecords, recs, grMetaData | grReset, WideString(), params, owner);
        if (recs != 1)
            throw std::runtime_error("the provider did not deliver the document");
        benchmark::DoNotOptimize(packet);
    }
    // The raw read of the same document: its head, then its items and
    // defects by the head's key (the leading columns of their keys), the
    // stored columns alone, in key order.
    void RawRead(int items)
    {
        const appserver::SqlResult head = db->Query(
            "SELECT * FROM QMSTA WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TAC04 = ? "
            "ORDER BY COMPANY, TA001, TA002, TA003, TAC04, TA026", {"DEMO", "3401", "20240002", Batch(items)});
        if (head.Rows.size() != 1)
            throw std::runtime_error("the raw read did not find the document");
        appserver::SqlParams key;
        for (const char* k : {"COMPANY", "TA001", "TA002", "TA003", "TAC04", "TA026"})
            key.push_back(head.Rows[0][static_cast<std::size_t>(head.ColumnIndex(k))]);
        const appserver::SqlResult body = db->Query(
            "SELECT * FROM QMSTB WHERE COMPANY = ? AND TB001 = ? AND TB002 = ? AND TB003 = ? AND TBC01 = ? AND TB014 = ? "
            "ORDER BY COMPANY, TB001, TB002, TB003, TBC01, TB014, TB004", key);
        const appserver::SqlResult foot = db->Query(
            "SELECT * FROM QMSTC WHERE COMPANY = ? AND TC001 = ? AND TC002 = ? AND TC003 = ? AND TCC01 = ? AND TC008 = ? "
            "ORDER BY COMPANY, TC001, TC002, TC003, TCC01, TC008, TC004, TC005", key);
        if (body.Rows.size() != static_cast<std::size_t>(items))
            throw std::runtime_error("the raw read did not find the document's items");
        benchmark::DoNotOptimize(foot);
    }
    // Page Down on the body grid until its last row, the grid painted after
    // each page; the time of every page into Pages.
    void PageThrough(std::vector<double>& pages)
    {
        form->gdBody1->SetFocus();
        Body()->First();
        while (!Body()->Eof()) {
            const int before = Body()->RecNo();
            pages.push_back(Seconds([&] {
                ScriptedUser().PressKey(VK_NEXT);
                RenderToBitmap(form->gdBody1, gridPicture);
            }));
            if (Body()->RecNo() == before)
                break;
        }
    }
    // One item's remark typed into its cell, and the document saved. A save
    // the server refuses (it bounds a stored document's size) is answered,
    // cancelled and told by Refused; its time still counts.
    double EditAndSave(int items, bool& refused)
    {
        ScriptedUser().Reset();
        if (!form->DoEdit())
            throw std::runtime_error("the document could not be edited");
        if (!Body()->Locate("TB004", ItemCode(items / 2).c_str(), {}))
            throw std::runtime_error("the item to change is missing");
        form->gdBody1->SetFocus();
        form->gdBody1->SetSelectedField(Body()->FieldByName("TB012"));
        ScriptedUser().TypeText(("changed " + std::to_string(++edits)).c_str());
        ScriptedUser().PressKey(VK_RETURN);
        ScriptedUser().AnswerMessage(mbOK);
        ScriptedUser().AnswerMessage(mbOK);
        bool saved = false;
        const double s = Seconds([&] { saved = form->DoSave(); });
        refused = !saved;
        if (refused) {
            if (ScriptedUser().Shown().empty())
                throw std::runtime_error("the save failed without a word");
            refusal = ScriptedUser().Shown().front().Text.str();
            form->DoCancel(false);
        }
        ScriptedUser().Reset();
        return s;
    }
    // The server's words on the last refused save (in the data code page).
    std::string refusal;

private:
    host_testing::THostFixture host;
    ServerWorld world;
    std::shared_ptr<workcenter::TWorkCenterManager> center;
    std::shared_ptr<appserver::Storage> db;
    std::shared_ptr<appserver::TProviderServer> provider;
    TBitmap* formPicture = nullptr;
    TBitmap* gridPicture = nullptr;
    int edits = 0;

public:
    TfrmKWAT27* form = nullptr;
};

TBench& Bench()
{
    static TBench bench;
    return bench;
}

void Ratios(benchmark::State& state)
{
    TBench& b = Bench();
    for (auto _ : state) {
        std::map<int, std::vector<double>> open, paint, cycle, page, save;
        std::vector<double> providerOpen, colourOpen, rawRead;
        std::map<int, int> refusedSaves;
        try {
            for (int round = 0; round < 5; ++round) {
                providerOpen.push_back(Seconds([&] { b.ProviderOpen(2000); }));
                colourOpen.push_back(Seconds([&] { b.ProviderOpen(2000, "pvdColor"); }));
                rawRead.push_back(Seconds([&] { b.RawRead(2000); }));
                for (int size : kSizes) {
                    std::vector<double> pages;
                    double opened = 0, painted = 0, saved = 0;
                    bool refused = false;
                    const double whole = Seconds([&] {
                        opened = Seconds([&] { b.Open(size, painted); });
                        b.PageThrough(pages);
                        saved = b.EditAndSave(size, refused);
                    });
                    open[size].push_back(opened);
                    paint[size].push_back(painted);
                    cycle[size].push_back(whole);
                    save[size].push_back(saved);
                    page[size].push_back(Median(pages));
                    if (refused)
                        refusedSaves[size] = 1;
                }
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        auto ms = [](const std::vector<double>& v) { return Median(v) * 1e3; };
        state.counters["grow_x"] = Median(cycle[20000]) / Median(cycle[2000]);
        state.counters["open_x"] = Median(open[2000]) / Median(providerOpen);
        // The same with the colour rules' open of the document, which the
        // form makes too, beside the provider's.
        state.counters["open_both_x"] = Median(open[2000]) / (Median(providerOpen) + Median(colourOpen));
        state.counters["open_raw_x"] = Median(open[2000]) / Median(rawRead);
        state.counters["page_x"] = Median(page[20000]) / Median(page[200]);
        state.counters["save_x"] = Median(save[20000]) / Median(save[200]);
        for (int size : kSizes) {
            const std::string n = std::to_string(size);
            state.counters["cycle" + n + "_ms"] = ms(cycle[size]);
            state.counters["open" + n + "_ms"] = ms(open[size]);
            state.counters["paint" + n + "_ms"] = ms(paint[size]);
            state.counters["page" + n + "_ms"] = ms(page[size]);
            state.counters["save" + n + "_ms"] = ms(save[size]);
        }
        state.counters["provider2000_ms"] = ms(providerOpen);
        state.counters["colour2000_ms"] = ms(colourOpen);
        state.counters["raw2000_ms"] = ms(rawRead);
        for (const auto& [size, one] : refusedSaves)
            state.counters["refused" + std::to_string(size)] = one;
        if (!refusedSaves.empty())
            std::fprintf(stderr, "A save was refused: %s\n", b.refusal.c_str());
    }
}

// The form's open alone, of the 200- and the 2,000-item documents in turns
// (for a profiler: no paging, no save).
void Opens(benchmark::State& state)
{
    TBench& b = Bench();
    for (auto _ : state) {
        try {
            double paint = 0;
            for (int size : {200, 2000})
                b.Open(size, paint);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

// One item of the 20,000-item document changed and saved, again and again
// (for a profiler: the document opened once, untimed).
void Saves(benchmark::State& state)
{
    TBench& b = Bench();
    try {
        double paint = 0;
        b.Open(20000, paint);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) {
        try {
            bool refused = false;
            b.EditAndSave(20000, refused);
            if (refused)
                throw std::runtime_error("the save was refused: " + b.refusal);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

bool g_demoOnly = false;

// A field of /proc/self/status ("VmRSS", "VmHWM") in megabytes.
double StatusMB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atof(line.c_str() + prefix.size()) / 1024.0;
    return 0;
}

void Start(benchmark::State& state)
{
    InitDisplay();
    host_testing::THostFixture host;
    ServerWorld world;
    if (!g_demoOnly)
        SeedDocuments(*world.Open());
    framework_testing::WriteClientConfiguration(host, world, Way::Local);
    ScriptedUser().Reset();
    SetClock([] { return EncodeDate(2024, 1, 20); });
    auto center = framework_testing::LoggedInWorkCenter(world, "admin");
    TBitmap* picture = New<TBitmap>();
    // One start: the time it took; Items the items its data sets hold.
    auto start = [&](int& items) {
        TfrmKWAT27* form = nullptr;
        const double t = Seconds([&] {
            form = New<TfrmKWAT27>(nullptr);
            form->SetModulePath("/opt/varnel/libKWAT27C.so");
            form->Brokers->HostObject = Variant(center);
            if (!form->Initialize(VarArrayOf({"admin", "DEMO", "DEMO", 0, ""})))
                throw std::runtime_error("the form did not start");
            form->Show();
            RenderToBitmap(form, picture);
        });
        if (form->Dm()->cdsMain->RecordCount() < 1 || form->Dm()->cdsBody1->RecordCount() < 1)
            throw std::runtime_error("the form showed no document");
        items = 0;
        auto* body = form->Dm()->cdsBody1;
        items = body->RecordCount();
        form->Free();
        return t;
    };
    for (auto _ : state) {
        try {
            const double rssBefore = StatusMB("VmRSS");
            state.counters["peak_before_MB"] = StatusMB("VmHWM");
            const int readsBefore = HalvernIniDiskReads();
            int items = 0;
            const double first = start(items);
            state.counters["start_first_ms"] = first * 1e3;
            state.counters["peak_MB"] = StatusMB("VmHWM");
            state.counters["start_MB"] = StatusMB("VmRSS") - rssBefore;
            state.counters["config_reads"] = HalvernIniDiskReads() - readsBefore;
            state.counters["shown_items"] = items;
            std::vector<double> later;
            for (int round = 0; round < 3; ++round)
                later.push_back(start(items));
            state.counters["start_ms"] = Median(later) * 1e3;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
    picture->Free();
    ResetClock();
    ScriptedUser().Reset();
}

} // namespace

// First, so that its memory figures are of the start alone.
BENCHMARK(Start)->Name("InspectionForm/Start")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Opens)->Name("InspectionForm/Opens")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Saves)->Name("InspectionForm/Saves")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ratios)->Name("InspectionForm/Ratios")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--start_demo_only") == 0)
            g_demoOnly = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
