/*
 * Checks the conversions against known byte strings, along with truncation, extensions, 1-based
 * string editing and recovery from a lack of file descriptors. The system code page, the extension
 * table and the descriptor limit belong to the whole process, so a test that changes one puts it
 * back before the next test runs.
 */
#include "platform/rtl/CodePage.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Restores the system code page on leaving the scope, also when a failed ASSERT returns early or
// an exception passes through.
struct AcpGuard {
    int saved = GetACP();
    ~AcpGuard() { SetACP(saved); }
};

TEST(CodePage, RoundTripsChineseThroughEachCodePage)
{
    struct Case {
        int cp;
        const char* utf8;
        int bytes;
    } cases[] = {
        {936, "检验单", 6},
        {950, "檢驗單", 6},
        {437, "Inspection", 10},
        {936, "A检1", 4},
    };
    // Lengths are in bytes of the target page: "A检1" is 1 + 2 + 1 = 4. ByteLength must agree with
    // the real conversion.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        AnsiString a = Utf8ToAnsi(c.utf8, c.cp);
        EXPECT_EQ(a.Length(), c.bytes);
        EXPECT_EQ(AnsiToUtf8(a, c.cp), c.utf8);
        EXPECT_EQ(ByteLength(WideString::FromUtf8(c.utf8), c.cp), c.bytes);
    }
}

TEST(CodePage, SystemCodePageIsTheDefaultArgument)
{
    AcpGuard guard;
    AnsiString gb = GB("检");
    EXPECT_EQ(gb.str(), "\xBC\xEC");
    EXPECT_EQ(AnsiToUtf8(gb), "检");
    SetACP(950);
    // The same two bytes are now read as Big5, which shows that the default argument is resolved
    // at the call.
    EXPECT_NE(AnsiToUtf8(gb), "检");
    EXPECT_THROW(SetACP(12345), EConvertError);
    // Plain ASCII needs no converter, but the code page must still exist.
    EXPECT_THROW(AnsiToWide("abc", 12345), EConvertError);
    EXPECT_THROW(WideToAnsi(WideString::FromUtf8("abc"), 12345), EConvertError);
}

TEST(CodePage, InvalidBytesBecomeQuestionMarksOrRaiseWhenStrict)
{
    // The literal is split because a hex escape takes in every hex digit that follows, and 'A' is
    // one.
    AnsiString bad("\x81\x20" "A\xFF", 4);
    // 20 cannot be a trail byte, so the '?' stands for 81 alone and the space survives; FF at the
    // end gives the second '?'.
    EXPECT_EQ(AnsiToWide(bad, 936).ToUtf8(), "? A?");
    EXPECT_THROW(AnsiToWideStrict(bad, 936), EConvertError);
    // A lead byte cut off at the end of the text.
    EXPECT_EQ(AnsiToWide(AnsiString("A\xBC", 2), 936).ToUtf8(), "A?");
    // A character the code page cannot hold.
    EXPECT_EQ(WideToAnsi(WideString::FromUtf8("a€b"), 437).str(), "a?b");
    EXPECT_THROW(WideToAnsiStrict(WideString::FromUtf8("€"), 437), EConvertError);
}

TEST(CodePage, LeadBytesAndTruncation)
{
    EXPECT_TRUE(IsLeadByte(0x81, 936));
    EXPECT_FALSE(IsLeadByte(0x80, 936));
    EXPECT_FALSE(IsLeadByte(0xB0, 437));
    // Six bytes: 1-2 and 3-4 hold the Chinese characters, 5 and 6 the letters. A limit of 3 would
    // cut the second character, so it falls back to 2.
    AnsiString s = GB("检验AB");
    EXPECT_EQ(TruncateToBytes(s, 3, 936), GB("检"));
    EXPECT_EQ(TruncateToBytes(s, 4, 936), GB("检验"));
    EXPECT_EQ(TruncateToBytes(s, 5, 936), GB("检验A"));
    EXPECT_EQ(CharLength(s, 1, 936), 2);
    EXPECT_EQ(CharLength(s, 5, 936), 1);
}

// Defines a single pair, 81 80 for U+A001, and refuses everything else, so tests can tell the
// extension's mapping from the code page's own.
class TestExtension : public TCodePageExtension {
public:
    bool Decode(unsigned char lead, unsigned char trail, char16_t& ch) const override
    {
        if (lead == 0x81 && trail == 0x80) {
            ch = 0xA001;
            return true;
        }
        return false;
    }
    bool Encode(char16_t ch, unsigned char& lead, unsigned char& trail) const override
    {
        if (ch != 0xA001)
            return false;
        lead = 0x81;
        trail = 0x80;
        return true;
    }
};

TEST(CodePage, ExtensionIsConsultedBeforeTheCodePage)
{
    SetCodePageExtension(950, std::make_shared<TestExtension>());
    AnsiString bytes("A\x81\x80" "B", 4);
    WideString w = AnsiToWide(bytes, 950);
    // Four bytes make three characters, the pair being one. An ASSERT, since the next check
    // indexes into the text; index 2 is the second character.
    ASSERT_EQ(w.Length(), 3);
    EXPECT_EQ(w[2], u'\xA001');
    EXPECT_EQ(WideToAnsi(w, 950), bytes);
    // Pairs outside the table decode as the code page does.
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi("檢", 950), 950), "檢");
    SetCodePageExtension(950, nullptr);
    // Once the extension is gone, the code page's own mapping applies again, and it has nothing
    // for 81 80.
    EXPECT_EQ(AnsiToWide(bytes, 950)[2], u'?');
}

// A text converted again gives the bytes of the code page asked for then:
// of the system code page as it is now, of an extension set since.
TEST(CodePage, TextsConvertedAgainFollowTheCodePageOfEachCall)
{
    AcpGuard guard;
    const char* text = "\xEA\x80\x81\xE6\xAA\xA2"; // U+A001, then 檢
    const AnsiString big5 = WideToAnsi(WideString::FromUtf8("檢"), 950), gbk = WideToAnsi(WideString::FromUtf8("檢"), 936);
    // The order of the rows matters, as all convert the same six bytes, short enough to be
    // remembered. The second row would fail if 0 were remembered as such, and the last one if the
    // bytes made with the extension were reused without it.
    struct Case {
        int acp;
        int cp;
        bool extension;
        AnsiString bytes;
    } cases[] = {
        {936, 950, false, AnsiString("?") + big5},
        {936, 0, false, AnsiString("?") + gbk},
        {950, 0, false, AnsiString("?") + big5},
        {950, 950, true, AnsiString("\x81\x80", 2) + big5},
        {950, 0, false, AnsiString("?") + big5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.acp) + " " + std::to_string(c.cp) + (c.extension ? " with extension" : ""));
        SetACP(c.acp);
        if (c.extension)
            SetCodePageExtension(950, std::make_shared<TestExtension>());
        // The second pass can be answered from memory and must give the same bytes as the first.
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(Utf8ToAnsi(text, c.cp), c.bytes);
        SetCodePageExtension(950, nullptr);
    }
}

TEST(AnsiString, OneBasedEditing)
{
    AnsiString s("ABCDEF");
    EXPECT_EQ(s[1], 'A');
    EXPECT_THROW(s[7], ERangeError);
    EXPECT_EQ(s.SubString(2, 3), "BCD");
    // A start below 1 counts as 1, a count past the end is cut, and a start past the end gives an
    // empty string.
    EXPECT_EQ(s.SubString(0, 2), "AB");
    EXPECT_EQ(s.SubString(5, 100), "EF");
    EXPECT_EQ(s.SubString(9, 1), "");
    EXPECT_EQ(s.Pos("CD"), 3);
    EXPECT_EQ(s.Pos("X"), 0);
    // Works on a copy, so s is still "ABCDEF" for the next line.
    EXPECT_EQ(AnsiString(s).Delete(2, 2), "ADEF");
    EXPECT_EQ(AnsiString(s).Insert("xy", 3), "ABxyCDEF");
    EXPECT_EQ(AnsiString(" \t a b \r\n").Trim(), "a b");
    EXPECT_EQ(AnsiString("abC1").UpperCase(), "ABC1");
}

} // namespace

namespace {

// The text of the failure of a conversion in a code page nothing here used
// before, or "" for the right answer.
std::string Convert()
{
    try {
        if (AnsiToWide(AnsiString("caf\xE9"), 1252) != WideString(u"caf\u00E9"))
            return "wrong text";
    } catch (const Exception& e) {
        return e.Message().str();
    }
    return {};
}

} // namespace

TEST(CodePage, ConvertsAgainOnceTheProcessHasDescriptorsAgain)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Lowers the soft limit alone, so that the process may raise it again afterwards; 256 keeps
    // the loop that uses up the descriptors short.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    // Ends when open fails, which leaves no descriptor for the conversion below.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    try {
        // Either outcome is accepted here. What counts is that an attempt made in this state does
        // not spoil the one after the descriptors are released.
        AnsiToWide(AnsiString("caf\xE9"), 1252); // may fail while nothing is left
    } catch (...) {
    }
    for (int fd : taken)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // Compares with the empty string so that a failure prints the conversion's own message.
    EXPECT_EQ(Convert(), "");
}
