/*
 * Builds the collections that hold the field definitions and splits their input references at the
 * dots.
 */
#include "framework/libUDF.h"

void TUDFRelatedFields::Create() { inherited::Create(TUDFRelatedField::StaticClass()); }

TUDFRelatedField* TUDFRelatedFields::FindByField(const TField* Field) const
{
    for (int i = 0; i < Count(); ++i)
        if (Field && Items(i)->Field == Field)
            return Items(i);
    return nullptr;
}

void TUDFField::Create(TCollection* collection)
{
    inherited::Create(collection);
    RelatedFields = New<TUDFRelatedFields>();
}

void TUDFField::Destroy()
{
    // Each definition made its own input list in Create, so it goes with the definition.
    RelatedFields->Free();
    inherited::Destroy();
}

void TUDFFields::Create() { inherited::Create(TUDFField::StaticClass()); }

// Without a dot the whole text is the table, while UDFReferenceField answers an empty text.
AnsiString UDFReferenceTable(const AnsiString& Reference)
{
    const std::string& s = Reference.str();
    return AnsiString(s.substr(0, s.find('.')));
}

AnsiString UDFReferenceField(const AnsiString& Reference)
{
    const std::string& s = Reference.str();
    const std::size_t dot = s.find('.');
    if (dot == std::string::npos)
        return AnsiString();
    std::string field = s.substr(dot + 1);
    field = field.substr(0, field.find('.'));
    // "TABLE.FIELDx" gives "FIELDx", then "FIELD"; the check keeps "TABLE." from popping an empty
    // string.
    if (!field.empty())
        field.pop_back();
    return AnsiString(field);
}
