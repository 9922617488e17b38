/*
 * Checks the schema against real databases and against the table definitions. The SchemaBackend
 * tests run once for each name TestStorage::Backends() gives; each opens its own storage, calls
 * CreateSchema first and then works with plain SQL, so keys, deletes and sizes are judged by the
 * database itself. The Schema test opens no database and looks only at FindTable and FindColumn.
 */
#include "outside/appserver/storage/Schema.h"

#include "outside/appserver/storage/StorageTesting_test.h"

#include <gtest/gtest.h>

namespace appserver {
namespace {

class SchemaBackend : public ::testing::TestWithParam<std::string> {};

TEST_P(SchemaBackend, CreatesEveryTableAndRecordsTheVersion)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    // An empty database must read as version 0, since that is how a caller tells that CreateSchema
    // is still to be run.
    EXPECT_EQ(StoredSchemaVersion(*db), 0);
    CreateSchema(*db);
    EXPECT_EQ(StoredSchemaVersion(*db), kSchemaVersion);
    for (const auto& t : SchemaTables()) {
        SCOPED_TRACE(t.Name);
        // A limit of 0 rows is enough: only the columns of the result are compared, by number,
        // name and order.
        SqlResult r = db->Query("SELECT * FROM " + t.Name + db->LimitClause(0));
        ASSERT_EQ(r.Columns.size(), t.Columns.size());
        for (std::size_t i = 0; i < t.Columns.size(); ++i)
            EXPECT_EQ(r.ColumnIndex(t.Columns[i].Name), static_cast<int>(i));
    }
}

TEST_P(SchemaBackend, DocumentLevelsChainByKeyAndFollowTheirParent)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    CreateSchema(*db);
    const char* head = "INSERT INTO QMSTA (COMPANY, TA001, TA002, TA003, TAC04, TA026) VALUES (?, ?, ?, ?, ?, ?)";
    const char* item = "INSERT INTO QMSTB (COMPANY, TB001, TB002, TB003, TBC01, TB014, TB004) VALUES (?, ?, ?, ?, ?, ?, ?)";
    db->Execute(head, {"DEMO", "3401", "20240001", "0001", "0001", "0001"});
    // The values stand in the order of the item's columns, so index 0 is COMPANY and index 5 is
    // TB014, the two changed further down.
    SqlParams body{"DEMO", "3401", "20240001", "0001", "0001", "0001", "Q001"};
    db->Execute(item, body);
    SqlParams foot = body;
    foot.push_back("D01");
    db->Execute("INSERT INTO QMSTC (COMPANY, TC001, TC002, TC003, TCC01, TC008, TC004, TC005) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        foot);
    // FLAG is left out of the insert and must still read as 0.
    EXPECT_EQ(db->Query("SELECT FLAG FROM QMSTA").Rows[0][0].AsInt(), 0);

    // An item without its head, a second item with the same code, or an
    // item of another company's document is refused.
    SqlParams orphan = body;
    // The only head has TA026 "0001", so an item with TB014 "0002" finds no parent.
    orphan[5] = "0002";
    EXPECT_THROW(db->Execute(item, orphan), EStorageError);
    EXPECT_THROW(db->Execute(item, body), EStorageError);
    SqlParams otherCompany = body;
    otherCompany[0] = "OTHER";
    EXPECT_THROW(db->Execute(item, otherCompany), EStorageError);
    // Another company numbers its documents on its own.
    db->Execute(head, {"OTHER", "3401", "20240001", "0001", "0001", "0001"});
    db->Execute(item, otherCompany);

    // One delete of the heads must clear two levels: the items of both companies, and the QMSTC
    // row that hangs on an item.
    db->Execute("DELETE FROM QMSTA");
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM QMSTB").Rows[0][0].AsInt(), 0);
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM QMSTC").Rows[0][0].AsInt(), 0);
}

TEST_P(SchemaBackend, TextsLongerThanTheirColumnAreRefusedOnEveryBackEnd)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    CreateSchema(*db);
    const char* insert = "INSERT INTO QVZMB (MB001, MB002) VALUES (?, ?)";
    // Eleven letters are one too many for MB001; the ten Chinese characters below fit although
    // they take more than ten bytes.
    EXPECT_THROW(db->Execute(insert, {"ABCDEFGHIJK", "x"}), EStorageError);
    // Sizes count characters.
    db->Execute(insert, {"示范公司示范公司示范", "x"});
    EXPECT_THROW(db->Execute("UPDATE QVZMB SET MB001 = ?", {"示范公司示范公司示范公"}), EStorageError);
    // Still one row: the refused insert left nothing behind.
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM QVZMB").Rows[0][0].AsInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaBackend, ::testing::ValuesIn(testing::TestStorage::Backends()),
    testing::TestStorage::Name);

TEST(Schema, DescribesTheDocumentFieldsWithTheirSizes)
{
    struct Case {
        const char* table;
        const char* column;
        ColumnKind kind;
        int size;
    };
    // The lower-case "qmstc" and "flag" check that lookups ignore case. Kinds without a size must
    // report 0.
    const Case cases[] = {
        {"QMSTA", "TA002", ColumnKind::Text, 11}, {"QMSTA", "TA004", ColumnKind::Date, 8},
        {"QMSTA", "TA027", ColumnKind::Text, 80}, {"QMSTA", "TAC03", ColumnKind::Number, 0},
        {"QMSTA", "UDF12", ColumnKind::Text, 255}, {"QMSTB", "TB004", ColumnKind::Text, 6},
        {"QMSTB", "UDF62", ColumnKind::Number, 0}, {"QMSTC", "TC005", ColumnKind::Text, 10},
        {"qmstc", "flag", ColumnKind::Number, 0}, {"QMSTC", "CREATE_DATE", ColumnKind::Text, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        const TableDef* t = FindTable(c.table);
        ASSERT_NE(t, nullptr);
        const ColumnDef* col = t->FindColumn(c.column);
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(col->Kind, c.kind);
        EXPECT_EQ(col->Size, c.size);
    }
    const TableDef* head = FindTable("QMSTA");
    EXPECT_EQ(head->PrimaryKey, (std::vector<std::string>{"COMPANY", "TA001", "TA002", "TA003", "TAC04", "TA026"}));
    EXPECT_EQ(head->FindColumn("TA001C"), nullptr); // computed by the provider, never stored
    EXPECT_EQ(FindTable("QMSTC")->PrimaryKey.back(), "TC005");
}

} // namespace
} // namespace appserver
