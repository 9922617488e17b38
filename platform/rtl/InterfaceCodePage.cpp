#include "platform/rtl/InterfaceCodePage.h"

#include <atomic>
#include <string>
#include <string_view>

namespace {

// 0 while the host has set no interface code page.
std::atomic<int> g_interface{0};

} // namespace

TCodePage TCodePage::Parse(const AnsiString& text)
{
    const std::string_view all = text.str();
    const std::size_t first = all.find_first_not_of(" \t");
    const std::size_t last = all.find_last_not_of(" \t");
    if (first == std::string_view::npos)
        return TCodePage(0);
    const std::string_view digits = all.substr(first, last - first + 1);
    int number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || number > 999999)
            return TCodePage(0);
        number = number * 10 + (c - '0');
    }
    return TCodePage(number);
}

TCodePage TCodePage::System()
{
    const int acp = GetACP();
    return acp == CodePages::GB || acp == CodePages::BIG5 ? TCodePage(acp) : English;
}

AnsiString TCodePage::Text() const
{
    return AnsiString(std::to_string(m_number));
}

int TCodePage::AnsiCodePage() const
{
    return IsChinese() ? m_number : GetACP();
}

TCodePage InterfaceCodePage()
{
    const int set = g_interface.load();
    return set ? TCodePage(set) : TCodePage::System();
}

void SetInterfaceCodePage(std::optional<TCodePage> codePage)
{
    g_interface.store(codePage ? codePage->Number() : 0);
}
