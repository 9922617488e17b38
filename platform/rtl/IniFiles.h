#pragma once
// INI files: sections of NAME=value lines, read and written the way Windows
// profile files behave.
//
// - Section and key names are compared without regard to letter case; keys
//   and values are trimmed of blanks around them.
// - A missing file reads as empty; lines that are neither a "[section]"
//   header nor a key=value pair (blank lines, ';' comments, garbage) are
//   skipped by every read and left exactly where they are by every write.
// - Only the first section of a name and the first key of a name count.
// - Files are written whole and atomically (a new file renamed over the old
//   one), so a crash leaves either the old or the new content.
// - Bytes pass as they are: names and values are code-page text.
//
// TIniFile goes to the file on every call, as the platform's profile API
// does (a value in matching quotes is read without them); TMemIniFile reads
// the file once when created and writes it back only in UpdateFile.
//
//   TIniFile* ini = New<TIniFile>("C:\\Halvern\\Client\\HalvernC.ini");
//   int port = ini->ReadInteger("Server Information", "ServerPort", 211);
//   ini->Free();

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"

#include <memory>

class TStrings;

namespace detail {
class TIniDocument;
}

class TCustomIniFile : public TObject {
    KW_CLASS(TCustomIniFile, TObject)
public:
    // The file name is Windows-style (see Files.h).
    virtual void Create(const AnsiString& fileName);
    const AnsiString& FileName() const { return m_fileName; }

    // Override points
    virtual AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) = 0;
    virtual void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) = 0;
    // The keys of a section.
    virtual void ReadSection(const AnsiString& section, TStrings* strings) = 0;
    virtual void ReadSections(TStrings* strings) = 0;
    // The section's lines as key=value.
    virtual void ReadSectionValues(const AnsiString& section, TStrings* strings) = 0;
    virtual void EraseSection(const AnsiString& section) = 0;
    virtual void DeleteKey(const AnsiString& section, const AnsiString& ident) = 0;
    virtual void UpdateFile() = 0;

    // Typed values, written as text.
    // The default unless the value is a whole number (decimal, or hexadecimal
    // after "0x" or "$").
    int ReadInteger(const AnsiString& section, const AnsiString& ident, int def);
    void WriteInteger(const AnsiString& section, const AnsiString& ident, int value);
    // ReadInteger(...) != 0: "1" and "-1" are true, "0" false, and any text
    // that is no number ("yes", "true") gives the default.
    bool ReadBool(const AnsiString& section, const AnsiString& ident, bool def);
    // "1" or "0".
    void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
    // The default unless the value is a number (FormatSettings' decimal
    // separator), a date, a time, a date and time (FormatSettings' formats).
    double ReadFloat(const AnsiString& section, const AnsiString& ident, double def);
    void WriteFloat(const AnsiString& section, const AnsiString& ident, double value);
    TDateTime ReadDate(const AnsiString& section, const AnsiString& ident, TDateTime def);
    TDateTime ReadDateTime(const AnsiString& section, const AnsiString& ident, TDateTime def);
    TDateTime ReadTime(const AnsiString& section, const AnsiString& ident, TDateTime def);
    void WriteDate(const AnsiString& section, const AnsiString& ident, TDateTime value);
    void WriteDateTime(const AnsiString& section, const AnsiString& ident, TDateTime value);
    void WriteTime(const AnsiString& section, const AnsiString& ident, TDateTime value);

    // A section with at least one key.
    bool SectionExists(const AnsiString& section);
    bool ValueExists(const AnsiString& section, const AnsiString& ident);

private:
    AnsiString m_fileName;
};

class TIniFile : public TCustomIniFile {
    KW_CLASS(TIniFile, TCustomIniFile)
public:
    AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) override;
    // Raises EIniFileException "Unable to write to <file name>" when the
    // file cannot be written (its folder is missing, say).
    void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) override;
    void ReadSection(const AnsiString& section, TStrings* strings) override;
    void ReadSections(TStrings* strings) override;
    void ReadSectionValues(const AnsiString& section, TStrings* strings) override;
    void EraseSection(const AnsiString& section) override;
    void DeleteKey(const AnsiString& section, const AnsiString& ident) override;
    // Every write is in the file already.
    void UpdateFile() override {}

private:
    template<typename Edit>
    void Change(Edit edit);
};

class TMemIniFile : public TCustomIniFile {
    KW_CLASS(TMemIniFile, TCustomIniFile)
public:
    TMemIniFile();
    ~TMemIniFile() override;
    void Create(const AnsiString& fileName) override;

    AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) override;
    void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) override;
    void ReadSection(const AnsiString& section, TStrings* strings) override;
    void ReadSections(TStrings* strings) override;
    void ReadSectionValues(const AnsiString& section, TStrings* strings) override;
    void EraseSection(const AnsiString& section) override;
    void DeleteKey(const AnsiString& section, const AnsiString& ident) override;
    // Writes the file; raises EFCreateError "Cannot create file \"name\""
    // when it cannot.
    void UpdateFile() override;

private:
    std::unique_ptr<detail::TIniDocument> m_document;
};
