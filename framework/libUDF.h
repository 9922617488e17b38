#pragma once
// User-defined fields: the server's definitions that turn UDF01..UDF100 of
// a document into computed fields. Each definition (TUDFField) names its
// target field, the code of the server's formula and the inputs that feed
// it; an input (TUDFRelatedField) is a reference "TABLE.FIELDx" resolved to
// a field of the open document, or left unresolved.
//
//   TUDFFields* fields = form->LoadUDFFields(programID, "Z01", "Y");
//   for (int i = 0; i < fields->Count(); ++i) fields->Items(i)->RelatedFields->FindByField(field);

#include "platform/db/DB.h"
#include "platform/ui/core/Collection.h"

class TUDFRelatedField : public TCollectionItem {
    KW_CLASS(TUDFRelatedField, TCollectionItem)
public:
    // The input field's change handler before the form bound its own.
    TFieldNotifyEvent OldOnChange;
    // The resolved field of the document, or nullptr.
    TField* Field = nullptr;
    // The reference as written in the definition.
    AnsiString FieldName;
};

class TUDFRelatedFields : public TCollection {
    KW_CLASS(TUDFRelatedFields, TCollection)
public:
    void Create();

    TUDFRelatedField* Add() { return static_cast<TUDFRelatedField*>(TCollection::Add()); }
    TUDFRelatedField* Items(int index) const { return static_cast<TUDFRelatedField*>(TCollection::Items(index)); }
    // The first input whose field is that very field object, or nullptr.
    TUDFRelatedField* FindByField(const TField* Field) const;
};

class TUDFField : public TCollectionItem {
    KW_CLASS(TUDFField, TCollectionItem)
public:
    void Create(TCollection* collection) override;
    void Destroy() override;

    // The target field.
    AnsiString FieldName;
    // The inputs, in the definition's order; owned.
    TUDFRelatedFields* RelatedFields = nullptr;
    // The formula code passed to "QueryUDFData".
    AnsiString UDFCode;
};

class TUDFFields : public TCollection {
    KW_CLASS(TUDFFields, TCollection)
public:
    void Create();

    TUDFField* Add() { return static_cast<TUDFField*>(TCollection::Add()); }
    TUDFField* Items(int index) const { return static_cast<TUDFField*>(TCollection::Items(index)); }
};

// The table part of an input reference: the text before the first ".".
AnsiString UDFReferenceTable(const AnsiString& Reference);
// The field part: the text between the first "." and the next one (or the
// end) without its last character.
AnsiString UDFReferenceField(const AnsiString& Reference);
