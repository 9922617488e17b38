#include "outside/docserver/DocumentServer.h"

#include "outside/appserver/DocumentFiles.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"

#include <fstream>
#include <system_error>

namespace docserver {

namespace {

constexpr const char* kProgID = "VurerC.DMSClass1";
// The code page of the module's texts.
constexpr int kModuleCodePage = 936;

[[noreturn]] void Refuse(const std::string& text) { throw EOleException(text, E_UNEXPECTED, kProgID); }

std::filesystem::path Utf8Path(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())); }

std::vector<Variant> Items(const Variant& v)
{
    std::vector<Variant> out;
    if (!VarIsArray(v) || VarArrayDimCount(v) != 1)
        return out;
    for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
        out.push_back(v[i]);
    return out;
}

} // namespace

std::filesystem::path UserDocumentFolder(const AnsiString& userID)
{
    const std::string user = AnsiToUtf8(Trim(userID), kModuleCodePage);
    if (!appserver::IsPlainFileName(user))
        Refuse("CheckOut: the user id cannot name a folder");
    return UserDataFolder() / "dms" / Utf8Path(user);
}

const TAutoMemberTable& TDocumentServer::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TDocumentServer>(TAutoObject::ClassMembers())
        .Method("CheckOut", &TDocumentServer::CheckOut);
    return table;
}

int TDocumentServer::CheckOut(const Variant& Args, Variant& Out)
{
    std::vector<Variant> e = Items(Args);
    if (e.size() < 4)
        Refuse("CheckOut needs [user id, mode, document id, revision, \"\"]");
    if (UpperCase(Trim(VarToStr(e[1]))) != "R")
        return coNoSuchMode;
    const AnsiString user = VarToStr(e[0]);
    const std::filesystem::path folder = UserDocumentFolder(user);

    const workcenter::TWorkCenterSettings where = workcenter::WorkCenterSettings();
    appserver::TDocumentServerLink link(where.Address, where.Port);
    Variant answer = link.Server().OleFunction("CheckOutDocument", user, VarToStr(e[2]), VarToStr(e[3]));
    if (!VarIsArray(answer))
        return coNoDocument;
    // The server sends plain names only; the copy is written in the folder
    // whatever it sends.
    const std::string name = AnsiToUtf8(VarToStr(answer[0]), kModuleCodePage);
    if (!appserver::IsPlainFileName(name))
        Refuse("CheckOut: the document's name cannot be a file name");
    const std::filesystem::path file = folder / Utf8Path(name);
    if (file.parent_path() != folder)
        Refuse("CheckOut: the document's name cannot be a file name");

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // An earlier copy is replaced; what stands there (a link among them) is
    // removed rather than written through.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(file, ec)))
        return coNotWritten;
    std::filesystem::remove(file, ec);
    const Variant content = answer[1];
    std::span<const std::uint8_t> bytes = content.Bytes();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return coNotWritten;
    }
    Out = VarArrayOf({WindowsPath(file)});
    return 0;
}

void RegisterDocumentServer()
{
    RegisterOleClass(kProgID, []() -> std::shared_ptr<IDispatch> {
        auto server = CreateAutoObject<TDocumentServer>();
        server->SetProgID(kProgID);
        return server;
    });
}

} // namespace docserver
