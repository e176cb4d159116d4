#pragma once
#include <QString>

// Text of a string resource by number; empty when there is none.
QString LoadResourceString(int id);
