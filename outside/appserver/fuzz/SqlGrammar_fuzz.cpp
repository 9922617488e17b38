// Feeds arbitrary bytes to the client-text grammar: as a condition, an order
// list and a SimpleSql SELECT (each on both dialects' writing), and as the
// attachment DELETE. Anything but a result or the grammar's own refusal
// (EGrammarError) is a fault, as is every sanitizer report.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DKW_FUZZ=ON
//   cmake --build build-fuzz --target appserver_grammar_fuzz
//   build-fuzz/outside/appserver/appserver_grammar_fuzz -max_total_time=60

#include "outside/appserver/ServerSelect.h"
#include "outside/appserver/storage/Condition.h"

#include <cstdlib>
#include <string_view>

using namespace appserver;

namespace {

const ConditionScope& HeadScope()
{
    static const ConditionScope scope = [] {
        ConditionScope s;
        s.AddTable(*FindTable("QMSTA"), "QMSTA");
        s.AddTable(*FindTable("CMSMQ"), "CMSMQ");
        s.AllowInSubquery(*FindTable("QMSTB"));
        s.AllowInSubquery(*FindTable("QMSME"));
        return s;
    }();
    return scope;
}

template<typename F>
void Expect(F&& parse)
{
    try {
        parse();
    } catch (const EGrammarError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (SqlDialect dialect : {SqlDialect::SQLite, SqlDialect::PostgreSQL}) {
        Expect([&] { CompileWhere(text, HeadScope(), dialect, "DEMO"); });
        Expect([&] { CompileOrder(text, HeadScope(), dialect); });
        Expect([&] { CompileSimpleSelect(text, dialect, "DEMO"); });
    }
    Expect([&] { ParseDeleteByKey(text); });
    return 0;
}
