#pragma once
// Forward declarations of the grid kit, for headers that only pass them
// around.

class TwwDBGrid;
class TwwDBComboBox;
class TwwDBComboDlg;
class TwwCustomDialog;
