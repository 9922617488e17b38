// The look-up catalogue reads a company's rows for the session's company
// only: every entry naming a table with a company column binds the
// session's company ("C" in its key map), never a key the caller sends.

#include "outside/appserver/storage/LookupCatalogue.h"

#include "outside/appserver/storage/Schema.h"
#include "outside/appserver/storage/SqlGrammar.h"

#include <gtest/gtest.h>

#include <regex>

namespace appserver {
namespace {

TEST(LookupCatalogue, EveryEntryReadingACompanysRowsBindsTheSessionsCompany)
{
    for (const auto& e : StandardLookups()) {
        SCOPED_TRACE(e.TableCode + "/" + e.QueryNo + " " + static_cast<char>(e.Route));
        bool company = false;
        for (const TableDef& t : SchemaTables()) {
            const ColumnDef* c = CompanyColumn(t);
            if (!c || !std::regex_search(e.Sql, std::regex("(FROM|JOIN) " + t.Name + "\\b")))
                continue;
            company = true;
            EXPECT_NE(e.Sql.find(c->Name + " = ?"), std::string::npos) << t.Name << " is read without its " << c->Name;
        }
        const std::string map = "," + e.KeyMap + ",";
        EXPECT_EQ(map.find(",C,") != std::string::npos, company) << e.KeyMap;
    }
}

} // namespace
} // namespace appserver
