// The client data set against plain code doing the same work on a
// std::vector of rows: 100,000 rows of 30 mixed fields, decoded from one
// data packet, scanned field by field, indexed on two fields, searched with
// Locate on a field without an index, and filtered. BM_RowMemory reports the
// memory the decoded rows take against the packet's size, before and after
// the searches and the filter have built their column caches.
//
//   bench_dataset --benchmark_filter=Scan
//
// Locate and the filter read the store's column cache, which the first
// search of a column builds after any change to the rows; the _Cold runs
// change one row before each search, so they pay for that build every time.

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
// The baseline: the packet parsed into plain values in a std::vector.

struct PlainValue {
    bool Null = true;
    std::int64_t I = 0;
    double D = 0;
    std::string S;
};
using PlainRow = std::vector<PlainValue>;

struct PlainColumn {
    TFieldType Type;
    std::uint32_t Offset;
    int PrevVar;
};

template<typename T>
T Load(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Parses the flat packet with every bound checked, as the data set must.
std::vector<PlainRow> ParsePlain(std::span<const std::uint8_t> b)
{
    std::size_t pos = 0;
    auto need = [&](std::size_t n) {
        if (n > b.size() - pos)
            throw EDatabaseError("Invalid data packet");
    };
    need(8);
    pos = 6;
    std::uint16_t count = Load<std::uint16_t>(&b[pos]);
    pos += 2;
    std::vector<PlainColumn> cols;
    std::uint32_t fixed = (count + 7) / 8;
    int lastVar = -1;
    for (int i = 0; i < count; ++i) {
        need(2);
        std::uint16_t n = Load<std::uint16_t>(&b[pos]);
        pos += 2;
        need(n + 11u);
        pos += n;
        auto type = static_cast<TFieldType>(b[pos]);
        pos += 11;
        PlainColumn c{type, fixed, -1};
        if (type == ftString) {
            c.PrevVar = lastVar;
            lastVar = i;
            fixed += 4;
        } else {
            fixed += type == ftInteger ? 4 : type == ftBoolean ? 1 : 8;
        }
        cols.push_back(c);
    }
    need(4);
    std::uint32_t rows = Load<std::uint32_t>(&b[pos]);
    pos += 4;
    std::vector<PlainRow> out;
    out.reserve(rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
        need(5);
        std::uint32_t len = Load<std::uint32_t>(&b[pos + 1]);
        pos += 5;
        need(len);
        const std::uint8_t* rec = &b[pos];
        pos += len;
        PlainRow row(cols.size());
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const PlainColumn& c = cols[i];
            PlainValue& v = row[i];
            v.Null = (rec[i >> 3] >> (i & 7)) & 1;
            switch (c.Type) {
            case ftInteger: v.I = Load<std::int32_t>(rec + c.Offset); break;
            case ftBoolean: v.I = rec[c.Offset]; break;
            case ftBCD: v.I = Load<std::int64_t>(rec + c.Offset); break;
            case ftString: {
                std::uint32_t end = Load<std::uint32_t>(rec + c.Offset);
                std::uint32_t start = c.PrevVar < 0 ? fixed : Load<std::uint32_t>(rec + cols[static_cast<std::size_t>(c.PrevVar)].Offset);
                if (start > end || end > len)
                    throw EDatabaseError("Invalid data packet");
                v.S.assign(reinterpret_cast<const char*>(rec + start), end - start);
                break;
            }
            default: v.D = Load<double>(rec + c.Offset); break;
            }
        }
        out.push_back(std::move(row));
    }
    return out;
}

const std::vector<PlainRow>& Plain()
{
    static const std::vector<PlainRow> rows = ParsePlain(Packet().Bytes());
    return rows;
}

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
// Decode

void BM_Decode_DataSet(benchmark::State& state)
{
    auto* cds = New<TClientDataSet>(nullptr);
    for (auto _ : state) {
        cds->SetData(Packet());
        benchmark::DoNotOptimize(cds->RecordCount());
    }
    cds->Free();
}
BENCHMARK(BM_Decode_DataSet)->Unit(benchmark::kMillisecond);

void BM_Decode_Baseline(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<PlainRow> rows = ParsePlain(Packet().Bytes());
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_Decode_Baseline)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Scan: every field of every row read as a Variant

void BM_Scan_DataSet(benchmark::State& state)
{
    TClientDataSet* cds = Loaded();
    std::vector<TField*> fields(cds->Fields().List());
    for (auto _ : state) {
        std::size_t n = 0;
        for (cds->First(); !cds->Eof(); cds->Next())
            for (TField* f : fields)
                n += f->AsVariant().VarType();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Scan_DataSet)->Unit(benchmark::kMillisecond);

Variant ToVariant(const PlainValue& v, TFieldType type)
{
    if (v.Null)
        return Null();
    switch (type) {
    case ftInteger: return static_cast<int>(v.I);
    case ftBoolean: return v.I != 0;
    case ftBCD: return Currency::FromRaw(v.I);
    case ftString: return AnsiString(v.S);
    case ftDateTime: return TDateTime(v.D);
    default: return v.D;
    }
}

void BM_Scan_Baseline(benchmark::State& state)
{
    const std::vector<PlainRow>& rows = Plain();
    std::vector<TFieldType> types;
    for (TField* f : Loaded()->Fields().List())
        types.push_back(f->DataType());
    for (auto _ : state) {
        std::size_t n = 0;
        for (const PlainRow& row : rows)
            for (std::size_t i = 0; i < row.size(); ++i)
                n += ToVariant(row[i], types[i]).VarType();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Scan_Baseline)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Index on a text and an integer field

void BM_Index_DataSet(benchmark::State& state)
{
    TClientDataSet* cds = Loaded();
    for (auto _ : state) {
        cds->SetIndexFieldNames("S1;I3");
        benchmark::DoNotOptimize(cds->RecordCount());
        state.PauseTiming();
        cds->SetIndexFieldNames("");
        cds->RecordCount();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Index_DataSet)->Unit(benchmark::kMillisecond);

void BM_Index_Baseline(benchmark::State& state)
{
    const std::vector<PlainRow>& rows = Plain();
    struct Key {
        std::string_view S;
        std::int64_t I;
        int Row;
    };
    for (auto _ : state) {
        std::vector<Key> keys;
        keys.reserve(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            keys.push_back({rows[r][Ints + Floats + 1].S, rows[r][3].I, static_cast<int>(r)});
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            int c = a.S.compare(b.S);
            return c != 0 ? c < 0 : a.I < b.I;
        });
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_Index_Baseline)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Locate on a field without an index: the last row's text

// Posts a changed value into the first row, so that the rows' next reader
// finds its column cache stale.
void ChangeFirstRow(TClientDataSet* cds)
{
    cds->First();
    cds->Edit();
    TField* f = cds->FieldByName("I9");
    f->SetAsInteger(f->AsInteger() + 1);
    cds->Post();
}

void RunLocate(benchmark::State& state, bool cold)
{
    TClientDataSet* cds = Loaded();
    cds->SetIndexFieldNames("");
    Variant key = AnsiString(Plain().back()[Ints + Floats + 2].S);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            ChangeFirstRow(cds);
            state.ResumeTiming();
        }
        cds->First();
        benchmark::DoNotOptimize(cds->Locate("S2", key, {}));
    }
    cds->CancelUpdates();
}

void BM_Locate_DataSet(benchmark::State& state) { RunLocate(state, false); }
BENCHMARK(BM_Locate_DataSet)->Unit(benchmark::kMillisecond);

void BM_Locate_DataSetCold(benchmark::State& state) { RunLocate(state, true); }
BENCHMARK(BM_Locate_DataSetCold)->Unit(benchmark::kMillisecond);

void BM_Locate_Baseline(benchmark::State& state)
{
    const std::vector<PlainRow>& rows = Plain();
    Variant key = AnsiString(rows.back()[Ints + Floats + 2].S);
    for (auto _ : state) {
        AnsiString k = key.AsString();
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const PlainRow& r) { return !r[Ints + Floats + 2].Null && r[Ints + Floats + 2].S == k.str(); });
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_Locate_Baseline)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Filter: a comparison on an integer and one on a float

void RunFilter(benchmark::State& state, bool cold)
{
    TClientDataSet* cds = Loaded();
    cds->SetFiltered(true);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            ChangeFirstRow(cds);
            state.ResumeTiming();
        }
        cds->SetFilter("I2 > 500 and F1 < 50");
        benchmark::DoNotOptimize(cds->RecordCount());
        state.PauseTiming();
        cds->SetFilter("");
        cds->RecordCount();
        state.ResumeTiming();
    }
    cds->SetFiltered(false);
    cds->CancelUpdates();
}

void BM_Filter_DataSet(benchmark::State& state) { RunFilter(state, false); }
BENCHMARK(BM_Filter_DataSet)->Unit(benchmark::kMillisecond);

void BM_Filter_DataSetCold(benchmark::State& state) { RunFilter(state, true); }
BENCHMARK(BM_Filter_DataSetCold)->Unit(benchmark::kMillisecond);

void BM_Filter_Baseline(benchmark::State& state)
{
    const std::vector<PlainRow>& rows = Plain();
    for (auto _ : state) {
        std::vector<int> view;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const PlainValue& a = rows[r][2];
            const PlainValue& b = rows[r][Ints + 1];
            if (!a.Null && a.I > 500 && !b.Null && b.D < 50)
                view.push_back(static_cast<int>(r));
        }
        benchmark::DoNotOptimize(view.size());
    }
}
BENCHMARK(BM_Filter_Baseline)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Memory of the decoded rows against the packet

void BM_RowMemory(benchmark::State& state)
{
    double ratio = 0, cached = 0;
    const Variant& packet = Packet(); // made before measuring
    Variant key = AnsiString(Plain().back()[Ints + Floats + 2].S);
    for (auto _ : state) {
        auto used = [] {
            struct mallinfo2 m = mallinfo2();
            return m.uordblks + m.hblkhd; // heap and mapped blocks
        };
        auto perPacket = [&](std::size_t bytes) {
            return static_cast<double>(bytes) / static_cast<double>(packet.Bytes().size());
        };
        std::size_t before = used();
        auto* cds = New<TClientDataSet>(nullptr);
        cds->SetData(packet);
        ratio = perPacket(used() - before);
        // The column caches of the Locate and the filter above stay with the
        // rows; the view a filter leaves is the cursor's, not the rows'.
        cds->Locate("S2", key, {});
        cds->SetFilter("I2 > 500 and F1 < 50");
        cds->SetFiltered(true);
        cds->SetFiltered(false);
        cds->RecordCount();
        cached = perPacket(used() - before);
        cds->Free();
    }
    state.counters["packet_MB"] = static_cast<double>(Packet().Bytes().size()) / 1e6;
    state.counters["rows_per_packet"] = ratio;
    state.counters["with_caches"] = cached;
}
BENCHMARK(BM_RowMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
