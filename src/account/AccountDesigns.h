#pragma once

#include "access/PasswordDialog.h"

namespace osmira {

// The re-verification before an account entry: the clerk scrolls to their own staff row and types
// their password again. It stays open after a pass, because "儲存+點數" reads it once more.
PasswordDialogDesign form44Design();

} // namespace osmira
