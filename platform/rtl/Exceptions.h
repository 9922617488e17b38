#pragma once
// The exception family. Every failure the system raises derives from
// Exception and carries a Message; EAbort (raised by Abort()) is the silent
// one that unwinds without anything being shown.
//
//   if (qty <= 0) throw EConvertError("'" + text + "' is not a valid integer value");

#include "platform/rtl/AnsiString.h"

#include <exception>
#include <vector>

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : m_message(std::move(message)) {}
    Exception(AnsiString message, int helpContext) : m_message(std::move(message)), m_helpContext(helpContext) {}
    ~Exception() override = default;

    const AnsiString& Message() const { return m_message; }
    void SetMessage(AnsiString message) { m_message = std::move(message); }
    int HelpContext() const { return m_helpContext; }
    // The class name as the platform reports it ("EConvertError").
    virtual const char* ClassName() const { return "Exception"; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    AnsiString m_message;
    int m_helpContext = 0;
};

#define KW_DECLARE_EXCEPTION(Name, Base)                                 \
    class Name : public Base {                                           \
    public:                                                              \
        using Base::Base;                                                \
        const char* ClassName() const override { return #Name; }         \
    }

KW_DECLARE_EXCEPTION(EAbort, Exception);
KW_DECLARE_EXCEPTION(EConvertError, Exception);
KW_DECLARE_EXCEPTION(EVariantError, Exception);
KW_DECLARE_EXCEPTION(EDatabaseError, Exception);
KW_DECLARE_EXCEPTION(EStreamError, Exception);
KW_DECLARE_EXCEPTION(EFOpenError, EStreamError);
KW_DECLARE_EXCEPTION(EFCreateError, EStreamError);
KW_DECLARE_EXCEPTION(EReadError, EStreamError);
KW_DECLARE_EXCEPTION(EWriteError, EStreamError);
KW_DECLARE_EXCEPTION(EListError, Exception);
KW_DECLARE_EXCEPTION(EStringListError, Exception);
KW_DECLARE_EXCEPTION(EPropertyError, Exception);
KW_DECLARE_EXCEPTION(EPropertyConvertError, Exception);
KW_DECLARE_EXCEPTION(EComponentError, Exception);
KW_DECLARE_EXCEPTION(EClassNotFound, Exception);
KW_DECLARE_EXCEPTION(EInvalidOperation, Exception);
KW_DECLARE_EXCEPTION(EInvalidCast, Exception);
KW_DECLARE_EXCEPTION(EInvalidPointer, Exception);
KW_DECLARE_EXCEPTION(ERangeError, Exception);
KW_DECLARE_EXCEPTION(EIntOverflow, Exception);
KW_DECLARE_EXCEPTION(EZeroDivide, Exception);
KW_DECLARE_EXCEPTION(EOverflow, Exception);
KW_DECLARE_EXCEPTION(EAccessViolation, Exception);
KW_DECLARE_EXCEPTION(EOutOfResources, Exception);
KW_DECLARE_EXCEPTION(ERegistryException, Exception);
KW_DECLARE_EXCEPTION(EIniFileException, Exception);
KW_DECLARE_EXCEPTION(EXmlError, Exception);
KW_DECLARE_EXCEPTION(EPrinter, Exception);

// An I/O failure with the operating system's error code.
class EInOutError : public Exception {
public:
    EInOutError(AnsiString message, int errorCode = 0) : Exception(std::move(message)), ErrorCode(errorCode) {}
    const char* ClassName() const override { return "EInOutError"; }
    int ErrorCode;
};

// A failure of an operating-system call, with the system's error code.
class EOSError : public Exception {
public:
    EOSError(AnsiString message, int errorCode = 0) : Exception(std::move(message)), ErrorCode(errorCode) {}
    const char* ClassName() const override { return "EOSError"; }
    int ErrorCode;
};

// One error of a database engine's report: its code and text.
struct TDBError {
    int ErrorCode = 0;
    AnsiString Message;
};

// A database engine's failure: the list of errors it reported, most general
// first; the exception's Message is the first one's.
class EDBEngineError : public EDatabaseError {
public:
    explicit EDBEngineError(std::vector<TDBError> errors)
        : EDatabaseError(errors.empty() ? AnsiString() : errors.front().Message), Errors(std::move(errors))
    {
    }
    const char* ClassName() const override { return "EDBEngineError"; }
    int ErrorCount() const { return static_cast<int>(Errors.size()); }
    std::vector<TDBError> Errors;
};

// A failure reported by an automation object: its code, source and help file.
class EOleException : public Exception {
public:
    EOleException(AnsiString message, int errorCode = 0, AnsiString source = {}, AnsiString helpFile = {})
        : Exception(std::move(message)), ErrorCode(errorCode), Source(std::move(source)), HelpFile(std::move(helpFile))
    {
    }
    const char* ClassName() const override { return "EOleException"; }
    int ErrorCode;
    AnsiString Source;
    AnsiString HelpFile;
};

// Raises the silent EAbort.
[[noreturn]] void Abort();
