#include "outside/workcenter/ReportProgram.h"

#include "outside/workcenter/WorkCenter.h"
#include "outside/workcenter/WorkCenterText_p.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace workcenter {

namespace fs = std::filesystem;

namespace {

const char* const kColumns[] = {"检验项目", "名称", "样本数", "Ac", "Re", "不良数", "判定", "不良原因"};

std::string Text(const Variant& v) { return VarIsEmpty(v) || VarIsNull(v) ? std::string() : detail::ToUtf8(v); }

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

// The report as the interface shows and prints it (its file name stays).
TReportSheet InInterface(TReportSheet sheet)
{
    sheet.Title = InInterface(sheet.Title);
    for (std::string& line : sheet.HeadLines)
        line = InInterface(line);
    for (std::string& column : sheet.Columns)
        column = InInterface(column);
    for (auto& row : sheet.Rows)
        for (std::string& cell : row)
            cell = InInterface(cell);
    return sheet;
}

std::string Judgement(const std::string& code)
{
    if (code == "Y")
        return "合格";
    if (code == "N")
        return "不合格";
    return code;
}

std::string ConfirmState(const std::string& code)
{
    if (code == "Y")
        return "已审核";
    if (code == "V")
        return "作废";
    return "未审核";
}

// The file name a document's report goes by: its keys, with anything that
// could leave the folder made "_".
std::string FileNameOf(const std::vector<std::string>& keys)
{
    std::string name;
    for (const std::string& k : keys)
        name += (name.empty() ? "" : "-") + k;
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
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    args.insert(args.begin(), program);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The printing service's default destination, "" when none is configured.
std::string DefaultPrinter()
{
    const std::string lpstat = OnPath("lpstat");
    if (OnPath("lp").empty() || lpstat.empty())
        return {};
    std::string out;
    if (Run(lpstat, {"-d"}, &out) != 0)
        return {};
    const std::size_t colon = out.find(':');
    if (colon == std::string::npos || out.find("default destination") == std::string::npos)
        return {};
    return Trim(AnsiString(out.substr(colon + 1))).str();
}

} // namespace

TReportSheet ReadReportSheet(TWorkCenterSession& session, const Variant& keys, const AnsiString& format)
{
    Variant answer = session.CallFunction("ReportDocument", VarArrayOf({AnsiString(kReportedProgram), keys}));
    const std::vector<Variant> head = detail::ItemsOf(answer[0]);
    TReportSheet sheet;
    sheet.Title = "进货检验单";
    std::vector<std::string> key;
    for (std::size_t i = 0; i < 5 && i < head.size(); ++i)
        key.push_back(Text(head[i]));
    key.resize(5);
    sheet.HeadLines = {"单别: " + key[0] + "    单号: " + key[1] + "    序号: " + key[2] + "    " + key[3] + "    " + key[4],
        "审核码: " + ConfirmState(head.size() > 5 ? Text(head[5]) : std::string())};
    if (!format.IsEmpty())
        sheet.HeadLines.push_back("凭证格式: " + detail::ToUtf8(format));
    for (const char* c : kColumns)
        sheet.Columns.emplace_back(c);
    for (const Variant& row : detail::ItemsOf(answer[1])) {
        std::vector<Variant> cells = detail::ItemsOf(row);
        std::vector<std::string> texts;
        for (std::size_t c = 0; c < cells.size(); ++c)
            texts.push_back(c == 6 ? Judgement(Text(cells[c])) : Text(cells[c]));
        sheet.Rows.push_back(std::move(texts));
    }
    sheet.Footer = FileNameOf(key);
    return sheet;
}

AnsiString PrintReport(const TReportSheet& sheet, const std::string& name)
{
    const std::string printer = DefaultPrinter();
    if (!printer.empty()) {
        const fs::path file = fs::temp_directory_path() / ("kw-" + std::to_string(getpid()) + "-" + name + ".pdf");
        TScopeExit gone([file] {
            std::error_code ec;
            fs::remove(file, ec);
        });
        WriteReportPdf(sheet, file.string());
        if (Run(OnPath("lp"), {"-d", printer, "--", file.string()}) == 0)
            return detail::ToModuleText(printer);
    }
    const fs::path folder = EnsureUserDataFolder() / "reports";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path file = folder / (name + ".pdf");
    WriteReportPdf(sheet, file.string());
    return detail::ToModuleText(file.string());
}

void TfrmKWAR63::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmKWAR63");
    SetCaption(Shown("预览"));
    if (InterfaceCodePage() == TCodePage::BIG5) {
        Font()->SetName("SimSun");
        Font()->SetCharset(CHINESEBIG5_CHARSET);
    }
    SetPosition(poScreenCenter);
    SetClientWidth(640);
    SetClientHeight(400);

    pnlHead = New<TPanel>(this);
    pnlHead->SetName("pnlHead");
    pnlHead->SetParent(this);
    pnlHead->SetHeight(64);
    pnlHead->SetAlign(alTop);
    pnlHead->SetBevelOuter(bvNone);
    pnlHead->SetCaption("");
    lblHead = New<TLabel>(this);
    lblHead->SetName("lblHead");
    lblHead->SetParent(pnlHead);
    lblHead->SetBounds(8, 4, 620, 56);
    lblHead->SetWordWrap(true);

    pnlButtons = New<TPanel>(this);
    pnlButtons->SetName("pnlButtons");
    pnlButtons->SetParent(this);
    pnlButtons->SetHeight(36);
    pnlButtons->SetAlign(alBottom);
    pnlButtons->SetBevelOuter(bvNone);
    pnlButtons->SetCaption("");
    btnPrint = New<TButton>(this);
    btnPrint->SetName("btnPrint");
    btnPrint->SetParent(pnlButtons);
    btnPrint->SetBounds(464, 6, 80, 24);
    btnPrint->SetCaption(Shown("打印"));
    btnPrint->OnClick = MakeEvent(this, &TfrmKWAR63::btnPrintClick);
    btnClose = New<TButton>(this);
    btnClose->SetName("btnClose");
    btnClose->SetParent(pnlButtons);
    btnClose->SetBounds(552, 6, 80, 24);
    btnClose->SetCaption(Shown("关闭"));
    btnClose->SetCancel(true);
    btnClose->SetModalResult(mrCancel);

    grdItems = New<TLookupGrid>(this);
    grdItems->SetName("grdItems");
    grdItems->SetParent(this);
    grdItems->SetAlign(alClient);
}

void TfrmKWAR63::Show(TReportSheet sheet, std::string name)
{
    m_sheet = std::move(sheet);
    m_name = std::move(name);
    std::string head = m_sheet.Title;
    for (const std::string& line : m_sheet.HeadLines)
        head += "\n" + line;
    lblHead->SetCaption(Shown(head));
    std::vector<AnsiString> titles;
    for (const std::string& c : m_sheet.Columns)
        titles.push_back(Shown(c));
    grdItems->SetColumns(std::move(titles));
    std::vector<std::vector<AnsiString>> rows;
    for (const auto& row : m_sheet.Rows) {
        std::vector<AnsiString> texts;
        for (const std::string& cell : row)
            texts.push_back(Shown(cell));
        rows.push_back(std::move(texts));
    }
    grdItems->SetRows(std::move(rows));
}

void TfrmKWAR63::btnPrintClick(TObject*)
{
    try {
        ShowMessage(Shown("报表已打印至 ") + PrintReport(m_sheet, m_name));
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, {mbOK}, 0);
    }
}

namespace {

[[noreturn]] void BadParam(const char* what) { throw EOleException(what, DISP_E_BADPARAMCOUNT, "KWAR63"); }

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
            BadParam("KWAR63: printing takes [preview, [keys]]");
        const TReportSheet sheet = InInterface(ReadReportSheet(*launch.Session, params[1]));
        if (params[0].AsBoolean()) {
            auto* form = New<TfrmKWAR63>(nullptr);
            TScopeExit release([form] { form->Free(); });
            form->Show(sheet, sheet.Footer);
            form->ShowModal();
            return 0;
        }
        const AnsiString where = PrintReport(sheet, sheet.Footer);
        ShowMessage(Shown("报表已打印至 ") + where);
        Result = where;
        return 0;
    }
    if (mode[0].AsInteger() == 11) {
        if (params.size() < 5)
            BadParam("KWAR63: images take [[keys], kind, folder\\stem, dpi, format]");
        const TReportSheet sheet = ReadReportSheet(*launch.Session, params[0], VarToStr(params[4]));
        const fs::path stem = LocalPath(VarToStr(params[2]));
        std::error_code ec;
        fs::create_directories(stem.parent_path(), ec);
        const int dpi = VarIsNumeric(params[3]) ? params[3].AsInteger() : 96;
        const auto files = WriteReportImages(sheet, stem.string(), params[1].AsInteger() == 1, dpi);
        Result = static_cast<int>(files.size());
        return 0;
    }
    BadParam("KWAR63: the mode must be 6 (print) or 11 (images)");
}

} // namespace

void RegisterReportProgram() { RegisterWorkProgram("KWAR63", &RunReport); }

} // namespace workcenter
