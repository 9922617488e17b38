/*
 * Checks that the storage back ends answer alike, then covers what only SQLite database files do.
 * Each parameterised test opens an empty database through KW_OPEN_TEST_STORAGE, which skips the
 * test when the back end cannot be reached, and makes its own tables, so no test relies on rows
 * left by another. The statement texts are shared by both dialects; only the name of the binary
 * column type is swapped. The file tests at the end work in temporary directories named after the
 * process, and close their connections before removing them.
 */
#include "outside/appserver/storage/Storage.h"

#include "outside/appserver/storage/StorageTesting_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace appserver {
namespace {

class StorageBackend : public ::testing::TestWithParam<std::string> {};

// Written with PostgreSQL's type names. Only CODE is required, so a test may insert a row with
// CODE alone.
const char* kItems = "CREATE TABLE ITEMS (CODE VARCHAR(10) NOT NULL PRIMARY KEY, NAME VARCHAR(60), QTY DOUBLE PRECISION, "
                     "N BIGINT, PIC BYTEA)";

std::string ItemsDdl(const Storage& db)
{
    std::string ddl = kItems;
    // The 5 is the length of "BYTEA". The word must stay in kItems: without it find gives npos and
    // replace throws std::out_of_range.
    if (db.Dialect() == SqlDialect::SQLite)
        ddl.replace(ddl.find("BYTEA"), 5, "BLOB");
    return ddl;
}

TEST_P(StorageBackend, StoresAndReadsEveryValueKind)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    db->ExecuteScript(ItemsDdl(*db));
    // The zero bytes at the start and in the middle show up any handling that stops at a
    // terminator.
    SqlBlob pic{0, 1, 2, 255, 0, 7};
    // The quotes in the text would end an SQL literal if the value were pasted into the statement,
    // 9000000000 does not fit in 32 bits, and 2.5 is exact in binary, so it can be compared for
    // equality below.
    EXPECT_EQ(db->Execute("INSERT INTO ITEMS (CODE, NAME, QTY, N, PIC) VALUES (?, ?, ?, ?, ?)",
                  {"A1", "进货检验 'x'", 2.5, std::int64_t{9000000000}, pic}),
        1);
    // N gets 0 where the other optional columns get null, so a back end that mixes up zero and
    // null is noticed.
    db->Execute("INSERT INTO ITEMS (CODE, NAME, QTY, N, PIC) VALUES (?, ?, ?, ?, ?)", {"B2", nullptr, nullptr, 0, nullptr});

    SqlResult r = db->Query("SELECT CODE, NAME, QTY, N, PIC FROM ITEMS ORDER BY CODE");
    // ASSERT rather than EXPECT, as the lines below index into the rows and columns.
    ASSERT_EQ(r.Rows.size(), 2u);
    ASSERT_EQ(r.Columns.size(), 5u);
    EXPECT_EQ(r.Columns[0].Name, "CODE");
    // The lookup ignores case: "qty" finds QTY, the third column, at index 2.
    EXPECT_EQ(r.ColumnIndex("qty"), 2);
    EXPECT_EQ(r.Columns[1].Type, SqlType::Text);
    EXPECT_EQ(r.Columns[2].Type, SqlType::Real);
    EXPECT_EQ(r.Columns[3].Type, SqlType::Integer);
    EXPECT_EQ(r.Columns[4].Type, SqlType::Blob);
    EXPECT_EQ(r.Rows[0][1].AsText(), "进货检验 'x'");
    EXPECT_EQ(r.Rows[0][2].AsDouble(), 2.5);
    EXPECT_EQ(r.Rows[0][3].AsInt(), 9000000000);
    EXPECT_EQ(r.Rows[0][4].AsBlob(), pic);
    // Column 3, N, is the only one of these that was given a value in the second row; c is printed
    // to tell which column failed.
    for (int c = 1; c < 5; ++c)
        EXPECT_EQ(r.Rows[1][static_cast<std::size_t>(c)].IsNull(), c != 3) << c;

    // The same rows read as the database's cells: every kind as the values.
    std::size_t at = 0;
    // An ASSERT inside the callback returns from the callback only, so after a failure the reading
    // goes on with the next row.
    db->QueryEachCells("SELECT CODE, NAME, QTY, N, PIC FROM ITEMS ORDER BY CODE", {}, [&](SqlCells cells) {
        ASSERT_LT(at, r.Rows.size());
        ASSERT_EQ(cells.size(), 5u);
        for (std::size_t c = 0; c < cells.size(); ++c)
            EXPECT_EQ(ToValue(cells[c]), r.Rows[at][c]) << at << "," << c;
        ++at;
    });
    // Without this count the comparison would also pass if the callback had never been called.
    EXPECT_EQ(at, 2u);
}

// A statement run again and again (which PostgreSQL then keeps prepared)
// answers what is stored at each run, also once its table was made anew
// with other column types.
TEST_P(StorageBackend, ARepeatedStatementFollowsTheStoredRowsAndTheTablesShape)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    const std::string blob = db->Dialect() == SqlDialect::PostgreSQL ? "BYTEA" : "BLOB";
    db->ExecuteScript("CREATE TABLE T (A INTEGER, B " + blob + ")");
    // The same two texts run four times with the table growing between. At i = 2 the rows hold 0,
    // 1 and 2, so the count is 3 and the maximum 2.
    for (int i = 0; i < 4; ++i) {
        db->Execute("INSERT INTO T (A, B) VALUES (?, ?)", {i, SqlBlob{static_cast<std::uint8_t>(i), 0}});
        SqlResult r = db->Query("SELECT COUNT(*), MAX(A) FROM T WHERE A >= ?", {0});
        EXPECT_EQ(r.Rows[0][0].AsInt(), i + 1);
        EXPECT_EQ(r.Rows[0][1].AsInt(), i);
    }
    // The blob ends in a zero byte, which must come back as part of its length of two.
    EXPECT_EQ(db->Query("SELECT B FROM T WHERE A = ?", {3}).Rows[0][0].AsBlob(), (SqlBlob{3, 0}));
    db->ExecuteScript("DROP TABLE T");
    // A turns from a number into text under the same table name. The statements below repeat the
    // texts used above, so parameter or result types remembered from the old table would show as
    // errors or wrong values.
    db->ExecuteScript("CREATE TABLE T (A VARCHAR(10), B VARCHAR(10))");
    db->Execute("INSERT INTO T (A, B) VALUES (?, ?)", {"7", "x"});
    SqlResult r = db->Query("SELECT COUNT(*), MAX(A) FROM T WHERE A >= ?", {"0"});
    EXPECT_EQ(r.Rows[0][1].AsText(), "7");
    EXPECT_EQ(db->Query("SELECT B FROM T WHERE A = ?", {"7"}).Rows[0][0].AsText(), "x");
}

TEST_P(StorageBackend, NumberedPlaceholdersMayRepeatAndQuotedMarksAreText)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    // Two values serve three marks, since ?1 stands twice: "a", "?", "a" and "b" join to "a?ab".
    // The '?3' inside quotes is no placeholder and so does not call for a third value.
    SqlResult r = db->Query("SELECT ?1 || '?' || ?1 || ?2 AS \"Joined\", '?3' AS Q", {"a", "b"});
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0][0].AsText(), "a?ab");
    EXPECT_EQ(r.Rows[0][1].AsText(), "?3");
    // A quoted alias keeps its case, an unquoted one reads in upper case.
    EXPECT_EQ(r.Columns[0].Name, "Joined");
    EXPECT_EQ(r.Columns[1].Name, "Q");
}

TEST_P(StorageBackend, RefusesWrongParameterCountsAndSecondStatements)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    db->ExecuteScript(ItemsDdl(*db));
    // Too few values are refused, and on the next line too many.
    EXPECT_THROW(db->Query("SELECT ? , ?", {1}), EStorageError);
    EXPECT_THROW(db->Query("SELECT 1", {1}), EStorageError);
    EXPECT_THROW(db->Query("SELECT 1; DROP TABLE ITEMS"), EStorageError);
    // The text with two statements must be refused as a whole. Had its DROP run, this query would
    // throw for want of the table.
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM ITEMS").Rows[0][0].AsInt(), 0);
}

TEST_P(StorageBackend, ReportsConstraintViolationsWithTheDatabaseMessage)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    db->ExecuteScript(ItemsDdl(*db));
    db->Execute("INSERT INTO ITEMS (CODE) VALUES (?)", {"A1"});
    try {
        // Caught by hand instead of with EXPECT_THROW, because the kind and the message of the
        // exception are examined.
        db->Execute("INSERT INTO ITEMS (CODE) VALUES (?)", {"A1"});
        FAIL() << "duplicate key accepted";
    } catch (const EStorageError& e) {
        EXPECT_EQ(e.Kind(), SqlErrorKind::Constraint);
        EXPECT_FALSE(db->LastError().empty());
        EXPECT_EQ(e.Utf8Message(), db->LastError());
    }
    // LastError speaks of the latest statement only, so a query that succeeds empties it.
    db->Query("SELECT 1");
    EXPECT_TRUE(db->LastError().empty());
    EXPECT_THROW(db->Query("SELECT NOSUCH FROM ITEMS"), EStorageError);
}

TEST_P(StorageBackend, AStatementRunAgainTakesItsNewValuesAndTheTableAsItIsNow)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    db->ExecuteScript(ItemsDdl(*db));
    // Kept in one variable so that every run passes the identical text, as a statement cache would
    // need to recognise it.
    const char* insert = "INSERT INTO ITEMS (CODE, QTY) VALUES (?, ?)";
    db->Execute(insert, {"A1", 1.0});
    // A refused run leaves the statement fit for the next one.
    EXPECT_THROW(db->Execute(insert, {"A1", 2.0}), EStorageError);
    db->Execute(insert, {"B2", 3.0});
    // The star ties the number of columns to the table as it stands when the statement runs: five
    // at first, six once NOTE is added.
    const char* select = "SELECT * FROM ITEMS WHERE QTY > ? ORDER BY CODE";
    EXPECT_EQ(db->Query(select, {0.0}).Rows.size(), 2u);
    // Only B2, with 3.0, lies above 2.0; the first run with 0.0 found both rows, so the new value
    // was really bound.
    EXPECT_EQ(db->Query(select, {2.0}).Rows.size(), 1u);
    // The same text after the table changed reads the table as it is now.
    db->ExecuteScript("ALTER TABLE ITEMS ADD COLUMN NOTE VARCHAR(20)");
    EXPECT_EQ(db->Query(select, {0.0}).Columns.size(), 6u);

    std::vector<std::string> codes;
    db->QueryEach("SELECT CODE, QTY FROM ITEMS WHERE QTY > ? ORDER BY CODE", {0.0}, [&](const SqlRow& row) {
        ASSERT_EQ(row.size(), 2u);
        codes.push_back(row[0].AsText() + "=" + row[1].AsText());
    });
    // A whole number in a real column reads as text without a decimal part: 1.0 gives "1".
    EXPECT_EQ(codes, (std::vector<std::string>{"A1=1", "B2=3"}));
}

TEST_P(StorageBackend, TransactionGuardRollsBackUnlessCommitted)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    db->ExecuteScript(ItemsDdl(*db));
    try {
        TransactionGuard tx(*db);
        db->Execute("INSERT INTO ITEMS (CODE) VALUES (?)", {"A1"});
        EXPECT_TRUE(db->InTransaction());
        // Transactions do not nest; a second Begin is refused while the first is open.
        EXPECT_THROW(db->Begin(), EStorageError);
        // Leaves the block without Commit, so the guard's destructor has to roll back before the
        // handler is entered.
        throw Exception("stop");
    } catch (const Exception&) {
    }
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM ITEMS").Rows[0][0].AsInt(), 0);
    {
        // The inner block ends the guard before the count below. After Commit the destructor must
        // undo nothing, which leaves B1 as the one row.
        TransactionGuard tx(*db);
        db->Execute("INSERT INTO ITEMS (CODE) VALUES (?)", {"B1"});
        tx.Commit();
    }
    EXPECT_EQ(db->Query("SELECT COUNT(*) FROM ITEMS").Rows[0][0].AsInt(), 1);
}

TEST_P(StorageBackend, DialectHelpersBehaveAlike)
{
    KW_OPEN_TEST_STORAGE(db, GetParam());
    db->ExecuteScript(ItemsDdl(*db));
    // The last argument names the key columns. The placeholders follow the order of the column
    // list, so the second run with A1 replaces NAME and QTY instead of failing on the key.
    std::string upsert = db->UpsertStatement("ITEMS", {"CODE", "NAME", "QTY"}, {"CODE"});
    db->Execute(upsert, {"A1", "first", 1.0});
    db->Execute(upsert, {"A1", "second", 2.0});
    // The C++ literal stands for b\1, with one backslash.
    db->Execute(upsert, {"b\\1", "third", 3.0});
    SqlResult r = db->Query("SELECT NAME, QTY FROM ITEMS WHERE CODE = ?", {"A1"});
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0][0].AsText(), "second");

    // LIKE ignores the case of Latin letters and takes a backslash literally.
    auto like = [&](const char* pattern) {
        // Like builds the condition around a placeholder, so the pattern itself travels as a
        // value.
        return db->Query("SELECT COUNT(*) FROM ITEMS WHERE " + db->Like("CODE", "?", false), {pattern})
            .Rows[0][0]
            .AsInt();
    };
    EXPECT_EQ(like("a%"), 1);
    // The pattern is B\1 and must find the stored b\1. Were the backslash an escape, the pattern
    // would mean "B1" and the count would be 0.
    EXPECT_EQ(like("B\\1"), 1);

    // RPAD both fills and cuts: "ab" becomes "ab" and two blanks, "xyz" becomes "xy".
    r = db->Query("SELECT " + db->Concat({"RPAD(?, 4)", "RPAD(?, 2)", "?"}) + db->LimitClause(1), {"ab", "xyz", "检"});
    EXPECT_EQ(r.Rows[0][0].AsText(), "ab  xy检");
    // The length counts characters, not bytes: 检 takes three bytes in UTF-8, yet two stars are
    // added to reach 3.
    EXPECT_EQ(db->Query("SELECT RPAD(?, 3, '*')", {"检"}).Rows[0][0].AsText(), "检**");
}

// Name turns the parameter into the end of the test's name, so a result tells which back end it
// came from.
INSTANTIATE_TEST_SUITE_P(Backends, StorageBackend, ::testing::ValuesIn(testing::TestStorage::Backends()),
    testing::TestStorage::Name);

TEST(SameText, FoldsTheLatinLettersOnly)
{
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    };
    // '@' and '[' stand just outside A to Z, and each differs from '`' and '{' by the same 0x20
    // that parts upper from lower case, so folding without a range check would equate them. The
    // bytes C3 A9 and C3 89 are é and É, whose last bytes also differ by 0x20.
    for (const Case& c : {Case{"flag", "FLAG", true}, Case{"Usr_Group1", "USR_GROUP1", true}, Case{"TA014", "TA015", false},
             Case{"FLAG", "FLAGS", false}, Case{"@[`{", "@[`{", true}, Case{"@", "`", false}, Case{"[", "{", false},
             Case{"\xC3\xA9", "\xC3\x89", false}, Case{"检", "检", true}})
        EXPECT_EQ(SameText(c.A, c.B), c.Same) << c.A << " / " << c.B;
}

TEST(SqliteStorage, OpensFilesInWalModeWithForeignKeys)
{
    auto dir = std::filesystem::temp_directory_path() / ("kw_sqlite_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        auto db = SqliteStorage::Open((dir / "a.db").string());
        // Needs a file, as an in-memory SQLite database cannot use a write-ahead log.
        EXPECT_EQ(db->Query("PRAGMA journal_mode").Rows[0][0].AsText(), "wal");
        // SQLite leaves foreign keys unenforced unless a connection turns them on. The insert
        // below shows the effect: P is empty, so 1 has no parent row.
        EXPECT_EQ(db->Query("PRAGMA foreign_keys").Rows[0][0].AsInt(), 1);
        db->ExecuteScript("CREATE TABLE P (K INTEGER PRIMARY KEY); CREATE TABLE C (K INTEGER REFERENCES P (K))");
        EXPECT_THROW(db->Execute("INSERT INTO C (K) VALUES (?)", {1}), EStorageError);
    }
    // Open makes a missing database file but not a missing directory.
    EXPECT_THROW(SqliteStorage::Open((dir / "missing" / "b.db").string()), EStorageError);
    std::filesystem::remove_all(dir);
}

// Whether the thread tid of this process is asleep (waiting on a lock, a
// condition or a timer), as the kernel tells.
bool Asleep(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The line reads "id (name) state ...", and the name may itself hold blanks and parentheses,
    // so the last ')' is sought: in "42 (a) b) S 1" the state stands two characters after it. For
    // a thread that has ended there is no file, the line stays empty and the answer is false.
    const auto end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// Two connections of one process to one file, the second named by another
// spelling of its path: a transaction waits for the other's to end,
// whether it commits or rolls back, and is refused as busy when it does
// not end within the busy timeout.
TEST(SqliteStorage, TransactionsOfOneFileTakeTurnsWithinTheBusyTimeout)
{
    auto dir = std::filesystem::temp_directory_path() / ("kw_sqlite_turns_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The waiting connection's timeout is one a loaded machine's turns
        // keep within; the refused one's is short, as nothing ends its wait.
        auto a = SqliteStorage::Open((dir / "a.db").string());
        auto b = SqliteStorage::Open((dir / "." / "a.db").string(), 120000);
        auto impatient = SqliteStorage::Open((dir / "a.db").string(), 300);
        a->ExecuteScript("CREATE TABLE T (K INTEGER PRIMARY KEY)");
        // A plain string without a lock: the thread writes it before setting done, and the test
        // reads it only once done is seen or the thread is joined.
        std::string failure;
        std::atomic<pid_t> waiter{0};
        std::atomic<bool> done{false};
        // The second connection's insert in a thread, which is known to be
        // waiting once it sleeps after it has begun.
        auto insertInTurn = [&](Storage& db, int k) {
            // Reset before the thread starts, since the helper runs twice and would otherwise see
            // the id and the end of the earlier thread.
            waiter = 0;
            done = false;
            // k is copied because the helper returns while the thread still runs; what is captured
            // by reference lives on in the test.
            std::thread t([&db, &failure, &waiter, &done, k] {
                waiter = ::gettid();
                try {
                    TransactionGuard tx(db);
                    db.Execute("INSERT INTO T (K) VALUES (?)", {k});
                    tx.Commit();
                } catch (const EStorageError& e) {
                    failure = e.Utf8Message();
                }
                done = true;
            });
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Ends when the thread has finished, when it sleeps, or at the time limit, which keeps
            // the loop from running for ever.
            while (!done && !(waiter != 0 && Asleep(waiter)) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_FALSE(done) << "the second transaction did not wait: " << failure;
            // The thread is handed back still waiting. The caller must end its own transaction
            // first and then join; joining first would hold up the very turn the thread waits for.
            return t;
        };
        {
            TransactionGuard tx(*a);
            a->Execute("INSERT INTO T (K) VALUES (1)");
            std::thread second = insertInTurn(*b, 2);
            // The first connection sees its own uncommitted row and nothing of the waiting one.
            EXPECT_EQ(a->Query("SELECT COUNT(*) FROM T").Rows[0][0].AsInt(), 1);
            tx.Commit();
            second.join();
        }
        {
            // An optional, so that reset can end the guard, and with it roll back, at a chosen
            // point before the join.
            std::optional<TransactionGuard> tx(std::in_place, *a);
            std::thread second = insertInTurn(*b, 3);
            tx.reset();
            second.join();
        }
        EXPECT_EQ(failure, "");
        // Keys 1, 2 and 3; the transaction rolled back had inserted nothing.
        EXPECT_EQ(a->Query("SELECT COUNT(*) FROM T").Rows[0][0].AsInt(), 3);
        // Held open to the end of the block, so the wait below cannot succeed.
        TransactionGuard tx(*a);
        try {
            impatient->Begin();
            ADD_FAILURE() << "a second transaction began beside the first";
        } catch (const EStorageError& e) {
            EXPECT_EQ(e.Kind(), SqlErrorKind::Busy);
        }
        // A Begin that was refused must leave the connection outside a transaction.
        EXPECT_FALSE(impatient->InTransaction());
    }
    std::filesystem::remove_all(dir);
}

// The write-ahead log is copied into the database as it fills, both by
// transactions and by statements outside one, so it never holds much more
// than a thousand pages.
TEST(SqliteStorage, TheLogIsCopiedIntoTheDatabaseAsItFills)
{
    auto dir = std::filesystem::temp_directory_path() / ("kw_sqlite_log_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "a.db").string();
    {
        auto db = SqliteStorage::Open(path);
        db->ExecuteScript("CREATE TABLE T (K INTEGER PRIMARY KEY, B BLOB)");
        const std::int64_t page = db->Query("PRAGMA page_size").Rows[0][0].AsInt();
        // Each blob fills 20 pages, so the 240 rows write at least 4800 pages, several times what
        // the log may hold.
        const SqlBlob blob(static_cast<std::size_t>(page) * 20, 7);
        for (int k = 0; k < 240; ++k) {
            // Odd keys are inserted outside a transaction and even ones within, so both ways of
            // committing have to keep the log short.
            if (k % 2) {
                db->Execute("INSERT INTO T (K, B) VALUES (?, ?)", {k, blob});
                continue;
            }
            TransactionGuard tx(*db);
            db->Execute("INSERT INTO T (K, B) VALUES (?, ?)", {k, blob});
            tx.Commit();
        }
        // Measured while the connection is open, as SQLite copies and removes the log when the
        // last one closes. The limit of 1200 pages leaves room for the inserts that pass the
        // thousand.
        EXPECT_LT(std::filesystem::file_size(path + "-wal"), static_cast<std::uintmax_t>(page) * 1200);
        EXPECT_GT(std::filesystem::file_size(path), static_cast<std::uintmax_t>(page) * 2000);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace appserver
