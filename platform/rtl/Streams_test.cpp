#include "platform/rtl/Streams.h"

#include "platform/rtl/TempFolderTesting_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_rtl::TPinnedDrives;

std::string Content(TCustomMemoryStream& s)
{
    return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
}

TEST(TMemoryStream, WritesGrowReadsStopAtTheEndAndSeeksMayGoPastIt)
{
    TMemoryStream* ms = New<TMemoryStream>();
    ms->WriteBuffer("abcdef", 6);
    EXPECT_EQ(ms->Position(), 6);
    EXPECT_EQ(ms->Seek(-4, soFromEnd), 2);
    char buf[8] = {};
    EXPECT_EQ(ms->Read(buf, 8), 4);
    EXPECT_STREQ(buf, "cdef");
    ms->SetPosition(8);                  // past the end: the gap becomes zeros
    ms->WriteBuffer("Z", 1);
    EXPECT_EQ(Content(*ms), std::string("abcdef\0\0Z", 9));
    ms->SetSize(3);                      // the position follows the new end
    EXPECT_EQ(ms->Position(), 3);
    ms->SetPosition(1);
    EXPECT_THROW(ms->ReadBuffer(buf, 5), EReadError);
    ms->Clear();
    EXPECT_EQ(ms->Size(), 0);
    EXPECT_EQ(ms->Position(), 0);
    ms->Free();
}

TEST(TMemoryStream, CopyFromZeroCopiesTheWholeSource)
{
    TStringStream src;
    src.Create("0123456789");
    src.SetPosition(7);
    TMemoryStream dst;
    dst.Create();
    EXPECT_EQ(dst.CopyFrom(&src, 0), 10);
    EXPECT_EQ(Content(dst), "0123456789");
    src.SetPosition(2);
    EXPECT_EQ(dst.CopyFrom(&src, 3), 3);
    EXPECT_EQ(Content(dst), "0123456789234");
    EXPECT_THROW(dst.CopyFrom(&src, 100), EReadError);
}

TEST(TMemoryStream, FilesRoundTripTheirBytesAsTheyAre)
{
    TPinnedDrives drives;
    std::string bytes = std::string("\0\x01\r\n", 4) + GB("检验").str();
    TStringStream src;
    src.Create(AnsiString(bytes));
    src.SaveToFile("C:\\data.bin");
    TMemoryStream ms;
    ms.Create();
    ms.LoadFromFile("c:\\DATA.BIN");
    EXPECT_EQ(Content(ms), bytes);
    EXPECT_EQ(ms.Position(), 0);
}

TEST(TFileStream, OpenFailuresNameTheFile)
{
    TPinnedDrives drives;
    ForceDirectories("C:\\Dir");
    struct Case {
        const char* name;
        unsigned mode;
        const char* message;
        bool create;
    } cases[] = {
        {"C:\\missing\\a.txt", fmCreate, "Cannot create file \"C:\\missing\\a.txt\"", true},
        {"C:\\none.txt", fmOpenRead, "Cannot open file \"C:\\none.txt\"", false},
        {"C:\\Dir", fmOpenReadWrite | fmShareDenyNone, "Cannot open file \"C:\\Dir\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            New<TFileStream>(c.name, c.mode)->Free();
            ADD_FAILURE() << "no exception";
        } catch (const EStreamError& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_STREQ(e.ClassName(), c.create ? "EFCreateError" : "EFOpenError");
        }
    }
}

TEST(TFileStream, CreateWritesOpenReadReadsAndRefusesToWrite)
{
    TPinnedDrives drives;
    TFileStream* out = New<TFileStream>("C:\\f.bin", fmCreate);
    out->WriteBuffer("hello world", 11);
    out->SetSize(5);
    EXPECT_EQ(out->Size(), 5);
    EXPECT_EQ(out->Position(), 5);
    out->Free();

    TFileStream* in = New<TFileStream>("C:\\F.BIN", fmOpenRead | fmShareDenyWrite);
    char buf[8] = {};
    EXPECT_EQ(in->Read(buf, 8), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_THROW(in->WriteBuffer("x", 1), EWriteError);
    in->Free();

    TFileStream* rw = New<TFileStream>("C:\\f.bin", fmOpenReadWrite);
    rw->Seek(0, soFromEnd);
    rw->WriteBuffer("!", 1);
    rw->Free();
    EXPECT_EQ(testing_rtl::ReadLocalFile(drives.C() / "f.bin"), "hello!");
}

TEST(TStringStream, WritesOverwriteInPlaceAndReadStringStopsAtTheEnd)
{
    TStringStream* ss = New<TStringStream>(AnsiString("abcdef"));
    ss->SetPosition(2);
    ss->WriteString("XY");
    EXPECT_EQ(ss->DataString(), "abXYef");
    EXPECT_EQ(ss->ReadString(10), "ef");
    ss->SetPosition(0);
    EXPECT_EQ(ss->ReadString(3), "abX");
    ss->Seek(0, soFromEnd);
    ss->WriteString(GB("检"));
    EXPECT_EQ(ss->DataString(), AnsiString("abXYef") + GB("检"));
    EXPECT_TRUE(ss->InheritsFrom(TStream::StaticClass()));
    ss->Free();
}

} // namespace
