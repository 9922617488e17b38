// The client data set against plain code doing the same work on plain
// rows: 100,000 rows of 30 mixed fields, decoded from one data packet,
// scanned field by field, indexed on two fields, searched with Locate on a
// field without an index, and filtered. BM_RowMemory reports the memory the
// decoded rows take against the packet's size, before and after the
// searches and the filter have built their column caches.
//
//   bench_dataset --benchmark_filter=Scan
//
// The baselines, each the work its operation must do and no more:
//   decode   the same bytes copied once (the data set must own them) and
//            every record parsed, with every bound checked, into a plain
//            struct of typed fields whose texts point into the copy
//   scan     every value of those plain records made into the Variant a
//            field's AsVariant gives
//   index    a stable sort of (text, integer, row) keys of the records
//   locate   a linear search of the records for the last row's text
//   filter   the two comparisons over the records, the matches listed
// (every baseline past the decode reads the records the decode's makes).
//
// Locate and the filter read the records on the first search of a column
// over the rows as they stand, and then the store's column cache, which the
// second search of that column builds and which follows the rows as they
// are posted, inserted and deleted: the AfterEdit and AfterInsert runs
// change the rows before each search (warm: the cache follows the change);
// the Cold runs fetch the rows anew before each search (untimed), so that
// the timed search is the first one over them and reads the records.
// BM_Ratios times every operation against its baseline in turns and
// reports the ratios side by side (scan_x, locate_cold_x, memory_x...).

#include "bench/Ratio.h"

#include "platform/db/DBClient.h"
#include "platform/db/Packet.h"
#include "platform/rtl/SysUtils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 100000;
constexpr int Ints = 10, Floats = 8, Texts = 8, Dates = 2; // and one Boolean, one BCD: 30 fields
// The first column of each kind after the floats.
constexpr int S0 = Ints + Floats, D0 = S0 + Texts, B0 = D0 + Dates, C0 = B0 + 1;

std::uint32_t Lcg(std::uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

const Variant& Packet()
{
    static const Variant packet = [] {
        TDataPacket p;
        auto column = [&](const char* prefix, int i, TFieldType type, int size = 0) {
            TPacketColumn c;
            c.Name = AnsiString(prefix) + IntToStr(i);
            c.DataType = type;
            c.Size = size;
            p.Columns.push_back(c);
        };
        for (int i = 0; i < Ints; ++i)
            column("I", i, ftInteger);
        for (int i = 0; i < Floats; ++i)
            column("F", i, ftFloat);
        for (int i = 0; i < Texts; ++i)
            column("S", i, ftString, 20);
        for (int i = 0; i < Dates; ++i)
            column("D", i, ftDateTime);
        column("B", 0, ftBoolean);
        column("C", 0, ftBCD, 4);
        std::uint32_t seed = 7;
        p.Rows.resize(Rows);
        for (TPacketRow& r : p.Rows) {
            for (int i = 0; i < Ints; ++i)
                r.Values.emplace_back(static_cast<int>(Lcg(seed) % 1000));
            for (int i = 0; i < Floats; ++i)
                r.Values.emplace_back((Lcg(seed) % 10000) / 100.0);
            for (int i = 0; i < Texts; ++i) {
                std::string s = "T" + std::to_string(Lcg(seed) % 100000);
                s.resize(4 + Lcg(seed) % 12, 'x');
                r.Values.emplace_back(AnsiString(s));
            }
            for (int i = 0; i < Dates; ++i)
                r.Values.emplace_back(TDateTime(45000.0 + Lcg(seed) % 1000));
            r.Values.emplace_back(Lcg(seed) % 2 == 0);
            r.Values.emplace_back(Currency::FromRaw(Lcg(seed) % 1000000));
        }
        return EncodePacket(p);
    }();
    return packet;
}

// ---------------------------------------------------------------------------
// The baseline: the packet decoded into plain records

template<typename T>
T Load(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// A record of the packet decoded into a plain struct: its fixed values
// loaded, its texts as views into the bytes they came in.
struct PlainRecord {
    std::uint32_t Nulls = 0;
    std::int32_t I[Ints] = {};
    double F[Floats] = {};
    std::string_view S[Texts];
    double D[Dates] = {};
    bool B = false;
    std::int64_t C = 0;
};

struct PlainDecoded {
    std::vector<std::uint8_t> Bytes;
    std::vector<PlainRecord> Rows;
};

// The packet's bytes copied once and decoded into plain records, every
// bound checked (the packet has the fixed column order this benchmark
// makes).
PlainDecoded DecodePlain(std::span<const std::uint8_t> packet)
{
    PlainDecoded out;
    out.Bytes.assign(packet.begin(), packet.end());
    const std::vector<std::uint8_t>& b = out.Bytes;
    std::size_t pos = 0;
    auto need = [&](std::size_t n) {
        if (n > b.size() - pos)
            throw EDatabaseError("Invalid data packet");
    };
    need(8);
    pos = 6;
    const std::uint16_t count = Load<std::uint16_t>(&b[pos]);
    pos += 2;
    if (count != Ints + Floats + Texts + Dates + 2)
        throw EDatabaseError("Invalid data packet");
    std::vector<std::uint32_t> offsets;
    std::uint32_t fixed = (count + 7) / 8;
    for (int i = 0; i < count; ++i) {
        need(2);
        const std::uint16_t n = Load<std::uint16_t>(&b[pos]);
        pos += 2;
        need(n + 11u);
        pos += n;
        const auto type = static_cast<TFieldType>(b[pos]);
        pos += 11;
        offsets.push_back(fixed);
        fixed += type == ftString ? 4 : type == ftInteger ? 4 : type == ftBoolean ? 1 : 8;
    }
    need(4);
    const std::uint32_t rows = Load<std::uint32_t>(&b[pos]);
    pos += 4;
    if (rows > (b.size() - pos) / 5)
        throw EDatabaseError("Invalid data packet");
    out.Rows.resize(rows);
    for (PlainRecord& row : out.Rows) {
        need(5);
        const std::uint32_t len = Load<std::uint32_t>(&b[pos + 1]);
        pos += 5;
        need(len);
        const std::uint8_t* rec = &b[pos];
        pos += len;
        if (len < fixed)
            throw EDatabaseError("Invalid data packet");
        std::uint32_t nulls = 0;
        std::memcpy(&nulls, rec, 4);
        row.Nulls = nulls;
        for (int i = 0; i < Ints; ++i)
            row.I[i] = Load<std::int32_t>(rec + offsets[static_cast<std::size_t>(i)]);
        for (int i = 0; i < Floats; ++i)
            row.F[i] = Load<double>(rec + offsets[static_cast<std::size_t>(Ints + i)]);
        std::uint32_t start = fixed;
        for (int i = 0; i < Texts; ++i) {
            const std::uint32_t end = Load<std::uint32_t>(rec + offsets[static_cast<std::size_t>(S0 + i)]);
            if (end < start || end > len)
                throw EDatabaseError("Invalid data packet");
            row.S[i] = std::string_view(reinterpret_cast<const char*>(rec + start), end - start);
            start = end;
        }
        if (start != len)
            throw EDatabaseError("Invalid data packet");
        for (int i = 0; i < Dates; ++i)
            row.D[i] = Load<double>(rec + offsets[static_cast<std::size_t>(D0 + i)]);
        const std::uint8_t flag = rec[offsets[B0]];
        if (flag > 1)
            throw EDatabaseError("Invalid data packet");
        row.B = flag != 0;
        row.C = Load<std::int64_t>(rec + offsets[C0]);
    }
    if (pos != b.size())
        throw EDatabaseError("Invalid data packet");
    return out;
}

// The records every baseline past the decode reads: the ones the decode's
// baseline makes.
const PlainDecoded& Plain()
{
    static const PlainDecoded rows = DecodePlain(Packet().Bytes());
    return rows;
}

bool IsNull(const PlainRecord& r, int column) { return (r.Nulls >> column) & 1; }

TClientDataSet* Loaded()
{
    static TClientDataSet* cds = [] {
        auto* c = New<TClientDataSet>(nullptr);
        c->SetData(Packet());
        return c;
    }();
    return cds;
}

// ---------------------------------------------------------------------------
// The operations, each returning the seconds its measured part took

double DecodeDataSet(TClientDataSet* cds)
{
    return bench::Seconds([&] {
        cds->SetData(Packet());
        benchmark::DoNotOptimize(cds->RecordCount());
    });
}

double DecodeBaseline()
{
    return bench::Seconds([] {
        PlainDecoded rows = DecodePlain(Packet().Bytes());
        benchmark::DoNotOptimize(rows.Rows.size());
    });
}

// Scan: every field of every row read as a Variant
double ScanDataSet()
{
    TClientDataSet* cds = Loaded();
    std::vector<TField*> fields(cds->Fields().List());
    return bench::Seconds([&] {
        std::size_t n = 0;
        for (cds->First(); !cds->Eof(); cds->Next())
            for (TField* f : fields)
                n += f->AsVariant().VarType();
        benchmark::DoNotOptimize(n);
    });
}

// Every value of a plain record made into the Variant a field's AsVariant
// gives, in the fields' order.
double ScanBaseline()
{
    const std::vector<PlainRecord>& rows = Plain().Rows;
    return bench::Seconds([&] {
        std::size_t n = 0;
        auto add = [&](const PlainRecord& r, int column, auto make) {
            n += IsNull(r, column) ? Variant(Null()).VarType() : make().VarType();
        };
        for (const PlainRecord& r : rows) {
            for (int i = 0; i < Ints; ++i)
                add(r, i, [&] { return Variant(static_cast<int>(r.I[i])); });
            for (int i = 0; i < Floats; ++i)
                add(r, Ints + i, [&] { return Variant(r.F[i]); });
            for (int i = 0; i < Texts; ++i)
                add(r, S0 + i, [&] { return Variant(AnsiString(r.S[i])); });
            for (int i = 0; i < Dates; ++i)
                add(r, D0 + i, [&] { return Variant(TDateTime(r.D[i])); });
            add(r, B0, [&] { return Variant(r.B); });
            add(r, C0, [&] { return Variant(Currency::FromRaw(r.C)); });
        }
        benchmark::DoNotOptimize(n);
    });
}

// Index on a text and an integer field
double IndexDataSet()
{
    TClientDataSet* cds = Loaded();
    double t = bench::Seconds([&] {
        cds->SetIndexFieldNames("S1;I3");
        benchmark::DoNotOptimize(cds->RecordCount());
    });
    cds->SetIndexFieldNames("");
    cds->RecordCount();
    return t;
}

double IndexBaseline()
{
    const std::vector<PlainRecord>& rows = Plain().Rows;
    struct Key {
        std::string_view S;
        std::int64_t I;
        int Row;
    };
    return bench::Seconds([&] {
        std::vector<Key> keys;
        keys.reserve(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            keys.push_back({rows[r].S[1], rows[r].I[3], static_cast<int>(r)});
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            int c = a.S.compare(b.S);
            return c != 0 ? c < 0 : a.I < b.I;
        });
        benchmark::DoNotOptimize(keys.data());
    });
}

// Locate on a field without an index: the last row's text

// Posts a changed value into the first row, so that the rows' next reader
// meets a changed row.
void ChangeFirstRow(TClientDataSet* cds)
{
    cds->First();
    cds->Edit();
    TField* f = cds->FieldByName("I9");
    f->SetAsInteger(f->AsInteger() + 1);
    cds->Post();
}

// Takes a row in and out again: the next reader meets rows that were
// added and deleted.
void InsertAndDeleteRow(TClientDataSet* cds)
{
    cds->Append();
    cds->FieldByName("I0")->SetAsInteger(1);
    cds->Post();
    cds->Delete();
}

enum class Before { Nothing, Edit, InsertDelete, Reload };

void Prepare(TClientDataSet* cds, Before before)
{
    if (before == Before::Edit)
        ChangeFirstRow(cds);
    else if (before == Before::InsertDelete)
        InsertAndDeleteRow(cds);
    else if (before == Before::Reload)
        cds->SetData(Packet());
}

const Variant& LocateKey()
{
    static const Variant key = AnsiString(Plain().Rows.back().S[2]);
    return key;
}

double LocateDataSet(Before before)
{
    TClientDataSet* cds = Loaded();
    cds->SetIndexFieldNames("");
    Prepare(cds, before);
    return bench::Seconds([&] {
        cds->First();
        benchmark::DoNotOptimize(cds->Locate("S2", LocateKey(), {}));
    });
}

double LocateBaseline()
{
    const std::vector<PlainRecord>& rows = Plain().Rows;
    return bench::Seconds([&] {
        AnsiString k = LocateKey().AsString();
        const std::string_view key = k.str();
        auto it = std::find_if(rows.begin(), rows.end(), [&](const PlainRecord& r) { return !IsNull(r, S0 + 2) && r.S[2] == key; });
        benchmark::DoNotOptimize(it);
    });
}

// Filter: a comparison on an integer and one on a float
double FilterDataSet(Before before)
{
    TClientDataSet* cds = Loaded();
    cds->SetFiltered(true);
    Prepare(cds, before);
    double t = bench::Seconds([&] {
        cds->SetFilter("I2 > 500 and F1 < 50");
        benchmark::DoNotOptimize(cds->RecordCount());
    });
    cds->SetFilter("");
    cds->RecordCount();
    cds->SetFiltered(false);
    return t;
}

double FilterBaseline()
{
    const std::vector<PlainRecord>& rows = Plain().Rows;
    return bench::Seconds([&] {
        std::vector<int> view;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const PlainRecord& row = rows[r];
            if (!IsNull(row, 2) && row.I[2] > 500 && !IsNull(row, Ints + 1) && row.F[1] < 50)
                view.push_back(static_cast<int>(r));
        }
        benchmark::DoNotOptimize(view.size());
    });
}

// Each operation alone, as Google Benchmark times it.
template<typename F>
void Run(benchmark::State& state, F&& op)
{
    for (auto _ : state)
        state.SetIterationTime(op());
    Loaded()->CancelUpdates();
}

void BM_Decode_DataSet(benchmark::State& state)
{
    auto* cds = New<TClientDataSet>(nullptr);
    Run(state, [&] { return DecodeDataSet(cds); });
    cds->Free();
}
void BM_Decode_Baseline(benchmark::State& state) { Run(state, DecodeBaseline); }
void BM_Scan_DataSet(benchmark::State& state) { Run(state, ScanDataSet); }
void BM_Scan_Baseline(benchmark::State& state) { Run(state, ScanBaseline); }
void BM_Index_DataSet(benchmark::State& state) { Run(state, IndexDataSet); }
void BM_Index_Baseline(benchmark::State& state) { Run(state, IndexBaseline); }
void BM_Locate_DataSet(benchmark::State& state) { Run(state, [] { return LocateDataSet(Before::Nothing); }); }
void BM_Locate_DataSetAfterEdit(benchmark::State& state) { Run(state, [] { return LocateDataSet(Before::Edit); }); }
void BM_Locate_DataSetAfterInsert(benchmark::State& state) { Run(state, [] { return LocateDataSet(Before::InsertDelete); }); }
void BM_Locate_DataSetCold(benchmark::State& state) { Run(state, [] { return LocateDataSet(Before::Reload); }); }
void BM_Locate_Baseline(benchmark::State& state) { Run(state, LocateBaseline); }
void BM_Filter_DataSet(benchmark::State& state) { Run(state, [] { return FilterDataSet(Before::Nothing); }); }
void BM_Filter_DataSetAfterEdit(benchmark::State& state) { Run(state, [] { return FilterDataSet(Before::Edit); }); }
void BM_Filter_DataSetAfterInsert(benchmark::State& state) { Run(state, [] { return FilterDataSet(Before::InsertDelete); }); }
void BM_Filter_DataSetCold(benchmark::State& state) { Run(state, [] { return FilterDataSet(Before::Reload); }); }
void BM_Filter_Baseline(benchmark::State& state) { Run(state, FilterBaseline); }

BENCHMARK(BM_Decode_DataSet)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Decode_Baseline)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Scan_DataSet)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Scan_Baseline)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Index_DataSet)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Index_Baseline)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Locate_DataSet)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Locate_DataSetAfterEdit)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Locate_DataSetAfterInsert)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Locate_DataSetCold)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Locate_Baseline)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Filter_DataSet)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Filter_DataSetAfterEdit)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Filter_DataSetAfterInsert)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Filter_DataSetCold)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Filter_Baseline)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---------------------------------------------------------------------------
// Memory of the decoded rows against the packet

// The memory the decoded rows take per byte of the packet, without and with
// the column caches of the Locate and the filter above.
struct Memory {
    double Rows = 0, WithCaches = 0;
};

Memory RowMemory()
{
    const Variant& packet = Packet(); // made before measuring, as is the
    LocateKey();                      // key (it makes the plain rows)
    auto used = [] {
        struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd; // heap and mapped blocks
    };
    auto perPacket = [&](std::size_t bytes) {
        return static_cast<double>(bytes) / static_cast<double>(packet.Bytes().size());
    };
    Memory m;
    std::size_t before = used();
    auto* cds = New<TClientDataSet>(nullptr);
    cds->SetData(packet);
    m.Rows = perPacket(used() - before);
    // The column caches of the Locate and the filter above stay with the
    // rows; the view a filter leaves is the cursor's, not the rows'. The
    // first search over fresh rows reads the records; the second fills the
    // cache.
    for (int search = 0; search < 2; ++search)
        cds->Locate("S2", LocateKey(), {});
    cds->SetFilter("I2 > 500 and F1 < 50");
    cds->SetFiltered(true);
    cds->SetFiltered(false);
    cds->RecordCount();
    m.WithCaches = perPacket(used() - before);
    cds->Free();
    return m;
}

void BM_RowMemory(benchmark::State& state)
{
    Memory m;
    for (auto _ : state)
        m = RowMemory();
    state.counters["packet_MB"] = static_cast<double>(Packet().Bytes().size()) / 1e6;
    state.counters["rows_per_packet"] = m.Rows;
    state.counters["with_caches"] = m.WithCaches;
}
BENCHMARK(BM_RowMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every operation against its baseline in turns, as ratios of the medians:
// what the targets (1.5 at most, memory included) are read from.
void BM_Ratios(benchmark::State& state)
{
    constexpr int Rounds = 9;
    for (auto _ : state) {
        bench::TRatios r;
        auto* cds = New<TClientDataSet>(nullptr);
        for (int round = 0; round < Rounds; ++round) {
            r.Add("decode", DecodeDataSet(cds), DecodeBaseline());
            r.Add("scan", ScanDataSet(), ScanBaseline());
            r.Add("index", IndexDataSet(), IndexBaseline());
            double locate = LocateBaseline(), filter = FilterBaseline();
            r.Add("locate", LocateDataSet(Before::Nothing), locate);
            r.Add("locate_after_edit", LocateDataSet(Before::Edit), locate);
            r.Add("locate_after_insert", LocateDataSet(Before::InsertDelete), locate);
            r.Add("locate_cold", LocateDataSet(Before::Reload), locate);
            // The cold Locate just fetched the rows anew: the first filter
            // over them is the cold one (what filter_cold times), so the
            // repeated filter is timed on the run after it.
            FilterDataSet(Before::Nothing);
            r.Add("filter", FilterDataSet(Before::Nothing), filter);
            r.Add("filter_after_edit", FilterDataSet(Before::Edit), filter);
            r.Add("filter_after_insert", FilterDataSet(Before::InsertDelete), filter);
            r.Add("filter_cold", FilterDataSet(Before::Reload), filter);
        }
        cds->Free();
        Loaded()->CancelUpdates();
        r.Report(state);
        Memory m = RowMemory();
        state.counters["memory_x"] = m.Rows;
        state.counters["memory_with_caches_x"] = m.WithCaches;
    }
}
BENCHMARK(BM_Ratios)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
