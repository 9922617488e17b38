#pragma once
// The control library's classes, for headers that only pass them around.

class TGSpeedButton;
class TF2Button;
class TQvEdit;
class TQvDBEdit;
class TQvComboBox;
class TQvDBComboBox;
class TQvBtnEdit;
class TQvBtnDBEdit;
class TBitCheckBox;
class TFDbCheckBox;
class TQVCheckBox;
class TQvRadioButton;
class TFCheckListBox;
class TFDBGrid;
class TFDBGridColors;
class TCurrencyStyle;
class TDBLabel;
class TExtPageControl;
class TqvSearchDialog;
class TfrmSearchDlg;
class TQvUserIntl;
class TQvUserMessages;
class TQvUserDialogInfo;
class TSelectPanel;
