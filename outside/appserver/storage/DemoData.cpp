/*
 * Fills an empty database with linked demo rows, all through one helper that turns a column list
 * into an INSERT and runs it once for each row. InsertDemoData is the way in: it opens a
 * transaction if none is running, calls the group functions in a fixed order and commits at the
 * end. Later groups name codes stored by earlier ones, such as items, warehouses, arrival lines
 * and inspection items, so a changed code must be changed in every group that uses it. The login
 * lists supply the users, whose passwords are stored as hashes. Stored documents also get a fixed
 * tail of audit columns.
 */
#include "outside/appserver/storage/DemoData.h"

#include "outside/appserver/storage/Schema.h"

#include <optional>
#include <string_view>

namespace appserver {

namespace {

// Inserts rows given as a column list and the values of each row.
void Insert(Storage& db, std::string_view table, std::string_view columns, const std::vector<SqlParams>& rows)
{
    // Table and column names become part of the SQL text, so they must be literals from this code;
    // the row values are bound as parameters instead.
    std::string sql = "INSERT INTO " + std::string(table) + " (" + std::string(columns) + ") VALUES (";
    // The number of placeholders is the number of commas plus one: "MU001, MU002" has one comma
    // and gives "?, ?". A column list therefore needs at least one name and no trailing comma.
    std::size_t count = 1;
    for (char c : columns)
        count += c == ',';
    for (std::size_t i = 0; i < count; ++i)
        sql += i ? ", ?" : "?";
    sql += ")";
    // One statement text serves every row, so each row must hold as many values as there are
    // columns, in the same order. Nothing here compares the two counts. An empty row list executes
    // nothing.
    for (const auto& row : rows)
        db.Execute(sql, row);
}

// Audit values of the stored demo documents.
SqlParams Audit(const char* date, const char* company = kDemoCompany, const char* creator = "admin")
{
    // These seven values must stay in the order of kAuditColumns, since the two are matched by
    // position alone. The modifier and its date are empty strings, not nulls, and FLAG starts at
    // 1.
    return {company, creator, "G01", date, "", "", 1};
}
constexpr std::string_view kAuditColumns = "COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MODIFIER, MODI_DATE, FLAG";

// Appends the seven audit values to a row. The row is taken by value, so a braced list can be
// passed directly and extended in place. A document of another company must pass both company and
// creator, because the defaults put it under the first company's admin.
SqlParams WithAudit(SqlParams row, const char* date, const char* company = kDemoCompany, const char* creator = "admin")
{
    // The loop runs over the temporary that Audit returns, which lives until the loop ends, so its
    // values can be moved out.
    for (auto& v : Audit(date, company, creator))
        row.push_back(std::move(v));
    return row;
}

// Puts the audit columns last, matching where WithAudit puts their values; use the two together or
// the columns and values drift apart. It returns an owned string, which as an argument lives until
// the Insert call has finished.
std::string WithAuditColumns(std::string_view columns)
{
    return std::string(columns) + ", " + std::string(kAuditColumns);
}

void InsertMessages(Storage& db)
{
    struct Message {
        const char* kind;
        // A code is unique only within its kind: "000001" appears under E, W, C and D with four
        // different texts, so a message has to be looked up by both.
        const char* code;
        const char* text;
    };
    // Every coded message the inspection program shows. No text holds more
    // "%s" than its callers pass.
    const Message messages[] = {
        {"E", "000001", "%s：代码不存在"},
        {"E", "000002", "%s：已存在"},
        {"E", "000003", "%s：不可空白"},
        {"E", "000004", "您没有此作业的使用权限"},
        {"E", "000005", "日期不正确"},
        {"E", "000007", "删除失败"},
        {"E", "000008", "保存失败"},
        {"E", "000009", "单据日期必须大于关帐日期"},
        {"E", "000014", "此检验单已存在"},
        {"E", "000032", "%s"},
        {"E", "000033", "无法取得下一个单号"},
        {"E", "000038", "启动参数不完整"},
        {"E", "100002", "月份不正确"},
        {"E", "100007", "到货单别不正确"},
        {"E", "100012", "数值不可为负数"},
        {"E", "100013", "单据日期所在月份已结帐"},
        {"E", "100032", "人员不存在"},
        {"E", "100082", "%s不可小于%s"},
        {"E", "100099", "仓库不存在"},
        {"E", "100100", "%s：资料重复"},
        {"E", "100187", "时间不正确"},
        {"E", "100191", "到货单身不存在或无需检验"},
        {"E", "100280", "%s不可大于%s"},
        {"E", "100288", "%s不可小于%s"},
        {"E", "200128", "签核作业被拒绝（单据正在签核中）"},
        {"E", "200129", "签核作业被拒绝（没有签核流程）"},
        {"E", "200130", "单据已在签核队列中"},
        {"E", "200132", "此单别未设定签核栏位"},
        {"E", "200207", "来源检验单不存在"},
        {"E", "200420", "请选择留样库位"},
        {"E", "200428", "检验数量（含留样）超过到货数量"},
        {"E", "200429", "检验数量超过到货数量"},
        {"E", "200490", "检验数量（含留样）或包装数量超过到货数量"},
        {"E", "200491", "检验数量或包装数量超过到货数量"},
        {"E", "200570", "没有明细资料的资料权限"},
        {"E", "200571", "没有以下明细资料的资料权限：%s"},
        {"E", "200572", "没有单身资料的资料权限"},
        {"E", "200573", "没有以下单身资料的资料权限：%s"},
        {"E", "200574", "没有不良原因资料的资料权限"},
        {"E", "200575", "没有以下不良原因资料的资料权限：%s"},
        {"E", "200820", "年份超出范围"},
        {"E", "1000063", "主键资料不完整，无法新增明细资料"},
        {"I", "000006", "%s已取号：%s"},
        {"I", "200007", "已送签核"},
        {"I", "200010", "%s"},
        {"W", "000001", "查询失败"},
        {"W", "000004", "%s：代码不存在，是否继续？"},
        {"W", "000005", "%s：已存在，是否继续？"},
        {"W", "100079", "%s"},
        {"W", "100112", "供应商已暂停交易（状态3），是否仍要审核？"},
        {"W", "200399", "是否重新计算所有单身的自定义栏位？"},
        {"C", "000001", "是否删除此单据？"},
        {"C", "000002", "是否放弃修改？"},
        {"C", "000004", "是否放弃新增的资料？"},
        {"C", "000005", "是否删除此笔资料？"},
        {"C", "200002", "是否作废此单据？"},
        {"D", "000001", "新增的单据尚未保存，是否保存？"},
        {"D", "000002", "修改的资料尚未保存，是否保存？"},
    };
    std::vector<SqlParams> rows;
    // Each message is stored under the single language "zh-CN"; another language would need its
    // own rows with the same kind and code.
    for (const auto& m : messages)
        rows.push_back({m.kind, m.code, "zh-CN", m.text});
    Insert(db, "SVRMESSAGE", "KIND, CODE, LANG, TEXT", rows);
}

void InsertHost(Storage& db, const DemoOptions& options)
{
    Insert(db, "QVZMB", "MB001, MB002, MB008, MB009, MB010, MB011", {{kDemoCompany, "示范公司", "", "", "总部", ""}});

    std::vector<SqlParams> users;
    // Display names are matched to DemoAccounts() by position, so this array needs one name for
    // each account, in the same order. Adding an account there means adding a name here.
    const char* names[] = {"系统管理员", "品管查询", "访客"};
    std::size_t i = 0;
    // Only the hash of the password is stored. The iteration count comes from the options, so a
    // caller can lower it to make seeding quicker.
    for (const auto& a : DemoAccounts())
        users.push_back({a.UserID, names[i++], kDemoCompany, "Y", HashPassword(a.Password, options.PasswordIterations)});
    Insert(db, "QVZMA", "MA001, MA002, MA003, MA004, MA005", users);

    // Rights in the inspection program: the full set, a read-only set (query,
    // print, prices shown read-only) and none at all for the guest.
    Insert(db, "SVRPOWER", "USER_ID, PROGRAM_ID, POWER_DATA, USER_GROUP, GROUP_LIST, EX_POWER",
        {{"admin", kDemoProgram, "x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY", "G01", "'G01'", ""},
            {"viewer", kDemoProgram, "x,N,N,YNNNNYRRNNNN,NNNNNNN,NNNNNNN", "G02", "'G02'", ""}});
    // Rights in the measurement program the inspection program launches:
    // the administrator enters measured values, the viewer only looks.
    Insert(db, "SVRPOWER", "USER_ID, PROGRAM_ID, POWER_DATA, USER_GROUP, GROUP_LIST, EX_POWER",
        {{"admin", "KWAT25", "x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY", "G01", "'G01'", ""},
            {"viewer", "KWAT25", "x,N,N,YNNNNYNNNNNN,NNNNNNN,NNNNNNN", "G02", "'G02'", ""}});

    // The program's server data lines; the key lists pair head, body and
    // defect keys position by position.
    std::vector<SqlParams> data;
    // The first five entries of the three key lists correspond, for example TA026 with TB014 and
    // TC008. The body list then adds TB004, which holds the inspection item, and the defect list
    // adds TC004 and TC005, the item and the defect code. InsertDocuments lists its key columns in
    // this same order.
    for (auto [name, value] : std::initializer_list<std::pair<const char*, const char*>>{{"MAX_RECORD", "20"},
             {"BaseLimited", ""}, {"M11_TABLE", "QMSTA"}, {"M11_KEY", "TA001,TA002,TA003,TAC04,TA026"},
             {"D11_TABLE", "QMSTB"}, {"D11_KEY", "TB001,TB002,TB003,TBC01,TB014,TB004"}, {"F11_TABLE", "QMSTC"},
             {"F11_KEY", "TC001,TC002,TC003,TCC01,TC008,TC004,TC005"}, {"H11_TABLE", ""}, {"H11_KEY", ""}})
        data.push_back({kDemoProgram, name, value});
    Insert(db, "SVRPRGDATA", "PROGRAM_ID, NAME, VALUE", data);

    // Registers the inspection program and the two programs that go with it. KWAT25 is also the
    // program named in the second set of rights above, and KWAR63 is the one given a print format
    // just below, so these codes have to change together.
    Insert(db, "ADMMB", "MB001, MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009, MB010, MB011, MB012, MB013",
        {{kDemoProgram, "进货检验", "", "", "", "", "", "", "N", "", "Incoming Inspection", "", ""},
            {"KWAR63", "进货检验单打印", "", "", "", "", "", "", "N", "", "Inspection Report", "", ""},
            {"KWAT25", "检验测量数据", "", "", "", "", "", "", "N", "", "Measurement Data", "", ""}});
    Insert(db, "WARRANT", "NT001, NT002", {{"KWAR63", "标准格式"}});
    // Sign-off settings of the inspection program for every document type
    // (used while SYS060 is "Y"): confirm, un-confirm and void by sign-off,
    // flow QC01 with the document type, the remark and the body's item.
    Insert(db, "ADMMQ", "MQ001, MQ002, MQ003, MQ004, MQ005, MQ006, MQ007, MQ008",
        {{kDemoProgram, "****", "Y", "", "QC01", "Y", "Y", "N"}});
    // The rows share the program and "****" key of the ADMMQ row above, and the third column
    // numbers them. Each names a column, the table that holds it and the label it goes by in the
    // flow.
    Insert(db, "ADMMT", "MT001, MT002, MT003, MT004, MT005, MT006",
        {{kDemoProgram, "****", "1", "TA001", "QMSTA", "DocType"}, {kDemoProgram, "****", "2", "TA015", "QMSTA", "Remark"},
            {kDemoProgram, "****", "3", "TB004", "QMSTB", "Item"}});
    Insert(db, "MLSMC", "MC001, MC002, MC006, MC007, MC008, MC009", {{kDemoProgram, "****", "Y", "Y", "N", "Y"}});
    Insert(db, "CMSMF", "MF001, MF002, MF003, MF004, MF005, MF006", {{"RMB", "人民币", 4, 2, 4, 2}});
    // Each row names a table and one of its numeric columns. All ten columns are among those
    // InsertDocuments fills.
    Insert(db, "NUMFD", "FD001, FD002, FD003, FD004",
        {{"QMSTA", "TA007", 16, 3}, {"QMSTA", "TA008", 16, 3}, {"QMSTA", "TA009", 16, 2}, {"QMSTA", "TA025", 16, 3},
            {"QMSTA", "TA032", 16, 3}, {"QMSTA", "TAC01", 16, 3}, {"QMSTB", "TB005", 16, 3}, {"QMSTB", "TB009", 16, 3},
            {"QMSTB", "TB017", 16, 4}, {"QMSTC", "TC006", 16, 3}});

    // System values belong to one company, so these rows apply to the first company only. SYS060
    // is stored as "N", which leaves the sign-off settings above in place but not in use until it
    // is set to "Y". The currency in SYS003 is the one stored in CMSMF.
    std::vector<SqlParams> sys;
    for (auto [name, value] : std::initializer_list<std::pair<const char*, const char*>>{{"SYS001", "1"},
             {"SYS002", "/"}, {"QVZ002", "示范公司"}, {"SYS003", "RMB"}, {"SYS011", "202401"}, {"SYS024", "1"},
             {"SYS025", "1"}, {"SYS042", "N"}, {"SYS053", "1"}, {"SYS054", "1"}, {"SYS055", "1"}, {"SYS056", "1"},
             {"SYS060", "N"}, {"SYS068", "3"}, {"SYS069", "Y"}, {"SYS093", "Y"}, {"SYS150", "N"}, {"SYS151", "500"},
             {"SYS174", "N"}})
        sys.push_back({kDemoCompany, name, value});
    Insert(db, "SVRSYSVAL", "COMPANY_ID, NAME, VALUE", sys);
    InsertMessages(db);
}

void InsertMasters(Storage& db)
{
    // Arrival document types that need inspection (class 37); the second
    // one only for the administrator.
    Insert(db, "CMSMQ", "MQ001, MQ002, MQ003, MQ004, MQ005, MQ006, MQ007, MQ008",
        {{"3401", "进货单", "37", "进货检验单", "N", "N", "N", "Y"}, {"3402", "委外进货单", "37", "委外进货检验单", "N", "N", "N", "N"},
            {"3101", "采购单", "31", "采购单", "N", "N", "N", "N"}});
    // Restricts a document type by naming a user allowed to use it. Type 3401 has no row here and
    // is open to the other users as well.
    Insert(db, "CMSMU", "MU001, MU002", {{"3402", "admin"}});
    Insert(db, "CMSMK", "MK001, MK002, MK003, MK004",
        {{"E001", "张三", "QC", "A"}, {"E002", "李四", "QC", "A"}, {"E003", "王五", "QC", "Q"}});
    Insert(db, "CMSMC", "MC001, MC002, MC003",
        {{"W01", "原料仓", "1"}, {"W02", "成品仓", "1"}, {"W09", "留样仓", "2"}});
    Insert(db, "CMSNI", "NI001, NI002, NI003",
        {{"W01", "A-01", "原料区A-01"}, {"W09", "R-01", "留样架R-01"}, {"W09", "R-02", "留样架R-02"}});
    // The list ends with MB020 and MB021, out of numeric order; they hold the document number and
    // revision, so P1001 points to revision "1" of DOC-P1001, stored next. MB006 names the package
    // unit, which needs a matching conversion row in INVMD when it is filled.
    Insert(db, "INVMB", "MB001, MB002, MB003, MB004, MB005, MB006, MB010, MB011, MB030, MB077, MB091, MB145, MB020, MB021",
        {{"P1001", "十字螺丝", "M3x8 镀锌", "PCS", "", "BOX", "2", "1", 0, "A1", "N", "Y", "DOC-P1001", "1"},
            {"P1002", "塑胶外壳", "ABS 黑色", "PCS", "", "", "2", "1", 0, "A2", "N", "N", "", ""},
            {"P2001", "电阻", "10K 1/4W", "PCS", "", "", "4", "0", 0, "A3", "N", "N", "", ""},
            {"P3001", "包装纸箱", "300x200x150", "PCS", "", "", "0", "0", 0, "", "N", "N", "", ""}});
    // The document the first item refers to, for viewing it from a form.
    const std::string sheet = "十字螺丝 M3x8 镀锌: 规格书\r\n";
    // Size and content come from the same string, so they agree. The size counts bytes, not
    // characters: in UTF-8 this text has 19 characters, line end included, but takes 37 bytes.
    Insert(db, "DMSDOC", "DocID, Revision, DocName, DocType, FileSize, Content",
        {{"DOC-P1001", "1", "P1001-规格书.txt", "TXT", static_cast<std::int64_t>(sheet.size()), SqlBlob(sheet.begin(), sheet.end())}});
    // Warehouse and location must be a pair that CMSNI holds, as W09 with R-01 and W01 with A-01
    // are.
    Insert(db, "INVMC", "MC001, MC002, MC003, MC010", {{"P1001", "W09", 0.0, "R-01"}, {"P1001", "W01", 0.0, "A-01"}});
    // One BOX holds 100 pieces of P1001. The arrival of 1000 pieces in InsertArrivals is therefore
    // stored with 10 boxes.
    Insert(db, "INVMD", "MD001, MD002, MD003", {{"P1001", "BOX", 100.0}});
    // S002 has "3" in the last column, the state that message W 100112 gives for a suspended
    // supplier. Arrival 3401-20240002 comes from S002, so the demo data includes an arrival that
    // can lead to that question.
    Insert(db, "PURMA", "MA001, MA002, MA003, MA012",
        {{"S001", "华东五金", "华东五金制品有限公司", "1"}, {"S002", "南方塑胶", "南方塑胶有限公司", "3"},
            {"M001", "精工制造", "精工制造股份有限公司", "1"}});
    Insert(db, "PURMD", "MD001, MD002, MD003", {{"S001", "P1001", "1"}, {"S002", "****", "3"}});
}

void InsertQuality(Storage& db)
{
    Insert(db, "QMSMA", "MA001, MA002, MA003, MA004, MA005, MA006, MA007, MA008, MA009, MA010, MA011",
        {{"1", "N", "N", "N", "N", "N", "N", "N", "N", "N", "1"}});
    // W09 is the sample-keeping warehouse created in InsertMasters, and its locations R-01 and
    // R-02 are the ones a kept sample can be put in.
    Insert(db, "GMPMA", "MA001, MA007, MA068, MA069", {{kDemoCompany, "W09", "N", 0.1}});
    // The last two columns are the upper and lower limit, in that order: 8±0.1 mm is stored as 8.1
    // and 7.9. Items without a measured range hold 0.0 in both.
    Insert(db, "QMSME", "ME001, ME002, ME003, ME004, ME005, ME006, ME007, ME008, ME009",
        {{"Q001", "外观", "1", "MA", "无划伤、无毛边", "Y", "3", 0.0, 0.0},
            {"Q002", "长度", "2", "MA", "长度 8±0.1mm", "Y", "3", 8.1, 7.9},
            {"Q003", "包装", "1", "MI", "包装完好、标识清楚", "N", "3", 0.0, 0.0},
            {"Q004", "颜色", "2", "MI", "与样品一致", "N", "4", 0.0, 0.0},
            {"Q005", "通电测试", "1", "CR", "阻值在允差范围内", "Y", "3", 0.0, 0.0}});
    // Assigns inspection items to products. MG004 stands second in the list, so the inspection
    // item follows the product code. Type, class, standard text and limits repeat the QMSME row of
    // the item, in a different column order; changing Q002's limits, for example, means changing
    // both tables. Rows under "****" name no particular product.
    Insert(db, "QMSMG", "MG001, MG004, MG002, MG003, MG005, MG006, MG007, MG008, MG009, MG010, MG011, MG012, MG013",
        {{"P1001", "Q001", "1", "3", "MA", "无划伤、无毛边", "Y", 0.0, 0.0, "", 0.0, "N", 1},
            {"P1001", "Q002", "2", "3", "MA", "长度 8±0.1mm", "Y", 8.1, 7.9, "[L]", 5.0, "N", 2},
            {"P1002", "Q004", "2", "4", "MI", "与样品一致", "N", 0.0, 0.0, "", 3.0, "N", 2},
            {"P2001", "Q005", "1", "3", "CR", "阻值在允差范围内", "Y", 0.0, 0.0, "", 0.0, "Y", 1},
            {"****", "Q001", "1", "3", "MA", "无划伤、无毛边", "Y", 0.0, 0.0, "", 0.0, "N", 1},
            {"****", "Q003", "1", "3", "MI", "包装完好、标识清楚", "N", 0.0, 0.0, "", 0.0, "N", 3}});
    // Plans: general level II with the usual AQLs; the resistor is tested
    // destructively, so it takes a small special level.
    Insert(db, "QMSMJ", "MJ001, MJ002, MJ003, MJ004, MJ005, MJ006",
        {{"****", "******", "II", 0.10, 1.0, 2.5}, {"P2001", "Q005", "S-3", 0.65, 1.0, 2.5}});
    Insert(db, "QMSMC", "MC001, MC002, MC003", {{"****", "1", ""}});
    // Describes the mark "L" used by the "[L]" of P1001's length item. A1 is the value P1001 has
    // in MB077, so this row, the item and the QMSMG row must agree.
    Insert(db, "QMSMI", "MI001, MI002, MI003, MI004, MI005, MI006", {{"A1", "P1001", "****", "Q002", "L", "长度"}});
    // Lists the possible results of a text item and whether each one passes: a slight colour
    // difference still counts as "Y", a clear one as "N".
    Insert(db, "QMSMN", "MN001, MN002, MN003, MN004",
        {{"****", "Q004", "与样品一致", "Y"}, {"****", "Q004", "轻微色差", "Y"}, {"****", "Q004", "明显色差", "N"}});
    Insert(db, "QMSMH", "MH001, MH002",
        {{"D01", "划伤"}, {"D02", "毛边"}, {"D03", "尺寸超差"}, {"D04", "色差"}, {"D05", "包装破损"}});
}

void InsertArrivals(Storage& db)
{
    Insert(db, "ARVCC", "CC001, CC002, CC003, CC005, CC010, CC011",
        {{"3401", "20240001", "20240105", "S001", "20240105", "Y"}, {"3401", "20240002", "20240110", "S002", "20240110", "Y"}});
    // Order lines the arrivals refer to. Type, number and line must match CD010 to CD012 of an
    // arrival line, and the product should be the same in both: 3301-20231201-0001 is P1001 here
    // and there.
    Insert(db, "PORTD", "TD001, TD002, TD003, TD004, TD017, TD025, TD029",
        {{"3301", "20231201", "0001", "P1001", "M001", "N", "M3-A"}, {"3301", "20231201", "0002", "P1002", "M001", "Y", ""},
            {"3301", "20231202", "0001", "P2001", "", "N", ""}});
    // The last column tells whether the line is to be inspected. The cartons P3001 hold "N", and
    // their order reference is left empty; the other three lines hold "Y".
    Insert(db, "ARVCD",
        "CD001, CD002, CD003, CD004, CD005, CD006, CD007, CD008, CD010, CD011, CD012, CD016, CD022, CD023, CD033, CD035, "
        "CD038, CD040",
        {{"3401", "20240001", "0001", "P1001", "十字螺丝", "M3x8 镀锌", "PCS", 1000.0, "3301", "20231201", "0001", "W01", "",
             10.0, "BOX", 3, "", "Y"},
            {"3401", "20240001", "0002", "P1002", "塑胶外壳", "ABS 黑色", "PCS", 500.0, "3301", "20231201", "0002", "W01", "",
                0.0, "", 3, "", "Y"},
            {"3401", "20240002", "0001", "P2001", "电阻", "10K 1/4W", "PCS", 50.0, "3301", "20231202", "0001", "W01", "", 0.0,
                "", 2, "", "Y"},
            {"3401", "20240002", "0002", "P3001", "包装纸箱", "300x200x150", "PCS", 200.0, "", "", "", "W02", "", 0.0, "", 0,
                "", "N"}});
}

// More work for the inspector, all to be inspected in the first company:
// imported arrivals (a document type for the administrator only) from three
// suppliers of five items, with lot sizes that fall on different
// sample-size letters of their plans (general levels I and II), items with
// numeric and text measured items, more locations and package units.
void InsertMoreToInspect(Storage& db)
{
    Insert(db, "CMSMQ", "MQ001, MQ002, MQ003, MQ004, MQ005, MQ006, MQ007, MQ008",
        {{"3403", "进口进货单", "37", "进口进货检验单", "N", "N", "N", "Y"}});
    Insert(db, "CMSMU", "MU001, MU002", {{"3403", "admin"}});
    Insert(db, "CMSNI", "NI001, NI002, NI003", {{"W01", "A-02", "原料区A-02"}, {"W02", "B-01", "成品区B-01"}});
    Insert(db, "PURMA", "MA001, MA002, MA003, MA012",
        {{"S003", "北方电子", "北方电子元件有限公司", "1"}, {"S004", "东海金属", "东海金属制品有限公司", "1"}});
    Insert(db, "PURMD", "MD001, MD002, MD003", {{"S003", "****", "1"}, {"S004", "P4001", "1"}});

    // A bracket measured at its holes, and a capacitor measured for its
    // capacity with a label read as text.
    Insert(db, "INVMB", "MB001, MB002, MB003, MB004, MB005, MB006, MB010, MB011, MB030, MB077, MB091, MB145, MB020, MB021",
        {{"P4001", "铝支架", "60x40x2 阳极氧化", "PCS", "", "BOX", "2", "1", 0, "A4", "N", "N", "", ""},
            {"P2002", "电容", "100μF 25V", "PCS", "", "REEL", "4", "0", 0, "A3", "N", "N", "", ""}});
    // These factors explain the package counts of the arrivals below: 5000 pieces at 1000 a reel
    // give 5 reels, and 1200 and 150 pieces at 50 a box give 24 and 3 boxes. The 3200 screws use
    // the 100 a box from InsertMasters and give 32.
    Insert(db, "INVMD", "MD001, MD002, MD003", {{"P4001", "BOX", 50.0}, {"P2002", "REEL", 1000.0}});
    // A-02 is added just above, while R-02 was already stored by InsertMasters, which therefore
    // belongs to the same set of data.
    Insert(db, "INVMC", "MC001, MC002, MC003, MC010", {{"P4001", "W01", 0.0, "A-02"}, {"P4001", "W09", 0.0, "R-02"}});
    Insert(db, "QMSME", "ME001, ME002, ME003, ME004, ME005, ME006, ME007, ME008, ME009",
        {{"Q006", "孔径", "2", "MA", "孔径 5±0.05mm", "N", "3", 5.05, 4.95},
            {"Q007", "容量", "2", "MA", "容量 100μF±10%", "Y", "3", 110.0, 90.0},
            {"Q008", "标签", "2", "MI", "标签内容与订单一致", "N", "4", 0.0, 0.0}});
    Insert(db, "QMSMG", "MG001, MG004, MG002, MG003, MG005, MG006, MG007, MG008, MG009, MG010, MG011, MG012, MG013",
        {{"P4001", "Q001", "1", "3", "MA", "无划伤、无毛边", "Y", 0.0, 0.0, "", 0.0, "N", 1},
            {"P4001", "Q006", "2", "3", "MA", "孔径 5±0.05mm", "N", 5.05, 4.95, "", 0.0, "Y", 2},
            {"P2002", "Q007", "2", "3", "MA", "容量 100μF±10%", "Y", 110.0, 90.0, "", 0.0, "Y", 1},
            {"P2002", "Q008", "2", "4", "MI", "标签内容与订单一致", "N", 0.0, 0.0, "", 0.0, "N", 2}});
    Insert(db, "QMSMN", "MN001, MN002, MN003, MN004", {{"****", "Q008", "一致", "Y"}, {"****", "Q008", "不一致", "N"}});
    // Both products get a plan of their own for all their inspection items. The level decides the
    // sample: a lot of 5000 capacitors takes letter J at level I, where level II would give L.
    Insert(db, "QMSMJ", "MJ001, MJ002, MJ003, MJ004, MJ005, MJ006",
        {{"P4001", "******", "II", 0.10, 0.65, 1.5}, {"P2002", "******", "I", 0.065, 0.40, 1.0}});

    // Three arrivals with two lines each. The lots of 1200, 150, 3200 and 90 pieces lie at the
    // upper end of their lot-size ranges, so even one piece more moves them to the next letter: at
    // level II, 1200 takes J but 1201 takes K.
    Insert(db, "ARVCC", "CC001, CC002, CC003, CC005, CC010, CC011",
        {{"3403", "20240001", "20240115", "S003", "20240115", "Y"}, {"3403", "20240002", "20240118", "S004", "20240118", "Y"},
            {"3403", "20240003", "20240120", "S001", "20240120", "Y"}});
    Insert(db, "PORTD", "TD001, TD002, TD003, TD004, TD017, TD025, TD029",
        {{"3301", "20231205", "0001", "P2002", "", "N", ""}, {"3301", "20231205", "0002", "P2001", "", "N", ""},
            {"3301", "20231206", "0001", "P4001", "M001", "N", "AL-60"}, {"3301", "20231207", "0001", "P1001", "M001", "N", "M3-A"}});
    // Lots of 5000 (level I: letter J), 1200 (level II: J), 150 (F), 3200 (K)
    // and 90 (E).
    Insert(db, "ARVCD",
        "CD001, CD002, CD003, CD004, CD005, CD006, CD007, CD008, CD010, CD011, CD012, CD016, CD022, CD023, CD033, CD035, "
        "CD038, CD040",
        {{"3403", "20240001", "0001", "P2002", "电容", "100μF 25V", "PCS", 5000.0, "3301", "20231205", "0001", "W01", "", 5.0,
             "REEL", 2, "", "Y"},
            {"3403", "20240001", "0002", "P2001", "电阻", "10K 1/4W", "PCS", 1200.0, "3301", "20231205", "0002", "W01", "", 0.0,
                "", 2, "", "Y"},
            {"3403", "20240002", "0001", "P4001", "铝支架", "60x40x2 阳极氧化", "PCS", 1200.0, "3301", "20231206", "0001", "W01",
                "", 24.0, "BOX", 3, "", "Y"},
            {"3403", "20240002", "0002", "P4001", "铝支架", "60x40x2 阳极氧化", "PCS", 150.0, "3301", "20231206", "0001", "W01",
                "", 3.0, "BOX", 3, "", "Y"},
            {"3403", "20240003", "0001", "P1001", "十字螺丝", "M3x8 镀锌", "PCS", 3200.0, "3301", "20231207", "0001", "W01", "",
                32.0, "BOX", 3, "", "Y"},
            {"3403", "20240003", "0002", "P1002", "塑胶外壳", "ABS 黑色", "PCS", 90.0, "", "", "", "W01", "", 0.0, "", 3, "",
                "Y"}});
}

void InsertDocuments(Storage& db)
{
    // The first line of the first arrival was inspected, accepted and
    // confirmed; the second arrival's resistors were inspected and rejected
    // (45 returned, the 5 destroyed in the test make up the 50 that came),
    // but the document is not confirmed yet.
    const std::string_view head =
        "TA001, TA002, TA003, TAC04, TA026, TA004, TA005, TA006, TA007, TA008, TA009, TA010, TA011, TA012, TA013, TA014, "
        "TA015, TA019, TA020, TA021, TA022, TA023, TA024, TA025, TA027, TA029, TA030, TA032, TA034, TA035, TAC01";
    // Totals agree with the rows stored below. TA022 is the sum of the sample sizes and TA023 the
    // sum of the defects: 125 + 5 = 130 and 1 + 0 = 1 for the first document, 50 and 6 for the
    // second. The accepted 1000 in TAC01 equals the quantity of the arrival line. Keep these in
    // step when changing a body row or an arrival.
    Insert(db, "QMSTA", WithAuditColumns(head),
        {WithAudit({"3401", "20240001", "0001", "0001", "0001", "20240106", "20240108", "E001", 0.0, 0.0, 0.0, "", "2", "1",
                       0.0, "Y", "", "20240106", "admin", "N", 130.0, 1.0, 0.0, 0.0, "", "20240106", "E002", 0.0, "N", "PCS",
                       1000.0},
             "20240106"),
            WithAudit({"3401", "20240002", "0001", "0001", "0001", "20240111", "20240112", "E002", 5.0, 45.0, 0.0, "", "3",
                          "4", 0.0, "N", "阻值偏差", "20240111", "", "N", 50.0, 6.0, 0.0, 0.0, "阻值超出允差", "20240111",
                          "E002", 0.0, "N", "PCS", 0.0},
                "20240111")});
    const std::string_view body =
        "TB001, TB002, TB003, TBC01, TB014, TB004, TB005, TB006, TB007, TB008, TB009, TB010, TB011, TB012, TB013, TB015, "
        "TB016, TB017, TB018, TB019, TB020, TB021, TB022, TB023";
    // The result in TB010 follows from the counts: Q001 has 1 defect, within the 3 in TB007, and
    // holds "Y"; Q005 has 6 against 1 and holds "N". That one failed item goes with the rejection
    // "3" in its head. Q002 also carries the measured value 8.02, which lies between its limits
    // 7.9 and 8.1.
    Insert(db, "QMSTB", WithAuditColumns(body),
        {WithAudit({"3401", "20240001", "0001", "0001", "0001", "Q001", 125.0, "MA", 3.0, 4.0, 1.0, "Y", "Y", "",
                       "无划伤、无毛边", "1", "3", 0.0, "", "N", 0.0, 0.0, "", "Y"},
             "20240106"),
            WithAudit({"3401", "20240001", "0001", "0001", "0001", "Q002", 5.0, "MA", 0.0, 1.0, 0.0, "Y", "Y", "",
                          "长度 8±0.1mm", "2", "3", 8.02, "", "N", 8.1, 7.9, "[L]", "Y"},
                "20240106"),
            WithAudit({"3401", "20240002", "0001", "0001", "0001", "Q005", 50.0, "CR", 1.0, 2.0, 6.0, "N", "N", "", "阻值在允差范围内",
                          "1", "3", 0.0, "", "Y", 0.0, 0.0, "", "Y"},
                "20240111")});
    // One row for each defect reason of a body row, with reason codes taken from QMSMH. The
    // quantities add up to the body row's defects, 1 for Q001 and 6 for Q005; Q002 has none and so
    // no row here.
    Insert(db, "QMSTC",
        WithAuditColumns("TC001, TC002, TC003, TCC01, TC008, TC004, TC005, TC006, TC007"),
        {WithAudit({"3401", "20240001", "0001", "0001", "0001", "Q001", "D01", 1.0, "轻微划痕"}, "20240106"),
            WithAudit({"3401", "20240002", "0001", "0001", "0001", "Q005", "D03", 6.0, ""}, "20240111")});
}

// The inspection program's colour rules: rejected documents and items not
// passed stand out in the browse grids, a large sample's size in red.
constexpr const char* kDemoColourRules = R"(<colormanager>
  <head>
    <component name="gdHead" enable="Y">
      <condition value="QMSTA.TA011 = '3'" colorx="$0000C0" bkcolor="$00C0C0FF" msg="拒收"/>
      <condition value="QMSTA.TA014 = 'Y'" colorx="$00008000" bkcolor="" msg="已审核"/>
    </component>
    <component name="edTA015" enable="Y">
      <condition value="QMSTA.TA011 = '3'" colorx="$000000FF" bkcolor="$00C0C0FF" msg="拒收"/>
    </component>
  </head>
  <body>
    <component name="gdBody1" enable="Y">
      <condition value="QMSTB.TB010 = 'N'" colorx="" bkcolor="$00C0FFFF" msg="不合格项目"/>
    </component>
    <component name="cdsBody1TB005" enable="Y">
      <condition value="QMSTB.TB005 &gt; 100" colorx="$000000FF" bkcolor="" msg="大样本"/>
    </component>
  </body>
</colormanager>)";

// User-defined fields of the inspection program: the head's UDF01 marks the
// inspector, a body row's UDF51 counts the sample's good pieces.
void InsertUserDefinedFields(Storage& db)
{
    // The stored documents show each kind of rule: the first is confirmed, the second rejected,
    // Q005 not passed, and only Q001's sample of 125 is above 100. The `&gt;` in the text reads as
    // > once the XML is parsed.
    Insert(db, "ADMNH", "NH001, NH002, NH003", {{kDemoProgram, "检验单颜色管理", kDemoColourRules}});
    Insert(db, "ADMTK", "TK001, TK002, TK003", {{"UDF-KWAT27", "检验单自定义栏位", "Y"}});
    // The first column ties each field to the ADMTK row above, and the last names its formula in
    // SVRUDFFORMULA. The column before that lists the fields the formula works on, separated by
    // semicolons.
    Insert(db, "ADMTL", "TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013",
        {{"UDF-KWAT27", "0001", kDemoProgram, "Z01", "UDF01", "Y", 1, "QMSTA.TA006x", "QC-MARK"},
            {"UDF-KWAT27", "0002", kDemoProgram, "Z01D", "UDF51", "Y", 2, "QMSTB.TB005x;QMSTB.TB009x", "SAMPLE-GOOD"}});
    // {1} and {2} stand for the listed fields in order. A sample of 125 with 1 defect gives 125 -
    // 1 = 124 good pieces, and inspector E001 gives the mark QC-E001.
    Insert(db, "SVRUDFFORMULA", "CODE, CAPTION, EXPRESSION",
        {{"QC-MARK", "检验员标记", "'QC-' || {1}"}, {"SAMPLE-GOOD", "样本合格数", "{1} - {2}"}});
    Insert(db, "ADMMD", "MD001, MD002, MD003, MD004",
        {{"QMSTA", "UDF01", "检验标记", "QC mark"}, {"QMSTB", "UDF51", "样本合格数", "Good in sample"}});
}

// The second company: its administrator and two documents, the first
// numbered like the first company's first document.
void InsertSecondCompany(Storage& db, const DemoOptions& options)
{
    Insert(db, "QVZMB", "MB001, MB002, MB008, MB009, MB010, MB011", {{kSecondDemoCompany, "第二示范公司", "", "", "分厂", ""}});
    std::vector<SqlParams> users;
    // Every account gets the same display name here, so unlike InsertHost there is no second list
    // to keep in step.
    for (const auto& a : SecondDemoAccounts())
        users.push_back({a.UserID, "分厂管理员", kSecondDemoCompany, "Y", HashPassword(a.Password, options.PasswordIterations)});
    Insert(db, "QVZMA", "MA001, MA002, MA003, MA004, MA005", users);
    Insert(db, "SVRPOWER", "USER_ID, PROGRAM_ID, POWER_DATA, USER_GROUP, GROUP_LIST, EX_POWER",
        {{"admin2", kDemoProgram, "x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY", "G01", "'G01'", ""},
            {"admin2", "KWAT25", "x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY", "G01", "'G01'", ""}});
    // Of the system values only SYS001 is stored for this company; the others exist for the first
    // company alone.
    Insert(db, "SVRSYSVAL", "COMPANY_ID, NAME, VALUE", {{kSecondDemoCompany, "SYS001", "1"}});
    const std::string_view head = "TA001, TA002, TA003, TAC04, TA026, TA004, TA011, TA014, TA015";
    // The first document has the same five key values as the first company's first one, so only
    // the COMPANY value from WithAudit tells them apart. Leaving out the company argument would
    // store it as a second copy under the first company. Just nine columns and the audit ones are
    // given; the remaining ones are left to the table's defaults.
    Insert(db, "QMSTA", WithAuditColumns(head),
        {WithAudit({"3401", "20240001", "0001", "0001", "0001", "20240201", "2", "N", "分厂单据"}, "20240201",
             kSecondDemoCompany, "admin2"),
            WithAudit({"3401", "20240003", "0001", "0001", "0001", "20240202", "2", "N", "分厂第二张"}, "20240202",
                kSecondDemoCompany, "admin2")});
    // Only the first document gets a body row; 20240003 is stored as a head without lines.
    Insert(db, "QMSTB", WithAuditColumns("TB001, TB002, TB003, TBC01, TB014, TB004, TB013"),
        {WithAudit({"3401", "20240001", "0001", "0001", "0001", "Q001", "分厂明细"}, "20240201", kSecondDemoCompany, "admin2")});
}

} // namespace

const std::vector<DemoAccount>& SecondDemoAccounts()
{
    static const std::vector<DemoAccount> accounts = {
        {"admin2", "demo-admin2", "every right in the inspection program of the second company"},
    };
    return accounts;
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its order matters: InsertHost gives out display names by position.
const std::vector<DemoAccount>& DemoAccounts()
{
    static const std::vector<DemoAccount> accounts = {
        {"admin", "demo-admin", "every right in the inspection program"},
        {"viewer", "demo-viewer", "read-only: query and print"},
        {"guest", "demo-guest", "no rights in the inspection program"},
    };
    return accounts;
}

// Runs plain INSERTs without looking for rows already there, so it should be called once, on
// tables that are still empty.
void InsertDemoData(Storage& db, const DemoOptions& options)
{
    // The optional lets the guard outlive the if block while existing only when this call opened
    // the transaction. When the caller already has one open, the rows become part of it and the
    // caller decides whether to commit.
    std::optional<TransactionGuard> tx;
    if (!db.InTransaction())
        tx.emplace(db);
    InsertHost(db, options);
    InsertMasters(db);
    InsertQuality(db);
    InsertArrivals(db);
    InsertMoreToInspect(db);
    InsertDocuments(db);
    InsertUserDefinedFields(db);
    // Comes last and only adds rows, which leaves the first company's data the same with or
    // without it.
    if (options.SecondCompany)
        InsertSecondCompany(db, options);
    // Reached only when every insert has returned normally; an exception leaves the function
    // before the commit.
    if (tx)
        tx->Commit();
}

} // namespace appserver
