#pragma once
// Forward declarations of the visual layer's core types (controls, forms,
// the screen and the application, messages, canvas and graphics, menus,
// dialogs and the back-end seams), for headers that only pass them around.

class TControl;
class TWinControl;
class TGraphicControl;
class TCustomControl;
class TControlCanvas;
class TCustomForm;
class TForm;
class TScreen;
class TApplication;
class TDataModule;
class TCollection;
class TCollectionItem;
class TClipboard;
class TGraphicsObject;
class TFont;
class TPen;
class TBrush;
class TCanvas;
class TCanvasBackend;
class TRecordingCanvasBackend;
class TGraphic;
class TBitmap;
class TCustomImageList;
class TImageList;
class TMenu;
class TMainMenu;
class TPopupMenu;
class TMenuItem;
class TOpenDialog;
class TSaveDialog;
class TWindowBackend;
class TDialogService;
class TInteractiveDialogs;
class TScriptedUser;
struct TPoint;
struct TRect;
struct TSize;
struct TMessage;
struct TWMKey;
struct TWMMouse;
struct TShownDialog;
struct TMessageBoxRequest;
