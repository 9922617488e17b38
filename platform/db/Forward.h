#pragma once
// Forward declarations of the data-set layer's types, for headers that only
// pass them around.

class TField;
class TFields;
class TFieldDef;
class TFieldDefs;
class TIndexDef;
class TIndexDefs;
class TParam;
class TParams;
class TDataSet;
class TDataSetField;
class TDataSource;
class TDataLink;
class TFieldDataLink;
class TClientDataSet;
class TCustomRemoteServer;
class IAppServer;
class EReconcileError;
struct TBookmark;
