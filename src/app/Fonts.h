#pragma once

#include <QFont>

namespace osmira {

// The windows name the fonts of the shop's old machines (細明體, 新細明體, 標楷體, MS Sans Serif);
// this maps each to a face these machines have. The one place that knows the stand-ins.
void installFontSubstitutions();

// The font of a window that names none of its own (the sign-ins, the re-verification, the points
// calculator, the input and message boxes): the shop's machines used 新細明體 9 pt. Left to the
// platform, a desktop without its own settings picks whatever face it finds first.
QFont windowDefaultFont();

} // namespace osmira
