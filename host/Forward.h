#pragma once
// Forward declarations of the host services' types, for headers that only
// pass them around.

class THalvernIniC;
class THalvernIniS;
