// The single-table form's import mode: documents handed over by the host as
// an XML text, added and saved one by one through the form's own commands.
//
//   <dataimport headfields="TA001|TA015" bodyfields="TB004|TB007">
//     <doc><head><row TA001="A01" TA015="..."/></head>
//          <body><row TB004="..." TB007="2"/></body></doc>
//   </dataimport>

#include "framework/SingleCF.h"

#include "host/Brokers.h"
#include "host/LibVCLs.h"
#include "host/LibXml.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

// The names of a "|" list as they stand (no trimming); none for an empty
// text.
std::vector<AnsiString> BarList(const AnsiString& Text)
{
    std::vector<AnsiString> names;
    if (Text.IsEmpty())
        return names;
    AnsiString rest = Text;
    for (;;) {
        const int p = rest.Pos("|");
        names.push_back(p > 0 ? rest.SubString(1, p - 1) : rest);
        if (p == 0)
            break;
        rest = rest.SubString(p + 1, rest.Length() - p);
    }
    return names;
}

// The first attribute whose value holds a reference to the character 0
// ("&#0;", "&#x00;"), which is no XML character and would cut the value
// short; empty when none does.
AnsiString AttributeWithNullCharacter(const AnsiString& Xml)
{
    static const std::regex attribute(R"(([A-Za-z_:][-A-Za-z0-9_.:]*)\s*=\s*("[^"]*"|'[^']*'))");
    static const std::regex nullReference(R"(&#(0+|[xX]0+);)");
    const std::string& text = Xml.str();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), attribute); it != std::sregex_iterator(); ++it)
        if (std::regex_search((*it)[2].str(), nullReference))
            return AnsiString((*it)[1].str());
    return AnsiString();
}

// Why a document was not imported; shown to the user and counted.
class EImportRefused : public Exception {
public:
    using Exception::Exception;
};

} // namespace

TDataSet* TfrmSingle::ImportBodyDataSet()
{
    return DataModule ? dynamic_cast<TDataSet*>(DataModule->FindComponent("cdsBody1")) : nullptr;
}

void TfrmSingle::ImportData(const AnsiString& Xml)
{
    try {
        ImportDocuments(Xml);
    } catch (const EAbort&) {
        FCloseAfterShow = true;
        FImportFailures = std::max(FImportFailures, 1);
    } catch (const std::exception& e) {
        // Nobody sits at an unattended form: it closes, and the host learns
        // that the import failed.
        FCloseAfterShow = true;
        FImportFailures = std::max(FImportFailures, 1);
        ::MessageDlg(VarToStr(ToUI(GB("导入资料中断: ") + AnsiString(e.what()))), mtWarning, {mbOK}, 0);
    }
}

void TfrmSingle::ImportDocuments(const AnsiString& Xml)
{
    FImportFailures = 0;
    if (Xml.IsEmpty()) {
        FCloseAfterShow = false;
        return;
    }
    FIsKeepOnAdd = false;
    // However the import ends, the unattended form closes when its show is
    // done.
    FCloseAfterShow = true;
    TdmSingle* dm = SingleModule();
    auto refuse = [this](int Number, const AnsiString& Reason) {
        ++FImportFailures;
        ::MessageDlg(VarToStr(ToUI(Format(GB("第 %d 笔资料未导入: %s"), {Number, Reason}))), mtWarning, {mbOK}, 0);
    };

    // A value the parser would cut short refuses the whole text, before
    // anything is stored.
    if (const AnsiString name = AttributeWithNullCharacter(Xml); !name.IsEmpty()) {
        ++FImportFailures;
        ::MessageDlg(VarToStr(ToUI(GB("导入资料无法读取: ") + Format(GB("栏位 %s 的值含有无效的字元 (&#0;)"), {name}))),
            mtWarning, {mbOK}, 0);
        return;
    }
    IXMLDOMDocument doc = LoadXmlText(Xml);
    IXMLDOMNode root = doc.selectSingleNode(u"//dataimport");
    if (!dm || !root) {
        ++FImportFailures;
        const AnsiString reason = doc.parseError().errorCode != 0 ? WideToAnsi(doc.parseError().reason)
                                                                 : AnsiString("no dataimport element");
        ::MessageDlg(VarToStr(ToUI(GB("导入资料无法读取: ") + reason)), mtWarning, {mbOK}, 0);
        return;
    }
    const std::vector<AnsiString> headFields = BarList(WideToAnsi(root.selectSingleNode(u"@headfields").text()));
    const std::vector<AnsiString> bodyFields = BarList(WideToAnsi(root.selectSingleNode(u"@bodyfields").text()));
    IXMLDOMNodeList documents = doc.selectNodes(u"//dataimport/*");
    if (!CommandAllowed('A')) {
        // Without the add right nothing is imported.
        FImportFailures = documents.length();
        ::MessageDlg(VarToStr(ToUI(GB("没有新增的权限, 资料未导入。"))), mtWarning, {mbOK}, 0);
        return;
    }

    // A value for a field that only the session, the server or the module
    // fills is refused with the document.
    const AnsiString autoNumber = dm->GetAutoNumberField();
    auto write = [&autoNumber](TDataSet* DataSet, const AnsiString& Name, const IXMLDOMNode& Row) {
        TField* f = DataSet->FieldByName(Name);
        IXMLDOMNode attr = Row.selectSingleNode(AnsiToWide("@" + Name));
        if (!attr)
            return;
        // A character the code page cannot hold would be stored as "?".
        AnsiString value;
        try {
            value = WideToAnsiStrict(attr.text());
        } catch (const Exception&) {
            throw EImportRefused(Format(GB("栏位 %s 的值含有本系统字码页无法表示的字元"), {Name}));
        }
        if (f->ReadOnly() || f->FieldKind() != fkData || TdmRadical::IsAuditField(f->FieldName())
            || TdmBase::FindWholeWord(f->FieldName(), autoNumber) > 0) {
            // An empty value asks for nothing.
            if (value.IsEmpty())
                return;
            throw EImportRefused(Format(GB("栏位 %s 不能由导入写入"), {Name}));
        }
        SetFieldText(f, value);
    };

    for (int i = 0; i < documents.length(); ++i) {
        const int number = i + 1;
        IXMLDOMNode document = documents.item(i);
        bool added = false;
        try {
            IXMLDOMNode head = document.selectSingleNode(u"head/row");
            if (!head)
                throw EImportRefused(GB("没有单头资料 (head/row)"));
            if (!DoAdd(true))
                throw EImportRefused(GB("无法新增单据"));
            added = true;
            for (const AnsiString& name : headFields)
                write(dm->cdsMain, name, head);
            IXMLDOMNodeList rows = document.selectNodes(u"body/*");
            if (rows.length() > 0) {
                TDataSet* body = ImportBodyDataSet();
                if (!body)
                    throw EImportRefused(GB("此程序没有单身"));
                for (int r = 0; r < rows.length(); ++r) {
                    body->Append();
                    for (const AnsiString& name : bodyFields)
                        write(body, name, rows.item(r));
                    body->Post();
                }
            }
        } catch (const EAbort&) {
            // A body row its checks refused (they said so, or stay silent).
            if (added)
                DoCancel(false);
            refuse(number, GB("单身资料检查未通过"));
            continue;
        } catch (const Exception& e) {
            if (added)
                DoCancel(false);
            refuse(number, e.Message());
            continue;
        } catch (const std::exception& e) {
            if (added)
                DoCancel(false);
            refuse(number, e.what());
            continue;
        }
        // The save reports its own failure (E 000008 and the server's
        // reason); the document is dropped and counted.
        if (!DoSave()) {
            ++FImportFailures;
            DoCancel(false);
        }
    }
}
