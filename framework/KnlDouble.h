#pragma once
// Data-set routines shared by the master-detail module and the nested
// detail editor: number fields read and written at a number of decimals,
// the next line serial, the duplicate-key check over a clone cursor, and
// copies of a data set's layout and cursor.

#include "platform/db/DB.h"

class TClientDataSet;

// Decimals -2: truncated to an integer; -1: as stored; 0 or more: rounded
// to that many decimals; any other negative gives 0, as does a null field.
double GetFieldFloat(TField* Field, int Decimals);
// A value at Decimals as GetFieldFloat reads a field holding it.
double RoundedFloat(double Value, int Decimals);
// A field whose value is a number of the rows (a scan reads it as AsFloat).
bool IsNumberField(const TField* Field);
// A field whose AsString is its stored bytes (a scan compares them as texts).
bool IsByteTextField(const TField* Field);
// The value's text at Decimals (as GetFieldFloat) written with SetFieldText;
// any other negative writes nothing.
void SetFieldFloat(TField* Field, int Decimals, double Value);
// The largest integer among FieldName's texts over all rows (others count
// as 0) plus one, zero-padded to the field's width; empty without the field.
void GetNextSerial(TDataSet* DataSet, const AnsiString& FieldName, AnsiString& Value);
// True when a row of Clone other than Field's own row has the same key: the
// texts of the "+"-separated FieldList (empty: Field itself) of Field's data
// set. Rows are told apart by identity, so a filtered or differently
// ordered cursor compares right.
bool IsDuplicateKey(TDataSet* Clone, TField* Field, const AnsiString& FieldList);
// One definition per data field of Source that is not a nested data set,
// then Target is created; False on failure.
bool CopyFieldDefs(TDataSet* Source, TClientDataSet* Target);
// Target takes a clone cursor of Source; False on failure.
bool CloneDataSet(TClientDataSet* Source, TClientDataSet* Target);
