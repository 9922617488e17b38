#pragma once
// Streams: sequences of bytes that can be read, written and positioned, in
// memory, in a file or in a string.
//
// TStream is the abstract base the string lists, data packets and files are
// written through; ReadBuffer/WriteBuffer raise when fewer bytes than asked
// could be moved, Read/Write just answer how many were.
//
//   TFileStream* fs = New<TFileStream>("C:\\Halvern\\a.bin", fmCreate);
//   fs->WriteBuffer(data, n);
//   fs->Free();
//   TMemoryStream* ms = New<TMemoryStream>();
//   ms->LoadFromFile("C:\\Halvern\\a.bin");
//
// File names are Windows-style and go through LocalPath (Files.h). The
// classes release their memory and file in their C++ destructor too, so they
// may also live on the stack (`TMemoryStream ms; ms.Create();`).

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <string>

// Seek origins.
enum : int { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

// TFileStream modes: one access mode, optionally or'ed with a share mode. The
// share modes are accepted for the ported code's sake; the local file system
// does not enforce them.
inline constexpr unsigned fmCreate = 0xFFFF;  // create or empty the file, then read and write it
inline constexpr unsigned fmOpenRead = 0x0000;
inline constexpr unsigned fmOpenWrite = 0x0001;
inline constexpr unsigned fmOpenReadWrite = 0x0002;
inline constexpr unsigned fmShareCompat = 0x0000;
inline constexpr unsigned fmShareExclusive = 0x0010;
inline constexpr unsigned fmShareDenyWrite = 0x0020;
inline constexpr unsigned fmShareDenyRead = 0x0030;
inline constexpr unsigned fmShareDenyNone = 0x0040;

class TStream : public TObject {
    KW_CLASS(TStream, TObject)
public:
    // Override points
    // Moves up to count bytes; answers how many were moved.
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    // Moves the position relative to the origin and answers the new position.
    virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;
    virtual void SetSize(std::int64_t newSize);

    std::int64_t Position() { return Seek(0, soFromCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soFromBeginning); }
    virtual std::int64_t Size();

    // Raise EReadError "Stream read error" / EWriteError "Stream write error"
    // when not all bytes could be moved.
    void ReadBuffer(void* buffer, int count);
    void WriteBuffer(const void* buffer, int count);
    // Copies count bytes from the source's position; a count of 0 copies the
    // whole source from its beginning. Answers the number of bytes copied.
    std::int64_t CopyFrom(TStream* source, std::int64_t count);
};

// A stream over an open file.
class TFileStream : public TStream {
    KW_CLASS(TFileStream, TStream)
public:
    // Raises EFCreateError "Cannot create file \"name\"" (fmCreate) or
    // EFOpenError "Cannot open file \"name\"".
    virtual void Create(const AnsiString& fileName, unsigned mode);
    ~TFileStream() override;

    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;
    void SetSize(std::int64_t newSize) override;

    // The operating system's descriptor of the open file.
    int Handle() const { return m_handle; }
    const AnsiString& FileName() const { return m_fileName; }

private:
    int m_handle = -1;
    AnsiString m_fileName;
};

// A stream over a block of memory that grows as it is written.
class TCustomMemoryStream : public TStream {
    KW_CLASS(TCustomMemoryStream, TStream)
public:
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    // The position may be set past the end; writing there fills the gap with
    // zero bytes.
    std::int64_t Seek(std::int64_t offset, int origin) override;
    // A position past the new end moves back to it.
    void SetSize(std::int64_t newSize) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(m_data.size()); }

    // The bytes, valid until the next write or size change.
    void* Memory() { return m_data.data(); }
    // Write the whole content, whatever the position.
    void SaveToStream(TStream* stream);
    void SaveToFile(const AnsiString& fileName);

protected:
    std::string m_data;
    std::int64_t m_position = 0;
};

class TMemoryStream : public TCustomMemoryStream {
    KW_CLASS(TMemoryStream, TCustomMemoryStream)
public:
    void Create() {}
    void Clear();
    // Replace the content by the whole of the stream or file; the position
    // is 0 afterwards.
    void LoadFromStream(TStream* stream);
    void LoadFromFile(const AnsiString& fileName);
};

// A stream whose content is an AnsiString.
class TStringStream : public TCustomMemoryStream {
    KW_CLASS(TStringStream, TCustomMemoryStream)
public:
    virtual void Create(const AnsiString& s);
    AnsiString DataString() const { return AnsiString(m_data); }
    // Up to count bytes from the position.
    AnsiString ReadString(int count);
    void WriteString(const AnsiString& s);
};
