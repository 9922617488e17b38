#include "platform/rtl/Streams.h"

#include "platform/rtl/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

// TStream

void TStream::SetSize(std::int64_t)
{
    throw EStreamError("Stream size cannot be changed");
}

std::int64_t TStream::Size()
{
    std::int64_t position = Seek(0, soFromCurrent);
    std::int64_t size = Seek(0, soFromEnd);
    Seek(position, soFromBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int count)
{
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream* source, std::int64_t count)
{
    if (count == 0) {
        source->SetPosition(0);
        count = source->Size();
    }
    constexpr std::int64_t chunk = 64 * 1024;
    std::vector<char> buffer(static_cast<std::size_t>(std::min(count, chunk)));
    for (std::int64_t left = count; left > 0;) {
        int n = static_cast<int>(std::min(left, chunk));
        source->ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

// TFileStream

void TFileStream::Create(const AnsiString& fileName, unsigned mode)
{
    m_fileName = fileName;
    std::string local = LocalPath(fileName).string();
    if (mode == fmCreate) {
        m_handle = ::open(local.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_handle < 0)
            throw EFCreateError("Cannot create file \"" + fileName + "\"");
        return;
    }
    int access = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    m_handle = ::open(local.c_str(), access | O_CLOEXEC);
    struct stat st {};
    if (m_handle >= 0 && (::fstat(m_handle, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(m_handle);
        m_handle = -1;
    }
    if (m_handle < 0)
        throw EFOpenError("Cannot open file \"" + fileName + "\"");
}

TFileStream::~TFileStream()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

namespace {
// Moves count bytes with read(2) or write(2), going on after short transfers
// and interruptions; answers how many bytes were moved.
template<typename Byte, typename Op>
int Transfer(int handle, Byte* buffer, int count, Op op)
{
    int done = 0;
    while (done < count) {
        ssize_t n = op(handle, buffer + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int>(n);
    }
    return done;
}
} // namespace

int TFileStream::Read(void* buffer, int count)
{
    return Transfer(m_handle, static_cast<char*>(buffer), count, ::read);
}

int TFileStream::Write(const void* buffer, int count)
{
    return Transfer(m_handle, static_cast<const char*>(buffer), count, ::write);
}

std::int64_t TFileStream::Seek(std::int64_t offset, int origin)
{
    int whence = origin == soFromCurrent ? SEEK_CUR : origin == soFromEnd ? SEEK_END : SEEK_SET;
    return ::lseek(m_handle, offset, whence);
}

void TFileStream::SetSize(std::int64_t newSize)
{
    std::int64_t position = Position();
    if (::ftruncate(m_handle, newSize) != 0)
        throw EStreamError("Stream size cannot be changed");
    if (position > newSize)
        Seek(0, soFromEnd);
}

// TCustomMemoryStream

int TCustomMemoryStream::Read(void* buffer, int count)
{
    std::int64_t size = Size();
    if (m_position < 0 || count <= 0 || m_position >= size)
        return 0;
    int n = static_cast<int>(std::min<std::int64_t>(count, size - m_position));
    std::memcpy(buffer, m_data.data() + m_position, static_cast<std::size_t>(n));
    m_position += n;
    return n;
}

int TCustomMemoryStream::Write(const void* buffer, int count)
{
    if (m_position < 0 || count <= 0)
        return 0;
    std::size_t end = static_cast<std::size_t>(m_position) + static_cast<std::size_t>(count);
    if (end > m_data.size())
        m_data.resize(end, '\0');
    std::memcpy(m_data.data() + m_position, buffer, static_cast<std::size_t>(count));
    m_position += count;
    return count;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, int origin)
{
    if (origin == soFromCurrent)
        m_position += offset;
    else if (origin == soFromEnd)
        m_position = Size() + offset;
    else
        m_position = offset;
    return m_position;
}

void TCustomMemoryStream::SetSize(std::int64_t newSize)
{
    m_data.resize(static_cast<std::size_t>(std::max<std::int64_t>(newSize, 0)), '\0');
    if (m_position > Size())
        m_position = Size();
}

void TCustomMemoryStream::SaveToStream(TStream* stream)
{
    stream->WriteBuffer(m_data.data(), static_cast<int>(m_data.size()));
}

void TCustomMemoryStream::SaveToFile(const AnsiString& fileName)
{
    TFileStream file;
    file.Create(fileName, fmCreate);
    SaveToStream(&file);
}

// TMemoryStream

void TMemoryStream::Clear()
{
    m_data.clear();
    m_position = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream)
{
    stream->SetPosition(0);
    std::int64_t size = stream->Size();
    SetSize(size);
    if (size)
        stream->ReadBuffer(m_data.data(), static_cast<int>(size));
    m_position = 0;
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName)
{
    TFileStream file;
    file.Create(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

// TStringStream

void TStringStream::Create(const AnsiString& s)
{
    m_data = s.str();
}

AnsiString TStringStream::ReadString(int count)
{
    std::int64_t left = m_position < 0 ? 0 : std::max<std::int64_t>(Size() - m_position, 0);
    std::string s(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, left)), '\0');
    Read(s.data(), static_cast<int>(s.size()));
    return AnsiString(std::move(s));
}

void TStringStream::WriteString(const AnsiString& s)
{
    Write(s.data(), s.Length());
}
