#pragma once
// Forward declarations of the runtime library's types, for headers that only
// pass them around.

class AnsiString;
class WideString;
class Exception;
class Variant;
using OleVariant = Variant;
class IDispatch;
class TObject;
class TPersistent;
class TComponent;
class TMetaClass;
using TClass = const TMetaClass*;
template<typename T>
class TClassOf;
template<typename Signature>
class TEvent;
struct TMethod;
template<typename E>
class TSet;
struct TPropInfo;
struct TTypeInfo;
class TPropertyRegistrar;
class TStrings;
class TStringList;
class TStream;
class TMemoryStream;
class TFileStream;
class TCustomIniFile;
class TIniFile;
class TRegistry;
