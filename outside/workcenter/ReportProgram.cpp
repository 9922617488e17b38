/*
 * Turns one inspection document into a report and prints it, previews it or writes it as images.
 * RunReport is the entry, registered under a program name, and picks the job from the launch mode.
 * ReadReportSheet asks the application server for the document and builds a UTF-8 sheet; for
 * printing and preview, InInterface then converts it to the interface's language. PrintReport
 * makes a PDF, has the server count the print, and hands the PDF to the default printer or keeps
 * it in the user's reports folder. The preview form holds the same session, keys and sheet, so its
 * print button goes through PrintReport too.
 */
#include "outside/workcenter/ReportProgram.h"

#include "outside/appserver/NamedFunctions.h"
#include "outside/workcenter/WorkCenter.h"
#include "outside/workcenter/WorkCenterText_p.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Graphics.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <system_error>

// Handed to posix_spawn in Run, so that the child sees this process's environment. POSIX leaves it
// to the program to declare it.
extern char** environ;

namespace workcenter {

namespace fs = std::filesystem;

namespace {

std::string Text(const Variant& v)
{
    if (VarIsEmpty(v) || VarIsNull(v))
        return {};
    // Booleans are kept out of the number format and take the general text conversion below.
    if (VarIsNumeric(v) && v.VarType() != varBoolean) {
        // Quantities as the form shows them: no trailing zeros.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.4f", v.AsDouble());
        std::string text = buffer;
        // Stops at the point, so whole numbers keep their zeros: 100 goes from "100.0000" to
        // "100." and then "100", and 12.5 from "12.5000" to "12.5".
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        // A tiny negative such as -0.00001 rounds to "-0.0000" and would be left as "-0".
        return text == "-0" ? "0" : text;
    }
    return Trim(AnsiString(detail::ToUtf8(v))).str();
}

// A text of the report in the interface's language: its Traditional
// characters on a 950 interface (the report is made in Simplified, as the
// database keeps it).
std::string InInterface(const std::string& utf8)
{
    const TCodePage ui = InterfaceCodePage();
    if (ui != TCodePage::BIG5)
        return utf8;
    return AnsiToUtf8(detail::ToInterfaceText(Utf8ToAnsi(utf8, CodePages::GB), ui), CodePages::BIG5);
}

// The same as the interface's windows take it: in its code page.
AnsiString Shown(const std::string& utf8)
{
    return Utf8ToAnsi(InInterface(utf8), InterfaceCodePage().AnsiCodePage());
}

// The report as the interface shows and prints it.
TReportSheet InInterface(TReportSheet sheet)
{
    // The sheet comes by value, so the caller's stays as it was. A text member added to
    // TReportSheet needs its conversion here too, or it stays Simplified on a 950 interface.
    sheet.Title = InInterface(sheet.Title);
    for (TReportField& field : sheet.Head) {
        field.Caption = InInterface(field.Caption);
        field.Value = InInterface(field.Value);
    }
    for (std::string& column : sheet.Columns)
        column = InInterface(column);
    for (TReportRow& row : sheet.Rows) {
        for (std::string& cell : row.Cells)
            cell = InInterface(cell);
        for (std::string& line : row.Details)
            line = InInterface(line);
    }
    for (std::string& line : sheet.Closing)
        line = InInterface(line);
    sheet.Footer = InInterface(sheet.Footer);
    sheet.PageNumber = InInterface(sheet.PageNumber);
    return sheet;
}

// A YYYYMMDD date as the form shows it.
std::string DateText(const std::string& date)
{
    // "20240315" becomes "2024/03/15"; anything not eight long, a blank date included, is passed
    // on unchanged.
    if (date.size() != 8)
        return date;
    return date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2);
}

// The words of a code, as the form's combo boxes say it.
std::string Word(const std::string& code, std::initializer_list<std::pair<const char*, const char*>> words)
{
    for (const auto& [c, w] : words)
        if (code == c)
            return w;
    // An unlisted code is shown as itself rather than dropped. ReadReportSheet relies on this when
    // it tidies the defect grade.
    return code;
}

// Values of an answer's row by column name.
class TNamedRow {
public:
    // The values are held here, but the names are only a view, so the array passed in must outlive
    // the row. Its order has to match the order of the answer's columns.
    TNamedRow(const Variant& row, std::span<const char* const> names) : m_values(detail::ItemsOf(row)), m_names(names) {}

    std::string operator[](std::string_view name) const
    {
        for (std::size_t i = 0; i < m_names.size(); ++i)
            if (name == m_names[i])
                return i < m_values.size() ? Text(m_values[i]) : std::string();
        return {};
    }
    // Needs a row with at least one value, so check Empty() first.
    const Variant& Last() const { return m_values.back(); }
    bool Empty() const { return m_values.empty(); }

private:
    std::vector<Variant> m_values;
    std::span<const char* const> m_names;
};

// The blank goes in only between two texts that are both there, so a code without a name has no
// trailing space.
std::string Joined(const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + " " + b; }

std::vector<std::string> KeyTexts(const Variant& keys)
{
    std::vector<std::string> out;
    for (const Variant& k : detail::ItemsOf(keys))
        out.push_back(Text(k));
    return out;
}

// The keys as the report names its document: "3401-20240001-0001-0001-0001".
std::string KeyText(const Variant& keys)
{
    std::string text;
    for (const std::string& k : KeyTexts(keys))
        text += (text.empty() ? "" : "-") + k;
    return text;
}

// The file name a document's report goes by: its keys, with anything that
// could leave the folder made "_".
std::string FileNameOf(const Variant& keys)
{
    std::string name = KeyText(keys);
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '.' || c == ' ' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return name.empty() ? std::string("report") : name;
}

// The PATH's program of that name, or "".
std::string OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = dirs.find(':', from);
        const std::string dir = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        // An empty entry in PATH stands for the current directory, by POSIX convention:
        // "/usr/bin::/bin" is searched as three places.
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        if (colon == std::string::npos)
            return {};
        from = colon + 1;
    }
}

// Runs the program with its arguments (no shell) and answers its exit code
// and what it wrote, or -1 when it could not be started.
int Run(const std::string& program, std::vector<std::string> args, std::string* out = nullptr)
{
    int pipeFds[2] = {-1, -1};
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes into the pipe; its error output stays where this process's
    // goes.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    args.insert(args.begin(), program);
    // argv points into the strings of args, so the program name is inserted before this loop and
    // args must not change after it.
    for (std::string& a : args)
        argv.push_back(a.data());
    // posix_spawn finds the end of the arguments by this null.
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading: while it is open, read would never
    // report the end of the output.
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    // Reads to the end before waiting. Waiting first could hang, with the child blocked on a full
    // pipe and the parent on the child.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    // Looked at only now, so that a failed start also closes both ends of the pipe. No child
    // exists then, and there is nothing to wait for.
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (out)
        *out = text;
    // A child ended by a signal has no exit code and counts as -1, like one that did not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The printing service's default destination, "" when none is configured.
std::string DefaultPrinter()
{
    const std::string lpstat = OnPath("lpstat");
    // Both tools are needed: lpstat to name the printer here, and lp to print on it in
    // PrintReport.
    if (OnPath("lp").empty() || lpstat.empty())
        return {};
    std::string out;
    if (Run(lpstat, {"-d"}, &out) != 0)
        return {};
    // "system default destination: office" gives "office". The answer for no default has no colon
    // and so gives "".
    const std::size_t colon = out.find(':');
    if (colon == std::string::npos || out.find("default destination") == std::string::npos)
        return {};
    return Trim(AnsiString(out.substr(colon + 1))).str();
}

} // namespace

TReportSheet ReadReportSheet(TWorkCenterSession& session, const Variant& keys, const AnsiString& format)
{
    using appserver::kReportDefectColumns;
    using appserver::kReportHeadColumns;
    using appserver::kReportItemColumns;
    const Variant answer = session.CallFunction("ReportDocument", VarArrayOf({AnsiString(kReportedProgram), keys}));
    const std::vector<Variant> parts = detail::ItemsOf(answer);
    // The first part is the head row and the second the list of item rows; both are used below.
    if (parts.size() < 2)
        throw EOleException(GB("应用服务器的回答不完整"), E_UNEXPECTED, "KWAR63");
    const TNamedRow h(parts[0], kReportHeadColumns);
    TReportSheet sheet;
    sheet.Title = "进货检验单";
    const bool confirmed = h["TA014"] == "Y";
    const std::string unit = h["CD007C"];
    // The unit is left out with an empty quantity, which would otherwise print as a bare unit:
    // "12.5" and "KG" give "12.5 KG", "" gives "".
    auto quantity = [&](const char* name) { return Joined(h[name], h[name].empty() ? "" : unit); };
    sheet.Head = {
        {"到货单别", Joined(h["TA001"], h["TA001C"])},
        {"到货单号", h["TA002"]},
        {"到货序号", h["TA003"]},
        {"到货检验批次", h["TAC04"]},
        {"次数", h["TA026"]},
        {"单据日期", DateText(h["TA019"])},
        {"供应商", Joined(h["CC005C"], h["CC005C1"])},
        {"到货日期", DateText(h["CC003C"])},
        {"到货数量", quantity("CD008C")},
        {"品号", h["CD004C"]},
        {"品名", h["CD005C"]},
        {"规格", h["CD006C"]},
        {"检验日期", DateText(h["TA004"])},
        {"检验期限", DateText(h["TA005"])},
        {"检验人员", Joined(h["TA006"], h["TA006C"])},
        {"检验方式", Word(h["TA012"], {{"0", "免检"}, {"1", "抽检(减量)"}, {"2", "抽检(正常)"}, {"3", "抽检(加严)"}, {"4", "全检"}})},
        {"抽样数量合计", h["TA022"]},
        {"不良数量合计", h["TA023"]},
        {"验收数量", quantity("TAC01")},
        {"报废数量", quantity("TA025")},
        {"验退数量", quantity("TA008")},
        {"破坏数量", quantity("TA007")},
        {"判定", Word(h["TA011"], {{"2", "允收"}, {"3", "拒收"}, {"4", "特采"}, {"5", "进行复检"}})},
        {"判定说明", h["TA027"]},
        {"审核码", Word(h["TA014"], {{"Y", "已审核"}, {"N", "未审核"}, {"V", "作废"}, {"", "未审核"}})},
        {"审核者", confirmed ? Joined(h["TA020"], h["TA020C"]) : std::string()},
        {"审核日期", confirmed ? DateText(h["TA004"]) : std::string()},
    };
    // The remark and the format take a line only when they have something to say; the fields above
    // are listed even when blank.
    if (!h["TA015"].empty())
        sheet.Head.push_back({"备注", h["TA015"]});
    if (!format.IsEmpty())
        sheet.Head.push_back({"凭证格式", detail::ToUtf8(format)});
    sheet.Columns = {"检验编号", "检验名称", "缺点等级", "抽样数量", "AC", "RE", "不良数量", "检验结果", "判定"};
    for (const Variant& itemRow : detail::ItemsOf(parts[1])) {
        const TNamedRow item(itemRow, kReportItemColumns);
        // Must come before item.Last() below, which needs at least one value.
        if (item.Empty())
            continue;
        // A measured item shows its value: a number within its limits, or
        // the text read.
        std::string result;
        // For TB016 "4" the result is the text in TB018, otherwise the number in TB017 with its
        // limits. 5.2 with TB021 = 5 and TB020 = 6 reads "5.2 (5~6)". The limits are dropped only
        // when both are "0"; comparing with "0" works because Text has already cut the trailing
        // zeros.
        if (item["TB015"] == "2") {
            if (item["TB016"] == "4") {
                result = item["TB018"];
            } else {
                result = item["TB017"];
                if (item["TB020"] != "0" || item["TB021"] != "0")
                    result += " (" + item["TB021"] + "~" + item["TB020"] + ")";
            }
        }
        TReportRow row;
        row.Cells = {item["TB004"], item["TB004C"],
            Joined(item["TB006"], Word(item["TB006"], {{"CR", "严重"}, {"MA", "主要"}, {"MI", "次要"}, {"", ""}})),
            item["TB005"], item["TB007"], item["TB008"], item["TB009"], result,
            Word(item["TB010"], {{"Y", "允收"}, {"N", "拒收"}})};
        // Word answers an unknown grade with the code itself, which Joined has then doubled: "ZZ
        // ZZ" goes back to "ZZ".
        if (row.Cells[2] == item["TB006"] + " " + item["TB006"])
            row.Cells[2] = item["TB006"];
        // The item's last column is itself a list, the item's defect reasons. Each becomes a line
        // under the row, ahead of the item's own remark.
        for (const Variant& reasonRow : detail::ItemsOf(item.Last())) {
            const TNamedRow reason(reasonRow, kReportDefectColumns);
            std::string line = "不良原因：" + Joined(reason["TC005"], reason["TC005C"]) + "　缺点数：" + reason["TC006"];
            if (!reason["TC007"].empty())
                line += "　备注：" + reason["TC007"];
            row.Details.push_back(std::move(line));
        }
        if (!item["TB012"].empty())
            row.Details.push_back("备注：" + item["TB012"]);
        sheet.Rows.push_back(std::move(row));
    }
    sheet.Closing = {"检验人员签名：____________________　　　　审核者签名：____________________"};
    sheet.Footer = "进货检验单 " + KeyText(keys);
    return sheet;
}

namespace {

// Gives the different causes of a failed write one message that names the folder. Being noreturn,
// it can end a path where a value would otherwise be needed.
[[noreturn]] void CannotWrite(const fs::path& folder)
{
    throw EInOutError(GB("无法写入报表文件夹 ") + detail::ToModuleText(folder.string()));
}

fs::path ReportsFolder()
{
    fs::path folder;
    try {
        folder = EnsureUserDataFolder() / "reports";
    } catch (const EInOutError&) {
        CannotWrite(UserDataFolder() / "reports");
    }
    std::error_code ec;
    // With an error code this does not throw, so a failure reaches the user as CannotWrite's
    // message. A folder that is already there is no error.
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        CannotWrite(folder);
    return folder;
}

} // namespace

AnsiString PrintReport(TWorkCenterSession& session, const Variant& keys, const TReportSheet& sheet)
{
    // The report is made whole beside where it goes, counted, and only then
    // put in its place: a print that fails on the way leaves neither a
    // file nor a count.
    const fs::path folder = ReportsFolder();
    const std::string name = FileNameOf(keys);
    // The process id keeps two processes printing the same document from writing into one file.
    // Being in the target folder, the file can be moved into place by a plain rename.
    const fs::path part = folder / ("." + name + "-" + std::to_string(getpid()) + ".part");
    // Runs on each way out, by return or by exception. After a successful rename nothing is left
    // to remove, and the error code swallows that.
    TScopeExit gone([part] {
        std::error_code ec;
        fs::remove(part, ec);
    });
    try {
        WriteReportPdf(sheet, part.string());
    } catch (const EInOutError&) {
        CannotWrite(folder);
    }
    // If the server refuses, the exception leaves here: the guard removes the file, and nothing
    // has gone to the printer or the folder.
    session.CallFunction("ReportPrinted", VarArrayOf({AnsiString(kReportedProgram), keys}));
    const std::string printer = DefaultPrinter();
    // "--" ends lp's options, so the path is taken as a file whatever it looks like. Without a
    // default printer, or when lp fails, the report is kept as a PDF instead, and the returned
    // text says which place it went to.
    if (!printer.empty() && Run(OnPath("lp"), {"-d", printer, "--", part.string()}) == 0)
        return detail::ToModuleText(printer);
    const fs::path file = folder / (name + ".pdf");
    std::error_code ec;
    // Replaces an earlier report of the same document, since the name comes from the keys alone.
    fs::rename(part, file, ec);
    if (ec)
        CannotWrite(folder);
    return detail::ToModuleText(file.string());
}

// ---------------------------------------------------------------------------
// The preview

namespace {

// Must stay in ascending order: the zoom buttons search it for the next step, and ShowPage takes
// its ends as the limits.
constexpr int kZooms[] = {50, 75, 100, 125, 150, 200};

TButton* MakeButton(TfrmKWAR63* form, TWinControl* parent, const char* name, const char* caption, int left, int width,
    void (TfrmKWAR63::*click)(TObject*))
{
    auto* button = New<TButton>(form);
    button->SetName(name);
    button->SetParent(parent);
    button->SetBounds(left, 6, width, 24);
    button->SetCaption(Shown(caption));
    // A button without a handler, such as btnClose, works through its modal result alone.
    if (click)
        button->OnClick = MakeEvent(form, click);
    return button;
}

TLabel* MakeLabel(TfrmKWAR63* form, TWinControl* parent, const char* name, int left)
{
    auto* label = New<TLabel>(form);
    label->SetName(name);
    label->SetParent(parent);
    label->SetLeft(left);
    label->SetTop(10);
    label->SetAutoSize(true);
    return label;
}

} // namespace

void TfrmKWAR63::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmKWAR63");
    SetCaption(Shown("预览"));
    // Shown() gives code page 950 bytes on this interface, so the font needs the matching charset
    // to draw them.
    if (InterfaceCodePage() == TCodePage::BIG5) {
        Font()->SetName("SimSun");
        Font()->SetCharset(CHINESEBIG5_CHARSET);
    }
    SetPosition(poScreenCenter);
    SetClientWidth(840);
    SetClientHeight(640);

    pnlButtons = New<TPanel>(this);
    pnlButtons->SetName("pnlButtons");
    pnlButtons->SetParent(this);
    pnlButtons->SetHeight(36);
    pnlButtons->SetAlign(alTop);
    pnlButtons->SetBevelOuter(bvNone);
    pnlButtons->SetCaption("");
    btnPrior = MakeButton(this, pnlButtons, "btnPrior", "上一页", 8, 64, &TfrmKWAR63::btnPriorClick);
    btnNext = MakeButton(this, pnlButtons, "btnNext", "下一页", 76, 64, &TfrmKWAR63::btnNextClick);
    lblPage = MakeLabel(this, pnlButtons, "lblPage", 150);
    btnZoomOut = MakeButton(this, pnlButtons, "btnZoomOut", "缩小", 240, 56, &TfrmKWAR63::btnZoomOutClick);
    btnZoomIn = MakeButton(this, pnlButtons, "btnZoomIn", "放大", 300, 56, &TfrmKWAR63::btnZoomInClick);
    lblZoom = MakeLabel(this, pnlButtons, "lblZoom", 364);
    btnPrint = MakeButton(this, pnlButtons, "btnPrint", "打印", 680, 72, &TfrmKWAR63::btnPrintClick);
    btnClose = MakeButton(this, pnlButtons, "btnClose", "关闭", 756, 72, nullptr);
    btnClose->SetCancel(true);
    btnClose->SetModalResult(mrCancel);

    sbPage = New<TScrollBox>(this);
    sbPage->SetName("sbPage");
    sbPage->SetParent(this);
    sbPage->SetAlign(alClient);
    sbPage->SetColor(clBtnShadow);
    imgPage = New<TImage>(this);
    imgPage->SetName("imgPage");
    imgPage->SetParent(sbPage);
    imgPage->SetLeft(8);
    imgPage->SetTop(8);
    imgPage->SetAutoSize(true);
}

// Must be called before ShowModal: it supplies the session, keys and sheet that the buttons use.
// The pages are counted once here, as the sheet does not change while the form is open.
void TfrmKWAR63::Show(std::shared_ptr<TWorkCenterSession> session, Variant keys, TReportSheet sheet)
{
    m_session = std::move(session);
    m_keys = std::move(keys);
    m_sheet = std::move(sheet);
    m_pages = ReportPageCount(m_sheet);
    m_page = 0;
    ShowPage();
}

// The page as it prints, at the zoom's share of a 96-dpi screen.
void TfrmKWAR63::ShowPage()
{
    TOwned<TBitmap> picture = MakeOwned<TBitmap>();
    // Multiplying first matters in whole numbers: 96 * 75 / 100 is 72 dpi, while 75 / 100 alone
    // would be 0.
    DrawReportPage(m_sheet, m_page, 96 * m_zoom / 100, picture.get());
    imgPage->Picture()->SetBitmap(picture.get());
    // Comes after the new picture is set, since the image sizes itself to it and the ranges depend
    // on that size.
    sbPage->UpdateScrollRanges();
    // m_page counts from 0, the label from 1.
    lblPage->SetCaption(Shown("第 " + std::to_string(m_page + 1) + "/" + std::to_string(m_pages) + " 页"));
    lblZoom->SetCaption(AnsiString(std::to_string(m_zoom) + "%"));
    btnPrior->SetEnabled(m_page > 0);
    btnNext->SetEnabled(m_page + 1 < m_pages);
    btnZoomOut->SetEnabled(m_zoom > kZooms[0]);
    btnZoomIn->SetEnabled(m_zoom < kZooms[std::size(kZooms) - 1]);
}

void TfrmKWAR63::btnPriorClick(TObject*)
{
    // ShowPage already disables the button on the first page; the test keeps m_page in range for a
    // direct call as well.
    if (m_page > 0) {
        --m_page;
        ShowPage();
    }
}

void TfrmKWAR63::btnNextClick(TObject*)
{
    if (m_page + 1 < m_pages) {
        ++m_page;
        ShowPage();
    }
}

void TfrmKWAR63::btnZoomInClick(TObject*)
{
    // Takes the first step above the present zoom, 100 to 125 for instance, and does nothing at
    // the largest.
    for (int z : kZooms)
        if (z > m_zoom) {
            m_zoom = z;
            ShowPage();
            return;
        }
}

void TfrmKWAR63::btnZoomOutClick(TObject*)
{
    // Walks down from the largest step, so the first one below the present zoom is the nearest.
    // Testing before decrementing lets the unsigned index stop at 0.
    for (std::size_t i = std::size(kZooms); i-- > 0;)
        if (kZooms[i] < m_zoom) {
            m_zoom = kZooms[i];
            ShowPage();
            return;
        }
}

namespace {

// Built in the module's code page. Both callers convert it for the message box, while RunReport
// also hands it back unconverted in Result.
AnsiString FailureText(const Variant& keys, const Exception& e)
{
    return GB("检验单 ") + detail::ToModuleText(KeyText(keys)) + GB(" 无法打印：") + e.Message();
}

} // namespace

void TfrmKWAR63::btnPrintClick(TObject*)
{
    AnsiString where;
    try {
        where = PrintReport(*m_session, m_keys, m_sheet);
    } catch (const EAbort&) {
        // EAbort is the silent exception and has to pass through; the handler below would show it
        // as an error.
        throw;
    } catch (const Exception& e) {
        MessageDlg(detail::ToInterfaceText(FailureText(m_keys, e), InterfaceCodePage()), mtError, {mbOK}, 0);
        // The preview stays open after a failure, so the user can print again.
        return;
    }
    ShowMessage(Shown("报表已打印至 ") + where);
}

namespace {

[[noreturn]] void BadParam(const char* what) { throw EOleException(what, DISP_E_BADPARAMCOUNT, "KWAR63"); }

// Mode 6 takes [6, 0, [preview, [keys], batch]] and mode 11 takes [11, 0, [[keys], kind, stem,
// dpi, format]]; the middle value is not read. A malformed launch throws, as does a failure in
// mode 11. A failure while printing or previewing is caught and answered with lfUnexpected and the
// reason in Result.
int RunReport(const TWorkLaunch& launch, Variant& Result)
{
    if (!launch.Session)
        BadParam("KWAR63: no session");
    const std::vector<Variant> mode = detail::ItemsOf(launch.Mode);
    if (mode.size() < 3 || !VarIsNumeric(mode[0]))
        BadParam("KWAR63: the mode must be [6 | 11, 0, parameters]");
    const std::vector<Variant> params = detail::ItemsOf(mode[2]);
    if (mode[0].AsInteger() == 6) {
        if (params.size() < 2)
            BadParam("KWAR63: printing takes [preview, [keys](, batch)]");
        const Variant& keys = params[1];
        // A missing or non-numeric flag means no batch, so messages are shown.
        const bool batch = params.size() > 2 && VarIsNumeric(params[2]) && params[2].AsBoolean();
        try {
            // Converted once, here, for both the preview and the print; PrintReport takes the
            // sheet as it comes.
            TReportSheet sheet = InInterface(ReadReportSheet(*launch.Session, keys));
            if (params[0].AsBoolean()) {
                auto* form = New<TfrmKWAR63>(nullptr);
                // Frees the form on an exception too, for instance when the first page cannot be
                // drawn.
                TScopeExit release([form] { form->Free(); });
                form->Show(launch.Session, keys, std::move(sheet));
                form->ShowModal();
                // The preview leaves Result alone, since printing from it is up to the user.
                return 0;
            }
            const AnsiString where = PrintReport(*launch.Session, keys, sheet);
            // The caller gets the printer's name or the file's path; a batch gets it without a
            // message box.
            Result = where;
            if (!batch)
                ShowMessage(Shown("报表已打印至 ") + where);
            return 0;
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            // A batch gets the bare reason, anyone else a text that names the document.
            Result = batch ? e.Message() : FailureText(keys, e);
            if (!batch)
                MessageDlg(detail::ToInterfaceText(Result.AsString(), InterfaceCodePage()), mtError, {mbOK}, 0);
            return lfUnexpected;
        }
    }
    if (mode[0].AsInteger() == 11) {
        if (params.size() < 5)
            BadParam("KWAR63: images take [[keys], kind, folder\\stem, dpi, format]");
        // The images take the sheet straight from ReadReportSheet, without mode 6's InInterface
        // step, and this is the call that passes a format, which adds a line to the head.
        const TReportSheet sheet = ReadReportSheet(*launch.Session, params[0], VarToStr(params[4]));
        const fs::path stem = LocalPath(VarToStr(params[2]));
        std::error_code ec;
        fs::create_directories(stem.parent_path(), ec);
        // A resolution that is not a number falls back to 96 dpi.
        const int dpi = VarIsNumeric(params[3]) ? params[3].AsInteger() : 96;
        const auto files = WriteReportImages(sheet, stem.string(), params[1].AsInteger() == 1, dpi);
        // The answer is the number of files written, not their names.
        Result = static_cast<int>(files.size());
        return 0;
    }
    BadParam("KWAR63: the mode must be 6 (print) or 11 (images)");
}

} // namespace

// Has to run before the program can be launched by this name, since nothing here registers itself.
void RegisterReportProgram() { RegisterWorkProgram("KWAR63", &RunReport); }

} // namespace workcenter
