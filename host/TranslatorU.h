#pragma once
// TTranslator: the GB/BIG5 conversion library, loaded for the life of the
// code-page converter that owns it.
//
// The library (the maker's Zidazudovo.dll; here the shared library
// libZidazudovo.so from outside/gbbig5) is found by the dynamic linker's
// search path, which never includes the current folder. Creating a
// translator raises when the library or one of its two entry points is
// missing, so the form that wanted one fails to open with that text.
//
//   TTranslator* t = New<TTranslator>();
//   AnsiString big5 = t->GBToBIG5(GB("检验单"));
//   t->Free();

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"

class TTranslator : public TObject {
    KW_CLASS(TTranslator, TObject)
public:
    // Loads the library; raises Exception "Load Library Zidazudovo.dll
    // Error!" or "Get Library Procedure Address Error!".
    virtual void Create();
    // Unloads it.
    void Destroy() override;

    // Whole texts, any length; an empty text stays empty.
    AnsiString BIG5ToGB(const AnsiString& text) const;
    AnsiString GBToBIG5(const AnsiString& text) const;

    // The file loaded; a test names another to see the failure paths.
    static AnsiString LibraryFileName();
    static void SetLibraryFileName(const AnsiString& fileName);

private:
    using TEntry = int (*)(const char* source, char* result, int resultSize);
    AnsiString Call(TEntry entry, const AnsiString& text) const;

    void* m_library = nullptr;
    TEntry m_gbToBig5 = nullptr;
    TEntry m_big5ToGb = nullptr;
};
