/*
 * Receives document links by window message, checks them and keeps them for display. WndProc
 * copies the sent bytes into a string and passes it to ParseMessageLink, which peels it layer by
 * layer: prefix, program name, href attribute, address, key condition. A link is stored only when
 * each layer was accepted, so the stored list holds fully parsed entries. The label shows the
 * newest one, and ShowLink reaches any of them by index.
 */
#include "outside/workcenter/MessageCentre.h"

#include "platform/rtl/CodePage.h"
#include "platform/ui/core/Controls.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Messages.h"

#include <cctype>
#include <string>

namespace workcenter {

namespace {

// Compares at a given position and answers false when too little text is left, so callers needn't
// check the length first. The casts matter because tolower is undefined for negative char values,
// which bytes above 127 can be.
bool StartsWithNoCase(const std::string& s, std::size_t at, std::string_view prefix)
{
    if (s.size() < at + prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[at + i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The attribute's text with its character references resolved.
bool HtmlUnescaped(const std::string& s, std::string& out)
{
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
    out.clear();
    // One pass over the input, so resolved characters are not read again: "&amp;lt;" becomes
    // "&lt;", not "<". An "&" that starts none of the listed references makes the whole text fail.
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        bool known = false;
        for (const auto& [name, c] : entities) {
            if (s.compare(i, std::char_traits<char>::length(name), name) == 0) {
                out += c;
                i += std::char_traits<char>::length(name);
                known = true;
                break;
            }
        }
        if (!known)
            return false;
    }
    return true;
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The document's key condition as the form writes it: terms
// "TABLE.FIELD = value" (the table and its "." may be missing) joined by
// " and ", each value an SQL string literal with its quotes doubled or a
// plain number. Anything else (another operator, "or", a sub-query, text
// after a literal) is no key condition: the centre takes field and value
// pairs out of the text and never hands the text itself to a query.
bool ParseKeyCondition(const std::string& s, std::vector<AnsiString>& fields, std::vector<AnsiString>& values)
{
    // A single cursor shared with the name lambda; each step moves it past what it accepted. One
    // turn of the loop reads one term and adds one entry to both vectors, keeping them parallel:
    // "QMSTA.TA001 = '3401'" adds "QMSTA.TA001" and "3401". On failure, terms already read stay in
    // the vectors, so the caller must discard them.
    std::size_t at = 0;
    auto name = [&](std::string& out) {
        const std::size_t from = at;
        while (at < s.size() && IsNameChar(s[at]))
            ++at;
        out = s.substr(from, at - from);
        return !out.empty();
    };
    for (;;) {
        std::string field, part;
        if (!name(field))
            return false;
        if (at < s.size() && s[at] == '.') {
            ++at;
            if (!name(part))
                return false;
            field += "." + part;
        }
        // Exactly one space on each side is required. The cursor is at most the text's length
        // here, which compare accepts; at the end of the text it simply finds no match.
        if (s.compare(at, 3, " = ") != 0)
            return false;
        at += 3;
        std::string value;
        if (at < s.size() && s[at] == '\'') {
            for (++at;; ++at) {
                if (at >= s.size())
                    return false;
                if (s[at] == '\'') {
                    // A doubled quote stands for one: 'O''B' gives O'B. The step here and the
                    // loop's own step together pass both quotes, while the closing quote needs its
                    // own step because break skips the loop's.
                    if (at + 1 < s.size() && s[at + 1] == '\'') {
                        value += '\'';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                value += s[at];
            }
        } else {
            const std::size_t from = at;
            while (at < s.size() && (std::isdigit(static_cast<unsigned char>(s[at])) || s[at] == '.' || s[at] == '-'))
                ++at;
            value = s.substr(from, at - from);
            // Neither a quote nor a number followed, as in "TA001 = TA002", where the right side
            // is another field.
            if (value.empty())
                return false;
        }
        fields.push_back(AnsiString(field));
        values.push_back(AnsiString(value));
        // The text may end only right after a value. Otherwise " and " must follow, and the next
        // turn then demands a complete term, so a trailing " and " is refused too.
        if (at == s.size())
            return true;
        if (!StartsWithNoCase(s, at, " and "))
            return false;
        at += 5;
    }
}

} // namespace

bool ParseMessageLink(const AnsiString& text, TMessageLink& link)
{
    const std::string s = text.str();
    if (s.rfind("PXTL:", 0) != 0)
        return false;
    const std::size_t dollars = s.find("$$", 5);
    if (dollars == std::string::npos)
        return false;
    // Everything is collected in a local and moved to the caller's link at the very end, so a
    // refused text leaves that link unchanged.
    TMessageLink out;
    out.ProgramName = AnsiString(s.substr(5, dollars - 5));
    out.Html = AnsiString(s.substr(dollars + 2));
    const std::string html = s.substr(dollars + 2);
    std::size_t href = std::string::npos;
    for (std::size_t i = 0; i < html.size(); ++i)
        if (StartsWithNoCase(html, i, "href=\"")) {
            href = i + 6;
            break;
        }
    if (href == std::string::npos)
        return false;
    // The closing quote is looked for in the raw text, before references are resolved; an escaped
    // &quot; inside the condition therefore doesn't cut the attribute short.
    const std::size_t end = html.find('"', href);
    std::string url;
    if (end == std::string::npos || !HtmlUnescaped(html.substr(href, end - href), url))
        return false;
    constexpr std::string_view scheme = "pxtl://Korvel/";
    if (!StartsWithNoCase(url, 0, scheme))
        return false;
    // Splits "DEMO/KWAT25/query/..." into company and program. The "/query/" must begin at the
    // first slash after the company's own, so a program name can't contain a slash; the check
    // below refuses empty names.
    const std::size_t slash = url.find('/', scheme.size());
    const std::size_t query = slash == std::string::npos ? std::string::npos : url.find("/query/", slash + 1);
    if (query == std::string::npos || query != url.find('/', slash + 1))
        return false;
    const std::string company = url.substr(scheme.size(), slash - scheme.size());
    const std::string program = url.substr(slash + 1, query - slash - 1);
    if (company.empty() || program.empty())
        return false;
    out.CompanyID = AnsiString(company);
    out.ProgramID = AnsiString(program);
    // Skips the 7 characters of "/query/" and takes all the rest, so slashes within key values
    // survive.
    out.Condition = AnsiString(url.substr(query + 7));
    if (!ParseKeyCondition(out.Condition.str(), out.KeyFields, out.KeyValues))
        return false;
    link = std::move(out);
    return true;
}

void TfrmMainMenu::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmMainMenu");
    SetCaption(GB("主菜单"));
    SetClientWidth(400);
    SetClientHeight(120);
    lblLink = New<TLabel>(this);
    lblLink->SetName("lblLink");
    lblLink->SetParent(this);
    lblLink->SetBounds(8, 8, 384, 104);
    lblLink->SetCaption("");
    // The window is there to be found from the moment it exists.
    Handle();
}

// Key values are joined with " / ", so the keys 3401 and 20240001 read "3401 / 20240001" after the
// colon.
AnsiString TfrmMainMenu::LinkText(const TMessageLink& link)
{
    AnsiString keys;
    for (const AnsiString& k : link.KeyValues)
        keys += (keys.IsEmpty() ? "" : " / ") + k;
    return link.ProgramName + " (" + link.CompanyID + "/" + link.ProgramID + "): " + keys;
}

void TfrmMainMenu::ShowLink(int index) const
{
    // An index outside the list is ignored without a message.
    if (index >= 0 && index < static_cast<int>(m_links.size()))
        ShowMessage(LinkText(m_links[static_cast<std::size_t>(index)]));
}

void TfrmMainMenu::WndProc(TMessage& message)
{
    if (message.Msg != WM_COPYDATA) {
        inherited::WndProc(message);
        return;
    }
    // Set before the checks, so each early return reports 0 to the sender; only a stored link
    // changes it to 1.
    message.Result = 0;
    // Only a window of this process may hand over a document.
    if (!FindControl(static_cast<HWND>(message.WParam)) || message.LParam == 0)
        return;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
    if (!data->lpData || data->cbData == 0)
        return;
    // Copied by the given byte count, since the data need not end in a null and belongs to the
    // sender only for the duration of the message. The next line drops a terminator and whatever
    // follows it, or keeps everything when there is none.
    std::string text(static_cast<const char*>(data->lpData), data->cbData);
    text = text.substr(0, text.find('\0'));
    TMessageLink link;
    if (!ParseMessageLink(AnsiString(text), link))
        return;
    m_links.push_back(std::move(link));
    // Reads the stored entry, because the local link has just been moved from.
    lblLink->SetCaption(LinkText(m_links.back()));
    message.Result = 1;
}

} // namespace workcenter
