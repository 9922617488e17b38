#include "outside/gbbig5/GBBig5.h"

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Entry = int (*)(const char*, char*, int);

std::string Call(Entry fn, const std::string& source)
{
    int n = fn(source.c_str(), nullptr, 0);
    std::string out(static_cast<size_t>(n) + 1, '\0');
    EXPECT_EQ(fn(source.c_str(), out.data(), n + 1), n);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Big5(const char* utf8) { return Utf8ToAnsi(utf8, 950).str(); }
std::string Gb(const char* utf8) { return Utf8ToAnsi(utf8, 936).str(); }

TEST(Zidazudovo, ConvertsWholeTextsBothWays)
{
    struct Case {
        const char* simplified;
        const char* traditional;
    } cases[] = {
        {"检验单", "檢驗單"},
        {"ABC 123", "ABC 123"},
        {"", ""},
        {"质量检验\r\n第2行", "質量檢驗\r\n第2行"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.simplified);
        EXPECT_EQ(Call(GBtoBIG5, Gb(c.simplified)), Big5(c.traditional));
        EXPECT_EQ(Call(BIG5toGB, Big5(c.traditional)), Gb(c.simplified));
    }
}

TEST(Zidazudovo, ASmallBufferGetsATruncatedTextAndTheFullLength)
{
    std::string source = Gb("检验单");
    char out[3];
    EXPECT_EQ(GBtoBIG5(source.c_str(), out, sizeof out), 6);
    EXPECT_EQ(std::string(out), Big5("檢验单").substr(0, 2));
}

TEST(Zidazudovo, CharactersTheTargetLacksBecomeQuestionMarks)
{
    // Hiragana are in GB2312 but not in BIG5; a broken lead byte at the end
    // is one character.
    EXPECT_EQ(Call(GBtoBIG5, Gb("aぁb")), "a?b");
    EXPECT_EQ(Call(BIG5toGB, std::string("x\xA4")), "x?");
}

} // namespace
