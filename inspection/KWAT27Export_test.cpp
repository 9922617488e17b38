// The inspection program's spreadsheet exports over the demo database: the
// browse list and the documents' items, each through the spreadsheet
// application with typed cells, through it as texts and as the BIFF file
// without it, read back with an independent spreadsheet reader and
// compared value by value with the data sets.

#include "inspection/InspectionProgramTesting_test.h"

#include "platform/rtl/Files.h"
#include "platform/sheet/ExcelServer.h"
#include "platform/sheet/SheetTesting_test.h"
#include "platform/ui/core/Menus.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using inspection_testing::InspectionProgramTest;
using testing_sheet::FilesIn;
using testing_sheet::Joined;
using testing_sheet::ReadBack;

std::string Utf8Of(const AnsiString& s) { return WideString(s).ToUtf8(); }

// What a field holds at the cursor, in every form an export may write it.
struct TExpected {
    std::string Label;
    bool Empty = false;
    bool Number = false;
    double Value = 0;
    std::vector<std::string> Texts;
};

TExpected Expect(TdmKWAT27* dm, TfrmKWAT27* form, TField* f)
{
    TExpected e;
    e.Empty = f->IsNull() || f->DisplayText().IsEmpty();
    const TFieldType t = f->DataType();
    e.Number = t == ftSmallint || t == ftInteger || t == ftWord || t == ftLargeint || t == ftFloat || t == ftCurrency
        || t == ftBCD;
    if (e.Number && !f->IsNull())
        e.Value = f->AsFloat();
    AnsiString exported;
    dm->GetExportText(f->DataSet(), form, exported, f->DisplayText(), f->FieldName());
    e.Texts = {Utf8Of(f->DisplayText()), Utf8Of(f->Text()), Utf8Of(exported)};
    if (t == ftBoolean)
        e.Texts.push_back(f->AsBoolean() ? "Y" : "N");
    return e;
}

// The reader's cells by row and column: kind and value.
std::map<std::pair<int, int>, std::pair<std::string, std::string>> Cells(const std::vector<std::string>& lines)
{
    std::map<std::pair<int, int>, std::pair<std::string, std::string>> cells;
    for (const std::string& line : lines) {
        const std::size_t comma = line.find(','), space = line.find(' '), bar = line.find(" | ");
        if (line.rfind("sheet ", 0) == 0 || comma == std::string::npos || space == std::string::npos || space < comma)
            continue;
        const std::size_t kindEnd = line.find(' ', space + 1);
        const std::string kind = line.substr(space + 1, kindEnd - space - 1);
        const std::string value = kindEnd == std::string::npos || kindEnd >= bar ? "" : line.substr(kindEnd + 1, bar - kindEnd - 1);
        cells[{std::stoi(line.substr(0, comma)), std::stoi(line.substr(comma + 1, space - comma - 1))}] = {kind, value};
    }
    return cells;
}

// Differences between the file and the expected rows (row 0 the labels),
// one line each; empty when every cell holds its field's value.
std::string Compare(const std::vector<std::string>& lines, const std::vector<std::vector<TExpected>>& rows)
{
    const auto cells = Cells(lines);
    std::string faults;
    std::size_t filled = 0;
    const std::vector<TExpected>& header = rows.front();
    for (std::size_t r = 0; r <= rows.size(); ++r) {
        for (std::size_t c = 0; c < header.size(); ++c) {
            const auto at = cells.find({static_cast<int>(r), static_cast<int>(c)});
            const std::string kind = at == cells.end() ? "empty" : at->second.first;
            const std::string value = at == cells.end() ? "" : at->second.second;
            filled += at == cells.end() ? 0 : 1;
            const std::string where = std::to_string(r) + "," + std::to_string(c) + " ";
            if (r == 0) {
                if (value != header[c].Label)
                    faults += where + "label " + value + " is not " + header[c].Label + "\n";
                continue;
            }
            const TExpected& e = rows[r - 1][c];
            bool same = false;
            if (kind == "number")
                same = e.Number && std::fabs(std::stod(value) - e.Value) < 1e-6;
            else if (kind == "text" || kind == "empty" || kind == "blank")
                same = (e.Empty && value.empty()) || std::find(e.Texts.begin(), e.Texts.end(), value) != e.Texts.end();
            if (!same)
                faults += where + kind + " " + value + " is not " + header[c].Label + " " + e.Texts.front() + "\n";
        }
    }
    // Nothing written outside the expected rows and columns.
    if (filled != cells.size())
        faults += "cells beyond the expected rows: " + std::to_string(cells.size() - filled) + "\n";
    return faults;
}

class InspectionExportTest : public InspectionProgramTest {
protected:
    void SetUp() override
    {
        InspectionProgramTest::SetUp();
        if (IsSkipped())
            return;
        RegisterSpreadsheetServer();
        Start();
        form->Show();
        ASSERT_FALSE(head->IsEmpty());
    }
    std::filesystem::path Folder() const { return LocalPath(form->ProfilePath + "c_data\\admin"); }
    // The three files of the three exports, in the order they were made.
    std::vector<std::filesystem::path> Files() const
    {
        std::vector<std::filesystem::path> files;
        for (const std::string& name : FilesIn(Folder()))
            files.push_back(Folder() / name);
        return files;
    }
    // The expected cells of a row: the given fields, then the data set's
    // visible ones at its cursor.
    std::vector<TExpected> Row(TDataSet* ds, const std::vector<TField*>& first = {})
    {
        std::vector<TExpected> row;
        for (TField* f : Visible(ds, first))
            row.push_back(Expect(dm, form, f));
        return row;
    }
    static void Label(std::vector<TExpected>& row, const std::vector<TField*>& fields)
    {
        for (std::size_t c = 0; c < fields.size(); ++c)
            row[c].Label = Utf8Of(fields[c]->DisplayLabel());
    }
    static std::vector<TField*> Visible(TDataSet* ds, std::vector<TField*> fields = {})
    {
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (TField* f = ds->Fields().Fields(i); f->Visible())
                fields.push_back(f);
        return fields;
    }
};

TEST_P(InspectionExportTest, TheBrowseListReadsBackWithItsValuesInEachOfTheThreeForms)
{
    KW_NEED_SPREADSHEET_READER();
    // The last document, as the user goes there.
    user.Press('E', {ssCtrl});
    const int at = head->RecNo();
    ASSERT_EQ(at, head->RecordCount());
    ScriptedUser().AnswerMessage(mbNo);
    ASSERT_TRUE(user.ChooseMenu("汇出(E)|资料转Excel(含格式)"));
    ScriptedUser().AnswerMessage(mbNo);
    ASSERT_TRUE(user.ChooseMenu("汇出(E)|资料转Excel(不含格式)"));
    // No command writes the texts; the module offers it.
    ScriptedUser().AnswerMessage(mbNo);
    EXPECT_TRUE(dm->ExportToExcelText(head, form, true));
    EXPECT_EQ(head->RecNo(), at);

    std::vector<std::vector<TExpected>> rows;
    for (head->First(); !head->Eof(); head->Next())
        rows.push_back(Row(head));
    ASSERT_EQ(rows.size(), 2u) << "the demo documents";
    Label(rows.front(), Visible(head));
    const std::vector<std::filesystem::path> files = Files();
    ASSERT_EQ(files.size(), 3u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<std::string> lines = ReadBack(file);
        EXPECT_EQ(Compare(lines, rows), "") << Joined(lines);
    }
}

TEST_P(InspectionExportTest, TheItemsReadBackWithTheirDocumentsKeysInEachOfTheThreeForms)
{
    KW_NEED_SPREADSHEET_READER();
    user.Press('H', {ssCtrl});
    ASSERT_EQ(head->RecNo(), 1);
    // The form keeps the body's exports out of its menu (and a hidden
    // item's key does nothing): they run as a descendant's command would.
    ASSERT_FALSE(form->miBodyToExcel->Visible());
    ASSERT_TRUE(form->miBodyToExcel->Enabled());
    ASSERT_TRUE(form->miBodyToExcel2->Enabled());
    ScriptedUser().AnswerMessage(mbNo);
    form->miBodyToExcel->Click();
    ScriptedUser().AnswerMessage(mbNo);
    form->miBodyToExcel2->Click();
    // The current document's items alone, as texts.
    ScriptedUser().AnswerMessage(mbNo);
    EXPECT_TRUE(dm->ExportToExcelText(body, form, true));
    EXPECT_EQ(head->RecNo(), 1);

    // Every document's keys, then its items' visible fields, a row an item.
    std::vector<TField*> keys;
    for (int i = 0; i < head->FieldCount(); ++i)
        if (TField* f = head->Fields().Fields(i); TdmBase::FindWholeWord(f->FieldName(), dm->FKeyFields) > 0)
            keys.push_back(f);
    ASSERT_FALSE(keys.empty());
    std::vector<std::vector<TExpected>> all;
    for (head->First(); !head->Eof(); head->Next())
        for (body->First(); !body->Eof(); body->Next())
            all.push_back(Row(body, keys));
    ASSERT_GE(all.size(), 2u) << "the demo documents have items";
    Label(all.front(), Visible(body, keys));
    head->First();
    std::vector<std::vector<TExpected>> current;
    for (body->First(); !body->Eof(); body->Next())
        current.push_back(Row(body));
    ASSERT_FALSE(current.empty());
    Label(current.front(), Visible(body));

    const std::vector<std::filesystem::path> files = Files();
    ASSERT_EQ(files.size(), 3u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        const std::vector<std::string> lines = ReadBack(files[i]);
        EXPECT_EQ(Compare(lines, i < 2 ? all : current), "") << Joined(lines);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, InspectionExportTest, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
