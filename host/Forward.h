#pragma once
// Forward declarations of the host services' types, for headers that only
// pass them around.

class TCustomHalvernIni;
class THalvernIniC;
class THalvernIniS;
