#include "host/TranslatorU.h"

#include "outside/gbbig5/GBBig5.h"
#include "platform/rtl/SysUtils.h"

#include <dlfcn.h>

#include <string>

namespace {

AnsiString& LibraryFileNameSetting()
{
    static AnsiString name = ZidazudovoLibraryName;
    return name;
}

} // namespace

AnsiString TTranslator::LibraryFileName() { return LibraryFileNameSetting(); }
void TTranslator::SetLibraryFileName(const AnsiString& fileName) { LibraryFileNameSetting() = fileName; }

void TTranslator::Create()
{
    m_library = dlopen(LibraryFileName().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
        throw Exception(Format("Load Library %s Error!", {"Zidazudovo.dll"}));
    m_gbToBig5 = reinterpret_cast<TEntry>(dlsym(m_library, "GBtoBIG5"));
    m_big5ToGb = reinterpret_cast<TEntry>(dlsym(m_library, "BIG5toGB"));
    if (!m_gbToBig5 || !m_big5ToGb)
        throw Exception("Get Library Procedure Address Error!");
}

void TTranslator::Destroy()
{
    if (m_library)
        dlclose(m_library);
    m_library = nullptr;
    m_gbToBig5 = m_big5ToGb = nullptr;
    inherited::Destroy();
}

AnsiString TTranslator::Call(TEntry entry, const AnsiString& text) const
{
    if (text.IsEmpty())
        return text;
    // Most results are as long as their source; the entry point says when
    // the buffer was too small.
    std::string result(static_cast<size_t>(text.Length()) + 16, '\0');
    int needed = entry(text.c_str(), result.data(), static_cast<int>(result.size()));
    if (needed >= static_cast<int>(result.size())) {
        result.assign(static_cast<size_t>(needed) + 1, '\0');
        needed = entry(text.c_str(), result.data(), static_cast<int>(result.size()));
    }
    result.resize(static_cast<size_t>(std::max(needed, 0)));
    return AnsiString(std::move(result));
}

AnsiString TTranslator::BIG5ToGB(const AnsiString& text) const { return Call(m_big5ToGb, text); }
AnsiString TTranslator::GBToBIG5(const AnsiString& text) const { return Call(m_gbToBig5, text); }
