#pragma once

namespace osmira {

// The windows name the fonts of the shop's old machines (細明體, 新細明體, 標楷體, MS Sans Serif);
// this maps each to a face these machines have. The one place that knows the stand-ins.
void installFontSubstitutions();

} // namespace osmira
