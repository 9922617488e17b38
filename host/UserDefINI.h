#pragma once
// UserDefINI: each workstation's default voucher format per report.
//
// A user may pick, per report and per key value, the voucher (print) format
// that printing a document of that kind uses without asking. The choices
// live on this machine, in UserDef.ini under the host's client folder,
// section [VoucherFormatDef]: one key per default, the report id, "_" and the
// key value; the value is the format's name. "<New>" stands for "no default".
//
// Key values are whatever the document holds, so the key is encoded before it
// reaches the file: a raw "=" would end the key early, a line break would
// start a new line, a leading "[" or ";" would turn the line into a section
// header or a comment, and blanks or control characters at either end would
// be trimmed away. "=" is written "$EQUAL$", as the files already on the
// workstations hold it; every other such character is written "$hh$" (its
// byte in hexadecimal). A key value that holds such a code as plain text
// ("$0D$") meets the encoded form of its character, as "$EQUAL$" always
// did: "$" itself stays as it is, so the keys stored so far are found.
//
//   TOwned<TUserDefIni> defs = MakeOwned<TUserDefIni>();
//   AnsiString format = defs->GetFormat("KWAT27", "A=B");   // "<New>" when none
//   defs->SetFormat("KWAT27", "A=B", "Standard");

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"

class TStringList;

// The format name that stands for "no default".
inline constexpr const char* kNoVoucherFormat = "<New>";

class TUserDefIni : public TObject {
    KW_CLASS(TUserDefIni, TObject)
public:
    // Reads the section (Load).
    virtual void Create();
    void Destroy() override;

    // Clears the list, works out the file name and reads every key of the
    // section with its value when the file exists.
    void Load();

    // The default of this report and key value, letter case ignored; "<New>"
    // when there is none.
    AnsiString GetFormat(const AnsiString& reportID, const AnsiString& keyValue) const;
    // Stores the default, or removes it when formatName is "<New>" (letter
    // case ignored); then reads the section again. Raises EIniFileException
    // when the file cannot be written.
    void SetFormat(const AnsiString& reportID, const AnsiString& keyValue, const AnsiString& formatName);
    // Removes the default from the file. The list is left as it is, so this
    // object answers the old value until it is loaded again.
    void DeleteFormat(const AnsiString& reportID, const AnsiString& keyValue);

    // The text with every character that would break an INI key encoded
    // (see above).
    static AnsiString EncodeIniKey(const AnsiString& text);

    // The full name of UserDef.ini.
    const AnsiString& FileName() const { return m_fileName; }

private:
    static AnsiString IniKey(const AnsiString& reportID, const AnsiString& keyValue);

    AnsiString m_fileName;
    // The section's lines as encoded key=value.
    TStringList* m_formats = nullptr;
};
